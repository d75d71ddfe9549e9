// ogg.cpp -- decoding Ogg Vorbis files completely into 16-bit samples
#include "media/ogg.h"

#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "media/media_file.h"
#include "shell/ending.h"
#include "shell/why.h"

enum {
    OGG_REQUEST_BYTES = 4096,   // most bytes one ov_read may deliver
    OGG_FIRST_GROWTH = 65536,   // first reservation of an unknown-length stream
    OGG_BYTES_PER_VALUE = 2,    // 16-bit words
    OGG_MAX_CHANNELS = 2,       // a SAMPLE holds mono or stereo only
    OGG_SILENCE_BYTE_LO = 0x00, // unsigned 16-bit silence is 0x8000, little-endian
    OGG_SILENCE_BYTE_HI = 0x80,
    // More frames than a Vorbis file of the game's kind holds per byte: a minute of
    // digital silence, the best case of the encoder, comes to about 33. A stated total
    // beyond this many frames for each byte of the file is not believed.
    OGG_MOST_FRAMES_PER_BYTE = 64,
};

// --- a C stdio stream: seekable, so vorbisfile knows the length in advance -------

static size_t file_read(void *buffer, size_t size, size_t count, void *source) {
    return fread(buffer, size, count, static_cast<FILE *>(source));
}

static int file_seek(void *source, ogg_int64_t offset, int whence) {
    return fseek(static_cast<FILE *>(source), static_cast<long>(offset), whence);
}

static long file_tell(void *source) {
    return ftell(static_cast<FILE *>(source));
}

// The loader closes its own source once decoding is over.
static int source_keep_open(void *) {
    return 0;
}

const ov_callbacks ogg_file_callbacks = {file_read, file_seek, source_keep_open, file_tell};

// --- a library packfile (plain, compressed or a datafile object): no seeking -----

static size_t packfile_read(void *buffer, size_t size, size_t count, void *source) {
    long got = pack_fread(buffer, static_cast<long>(size * count), static_cast<PACKFILE *>(source));
    return got > 0 ? static_cast<size_t>(got) : 0;
}

static int packfile_no_seek(void *, ogg_int64_t, int) {
    return -1;
}
static long packfile_no_tell(void *) {
    return -1;
}

const ov_callbacks ogg_packfile_callbacks = {packfile_read, packfile_no_seek, source_keep_open,
                                             packfile_no_tell};

// --- decoding ---------------------------------------------------------------------

// Puts the reason a stream is refused in `why`, when it is given, and gives no sample.
static SAMPLE *ogg_refuse(char *why, size_t why_size, const char *text) {
    why_say(why, why_size, "%s", text);
    return nullptr;
}

// Every link of a chained file must have the channel count the SAMPLE is made for,
// or the interleaved words would be read with the wrong layout.
static bool ogg_channels_usable(OggVorbis_File *vf, int channels) {
    if (channels < 1 || channels > OGG_MAX_CHANNELS) return false;
    for (long link = 0; link < ov_streams(vf); link++) {
        vorbis_info *info = ov_info(vf, static_cast<int>(link));
        if (!info || info->channels != channels) return false;
    }
    return true;
}

static void ogg_fill_silence(unsigned char *from, size_t bytes) {
    for (size_t i = 0; i + 1 < bytes; i += OGG_BYTES_PER_VALUE) {
        from[i] = OGG_SILENCE_BYTE_LO;
        from[i + 1] = OGG_SILENCE_BYTE_HI;
    }
}

// Makes sure an unknown-length stream has room for a whole request at `written`.
// The old block stays with the SAMPLE when realloc fails, so destroy_sample frees it.
static bool ogg_reserve(SAMPLE *sample, size_t written, size_t *reserved, size_t *step) {
    if (written + OGG_REQUEST_BYTES <= *reserved) return true;
    *reserved += *step;
    *step += *step / 2;
    void *grown = realloc(sample->data, *reserved);
    if (!grown) return false;
    sample->data = grown;
    return true;
}

// How a decoding pass ended.
enum OggEnd {
    OGG_ENDED,    // the stream's end
    OGG_BROKEN,   // a decoder error, or a block that could not grow
    OGG_TOO_LONG, // more audio than the bounds allow
    OGG_LEFT,     // the game was asked to end
};

// Decodes the stream into the SAMPLE's block, adding the bytes to *written, until
// vorbisfile reports its end: a file cut off part-way through a page, or followed by
// bytes that are no page, ends cleanly after its last whole page, as other players
// take it. A block that `grows` is reserved as the audio comes; at most `capacity`
// bytes are kept. Every byte decoded, kept or dropped, counts toward `most_bytes`, so
// the time a file can take is bounded as well as its memory.
static OggEnd ogg_decode_all(OggVorbis_File *vf, SAMPLE *sample, bool grows, size_t capacity,
                             size_t most_bytes, size_t *written, size_t *decoded) {
    size_t reserved = 0, step = OGG_FIRST_GROWTH;
    char excess[OGG_REQUEST_BYTES];
    for (;;) {
        // A close request is answered while a long file decodes, not after it.
        if (ending_requested()) return OGG_LEFT;
        size_t request = OGG_REQUEST_BYTES;
        if (grows && *written < capacity && !ogg_reserve(sample, *written, &reserved, &step))
            return OGG_BROKEN;
        char *into = static_cast<char *>(sample->data) + *written;
        if (capacity - *written < request) {
            // The block holds exactly the stated total. Audio beyond it is decoded
            // and dropped, so a decoder error there still fails the load.
            request = capacity - *written;
            if (request == 0) {
                into = excess;
                request = sizeof excess;
            }
        }
        long got = ov_read(vf, into, static_cast<int>(request), 0, OGG_BYTES_PER_VALUE, 0, nullptr);
        if (got < 0) return OGG_BROKEN;
        if (got == 0) return OGG_ENDED;
        if (into != excess) *written += static_cast<size_t>(got);
        *decoded += static_cast<size_t>(got);
        if (*decoded > most_bytes) return OGG_TOO_LONG;
    }
}

// The bytes from the source's position to its end, or -1 when it cannot seek. The
// position is back where it was before the decoder sees the source.
static long ogg_source_size(void *source, const ov_callbacks &callbacks) {
    if (!callbacks.seek_func || !callbacks.tell_func) return -1;
    long start = callbacks.tell_func(source);
    if (start < 0 || callbacks.seek_func(source, 0, SEEK_END) != 0) return -1;
    long end = callbacks.tell_func(source);
    if (callbacks.seek_func(source, start, SEEK_SET) != 0) return -1;
    return end >= start ? end - start : -1;
}

// What the header says, checked before a byte of audio is decoded: false, with the
// reason in `why`, for a stream the game will not decode.
static bool ogg_header_fits(OggVorbis_File *vf, SoundBounds bounds, char *why, size_t why_size) {
    vorbis_info *info = ov_info(vf, -1);
    if (!info) {
        why_say(why, why_size, "%s", "has no stream information");
        return false;
    }
    if (!sound_bounds_format(info->rate, info->channels, why, why_size)) return false;
    if (!ogg_channels_usable(vf, info->channels)) {
        why_say(why, why_size, "%s", "changes its channel count part-way");
        return false;
    }
    ogg_int64_t total = ov_pcm_total(vf, -1);
    if (total > sound_bounds_frames(bounds, static_cast<int>(info->rate))) {
        sound_bounds_too_long(bounds, why, why_size);
        return false;
    }
    return true;
}

// The sample is made and filled; null with the reason when the pass did not end well.
static SAMPLE *ogg_decode_checked(OggVorbis_File *vf, long source_size, SoundBounds bounds,
                                  char *why, size_t why_size) {
    vorbis_info *info = ov_info(vf, -1);
    ogg_int64_t total = ov_pcm_total(vf, -1);
    int channels = info->channels;
    bool known = total >= 0;
    // The total comes from the granule position of the file's last page, which anyone
    // can write. One the file could not hold (a few kilobytes claiming hours) is not
    // believed: the block then grows with the audio found, up to that total.
    bool believed = known && source_size >= 0 &&
                    total <= static_cast<ogg_int64_t>(source_size) * OGG_MOST_FRAMES_PER_BYTE;
    SAMPLE *sample = create_sample(16, channels > 1, static_cast<int>(info->rate),
                                   believed && total > 0 ? static_cast<int>(total) : 1);
    if (!sample) return ogg_refuse(why, why_size, "does not fit in memory");

    size_t frame_bytes = static_cast<size_t>(channels) * OGG_BYTES_PER_VALUE;
    size_t capacity = SIZE_MAX;
    if (known) capacity = static_cast<size_t>(total > 0 ? total : 1) * frame_bytes;
    size_t most_bytes =
        static_cast<size_t>(sound_bounds_frames(bounds, static_cast<int>(info->rate))) *
        frame_bytes;
    size_t written = 0, decoded = 0;
    OggEnd end = ogg_decode_all(vf, sample, !believed, capacity, most_bytes, &written, &decoded);
    static const char *const end_why[] = {nullptr, "does not decode as Ogg Vorbis", nullptr,
                                          "was left unread: the game is ending"};
    if (end == OGG_TOO_LONG) sound_bounds_too_long(bounds, why, why_size);
    if (end != OGG_ENDED) {
        destroy_sample(sample);
        return end_why[end] ? ogg_refuse(why, why_size, end_why[end]) : nullptr;
    }
    // A fetched file must hold every frame it states: a stream whose audio packets are
    // junk decodes to less, and is not what the server was asked for.
    size_t frames = written / frame_bytes;
    if (bounds.whole && (!known || decoded / frame_bytes != static_cast<size_t>(total))) {
        if (why)
            snprintf(why, why_size, "decodes to %zu of the %lld frames it states",
                     decoded / frame_bytes, static_cast<long long>(total));
        destroy_sample(sample);
        return nullptr;
    }

    unsigned char *data = static_cast<unsigned char *>(sample->data);
    if (believed) {
        // A stream that ends short of its stated total plays silence there, not
        // whatever the fresh block happened to hold.
        ogg_fill_silence(data + written, capacity - written);
    } else {
        // The mixer reads a voice's first frame before it looks at the length, so an
        // empty sample still starts with a silent frame; the block always has room.
        if (frames == 0) ogg_fill_silence(data, frame_bytes);
        sample->len = frames;
        sample->loop_end = frames;
    }
    return sample;
}

SAMPLE *ogg_decode_to_sample(void *source, ov_callbacks callbacks, SoundBounds bounds, char *why,
                             size_t why_size) {
    long source_size = ogg_source_size(source, callbacks);
    OggVorbis_File vf;
    if (ov_open_callbacks(source, &vf, nullptr, 0, callbacks) < 0)
        return ogg_refuse(why, why_size, "is not an Ogg Vorbis file");
    SAMPLE *sample = nullptr;
    if (ogg_header_fits(&vf, bounds, why, why_size))
        sample = ogg_decode_checked(&vf, source_size, bounds, why, why_size);
    ov_clear(&vf);
    return sample;
}

SAMPLE *load_ogg_sample(const char *name, SoundBounds bounds, char *why, size_t why_size) {
    // A directory or a pipe at the name is no sound; a pipe would never end.
    MediaFileKind kind = media_file_kind(name, why, why_size);
    if (kind == MEDIA_FILE_OTHER) return nullptr;
    // A plain file is seekable, so its length is known and the block made once.
    if (kind == MEDIA_FILE_REGULAR) {
        FILE *file = media_file_open(name, why, why_size);
        if (!file) return nullptr;
        SAMPLE *sample = ogg_decode_to_sample(file, ogg_file_callbacks, bounds, why, why_size);
        fclose(file);
        return sample;
    }
    // Only the library's reader opens compressed packfiles and datafile objects.
    if (PACKFILE *packfile = pack_fopen(name, F_READ)) {
        SAMPLE *sample =
            ogg_decode_to_sample(packfile, ogg_packfile_callbacks, bounds, why, why_size);
        pack_fclose(packfile);
        return sample;
    }
    return nullptr;
}
