// record.h -- recorded games: the file a round's commands are written to, its writer,
// and its reader, which checks a whole file before anything of it plays
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/commands.h"

struct Level;
struct RoundState;

// The file, every number little-endian and every field of a fixed size:
//
//   header, 46 bytes:
//     0  8 bytes  magic "PLUFFREC"
//     8  u16      format version, RECORD_FORMAT
//    10  16 bytes the game's version that wrote it ("0.1.0"), NUL-padded, NUL-ended
//    26  u8       players, 1 or 2
//    27  u8       the round, 1 to 99
//    28  u64      level_checksum of the round's level
//    36  u32      ticks the hurry-up jingle waits
//    40  u32      ticks the too-late jingle waits
//    44  u16      settings that change play, each a row of u32 id and i32 value after
//                 the header; this format knows none, so the count is 0
//   then records, each starting with a u16 word:
//     a tick, bit 15 clear: bits 0-4 player one's ASK_ bits, 5-9 player two's,
//       10 Esc held, 11 Esc pressed, 12 pause held, 13 pause pressed; bit 14 is 0
//     RECORD_MARK_CHECKSUM, then u64: the round's state checksum after the tick just
//       before it; one comes right after every 60th tick, and nowhere else
//     RECORD_MARK_END, then u32 the tick count and u64 the final state checksum;
//       the last bytes of the file
//
// A tick is two bytes: a 3-minute round (10800 ticks) is about 23 KB.
enum : uint16_t {
    RECORD_FORMAT = 1,
    RECORD_MARK_CHECKSUM = 0x8001,
    RECORD_MARK_END = 0x8002,
};

enum {
    RECORD_CHECKSUM_EVERY = 60,          // ticks between two state checksums: one a second
    RECORD_MAX_TICKS = 2 * 60 * 60 * 60, // two hours; the writer ends a longer round there
    RECORD_MAX_ROUND = 99,               // level files are numbered with two digits
    RECORD_VERSION_SIZE = 16,
};

// What a recording says of the game it was made in.
struct RecordHeader {
    char version[RECORD_VERSION_SIZE]; // the writing game's version; the writer fills it
    int players;                       // 1 or 2
    int round;
    uint64_t level_checksum;
    uint32_t hurry_up_wait; // ticks
    uint32_t too_late_wait; // ticks
};

// A recording read and checked whole.
struct Recording {
    std::string name; // the path it was read from, for messages
    RecordHeader header;
    std::vector<uint16_t> ticks;     // one word a tick, as in the file
    std::vector<uint64_t> checksums; // [i]: the state after tick (i + 1) * 60
    uint64_t final_checksum;         // the state after the last tick
};

// The commands of tick `tick` (from 0), as the round reads them: the players' actions,
// Esc and pause; no menu, mute or full-screen bits.
TickCommands record_commands(const Recording *recording, size_t tick);

// Reads and checks all of `path`. False, with one line in `why` naming the file and the
// fault, for a file that cannot be read, is no recording, has another format, is cut
// short, is larger than two hours of play, or holds anything out of place. A file of
// this format from another version of the game is taken: the state checksums tell
// whether its round still plays the same.
bool record_load(const char *path, Recording *out, char *why, size_t why_size);

// False, with one line in `why`, when the recording was made on another level than
// `level` (by the tiles' checksum).
bool record_check_level(const Recording *recording, const Level *level, char *why, size_t why_size);

// Writing a recording. The file is written beside `path` under a passing name and
// takes `path` only once finished, so a game that dies never leaves a damaged file nor
// spoils an older one. A fault (a folder that cannot be written, a full disk) is one
// line on stderr; the recording then stops and the game plays on.
struct RecordWriter;

// The header of a recording of `round`, just set up on `level`: its players, number,
// level and jingle waits.
RecordHeader record_header_of(const RoundState &round, const Level *level);

// Starts a recording and writes its header; null (after the line) when that fails.
RecordWriter *record_begin(const char *path, const RecordHeader &header);

// Adds one tick: its commands, and the state checksum after the round stepped on them
// (kept every 60th tick). A null or stopped writer takes nothing. At two hours the
// recording is finished there, with a line saying so.
void record_tick(RecordWriter *writer, const TickCommands &commands, uint64_t state_after);

// Writes the end, with the final state checksum, and puts the file in place; frees the
// writer. False (after the line) when the recording did not reach its file.
bool record_finish(RecordWriter *writer, uint64_t final_checksum);

// Drops an unfinished recording, its passing file with it, and frees the writer.
void record_abandon(RecordWriter *writer);
