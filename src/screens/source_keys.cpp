// source_keys.cpp -- the round played at this machine's keys: each tick's commands are
// that tick's confirmed tick
#include "game/session.h"
#include "screens/round_source.h"
#include "media/sound.h"
#include "shell/globals.h"

// The game the next round belongs to: the players' starting values and count.
static RoundState game = {};
// This tick's commands, until the runner takes them.
static TickCommands pending = {};
static bool has_pending = false;

void keys_source_new_game(int players) {
    session_new_game(&game, players);
}

const RoundState *keys_source_game() {
    return &game;
}

// The jingles' waits are the samples' loaded here.
static void keys_start(RoundBegin *out) {
    out->game = game;
    out->number = SESSION_FIRST_ROUND;
    out->waits = round_jingle_waits(sound_sample(SOUND_HURRY_UP), sound_sample(SOUND_TOO_LATE));
}

static bool keys_begin(const RoundState *, const Level *) {
    has_pending = false;
    return true;
}

static bool keys_tick(const TickCommands &live) {
    pending = live;
    has_pending = true;
    return false;
}

static bool keys_next(RoundTick *out) {
    if (!has_pending) return false;
    has_pending = false;
    *out = RoundTick{pending, false, 0, false};
    return true;
}

static int keys_done() {
    return 0;
}

static void keys_end(uint64_t) {}

const RoundSource keys_source = {"one-keyboard", keys_start, keys_begin, keys_tick,
                                 keys_next,      nullptr,    keys_done,  keys_end,
                                 nullptr,        nullptr,    nullptr,    nullptr};
