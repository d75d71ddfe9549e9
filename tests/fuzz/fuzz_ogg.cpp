// fuzz_ogg.cpp -- any bytes as an Ogg Vorbis file, read seekable and as a stream
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "media/ogg.h"

// The fuzz input as a file in memory.
struct MemorySource {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

static size_t memory_read(void *buffer, size_t size, size_t count, void *source) {
    MemorySource *m = static_cast<MemorySource *>(source);
    if (size == 0) return 0;
    size_t items = (m->size - m->pos) / size;
    if (items > count) items = count;
    memcpy(buffer, m->data + m->pos, items * size);
    m->pos += items * size;
    return items;
}

static int memory_seek(void *source, ogg_int64_t offset, int whence) {
    MemorySource *m = static_cast<MemorySource *>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                            : static_cast<ogg_int64_t>(m->size);
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(m->size)) return -1;
    m->pos = static_cast<size_t>(to);
    return 0;
}

static long memory_tell(void *source) {
    return static_cast<long>(static_cast<MemorySource *>(source)->pos);
}

static int memory_close(void *) {
    return 0;
}

static int memory_no_seek(void *, ogg_int64_t, int) {
    return -1;
}
static long memory_no_tell(void *) {
    return -1;
}

static const ov_callbacks seekable = {memory_read, memory_seek, memory_close, memory_tell};
static const ov_callbacks stream = {memory_read, memory_no_seek, memory_close, memory_no_tell};

// A decoded SAMPLE must be whole: 16-bit, one or two channels, and every byte its
// length promises readable (AddressSanitizer sees a block that is too short). Only a
// stream of unknown length may decode to nothing, and even then its first frame must
// be there, as the mixer reads it from an empty sample too.
static void check_sample(SAMPLE *sample, bool length_known) {
    if (!sample) return;
    FUZZ_EXPECT(sample->bits == 16);
    FUZZ_EXPECT(sample->len >= 1 || !length_known);
    FUZZ_EXPECT(sample->loop_end == sample->len);
    size_t frames = sample->len > 0 ? sample->len : 1;
    size_t bytes = frames * (sample->stereo ? 4 : 2);
    const volatile unsigned char *data = static_cast<unsigned char *>(sample->data);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; i++) sum += data[i];
    (void)sum;
    destroy_sample(sample);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_allegro_start();
    MemorySource file = {data, size, 0};
    check_sample(ogg_decode_to_sample(&file, seekable), true);
    MemorySource pipe = {data, size, 0};
    check_sample(ogg_decode_to_sample(&pipe, stream), false);
    return 0;
}
