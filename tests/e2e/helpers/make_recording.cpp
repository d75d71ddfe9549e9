// make_recording.cpp -- writes a long recorded two-player round without playing it in
// real time: the round's own step and the recording's own writer, fed a script of keys
//
// Usage: make_recording [--short] FILE, run in a run folder (its media/level01.txt and
// jingles are read). Both players walk, jump, blow and laugh from the walk-in on, with a
// pause and its end, through the hurry-up banner and the too-late jingle, then leave
// with Esc; --short leaves after one pass of the script, a few seconds of play. On
// stdout: "ticks: N", "hurry-up: T", "too-late: T" (the ticks each began on) and
// "checksum: <16 hex>", the state after the last tick; exit 1 when the round did not
// pass both events or the file was not written.
#include <allegro.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "game/commands.h"
#include "game/level.h"
#include "game/record.h"
#include "game/round.h"
#include "game/session.h"
#include "media/sound.h"
#include "shell/globals.h"

// What both players ask for, a row at a time, each row held for its ticks; the script
// starts over when it runs out. Player one's keys differ from player two's so they part.
struct ScriptRow {
    unsigned one, two;
    int ticks;
};
static const ScriptRow script[] = {
    {ASK_RIGHT, ASK_LEFT, 40},
    {ASK_BLOW, ASK_BLOW, 6},
    {ASK_JUMP, ASK_JUMP | ASK_RIGHT, 30},
    {ASK_LEFT, ASK_RIGHT, 50},
    {ASK_LAUGH, ASK_LAUGH, 8},
    {ASK_JUMP | ASK_RIGHT, ASK_JUMP | ASK_LEFT, 25},
    {ASK_BLOW | ASK_LEFT, ASK_BLOW | ASK_RIGHT, 30},
    {0, 0, 20},
};

enum {
    PAUSE_AT = 20 * 60,  // the pause is pressed on this tick of the recording
    PAUSE_TICKS = 90,    // and again this many ticks later
    PLAY_AFTER = 3 * 60, // ticks of play after the too-late jingle before Esc
};

static TickCommands scripted(long tick) {
    static long row_end = 0;
    static size_t row = sizeof script / sizeof script[0] - 1;
    if (tick >= row_end) {
        row = (row + 1) % (sizeof script / sizeof script[0]);
        row_end = tick + script[row].ticks;
    }
    TickCommands c = {};
    c.asked[0] = script[row].one;
    c.asked[1] = script[row].two;
    if (tick == PAUSE_AT || tick == PAUSE_AT + PAUSE_TICKS) c.pressed |= COMMAND_PAUSE;
    return c;
}

// A short round: Esc this many ticks into play, one pass of the script and a little.
enum { SHORT_PLAY = 240 };

int main(int argc, char **argv) {
    bool short_round = argc == 3 && std::string(argv[1]) == "--short";
    if (argc != 2 && !short_round) {
        fprintf(stderr, "usage: make_recording [--short] FILE\n");
        return 2;
    }
    const char *path = argv[argc - 1];
    set_uformat(U_ASCII);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
    Level level = {};
    if (!level_read_tiles(SESSION_FIRST_ROUND, &level)) {
        fprintf(stderr, "make_recording: no media/level01.txt here\n");
        return 1;
    }
    // The jingles' waits as the game takes them from its own samples.
    sound_load(SOUND_HURRY_UP);
    sound_load(SOUND_TOO_LATE);
    RoundState round;
    session_new_game(&round, 2);
    session_setup_round(&round, SESSION_FIRST_ROUND,
                        round_jingle_waits(hurry_up_sample, too_late_sample));
    sound_release(SOUND_HURRY_UP);
    sound_release(SOUND_TOO_LATE);

    RecordHeader header = {};
    header.players = 2;
    header.round = round.plan.number;
    header.level_checksum = level_checksum(&level);
    header.hurry_up_wait = static_cast<uint32_t>(round.hurry_up_wait);
    header.too_late_wait = static_cast<uint32_t>(round.too_late_wait);
    RecordWriter *writer = record_begin(path, header);
    if (!writer) return 1;

    long tick = 0, hurry_up_at = -1, too_late_at = -1;
    RoundEvents events;
    while (round.state != ROUND_LEAVE && tick < RECORD_MAX_TICKS) {
        TickCommands c = scripted(tick);
        // Esc, as a press, once play has gone on a while after the too-late jingle.
        bool done = short_round ? round.state == ROUND_PLAY && round.play_ticks >= SHORT_PLAY
                                : too_late_at >= 0 && round.state == ROUND_PLAY &&
                                      round.play_ticks >= TOO_LATE_TICKS + PLAY_AFTER;
        if (done) {
            c.held |= COMMAND_LEAVE;
            c.pressed |= COMMAND_LEAVE;
        }
        round_step(&round, &level, c, &events);
        record_tick(writer, c, round_checksum(&round));
        if (round.state == ROUND_HURRY_UP && hurry_up_at < 0) hurry_up_at = tick;
        if (round.state == ROUND_TOO_LATE && too_late_at < 0) too_late_at = tick;
        tick++;
    }
    uint64_t checksum = round_checksum(&round);
    if (!record_finish(writer, checksum)) return 1;
    printf("ticks: %ld\nhurry-up: %ld\ntoo-late: %ld\nchecksum: %016" PRIx64 "\n", tick,
           hurry_up_at, too_late_at, checksum);
    if (!short_round && (hurry_up_at < 0 || too_late_at < 0 || round.state != ROUND_LEAVE)) {
        fprintf(stderr, "make_recording: the round did not pass both timed events\n");
        return 1;
    }
    return 0;
}
