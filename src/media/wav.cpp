// wav.cpp -- checking a WAV file the way the library's loader will read it
//
// The library's WAV reader takes the chunks as they come: a data chunk before the
// format chunk is read as 8-bit mono at 22050 Hz, a second data chunk makes a second
// sample and loses the first, and a data chunk is allocated at the length its header
// states before a byte of it is read. It skips a chunk's stated length and no pad
// byte, so this walk does the same.
#include "media/wav.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "media/media_file.h"
#include "shell/little_endian.h"
#include "shell/why.h"

enum {
    RIFF_HEADER = 12, // "RIFF", the size, "WAVE"
    CHUNK_HEADER = 8, // the name and the length
    FORMAT_BYTES = 16,
    FORMAT_PCM = 1,
};

struct WavFormat {
    int channels, rate, bits;
};

static uint32_t wav_word(const unsigned char *b) {
    return static_cast<uint32_t>(little_endian_read(b, 4));
}

static int wav_half(const unsigned char *b) {
    return static_cast<int>(little_endian_read(b, 2));
}

static bool wav_read_format(FILE *file, uint32_t length, WavFormat *f, char *why, size_t why_size) {
    unsigned char raw[FORMAT_BYTES];
    if (length < FORMAT_BYTES || fread(raw, 1, sizeof raw, file) != sizeof raw)
        return why_say(why, why_size, "%s", "has a format chunk cut short");
    if (wav_half(raw) != FORMAT_PCM) return why_say(why, why_size, "%s", "is not plain PCM sound");
    f->channels = wav_half(raw + 2);
    f->rate = static_cast<int>(wav_word(raw + 4) & 0x7fffffff);
    f->bits = wav_half(raw + 14);
    if (!sound_bounds_format(f->rate, f->channels, why, why_size)) return false;
    if (f->bits != 8 && f->bits != 16) {
        snprintf(why, why_size, "has %d-bit samples; the game plays 8 or 16 bits", f->bits);
        return false;
    }
    return true;
}

// After the data chunk the library reads on to the end of the file, so every later
// chunk is looked at too.
static bool wav_walk(FILE *file, long size, SoundBounds bounds, char *why, size_t why_size) {
    unsigned char header[RIFF_HEADER];
    if (fread(header, 1, RIFF_HEADER, file) != RIFF_HEADER || memcmp(header, "RIFF", 4) != 0 ||
        memcmp(header + 8, "WAVE", 4) != 0)
        return why_say(why, why_size, "%s", "is no RIFF WAVE file");
    WavFormat format = {0, 0, 0};
    bool data_seen = false;
    for (long at = RIFF_HEADER; size - at >= CHUNK_HEADER;) {
        if (fseek(file, at, SEEK_SET) != 0 || fread(header, 1, CHUNK_HEADER, file) != CHUNK_HEADER)
            return why_say(why, why_size, "%s", "could not be read");
        uint32_t length = wav_word(header + 4);
        long room = size - at - CHUNK_HEADER;
        if (memcmp(header, "fmt ", 4) == 0) {
            if (format.channels) return why_say(why, why_size, "%s", "has two format chunks");
            if (data_seen)
                return why_say(why, why_size, "%s", "has its format after its sound data");
            if (!wav_read_format(file, length, &format, why, why_size)) return false;
        } else if (memcmp(header, "data", 4) == 0) {
            if (!format.channels)
                return why_say(why, why_size, "%s", "has sound data before its format");
            if (data_seen) return why_say(why, why_size, "%s", "has two chunks of sound data");
            if (length > static_cast<uint64_t>(room))
                return why_say(why, why_size, "%s", "has its sound data cut short");
            long long frames = length / (format.channels * (format.bits / 8));
            if (frames > sound_bounds_frames(bounds, format.rate)) {
                sound_bounds_too_long(bounds, why, why_size);
                return false;
            }
            data_seen = true;
        }
        if (length > static_cast<uint64_t>(room)) break; // the library stops at the end too
        at += CHUNK_HEADER + static_cast<long>(length);
    }
    if (!data_seen) return why_say(why, why_size, "%s", "holds no sound data");
    return true;
}

bool wav_check(const char *name, SoundBounds bounds, char *why, size_t why_size) {
    FILE *file = media_file_open(name, why, why_size);
    if (!file) return false;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    rewind(file);
    bool ok = size >= 0 && wav_walk(file, size, bounds, why, why_size);
    if (size < 0) why_say(why, why_size, "%s", "could not be read");
    fclose(file);
    return ok;
}
