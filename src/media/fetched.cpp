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
#include "media/sound.h"
#include "media/wav.h"
#include "shell/why.h"

enum {
    OGG_PAGE_HEADER = 27,
    OGG_FLAGS_AT = 5,
    OGG_SEGMENTS_AT = 26,
    OGG_END_OF_STREAM = 0x04,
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

// Whole pages from the first byte to the last, the last one marked as the stream's end.
static bool fetched_ogg_pages_whole(const std::string &file, char *why, size_t why_size) {
    auto *bytes = reinterpret_cast<const unsigned char *>(file.data());
    size_t at = 0, last = 0;
    if (file.empty()) return why_say(why, why_size, "%s", "is empty");
    while (at < file.size()) {
        if (file.size() - at < OGG_PAGE_HEADER || file.compare(at, 4, "OggS") != 0)
            return why_say(why, why_size, "%s", "holds bytes that are no Ogg page");
        size_t segments = bytes[at + OGG_SEGMENTS_AT];
        size_t size = OGG_PAGE_HEADER + segments;
        if (size > file.size() - at) return why_say(why, why_size, "%s", "ends inside a page");
        for (size_t i = 0; i < segments; i++) size += bytes[at + OGG_PAGE_HEADER + i];
        if (size > file.size() - at) return why_say(why, why_size, "%s", "ends inside a page");
        last = at;
        at += size;
    }
    if (!(bytes[last + OGG_FLAGS_AT] & OGG_END_OF_STREAM))
        return why_say(why, why_size, "%s", "stops before the end of its stream");
    return true;
}

static bool fetched_ogg_whole(const char *path, const std::string &file, SoundBounds bounds,
                              char *why, size_t why_size) {
    if (!fetched_ogg_pages_whole(file, why, why_size)) return false;
    SAMPLE *sample = load_ogg_sample(path, bounds, why, why_size);
    destroy_sample(sample); // takes null
    return sample != nullptr;
}

// wav_check reads the chunks as the library will; the load itself is then safe.
static bool fetched_wav_whole(const char *path, const std::string &, SoundBounds bounds, char *why,
                              size_t why_size) {
    if (!wav_check(path, bounds, why, why_size)) return false;
    SAMPLE *sample = load_wav(path);
    if (!sample) return why_say(why, why_size, "%s", "does not load as a WAV sound");
    destroy_sample(sample);
    return true;
}

// Each kind of sound the game fetches: its file ending, and the check that it is whole
// and loads within its bounds, as the game will load it.
struct FetchedKind {
    const char *ending;
    bool (*whole)(const char *path, const std::string &file, SoundBounds bounds, char *why,
                  size_t why_size);
};

static const FetchedKind fetched_kinds[] = {
    {".ogg", fetched_ogg_whole},
    {".wav", fetched_wav_whole},
};

bool fetched_sound_whole(const char *path, const char *name, char *why, size_t why_size) {
    std::string file;
    if (!fetched_read_all(path, &file, why, why_size)) return false;
    // Every frame it states must decode, within its row's longest length.
    const SoundFile *row = sound_file_named(name);
    const SoundBounds bounds = {row ? row->most_seconds : SOUND_LONGEST_SECONDS, true};
    size_t length = strlen(name);
    for (const FetchedKind &kind : fetched_kinds)
        if (length > 4 && strcmp(name + length - 4, kind.ending) == 0)
            return kind.whole(path, file, bounds, why, why_size);
    return why_say(why, why_size, "%s", "is of no kind of sound the game knows");
}
