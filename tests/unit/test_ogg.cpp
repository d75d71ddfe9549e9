// test_ogg.cpp -- Ogg Vorbis files made by a real encoder, decoded into samples
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/ogg.h"
#include "media/sound.h"
#include "shell/ending.h"
#include "test_support.h"

namespace {

// Every file these tests decode is made by these commands: a command that fails ends
// the test, which would otherwise go on with a file that is not what it says.
void run(const std::string &command) {
    int status = system(command.c_str());
    if (status != 0) stop_test("`" + command + "` failed with status " + std::to_string(status));
}

std::string read_file(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A tone (a different pitch on each channel) encoded by oggenc from a sox WAV; links
// of one chained file need serial numbers of their own.
void encode(const std::string &name, int rate, int channels, double seconds, int serial = 1) {
    std::string synth;
    for (int c = 0; c < channels; c++) synth += " sine " + std::to_string(330 + 110 * c);
    run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " + name +
        ".wav synth " + std::to_string(seconds) + synth + " vol 0.5");
    run("oggenc -Q -q 3 -s " + std::to_string(serial) + " -o " + name + " " + name + ".wav");
}

// The same file decoded by oggdec: unsigned 16-bit little-endian words, interleaved.
std::string reference_pcm(const std::string &name) {
    run("oggdec -Q -R -b 16 -e 0 -s 0 -o " + name + ".raw " + name);
    return read_file(name + ".raw");
}

std::string sample_bytes(const SAMPLE *sample) {
    size_t bytes = sample->len * (sample->stereo ? 2 : 1) * 2;
    return std::string(static_cast<const char *>(sample->data), bytes);
}

// Ogg pages carry a CRC over the whole page with its own field zeroed.
uint32_t ogg_crc(const unsigned char *page, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; i++) {
        crc ^= static_cast<uint32_t>(page[i]) << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The pages a file holds whole, walked from its start: a page cut off part-way and
// bytes that are no page end the walk.
struct OggPage {
    size_t start, size;
    int64_t granule; // frames up to the last packet ending on the page; -1 when none ends there
};

std::vector<OggPage> whole_pages(const std::string &file) {
    const size_t HEADER = 27, SEGMENT_COUNT_AT = 26, GRANULE_AT = 6;
    auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    std::vector<OggPage> pages;
    size_t at = 0;
    while (file.compare(at, 4, "OggS") == 0 && at + HEADER <= file.size()) {
        size_t segments = bytes[at + SEGMENT_COUNT_AT];
        if (at + HEADER + segments > file.size()) break;
        size_t size = HEADER + segments;
        for (size_t i = 0; i < segments; i++) size += bytes[at + HEADER + i];
        if (at + size > file.size()) break;
        OggPage page = {at, size, 0};
        memcpy(&page.granule, bytes + at + GRANULE_AT, 8);
        pages.push_back(page);
        at += size;
    }
    return pages;
}

// The length in frames a file states: the granule position of its last whole page
// on which a packet ends (a single stream starting at frame 0).
int64_t stated_total(const std::string &file) {
    std::vector<OggPage> pages = whole_pages(file);
    for (auto page = pages.rbegin(); page != pages.rend(); ++page)
        if (page->granule != -1) return page->granule;
    return -1;
}

// Rewrites the last page so the stream states `change` frames more (or fewer) than it
// holds: the page's granule position moves and its end-of-stream mark goes, so the
// decoder delivers every frame it has (it trims only at a marked end).
std::string restate_total(std::string file, int64_t change) {
    size_t page = file.rfind("OggS");
    auto *bytes = reinterpret_cast<unsigned char *>(&file[0]);
    bytes[page + 5] &= ~0x04;
    int64_t granule;
    memcpy(&granule, bytes + page + 6, 8);
    granule += change;
    memcpy(bytes + page + 6, &granule, 8);
    memset(bytes + page + 22, 0, 4);
    uint32_t crc = ogg_crc(bytes + page, file.size() - page);
    memcpy(bytes + page + 22, &crc, 4);
    return file;
}

// Blocks the C allocator has handed out and not had back: this test program puts
// itself in front of malloc, which create_sample, the decoder and stdio all use. The
// sanitizer build keeps its own allocator, and its leak check covers the same ground.
#if defined(__SANITIZE_ADDRESS__)
const bool HEAP_HOOKED = false;
#else
const bool HEAP_HOOKED = true;
#endif
std::atomic<long> live_blocks{0};

long heap_in_use() {
    return live_blocks.load();
}

// While logging is on, every block handed out is noted with the block a realloc
// moved it from, so a test can follow one block back through its growth.
struct HeapEvent {
    void *block;
    void *from; // null for a fresh block
    size_t size;
};
const size_t HEAP_LOG_SIZE = 1 << 16;
HeapEvent heap_log[HEAP_LOG_SIZE];
std::atomic<size_t> heap_log_count{0};
std::atomic<bool> heap_logging{false};

// The sizes a block was reallocated to while logging was on, oldest first.
std::vector<size_t> growth_of(void *block) {
    EXPECT_LE(heap_log_count.load(), HEAP_LOG_SIZE) << "heap log overflowed";
    std::vector<size_t> sizes;
    for (size_t i = std::min(heap_log_count.load(), HEAP_LOG_SIZE); i-- > 0;) {
        if (heap_log[i].block != block) continue;
        if (!heap_log[i].from) break;
        sizes.insert(sizes.begin(), heap_log[i].size);
        block = heap_log[i].from;
    }
    return sizes;
}

// A realloc to this many bytes or more fails, as if memory had run out; the size of
// the first one refused is kept.
std::atomic<size_t> realloc_fails_from{SIZE_MAX};
std::atomic<size_t> first_refused{0};

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
static void heap_note(void *block, void *from, size_t size) {
    if (!heap_logging || !block) return;
    size_t i = heap_log_count++;
    if (i < HEAP_LOG_SIZE) heap_log[i] = {block, from, size};
}

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t size) {
    void *p = __libc_malloc(size);
    if (p) live_blocks++;
    heap_note(p, nullptr, size);
    return p;
}
void *calloc(size_t count, size_t size) {
    void *p = __libc_calloc(count, size);
    if (p) live_blocks++;
    heap_note(p, nullptr, count * size);
    return p;
}
void *realloc(void *old, size_t size) {
    if (size >= realloc_fails_from) {
        size_t none = 0;
        first_refused.compare_exchange_strong(none, size);
        return nullptr;
    }
    void *p = __libc_realloc(old, size);
    if (!old && p) live_blocks++;
    if (old && size == 0) live_blocks--;
    heap_note(p, old, size);
    return p;
}
void free(void *p) {
    if (p) live_blocks--;
    __libc_free(p);
}
}
#endif

// How a test file differs from what the encoder wrote.
enum OggAlteration {
    AS_ENCODED,
    CUT,               // the file ends inside or at the start of one of its pages
    GARBAGE_AFTER,     // a few hundred bytes that are no page follow the last one
    TOTAL_UNDERSTATED, // the last page states RESTATED_FRAMES fewer frames than it holds
    TOTAL_OVERSTATED,  // ... and RESTATED_FRAMES more
    CHAINED,           // a second link, encoded alike, follows the first
};

const int64_t RESTATED_FRAMES = 10000;

struct OggCase {
    const char *name;
    int rate;
    int channels;
    double seconds;
    int frames; // what the encoder was given: rate x seconds
    OggAlteration alteration;
    // Where a cut falls: the page (counted from 0 at the start, or back from -1 for the
    // last) and the bytes of it kept (0 cuts exactly at its start; a negative count
    // takes that many off its end).
    int page;
    int keep;
};

void PrintTo(const OggCase &c, std::ostream *os) {
    *os << c.name;
}

std::string cut(const std::string &file, int page_index, int keep) {
    std::vector<OggPage> pages = whole_pages(file);
    size_t index = page_index >= 0 ? page_index : pages.size() + page_index;
    EXPECT_LT(index, pages.size());
    if (index >= pages.size()) return file;
    const OggPage &page = pages[index];
    return file.substr(0, page.start + (keep >= 0 ? keep : page.size + keep));
}

std::string altered(const std::string &file, const OggCase &c) {
    switch (c.alteration) {
    case CUT:
        return cut(file, c.page, c.keep);
    case GARBAGE_AFTER: {
        std::string garbage;
        for (int i = 0; i < 300; i++) garbage += static_cast<char>((i * 37 + 11) & 0xff);
        return file + garbage;
    }
    case TOTAL_UNDERSTATED:
        return restate_total(file, -RESTATED_FRAMES);
    case TOTAL_OVERSTATED:
        return restate_total(file, RESTATED_FRAMES);
    case CHAINED:
        encode("link.ogg", c.rate, c.channels, c.seconds, 2);
        return file + read_file("link.ogg");
    case AS_ENCODED:
        break;
    }
    return file;
}

class OggFiles : public testing::TestWithParam<OggCase> {};

// The sample holds what oggdec delivers for the same file, up to the length the file
// states: audio past that length is dropped, and a stream that ends short of it is
// padded with silence.
TEST_P(OggFiles, PlainFileDecodesAsOggdecDoesToTheStatedLength) {
    const OggCase &c = GetParam();
    ScratchDir dir;
    encode("tone.ogg", c.rate, c.channels, c.seconds);
    std::string file = altered(read_file("tone.ogg"), c);
    dir.write("test.ogg", file);
    // oggdec stops at the end of a chain's first link: the links are decoded apart.
    std::string reference = c.alteration == CHAINED
                                ? reference_pcm("tone.ogg") + reference_pcm("link.ogg")
                                : reference_pcm("test.ogg");
    const size_t frame_bytes = static_cast<size_t>(c.channels) * 2;
    const int64_t decoded = static_cast<int64_t>(reference.size() / frame_bytes);
    // Each link counts its frames from 0: a chain states the sum of its links.
    const int64_t stated = c.alteration == CHAINED ? 2 * c.frames : stated_total(file);

    // First, that the file is what the row says it is.
    switch (c.alteration) {
    case AS_ENCODED:
    case GARBAGE_AFTER:
        EXPECT_EQ(stated, c.frames);
        EXPECT_EQ(decoded, c.frames);
        break;
    case CUT:
        EXPECT_GE(stated, 0);
        EXPECT_LT(stated, c.frames);
        EXPECT_EQ(decoded, stated);
        break;
    case TOTAL_UNDERSTATED:
        EXPECT_EQ(stated, c.frames - RESTATED_FRAMES);
        EXPECT_GE(decoded, c.frames); // with no marked end, the last block's padding too
        break;
    case TOTAL_OVERSTATED:
        EXPECT_EQ(stated, c.frames + RESTATED_FRAMES);
        EXPECT_LT(decoded, stated);
        break;
    case CHAINED:
        EXPECT_EQ(decoded, stated);
        break;
    }
    // A stated total of 0 still makes a sample, of one silent frame.
    const int64_t expected_len = stated > 0 ? stated : 1;

    SAMPLE *sample = load_ogg_sample("test.ogg");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->bits, 16);
    EXPECT_EQ(sample->stereo, c.channels > 1 ? 1 : 0);
    EXPECT_EQ(sample->freq, c.rate);
    EXPECT_EQ(sample->len, static_cast<unsigned long>(expected_len));
    EXPECT_EQ(sample->loop_end, sample->len);
    std::string bytes = sample_bytes(sample);
    size_t audio = static_cast<size_t>(std::min(decoded, expected_len)) * frame_bytes;
    EXPECT_TRUE(bytes.compare(0, audio, reference, 0, audio) == 0)
        << "decoded words differ from oggdec's";
    std::string silence;
    for (size_t i = audio; i < bytes.size(); i += 2) silence += std::string("\x00\x80", 2);
    EXPECT_TRUE(bytes.compare(audio, std::string::npos, silence) == 0)
        << "the frames past the audio are not silent";
    destroy_sample(sample);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OggFiles,
    testing::Values(OggCase{"Mono22050", 22050, 1, 1.5, 33075, AS_ENCODED, 0, 0},
                    OggCase{"Stereo22050", 22050, 2, 1.0, 22050, AS_ENCODED, 0, 0},
                    OggCase{"Mono44100", 44100, 1, 0.5, 22050, AS_ENCODED, 0, 0},
                    OggCase{"Stereo44100", 44100, 2, 2.0, 88200, AS_ENCODED, 0, 0},
                    OggCase{"MonoCutInsideLastPage", 22050, 1, 6.0, 132300, CUT, -1, 1000},
                    OggCase{"MonoCutAtLastPageStart", 22050, 1, 6.0, 132300, CUT, -1, 0},
                    OggCase{"MonoCutLastByte", 22050, 1, 6.0, 132300, CUT, -1, -1},
                    OggCase{"MonoCutBeforeAnyAudio", 22050, 1, 6.0, 132300, CUT, 2, 500},
                    OggCase{"StereoCutOneByteIntoPage", 44100, 2, 6.0, 264600, CUT, 3, 1},
                    OggCase{"StereoCutAtPageStart", 44100, 2, 6.0, 264600, CUT, 4, 0},
                    OggCase{"StereoCutInsidePage", 44100, 2, 6.0, 264600, CUT, -2, 2000},
                    OggCase{"StereoCutLastByte", 44100, 2, 6.0, 264600, CUT, -1, -1},
                    OggCase{"MonoGarbageAfter", 22050, 1, 1.5, 33075, GARBAGE_AFTER, 0, 0},
                    OggCase{"StereoGarbageAfter", 44100, 2, 2.0, 88200, GARBAGE_AFTER, 0, 0},
                    OggCase{"StereoTotalUnderstated", 44100, 2, 3.0, 132300, TOTAL_UNDERSTATED, 0,
                            0},
                    OggCase{"MonoTotalOverstated", 22050, 1, 6.0, 132300, TOTAL_OVERSTATED, 0, 0},
                    OggCase{"StereoTotalOverstated", 44100, 2, 2.0, 88200, TOTAL_OVERSTATED, 0, 0},
                    OggCase{"StereoChained", 22050, 2, 6.0, 132300, CHAINED, 0, 0}),
    [](const testing::TestParamInfo<OggCase> &info) { return std::string(info.param.name); });

// The same damaged files as a datafile object, read through the packfile reader, which
// cannot seek and so knows no stated length: the sample is what oggdec delivers for the
// plain file, no more and no less (a file with no whole audio page gives nothing).
class OggPackfileFiles : public testing::TestWithParam<OggCase> {};

TEST_P(OggPackfileFiles, DamagedDatafileObjectDecodesAsOggdecDoes) {
    const OggCase &c = GetParam();
    ScratchDir dir;
    encode("tone.ogg", c.rate, c.channels, c.seconds);
    dir.write("test.ogg", altered(read_file("tone.ogg"), c));
    std::string reference = reference_pcm("test.ogg");
    const size_t frame_bytes = static_cast<size_t>(c.channels) * 2;
    run("dat -a -t DATA damaged.dat test.ogg > /dev/null");

    SAMPLE *sample = load_ogg_sample("damaged.dat#TEST_OGG");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->stereo, c.channels > 1 ? 1 : 0);
    EXPECT_EQ(sample->freq, c.rate);
    EXPECT_EQ(sample->len, reference.size() / frame_bytes);
    EXPECT_EQ(sample->loop_end, sample->len);
    EXPECT_TRUE(sample_bytes(sample) == reference) << "decoded words differ from oggdec's";
    destroy_sample(sample);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OggPackfileFiles,
    testing::Values(OggCase{"MonoCutInsideLastPage", 22050, 1, 6.0, 132300, CUT, -1, 1000},
                    OggCase{"MonoCutBeforeAnyAudio", 22050, 1, 6.0, 132300, CUT, 2, 500},
                    OggCase{"StereoCutOneByteIntoPage", 44100, 2, 6.0, 264600, CUT, 3, 1},
                    OggCase{"StereoCutLastByte", 44100, 2, 6.0, 264600, CUT, -1, -1},
                    OggCase{"MonoGarbageAfter", 22050, 1, 1.5, 33075, GARBAGE_AFTER, 0, 0},
                    OggCase{"StereoGarbageAfter", 44100, 2, 2.0, 88200, GARBAGE_AFTER, 0, 0}),
    [](const testing::TestParamInfo<OggCase> &info) { return std::string(info.param.name); });

// A datafile object opens only through the library's packfile reader, which cannot
// seek: the length is unknown and the block grows several times. 705600 bytes of
// audio take the reservations 64, 160, 304, 520 and 844 KiB, and the block keeps the
// last of them.
TEST(OggPackfile, DatafileObjectDecodesWithTheLengthFound) {
    ScratchDir dir;
    encode("tune.ogg", 44100, 2, 4.0);
    std::string reference = reference_pcm("tune.ogg");
    run("dat -a -t DATA music.dat tune.ogg > /dev/null");

    heap_log_count = 0;
    heap_logging = true;
    SAMPLE *sample = load_ogg_sample("music.dat#TUNE_OGG");
    heap_logging = false;
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->stereo, 1);
    EXPECT_EQ(sample->freq, 44100);
    EXPECT_EQ(sample->len, 176400u);
    EXPECT_EQ(sample->loop_end, 176400u);
    EXPECT_TRUE(sample_bytes(sample) == reference);
    if (HEAP_HOOKED) {
        std::vector<size_t> kib = {64, 160, 304, 520, 844};
        std::vector<size_t> expected;
        for (size_t k : kib) expected.push_back(k * 1024);
        EXPECT_EQ(growth_of(sample->data), expected);
    }
    destroy_sample(sample);
}

// The block of an unknown-length stream cannot grow, at its first growth (it is still
// the block create_sample made) or at its third: null, and everything the load made,
// the block it already had included, is released.
TEST(OggPackfile, BlockThatCannotGrowGivesNullAndLeaksNothing) {
    if (!HEAP_HOOKED) GTEST_SKIP() << "the sanitizer's allocator stands in for the hooks";
    ScratchDir dir;
    encode("tune.ogg", 44100, 2, 4.0);
    run("dat -a -t DATA music.dat tune.ogg > /dev/null");
    for (size_t refused : {64u * 1024, 304u * 1024}) {
        SCOPED_TRACE(refused);
        realloc_fails_from = refused;
        SAMPLE *first = load_ogg_sample("music.dat#TUNE_OGG");
        long before = heap_in_use();
        first_refused = 0;
        SAMPLE *second = load_ogg_sample("music.dat#TUNE_OGG");
        realloc_fails_from = SIZE_MAX;
        long after = heap_in_use();
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(first_refused.load(), refused) << "the growth refused was not the block's";
        EXPECT_EQ(after, before) << "memory left behind";
    }
}

// Copies a file into the library's compressed packfile format.
static bool write_packed(const char *from, const char *to) {
    std::string bytes = read_file(from);
    PACKFILE *out = pack_fopen(to, F_WRITE_PACKED);
    if (!out) return false;
    pack_fwrite(bytes.data(), static_cast<long>(bytes.size()), out);
    return pack_fclose(out) == 0;
}

TEST(OggPackfile, CompressedPackfileThroughThePackfileSet) {
    ScratchDir dir;
    encode("tone.ogg", 22050, 1, 1.5);
    ASSERT_TRUE(write_packed("tone.ogg", "packed.ogg"));

    PACKFILE *in = pack_fopen("packed.ogg", F_READ_PACKED);
    ASSERT_NE(in, nullptr);
    SAMPLE *sample = ogg_decode_to_sample(in, ogg_packfile_callbacks);
    pack_fclose(in);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->len, 33075u);
    EXPECT_TRUE(sample_bytes(sample) == reference_pcm("tone.ogg"));
    destroy_sample(sample);
}

// A plain file is never handed to the packfile reader, even when only that reader
// could make sense of it.
TEST(OggLoad, PlainFileIsNotRetriedAsPackfile) {
    ScratchDir dir;
    encode("tone.ogg", 22050, 1, 0.5);
    ASSERT_TRUE(write_packed("tone.ogg", "packed.ogg"));
    EXPECT_EQ(load_ogg_sample("packed.ogg"), nullptr);
    EXPECT_EQ(load_ogg_sample("no-such-file.ogg"), nullptr);
}

// Every refused file gives null and leaves the heap as it found it.
TEST(OggLoad, BrokenFilesGiveNullAndLeakNothing) {
    ScratchDir dir;
    encode("good.ogg", 44100, 2, 6.0);
    encode("three.ogg", 22050, 3, 0.5);
    std::string good = read_file("good.ogg");
    dir.write("text.ogg", "this is no Ogg Vorbis stream, only some text\n");
    dir.write("wave.ogg", "RIFF....WAVEfmt a wave file under the music's name");
    dir.write("cut-in-headers.ogg", good.substr(0, 200));
    std::string corrupt = good;
    corrupt[corrupt.find("OggS", corrupt.size() / 2) + 200] ^= 0xff;
    dir.write("corrupt-page.ogg", corrupt);
    // A chain of a mono and a stereo link: one SAMPLE cannot hold both layouts.
    encode("mono-link.ogg", 22050, 1, 1.0, 1);
    encode("stereo-link.ogg", 22050, 2, 1.0, 2);
    dir.write("mixed-chain.ogg", read_file("mono-link.ogg") + read_file("stereo-link.ogg"));
    // The same faults reached through the packfile reader, where the block has grown
    // several times before the bad page comes, and the second link of the chain is
    // met only while decoding.
    run("dat -a -t DATA broken.dat text.ogg corrupt-page.ogg three.ogg mixed-chain.ogg "
        "> /dev/null");

    for (const char *name :
         {"text.ogg", "wave.ogg", "cut-in-headers.ogg", "corrupt-page.ogg", "three.ogg",
          "mixed-chain.ogg", "broken.dat#TEXT_OGG", "broken.dat#CORRUPT_PAGE_OGG",
          "broken.dat#THREE_OGG", "broken.dat#MIXED_CHAIN_OGG"}) {
        // The first load of a kind sets up the decoder's and the C library's lasting
        // tables; a leak is what a second, identical load leaves behind.
        EXPECT_EQ(load_ogg_sample(name), nullptr) << name;
        long before = heap_in_use();
        EXPECT_EQ(load_ogg_sample(name), nullptr) << name;
        EXPECT_EQ(heap_in_use(), before) << name << " left memory behind";
    }
}

// The last page's granule position set to `frames`, its end-of-stream mark kept.
std::string claim_total(std::string file, int64_t frames) {
    size_t page = file.rfind("OggS");
    auto *bytes = reinterpret_cast<unsigned char *>(&file[0]);
    memcpy(bytes + page + 6, &frames, 8);
    memset(bytes + page + 22, 0, 4);
    uint32_t crc = ogg_crc(bytes + page, file.size() - page);
    memcpy(bytes + page + 22, &crc, 4);
    return file;
}

// The largest block handed out while `load` runs.
template <typename F> size_t largest_block_during(F load) {
    heap_log_count = 0;
    heap_logging = true;
    load();
    heap_logging = false;
    size_t largest = 0;
    for (size_t i = 0; i < std::min(heap_log_count.load(), HEAP_LOG_SIZE); i++)
        largest = std::max(largest, heap_log[i].size);
    return largest;
}

// A file of a few kilobytes whose last page claims more frames than it could hold,
// though no more than a sound may last: the claim is believed only as far as the file
// could hold it, so the sample holds what the file decodes to, as oggdec gives it, and
// the load allocates no more than a small multiple of that.
TEST(OggLoad, ClaimOfMoreFramesThanTheFileCouldHoldIsNotBelieved) {
    ScratchDir dir;
    // Long enough for several pages: the first page's granule position counts too.
    encode("tone.ogg", 22050, 1, 6.0);
    const std::string tone = read_file("tone.ogg");
    // One frame past what the loader believes a file of this size can hold.
    const int64_t claim = int64_t(tone.size()) * 64 + 1;
    ASSERT_LT(claim, int64_t(SOUND_LONGEST_SECONDS) * 22050);
    const std::string file = claim_total(tone, claim);
    ASSERT_LT(file.size(), 40000u);
    dir.write("claims.ogg", file);
    const std::string reference = reference_pcm("claims.ogg");
    ASSERT_GE(reference.size(), 132300u * 2) << "oggdec gives the audio the file holds";
    ASSERT_LT(reference.size(), 140000u * 2);

    SAMPLE *sample = nullptr;
    size_t largest = largest_block_during([&] { sample = load_ogg_sample("claims.ogg"); });
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->len, reference.size() / 2);
    EXPECT_EQ(sample->loop_end, sample->len);
    EXPECT_TRUE(sample_bytes(sample) == reference) << "decoded words differ from oggdec's";
    destroy_sample(sample);
    if (HEAP_HOOKED) {
        EXPECT_LT(largest, 4 * reference.size() + 65536) << "bytes in one block";
    }
}

// A stream with no audio at all. Read seekable its stated total is 0, and the sample
// keeps one silent frame; read as a packfile its length is what was decoded, nothing.
// The mixer reads a voice's first frame even from an empty sample, so that frame must
// be there and silent either way.
TEST(OggLoad, StreamWithoutAudio) {
    ScratchDir dir;
    run("sox -n -r 22050 -c 1 -b 16 empty.wav trim 0 0 && oggenc -Q -o empty.ogg empty.wav");
    run("dat -a -t DATA empty.dat empty.ogg > /dev/null");
    const struct {
        const char *name;
        unsigned long len;
    } cases[] = {{"empty.ogg", 1}, {"empty.dat#EMPTY_OGG", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SAMPLE *sample = load_ogg_sample(c.name);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->len, c.len);
        EXPECT_EQ(sample->loop_end, c.len);
        EXPECT_EQ(static_cast<const uint16_t *>(sample->data)[0], 0x8000);
        destroy_sample(sample);
    }
}

// --- the bounds of a sound ------------------------------------------------------------

namespace {

// The file with the sampling rate its identification header states changed: the
// decoder plays the same packets, only the stated rate differs.
std::string restate_rate(std::string file, uint32_t rate) {
    const size_t RATE_AT =
        28 + 12; // page header with one segment, then "\1vorbis", version, channels
    auto *bytes = reinterpret_cast<unsigned char *>(&file[0]);
    memcpy(bytes + RATE_AT, &rate, 4);
    size_t page_size = whole_pages(file)[0].size;
    memset(bytes + 22, 0, 4);
    uint32_t crc = ogg_crc(bytes, page_size);
    memcpy(bytes + 22, &crc, 4);
    return file;
}

struct BoundsCase {
    const char *name;
    int rate;        // the encoder's
    int seconds;     // a whole number, so rate x seconds frames are encoded
    int stated_rate; // the identification header's, 0: as encoded
    int64_t claim;   // frames the last page states, -1: as encoded
    int64_t change;  // frames the last page states more (or fewer) than it holds
    SoundBounds bounds;
    const char *said; // null: loads, as oggdec decodes it
};

void PrintTo(const BoundsCase &c, std::ostream *os) {
    *os << c.name;
}

class OggBounds : public testing::TestWithParam<BoundsCase> {};

// Each bound holds at its edge: a sound exactly as long, or at exactly the lowest or
// highest rate, loads; one frame or one hertz past is refused with the reason.
TEST_P(OggBounds, EdgeOfEachBound) {
    const BoundsCase &c = GetParam();
    ScratchDir dir;
    encode("tone.ogg", c.rate, 1, c.seconds);
    std::string file = read_file("tone.ogg");
    ASSERT_EQ(stated_total(file), int64_t(c.rate) * c.seconds) << "the encoder's length";
    if (c.stated_rate) file = restate_rate(file, c.stated_rate);
    if (c.claim >= 0) file = claim_total(file, c.claim);
    if (c.change) file = restate_total(file, c.change);
    dir.write("bound.ogg", file);

    char why[160] = "";
    SAMPLE *sample = nullptr;
    size_t largest = largest_block_during(
        [&] { sample = load_ogg_sample("bound.ogg", c.bounds, why, sizeof why); });
    if (!c.said) {
        ASSERT_NE(sample, nullptr) << why;
        EXPECT_EQ(sample->len, reference_pcm("bound.ogg").size() / 2);
        destroy_sample(sample);
        return;
    }
    EXPECT_EQ(sample, nullptr);
    destroy_sample(sample);
    EXPECT_NE(std::string(why).find(c.said), std::string::npos) << why;
    // Refused by its header, or as soon as it runs past its bound: never a block of
    // more than the bound.
    if (HEAP_HOOKED) {
        EXPECT_LE(largest, size_t(c.bounds.most_seconds) * 48000 * 2 + 65536);
    }
}

const SoundBounds ONE_SECOND = {1, false}, ONE_SECOND_WHOLE = {1, true};

INSTANTIATE_TEST_SUITE_P(
    Table, OggBounds,
    testing::Values(
        // Several pages of audio, so a claim on the last one is the stream's length.
        BoundsCase{"AtTheLongest", 22050, 6, 0, -1, 0, {6, false}, nullptr},
        BoundsCase{"ClaimOneFramePast",
                   22050,
                   6,
                   0,
                   6 * 22050 + 1,
                   0,
                   {6, false},
                   "longer than 6 seconds"},
        // States a second and holds two: the audio past the claim counts too.
        BoundsCase{"AudioPastTheLongest", 8000, 2, 0, -1, -8000, ONE_SECOND,
                   "longer than 1 seconds"},
        // A few kilobytes claiming the longest a theme may last, or a frame more: the
        // claim is not believed, so the sample is the six seconds the file holds.
        BoundsCase{"ClaimAtTheLongestOfATheme", 22050, 6, 0, 120 * 22050, 0, {120, false}, nullptr},
        BoundsCase{"ClaimPastTheLongestOfATheme",
                   22050,
                   6,
                   0,
                   120 * 22050 + 1,
                   0,
                   {120, false},
                   "longer than 120 seconds"},
        BoundsCase{"LowestRate", 8000, 1, 8000, -1, 0, ONE_SECOND, nullptr},
        BoundsCase{"BelowTheLowestRate", 8000, 1, 7999, -1, 0, ONE_SECOND, "plays at 7999 Hz"},
        BoundsCase{"OneHertz", 8000, 1, 1, -1, 0, ONE_SECOND, "plays at 1 Hz"},
        BoundsCase{"HighestRate", 48000, 1, 48000, -1, 0, ONE_SECOND, nullptr},
        BoundsCase{"AboveTheHighestRate", 48000, 1, 48001, -1, 0, ONE_SECOND, "plays at 48001 Hz"},
        // A fetched file must decode to every frame it states.
        BoundsCase{"WholeAsStated", 8000, 1, 0, -1, 0, ONE_SECOND_WHOLE, nullptr},
        BoundsCase{
            "WholeButShortOfItsClaim", 22050, 6, 0, -1, 10000, {7, true}, "frames it states"}),
    [](const testing::TestParamInfo<BoundsCase> &info) { return std::string(info.param.name); });

// A valid stream of one-byte audio packets: each decodes to a short block of silence,
// so a file of a few hundred kilobytes holds hours. Its header pages are an encoded
// tone's; every page after them holds 255 packets and states its granule honestly,
// or, with `claim` at 0 or more, the last page states that many frames.
std::string tiny_packets(const std::string &tone, int pages, int64_t frames_per_packet,
                         int64_t claim) {
    std::vector<OggPage> in = whole_pages(tone);
    std::string file;
    size_t header_pages = 0;
    while (header_pages < in.size() && in[header_pages].granule == 0)
        file += tone.substr(in[header_pages].start, in[header_pages].size), header_pages++;
    std::string page = tone.substr(in[0].start, 27);
    page[5] = 0; // no flags
    page[26] = static_cast<char>(255);
    page += std::string(255, '\x01') + std::string(255, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(&page[0]);
    for (int p = 0; p < pages; p++) {
        int64_t granule = (p + 1) * 255 * frames_per_packet;
        if (p == pages - 1) {
            bytes[5] = 0x04; // the end of the stream
            if (claim >= 0) granule = claim;
        }
        uint32_t sequence = static_cast<uint32_t>(header_pages + p);
        memcpy(bytes + 6, &granule, 8);
        memcpy(bytes + 18, &sequence, 4);
        memset(bytes + 22, 0, 4);
        uint32_t crc = ogg_crc(bytes, page.size());
        memcpy(bytes + 22, &crc, 4);
        file += page;
    }
    return file;
}

// 430 kilobytes of one-byte packets: over an hour at 8000 Hz, whether the file says so
// or claims a second. Each is refused, read seekable or through the packfile reader
// that knows no length, and no block the load makes is larger than its bound allows.
TEST(OggLoad, HoursInAFewHundredKilobytesAreRefused) {
    ScratchDir dir;
    encode("tone.ogg", 8000, 1, 1);
    const std::string tone = read_file("tone.ogg");
    const int pages = 800;
    // What one packet decodes to: oggdec on a file of a single page of them.
    dir.write("probe.ogg", tiny_packets(tone, 1, 0, -1));
    const int64_t per_packet = int64_t(reference_pcm("probe.ogg").size() / 2) / 255;
    ASSERT_GT(per_packet, 0);
    dir.write("honest.ogg", tiny_packets(tone, pages, per_packet, -1));
    dir.write("claims-a-second.ogg", tiny_packets(tone, pages, per_packet, 8000));
    ASSERT_LT(read_file("honest.ogg").size(), 500000u);
    ASSERT_GT(int64_t(pages) * 255 * per_packet, 3600 * 8000) << "an hour of sound";
    run("dat -a -t DATA tiny.dat honest.ogg > /dev/null");

    const SoundBounds theme = {SOUND_LONGEST_SECONDS, false};
    for (const char *name : {"honest.ogg", "claims-a-second.ogg", "tiny.dat#HONEST_OGG"}) {
        SCOPED_TRACE(name);
        char why[160] = "";
        SAMPLE *sample = nullptr;
        size_t largest =
            largest_block_during([&] { sample = load_ogg_sample(name, theme, why, sizeof why); });
        EXPECT_EQ(sample, nullptr);
        destroy_sample(sample);
        if (HEAP_HOOKED) {
            // The bound is 120 s at 8000 Hz, 1.9 MB; the block's last growth may pass it.
            EXPECT_LT(largest, size_t(4) * 1024 * 1024) << "bytes in one block";
        }
    }
}

} // namespace

namespace {

// A close request while a long file decodes is answered at once: the load gives up
// (quietly, as the game is ending) instead of decoding to the end first.
TEST(OggLoad, RequestToEndStopsTheDecoding) {
    ScratchDir dir;
    encode("tone.ogg", 22050, 1, 6.0);
    ending_request_close();
    char why[160] = "";
    SAMPLE *sample = load_ogg_sample("tone.ogg", SOUND_ANY_BOUNDS, why, sizeof why);
    ending_clear();
    EXPECT_EQ(sample, nullptr);
    destroy_sample(sample);
    EXPECT_NE(std::string(why).find("the game is ending"), std::string::npos) << why;
    sample = load_ogg_sample("tone.ogg");
    EXPECT_NE(sample, nullptr) << "the same file once the request is taken back";
    destroy_sample(sample);
}

} // namespace

// --- the catalogue's longest lengths -----------------------------------------------------

namespace {

// The longest each music file of the game may last, from what the game does with it:
// a looping theme two minutes, the title's music one, the start jingle fifteen seconds,
// the hurry-up and too-late jingles ten.
const struct {
    SoundId id;
    int seconds;
} longest_music[] = {{SOUND_START, 15},    {SOUND_THEME, 120},   {SOUND_THEME_FAST, 120},
                     {SOUND_HURRY_UP, 10}, {SOUND_TOO_LATE, 10}, {SOUND_INTRO, 60}};

// A file of six seconds claiming exactly its row's longest length loads (the claim is
// more than the file could hold, so the sample is the six seconds); one frame more is
// refused with one line naming the file and the length.
TEST(OggCatalogue, EachMusicRowAtItsLongestAndOneFramePast) {
    ScratchDir dir;
    encode("tone.ogg", 22050, 1, 6.0);
    const std::string tone = read_file("tone.ogg");
    for (const auto &row : longest_music) {
        const SoundFile &f = sound_files[row.id];
        SCOPED_TRACE(f.file);
        for (int past = 0; past <= 1; past++) {
            dir.write(f.file, claim_total(tone, int64_t(row.seconds) * 22050 + past));
            testing::internal::CaptureStderr();
            sound_load(row.id);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(*f.sample != nullptr, past == 0) << said;
            sound_release(row.id);
            const std::string line = std::string("Pluffet: ") + f.file + " lasts longer than " +
                                     std::to_string(row.seconds) + " seconds";
            EXPECT_EQ(said.rfind(line, 0) == 0, past == 1) << said;
        }
    }
}

// The kept music is decoded on a thread while the splash shows: once it is ready each
// good file is in its global, and a refused one still gives its one line, and only one;
// a missing one (the download's to report) gives none.
TEST(OggCatalogue, KeptMusicDecodedBehindGivesItsLines) {
    ScratchDir dir;
    encode("tone.ogg", 22050, 1, 1.0);
    const std::string tone = read_file("tone.ogg");
    for (SoundId id : {SOUND_START, SOUND_THEME_FAST, SOUND_HURRY_UP, SOUND_TOO_LATE})
        dir.write(sound_files[id].file, tone);
    dir.write(sound_files[SOUND_THEME].file, "not a sound at all, only words");
    testing::internal::CaptureStderr();
    sound_load_kept();
    sound_kept_ready();
    const std::string said = testing::internal::GetCapturedStderr();
    for (SoundId id : {SOUND_START, SOUND_THEME_FAST, SOUND_HURRY_UP, SOUND_TOO_LATE}) {
        SCOPED_TRACE(sound_files[id].file);
        ASSERT_NE(sound_sample(id), nullptr);
        EXPECT_EQ(sound_sample(id)->len, 22050u);
    }
    EXPECT_EQ(sound_sample(SOUND_THEME), nullptr);
    const std::string line = std::string("Pluffet: ") + sound_files[SOUND_THEME].file;
    EXPECT_EQ(said.rfind(line, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    sound_release_kept();
    EXPECT_EQ(sound_sample(SOUND_START), nullptr);
}

} // namespace
