// fetched.cpp -- whether a downloaded sound file is whole, before it takes its name
//
// A file that is on disk and not empty is never fetched again, so whatever a server
// sends is kept for good once it has the sound's name. An answer cut short, an error
// page sent as a success or a body still compressed would leave the sound lost for
// every later start; they are caught here, while the file is still a temporary one.
#include "media/fetched.h"

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/media_file.h"
#include "media/ogg.h"

enum {
    OGG_PAGE_HEADER = 27,
    OGG_FLAGS_AT = 5,
    OGG_SEGMENTS_AT = 26,
    OGG_END_OF_STREAM = 0x04,
    RIFF_HEADER = 12, // "RIFF", the size, "WAVE"
    RIFF_CHUNK_HEADER = 8,
};

static bool fetched_read_all(const char *path, std::string *bytes, char *why, size_t why_size) {
    FILE *file = media_file_open(path, why, why_size);
    if (!file) return false;
    char block[65536];
    for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;) bytes->append(block, got);
    bool ok = !ferror(file);
    fclose(file);
    if (!ok) snprintf(why, why_size, "could not be read back");
    return ok;
}

static bool fetched_fail(char *why, size_t why_size, const char *text) {
    snprintf(why, why_size, "%s", text);
    return false;
}

// Whole pages from the first byte to the last, the last one marked as the stream's end.
static bool fetched_ogg_pages_whole(const std::string &file, char *why, size_t why_size) {
    auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    size_t at = 0, last = 0;
    if (file.empty()) return fetched_fail(why, why_size, "is empty");
    while (at < file.size()) {
        if (file.size() - at < OGG_PAGE_HEADER || file.compare(at, 4, "OggS") != 0)
            return fetched_fail(why, why_size, "holds bytes that are no Ogg page");
        size_t segments = bytes[at + OGG_SEGMENTS_AT];
        size_t size = OGG_PAGE_HEADER + segments;
        if (size > file.size() - at) return fetched_fail(why, why_size, "ends inside a page");
        for (size_t i = 0; i < segments; i++) size += bytes[at + OGG_PAGE_HEADER + i];
        if (size > file.size() - at) return fetched_fail(why, why_size, "ends inside a page");
        last = at;
        at += size;
    }
    if (!(bytes[last + OGG_FLAGS_AT] & OGG_END_OF_STREAM))
        return fetched_fail(why, why_size, "stops before the end of its stream");
    return true;
}

static uint32_t riff_word(const std::string &file, size_t at) {
    auto *b = reinterpret_cast<const unsigned char *>(file.data()) + at;
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The chunks up to the data chunk, and the data chunk as long as its header says.
static bool fetched_wav_data_whole(const std::string &file, char *why, size_t why_size) {
    if (file.size() < RIFF_HEADER || file.compare(0, 4, "RIFF") != 0 ||
        file.compare(8, 4, "WAVE") != 0)
        return fetched_fail(why, why_size, "is no RIFF WAVE file");
    size_t at = RIFF_HEADER;
    while (file.size() - at >= RIFF_CHUNK_HEADER) {
        uint64_t size = riff_word(file, at + 4);
        uint64_t room = file.size() - at - RIFF_CHUNK_HEADER;
        if (file.compare(at, 4, "data") == 0) {
            if (size > room) return fetched_fail(why, why_size, "has its sound data cut short");
            return true;
        }
        // Chunks are padded to an even length.
        uint64_t next = RIFF_CHUNK_HEADER + size + (size & 1);
        if (next > file.size() - at) break;
        at += next;
    }
    return fetched_fail(why, why_size, "ends before its sound data");
}

// Each kind of sound the game fetches: its file ending, the check of its bytes, the
// loader the game will use on it, and what a file that loader refuses is called.
struct FetchedKind {
    const char *ending;
    bool (*whole)(const std::string &file, char *why, size_t why_size);
    SAMPLE *(*load)(const char *path);
    const char *refused;
};

static const FetchedKind fetched_kinds[] = {
    {".ogg", fetched_ogg_pages_whole, load_ogg_sample, "does not decode as Ogg Vorbis"},
    {".wav", fetched_wav_data_whole, load_wav, "does not load as a WAV sound"},
};

bool fetched_sound_whole(const char *path, const char *name, char *why, size_t why_size) {
    std::string file;
    if (!fetched_read_all(path, &file, why, why_size)) return false;
    size_t length = strlen(name);
    for (const FetchedKind &kind : fetched_kinds) {
        if (length <= 4 || strcmp(name + length - 4, kind.ending) != 0) continue;
        if (!kind.whole(file, why, why_size)) return false;
        SAMPLE *sample = kind.load(path);
        if (!sample) return fetched_fail(why, why_size, kind.refused);
        destroy_sample(sample);
        return true;
    }
    return fetched_fail(why, why_size, "is of no kind of sound the game knows");
}
