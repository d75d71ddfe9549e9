// round_source.h -- where the round runner's ticks come from: this machine's keys, a
// recording, the rollback session of two machines. A source hands out the round's
// confirmed ticks, in order and once each; the runner steps the round on them, records,
// checks and sounds them, and draws the round.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/commands.h"
#include "game/round.h"

struct Level;

// How a round starts: the game it belongs to (players, lives, scores), its number and
// the jingles' waits.
struct RoundBegin {
    RoundState game;
    int number;
    RoundWaits waits;
};

// One confirmed tick: its commands, the state's checksum after it when the source knows
// what it must be (a recording's checksums), and whether it is stepped without its
// sounds (ticks a source hands out to catch up with a round under way).
struct RoundTick {
    TickCommands commands;
    bool checked;
    uint64_t expected;
    bool quiet;
};

// How a round ends, as the flow follows it: over (Esc), stopped with a notice to show
// (the other machine left, or the two games went apart), or a playback done (the
// viewer's Esc, the recording's end, or its state gone apart from the one recorded).
enum { ROUND_OVER = 1, ROUND_STOPPED = 2, ROUND_PLAYED_BACK = 3 };

struct RoundSource {
    // How the round was played, as the kept recordings' names say it ("one-keyboard");
    // null for a source whose rounds are not kept (a recording played back).
    const char *name;
    // The round's start.
    void (*start)(RoundBegin *out);
    // The round is set up on `level` from `state`: both live until `end`. False stops
    // the round before its first tick (the notice says why).
    bool (*begin)(const RoundState *state, const Level *level);
    // One tick of the loop with this machine's commands; true when the picture ahead of
    // the confirmed ticks changed (a prediction stepped).
    bool (*tick)(const TickCommands &live);
    // The next confirmed tick; false when there is none yet.
    bool (*next)(RoundTick *out);
    // The state to draw ahead of the confirmed one (a prediction), or null: the
    // confirmed state is drawn.
    const RoundState *(*ahead)();
    // 0 while the round goes on; else ROUND_OVER or ROUND_STOPPED. Asked once a tick,
    // after the runner has taken the tick's confirmed ticks.
    int (*done)();
    // The round is left (also by a close request), the confirmed state's checksum last.
    void (*end)(uint64_t final_checksum);
    // A source of ticks kept whole (a recording) also has its length and can go to any
    // of them: the viewer's controls then pace it. Null for a live source.
    long (*length)();
    void (*seek)(long tick);
    // The line shown over the play-field while the round stands still waiting for
    // something of the source's (the other machine's commands), or null; `tick` gives
    // true when it comes or goes. Null for a source that never waits.
    const char *(*waiting)();
    // The confirmed ticks, from the first, that both machines are known to hold alike;
    // null for a source of one machine. A round this source stops short is recorded up
    // to there.
    long (*agreed)();
};

// The sources. This machine's keys play the game set up last.
extern const RoundSource keys_source;
void keys_source_new_game(int players);
const RoundState *keys_source_game();

// A recording, played back as its ticks were recorded; it must outlive its round.
struct Recording;
extern const RoundSource recording_source;
void recording_source_use(const Recording *recording);

// The round on two machines, through the rollback session over the link the lobby
// opened. A round that goes apart leaves this machine's recording of it at
// desync-TICK-ROLE.rec in the working folder (the player's folder).
extern const RoundSource netplay_source;
void netplay_source_desync_path(long tick, const char *role, char *out, size_t out_size);

// The runner's services to the sources: the confirmed ticks stepped so far written as
// a recording at `path` (the file a round gone apart leaves); false when it was not.
bool round_runner_write_so_far(const char *path);
