// test_ogg.cpp -- Ogg Vorbis files made by a real encoder, decoded into samples
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <atomic>
#include <malloc.h>
#include <sstream>
#include <string>

#include "media/ogg.h"
#include "test_support.h"

namespace {

void run(const std::string &command) {
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

std::string read_file(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A tone (a different pitch on each channel) encoded by oggenc from a sox WAV.
void encode(const std::string &name, int rate, int channels, double seconds) {
    std::string synth;
    for (int c = 0; c < channels; c++) synth += " sine " + std::to_string(330 + 110 * c);
    run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " + name +
        ".wav synth " + std::to_string(seconds) + synth + " vol 0.5");
    run("oggenc -Q -q 3 -o " + name + " " + name + ".wav");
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

// Rewrites the last page so the stream states `cut` frames fewer than it holds: the
// page's granule position goes down and its end-of-stream mark goes, so the decoder
// still delivers every frame (it trims only at a marked end).
std::string understate_total(std::string file, int64_t cut) {
    size_t page = file.rfind("OggS");
    auto *bytes = reinterpret_cast<unsigned char *>(&file[0]);
    bytes[page + 5] &= ~0x04;
    int64_t granule;
    memcpy(&granule, bytes + page + 6, 8);
    granule -= cut;
    memcpy(bytes + page + 6, &granule, 8);
    memset(bytes + page + 22, 0, 4);
    uint32_t crc = ogg_crc(bytes + page, file.size() - page);
    memcpy(bytes + page + 22, &crc, 4);
    return file;
}

// Blocks the C allocator has handed out and not had back: this test program puts
// itself in front of malloc, which create_sample, the decoder and stdio all use. The
// sanitizer build keeps its own allocator, and its leak check covers the same ground.
std::atomic<long> live_blocks{0};

long heap_in_use() {
    return live_blocks.load();
}

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t size) {
    void *p = __libc_malloc(size);
    if (p) live_blocks++;
    return p;
}
void *calloc(size_t count, size_t size) {
    void *p = __libc_calloc(count, size);
    if (p) live_blocks++;
    return p;
}
void *realloc(void *old, size_t size) {
    void *p = __libc_realloc(old, size);
    if (!old && p) live_blocks++;
    if (old && size == 0) live_blocks--;
    return p;
}
void free(void *p) {
    if (p) live_blocks--;
    __libc_free(p);
}
}
#endif

struct OggFormat {
    int rate;
    int channels;
    double seconds;
    int frames;
};

class OggFormats : public testing::TestWithParam<OggFormat> {};

TEST_P(OggFormats, PlainFileDecodesToTheEncodedAudio) {
    const OggFormat &f = GetParam();
    ScratchDir dir;
    encode("tone.ogg", f.rate, f.channels, f.seconds);
    std::string reference = reference_pcm("tone.ogg");

    SAMPLE *sample = load_ogg_sample("tone.ogg");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->bits, 16);
    EXPECT_EQ(sample->stereo, f.channels > 1 ? 1 : 0);
    EXPECT_EQ(sample->freq, f.rate);
    EXPECT_EQ(sample->len, static_cast<unsigned long>(f.frames));
    EXPECT_EQ(sample->loop_end, static_cast<unsigned long>(f.frames));
    EXPECT_EQ(reference.size(), static_cast<size_t>(f.frames) * f.channels * 2);
    EXPECT_TRUE(sample_bytes(sample) == reference) << "decoded words differ from oggdec's";
    destroy_sample(sample);
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereoAtTwoRates, OggFormats,
                         testing::Values(OggFormat{22050, 1, 1.5, 33075},
                                         OggFormat{22050, 2, 1.0, 22050},
                                         OggFormat{44100, 1, 0.5, 22050},
                                         OggFormat{44100, 2, 2.0, 88200}));

// A datafile object opens only through the library's packfile reader, which cannot
// seek: the length is unknown and the block grows several times. 705600 bytes of
// audio take the reservations 64, 160, 304, 520 and 844 KiB, and the block keeps the
// last of them.
TEST(OggPackfile, DatafileObjectDecodesWithTheLengthFound) {
    ScratchDir dir;
    encode("tune.ogg", 44100, 2, 4.0);
    std::string reference = reference_pcm("tune.ogg");
    run("dat -a -t DATA music.dat tune.ogg > /dev/null");

    SAMPLE *sample = load_ogg_sample("music.dat#TUNE_OGG");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->stereo, 1);
    EXPECT_EQ(sample->freq, 44100);
    EXPECT_EQ(sample->len, 176400u);
    EXPECT_EQ(sample->loop_end, 176400u);
    EXPECT_TRUE(sample_bytes(sample) == reference);
    size_t block = malloc_usable_size(sample->data);
    EXPECT_GE(block, 844u * 1024);
    EXPECT_LT(block, 844u * 1024 + 64);
    destroy_sample(sample);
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
    dir.write("cut-in-headers.ogg", good.substr(0, 200));
    dir.write("cut-in-audio.ogg", good.substr(0, good.size() / 2));
    std::string corrupt = good;
    corrupt[corrupt.find("OggS", corrupt.size() / 2) + 200] ^= 0xff;
    dir.write("corrupt-page.ogg", corrupt);
    // The same faults reached through the packfile reader, where the block has grown
    // several times before the bad page comes.
    run("dat -a -t DATA broken.dat text.ogg corrupt-page.ogg three.ogg > /dev/null");

    for (const char *name :
         {"text.ogg", "cut-in-headers.ogg", "cut-in-audio.ogg", "corrupt-page.ogg", "three.ogg",
          "broken.dat#TEXT_OGG", "broken.dat#CORRUPT_PAGE_OGG", "broken.dat#THREE_OGG"}) {
        // The first load of a kind sets up the decoder's and the C library's lasting
        // tables; a leak is what a second, identical load leaves behind.
        EXPECT_EQ(load_ogg_sample(name), nullptr) << name;
        long before = heap_in_use();
        EXPECT_EQ(load_ogg_sample(name), nullptr) << name;
        EXPECT_EQ(heap_in_use(), before) << name << " left memory behind";
    }
}

// A seekable stream that holds more audio than its last page states: the sample
// keeps exactly the stated total, the first frames of the audio.
TEST(OggLoad, AudioBeyondTheStatedTotalIsDropped) {
    ScratchDir dir;
    encode("long.ogg", 44100, 2, 3.0);
    std::string reference = reference_pcm("long.ogg");
    dir.write("excess.ogg", understate_total(read_file("long.ogg"), 10000));

    SAMPLE *sample = load_ogg_sample("excess.ogg");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->len, 132300u - 10000u);
    EXPECT_TRUE(sample_bytes(sample) == reference.substr(0, sample->len * 4));
    destroy_sample(sample);
}

TEST(OggLoad, ZeroTotalGivesOneSilentFrame) {
    ScratchDir dir;
    run("sox -n -r 22050 -c 1 -b 16 empty.wav trim 0 0 && oggenc -Q -o empty.ogg empty.wav");
    SAMPLE *sample = load_ogg_sample("empty.ogg");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->len, 1u);
    EXPECT_EQ(static_cast<const uint16_t *>(sample->data)[0], 0x8000);
    destroy_sample(sample);
}
