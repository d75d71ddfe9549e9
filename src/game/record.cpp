// record.cpp -- recorded games: writing a round's commands to a file and reading one back
#include "game/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/level.h"
#include "game/round_state.h"
#include "game/tick_word.h"
#include "media/media_file.h"
#include "shell/checksum.h"
#include "shell/little_endian.h"
#include "shell/ending.h"
#include "shell/why.h"

// From the build: CMake's project version.
#ifndef PLUFFET_VERSION
#error "PLUFFET_VERSION must come from the build"
#endif

// The array holds exactly eight characters and no closing NUL, so it has to be compared and copied
// by sizeof, never as a C string.
static const char RECORD_MAGIC[8] = {'P', 'L', 'U', 'F', 'F', 'R', 'E', 'C'};

// The checksum and end sizes count their leading mark word. With 432000 ticks and 7200 checksums
// the upper bound comes to 46 + 864000 + 72000 + 14 = 936060 bytes.
enum {
    HEADER_SIZE = 46,
    TICK_SIZE = 2,
    CHECKSUM_SIZE = 2 + 8,
    END_SIZE = 2 + 4 + 8,
    // The largest file a recording can be: anything longer is refused from its size
    // before a byte of it is read.
    MAX_FILE_SIZE = HEADER_SIZE + RECORD_MAX_TICKS * TICK_SIZE +
                    RECORD_MAX_TICKS / RECORD_CHECKSUM_EVERY * CHECKSUM_SIZE + END_SIZE,
};

// The top bit of a word marks a checksum or the end; the bit under it is no command's.
static const uint16_t MARK_BIT = 0x8000;

TickCommands record_commands(const Recording *recording, size_t tick) {
    return tick_word_commands(recording->ticks[tick]);
}

// ---- The reader ----

// The bytes of a file being read, and where the reading is.
struct RecordBytes {
    // Borrowed, not owned: the buffer in record_load has to outlive the reading.
    const unsigned char *data;
    size_t size, at;
};

static bool take(RecordBytes *in, int size, uint64_t *value) {
    // `at` never passes `size`, so the subtraction cannot wrap. When too few bytes are left,
    // neither `at` nor `*value` is touched.
    if (in->size - in->at < static_cast<size_t>(size)) return false;
    *value = little_endian_read(in->data + in->at, size);
    in->at += size;
    return true;
}

static bool record_read_header(RecordBytes *in, Recording *out, char *why, size_t why_size) {
    const char *name = out->name.c_str();
    // The magic is checked before the full header length, so a short file of another kind is
    // called no recording rather than a cut one. The size test comes first to keep memcmp inside
    // the data.
    if (in->size < sizeof RECORD_MAGIC || memcmp(in->data, RECORD_MAGIC, sizeof RECORD_MAGIC))
        return why_say(why, why_size, "%s is not a recorded game of Pluffet", name);
    if (in->size < HEADER_SIZE)
        return why_say(why, why_size, "%s is cut short in its header", name);
    const unsigned char *h = in->data;
    // The format is settled before any later field is read, since another format may lay those out
    // differently.
    unsigned format = static_cast<unsigned>(little_endian_read(h + 8, 2));
    if (format != RECORD_FORMAT)
        return why_say(why, why_size,
                       "%s is a recording of format %u; this version of Pluffet plays format %u",
                       name, format, static_cast<unsigned>(RECORD_FORMAT));
    RecordHeader *header = &out->header;
    memcpy(header->version, h + 10, RECORD_VERSION_SIZE);
    // Without a NUL among the 16 bytes, using the version as a string would run on into the fields
    // behind it.
    if (!memchr(header->version, '\0', RECORD_VERSION_SIZE))
        return why_say(why, why_size, "%s has a damaged header: no game version", name);
    header->players = h[26];
    header->round = h[27];
    header->level_checksum = little_endian_read(h + 28, 8);
    header->hurry_up_wait = static_cast<uint32_t>(little_endian_read(h + 36, 4));
    header->too_late_wait = static_cast<uint32_t>(little_endian_read(h + 40, 4));
    unsigned settings = static_cast<unsigned>(little_endian_read(h + 44, 2));
    if (header->players < 1 || header->players > 2)
        return why_say(why, why_size, "%s is for %d players; a game has 1 or 2", name,
                       header->players);
    if (header->round < 1 || header->round > RECORD_MAX_ROUND)
        return why_say(why, why_size, "%s is of round %d; rounds run from 1 to %d", name,
                       header->round, RECORD_MAX_ROUND);
    // A jingle's wait longer than a whole recording can be is no sound's length.
    if (header->hurry_up_wait > RECORD_MAX_TICKS || header->too_late_wait > RECORD_MAX_TICKS)
        return why_say(why, why_size, "%s has a jingle wait out of range", name);
    // A nonzero count would mean rows of settings ahead of the first tick, which the record loop
    // would misread as ticks.
    if (settings != 0)
        return why_say(why, why_size, "%s holds %u settings this version of Pluffet does not know",
                       name, settings);
    in->at = HEADER_SIZE;
    return true;
}

// The records after the header, up to and including the end record.
static bool record_read_ticks(RecordBytes *in, Recording *out, char *why, size_t why_size) {
    const char *name = out->name.c_str();
    for (;;) {
        size_t ticks = out->ticks.size();
        // After every 60th tick its checksum, before anything else.
        bool checksum_due = ticks > 0 && ticks % RECORD_CHECKSUM_EVERY == 0 &&
                            out->checksums.size() < ticks / RECORD_CHECKSUM_EVERY;
        uint64_t word, value;
        if (!take(in, 2, &word))
            return why_say(why, why_size, "%s is cut short after tick %zu", name, ticks);
        if (!(word & MARK_BIT)) {
            if (checksum_due)
                return why_say(why, why_size, "%s has no checksum after tick %zu", name, ticks);
            if (word & TICK_WORD_UNUSED)
                return why_say(why, why_size, "%s has unused bits set in tick %zu", name,
                               ticks + 1);
            if (ticks == RECORD_MAX_TICKS)
                return why_say(why, why_size, "%s is longer than two hours of play", name);
            out->ticks.push_back(static_cast<uint16_t>(word));
        } else if (word == RECORD_MARK_CHECKSUM) {
            if (!checksum_due)
                return why_say(why, why_size, "%s has a checksum out of place after tick %zu", name,
                               ticks);
            if (!take(in, 8, &value))
                return why_say(why, why_size, "%s is cut short after tick %zu", name, ticks);
            out->checksums.push_back(value);
        } else if (word == RECORD_MARK_END) {
            if (checksum_due)
                return why_say(why, why_size, "%s has no checksum after tick %zu", name, ticks);
            uint64_t count;
            if (!take(in, 4, &count) || !take(in, 8, &value))
                return why_say(why, why_size, "%s is cut short after tick %zu", name, ticks);
            if (count != ticks)
                return why_say(why, why_size, "%s says it holds %llu ticks but holds %zu", name,
                               static_cast<unsigned long long>(count), ticks);
            if (in->at != in->size)
                return why_say(why, why_size, "%s has %zu stray bytes after its end", name,
                               in->size - in->at);
            out->final_checksum = value;
            return true;
        } else {
            return why_say(why, why_size, "%s has an unknown record after tick %zu", name, ticks);
        }
    }
}

bool record_load(const char *path, Recording *out, char *why, size_t why_size) {
    *out = Recording{};
    out->name = why_shown(path); // a name with a newline or an escape shows as \xNN
    const char *name = out->name.c_str();
    char reason[96];
    FILE *file = media_file_open(path, reason, sizeof reason);
    if (!file) return why_say(why, why_size, "cannot read %s: %s", name, reason);
    struct stat st;
    if (fstat(fileno(file), &st) != 0) {
        int error = errno;
        fclose(file);
        return why_say(why, why_size, "cannot read %s: %s", name, strerror(error));
    }
    // Bounded from the size, before anything is read into memory.
    if (st.st_size > MAX_FILE_SIZE) {
        fclose(file);
        return why_say(why, why_size, "%s is too large for a recording (%lld bytes; at most %d)",
                       name, static_cast<long long>(st.st_size), static_cast<int>(MAX_FILE_SIZE));
    }
    // One byte more than the size is asked for, so a file that grew meanwhile is seen.
    std::vector<unsigned char> data(static_cast<size_t>(st.st_size) + 1);
    size_t size = fread(data.data(), 1, data.size(), file);
    bool failed = ferror(file);
    int error = errno;
    fclose(file);
    if (failed) return why_say(why, why_size, "cannot read %s: %s", name, strerror(error));
    if (size == data.size()) return why_say(why, why_size, "%s changed while it was read", name);
    if (size == 0) return why_say(why, why_size, "%s is empty", name);
    RecordBytes in = {data.data(), size, 0};
    return record_read_header(&in, out, why, why_size) &&
           record_read_ticks(&in, out, why, why_size);
}

bool record_check_level(const Recording *recording, const Level *level, char *why,
                        size_t why_size) {
    if (recording->header.level_checksum == level_checksum(level)) return true;
    return why_say(why, why_size, "%s was made on another level than this game's level %d",
                   recording->name.c_str(), level->number);
}

// ---- The writer ----

struct RecordWriter {
    std::string path;    // where the finished recording goes
    std::string passing; // the file being written
    FILE *file;          // null once stopped
    // Decides when a checksum is due and when the length limit is reached, and goes into the end
    // record for the reader to compare.
    uint32_t ticks;
    // Needed beside `file`, which is null after a failure as well as after a success.
    bool placed; // finished and at `path`
};

static void record_say(const RecordWriter *w, const char *what, int error) {
    fprintf(stderr, "pluffet: cannot record to %s: %s%s%s; the game plays on without it\n",
            why_shown(w->path.c_str()).c_str(), what, error ? ": " : "",
            error ? strerror(error) : "");
}

// Ends the passing file without putting it in place.
static void record_stop(RecordWriter *w) {
    // Makes a second stop harmless, so record_abandon may call this on a writer that has already
    // stopped or finished.
    if (!w->file) return;
    fclose(w->file);
    w->file = nullptr;
    unlink(w->passing.c_str());
    ending_set_scratch_file(nullptr);
}

static void record_write(RecordWriter *w, const unsigned char *bytes, size_t size) {
    if (!w->file) return;
    if (fwrite(bytes, 1, size, w->file) == size) return;
    // Reported before record_stop, whose calls could overwrite errno. Stopping clears `file`, so
    // later writes return silently and the fault is told once.
    record_say(w, "writing failed", errno);
    record_stop(w);
}

RecordHeader record_header_of(const RoundState &round, const Level *level) {
    // The version stays all NULs here; record_begin writes the build's version itself and does not
    // look at this field.
    RecordHeader header = {};
    header.players = round.player_count;
    header.round = round.plan.number;
    header.level_checksum = level_checksum(level);
    header.hurry_up_wait = static_cast<uint32_t>(round.hurry_up_wait);
    header.too_late_wait = static_cast<uint32_t>(round.too_late_wait);
    return header;
}

RecordWriter *record_begin(const char *path, const RecordHeader &header) {
    RecordWriter *w = new RecordWriter{};
    w->path = path;
    // The name sits in the same folder as the target, so the final rename stays on one file
    // system, and the process id keeps two running games from sharing a file.
    w->passing = w->path + ".part" + std::to_string(getpid());
    // A folder at the name would refuse the file only once the round is over.
    struct stat st;
    if (w->path.empty() || (stat(path, &st) == 0 && !S_ISREG(st.st_mode))) {
        record_say(w, "not a file name", 0);
        delete w;
        return nullptr;
    }
    // A file left at the passing name by a game that was killed is stale.
    unlink(w->passing.c_str());
    // O_EXCL refuses a name that has come back since the unlink, instead of writing into someone
    // else's file; O_CLOEXEC keeps the descriptor out of programs the game starts.
    int fd = open(w->passing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) w->file = fdopen(fd, "wb");
    if (!w->file) {
        record_say(w, "cannot make a file there", errno);
        // When fdopen fails the descriptor is still ours to close; once it succeeds, fclose closes
        // both.
        if (fd >= 0) close(fd);
        unlink(w->passing.c_str());
        delete w;
        return nullptr;
    }
    // Named only once the file exists. Stopping and closing both reset it to null before the
    // writer that holds the string is freed.
    ending_set_scratch_file(w->passing.c_str());

    unsigned char h[HEADER_SIZE] = {};
    memcpy(h, RECORD_MAGIC, sizeof RECORD_MAGIC);
    little_endian_write(h + 8, RECORD_FORMAT, 2);
    // Cuts a long version to 15 characters and a NUL, so the reader's search for the NUL succeeds;
    // the zeroed buffer supplies the padding.
    snprintf(reinterpret_cast<char *>(h + 10), RECORD_VERSION_SIZE, "%s", PLUFFET_VERSION);
    h[26] = static_cast<unsigned char>(header.players);
    h[27] = static_cast<unsigned char>(header.round);
    little_endian_write(h + 28, header.level_checksum, 8);
    little_endian_write(h + 36, header.hurry_up_wait, 4);
    little_endian_write(h + 40, header.too_late_wait, 4);
    little_endian_write(h + 44, 0, 2); // no settings change play yet
    record_write(w, h, sizeof h);
    return w;
}

// Writes the end and puts the file in place; the writer stays, stopped.
static bool record_close(RecordWriter *w, uint64_t final_checksum) {
    if (!w->file) return false;
    unsigned char end[END_SIZE];
    little_endian_write(end, RECORD_MARK_END, 2);
    little_endian_write(end + 2, w->ticks, 4);
    little_endian_write(end + 6, final_checksum, 8);
    record_write(w, end, sizeof end);
    // record_write returns nothing, so a failed write shows only as a cleared `file`; it has
    // already been reported and cleaned up.
    if (!w->file) return false;
    // On the disk before it takes the name, so no crash leaves a half file there.
    if (fflush(w->file) != 0 || fsync(fileno(w->file)) != 0) {
        record_say(w, "writing failed", errno);
        record_stop(w);
        return false;
    }
    // fclose gives up the stream even when it fails, so `file` is cleared whatever the result and
    // must not be closed again.
    int closed = fclose(w->file);
    int error = errno;
    w->file = nullptr;
    // The rename is tried only after a clean close, and replaces an older recording at `path` in
    // one step. The saved errno belongs to fclose; the line below swaps in rename's when that was
    // the call that failed.
    if (closed != 0 || rename(w->passing.c_str(), w->path.c_str()) != 0) {
        if (closed == 0) error = errno;
        record_say(w, "the file could not be put in place", error);
        unlink(w->passing.c_str());
        ending_set_scratch_file(nullptr);
        return false;
    }
    ending_set_scratch_file(nullptr);
    return true;
}

void record_tick(RecordWriter *w, const TickCommands &commands, uint64_t state_after) {
    if (!w || !w->file) return;
    unsigned char bytes[TICK_SIZE + CHECKSUM_SIZE];
    little_endian_write(bytes, tick_word_of(commands), 2);
    size_t size = TICK_SIZE;
    w->ticks++;
    if (w->ticks % RECORD_CHECKSUM_EVERY == 0) {
        little_endian_write(bytes + size, RECORD_MARK_CHECKSUM, 2);
        little_endian_write(bytes + size + 2, state_after, 8);
        size += CHECKSUM_SIZE;
    }
    record_write(w, bytes, size);
    if (w->file && w->ticks == RECORD_MAX_TICKS) {
        fprintf(stderr, "pluffet: the recording in %s ends at two hours of play\n",
                why_shown(w->path.c_str()).c_str());
        w->placed = record_close(w, state_after);
    }
}

// If the recording ended at the limit, `final_checksum` is ignored and the result is true. The
// writer is freed whatever the result, so the pointer must not be used again.
bool record_finish(RecordWriter *w, uint64_t final_checksum) {
    if (!w) return false;
    // A recording that already ended at its length limit is in place.
    bool done = w->placed || record_close(w, final_checksum);
    delete w;
    return done;
}

void record_abandon(RecordWriter *w) {
    if (!w) return;
    // Does nothing for a recording already put in place at the length limit: that file stays at
    // its path.
    record_stop(w);
    delete w;
}
