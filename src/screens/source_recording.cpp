// source_recording.cpp -- a recording played back: its ticks in order, each 60th and
// the last with the state checksum the recording holds for it
#include "game/record.h"
#include "game/session.h"
#include "screens/round_source.h"

static const Recording *recording = nullptr;
static size_t next_tick = 0;

void recording_source_use(const Recording *r) {
    recording = r;
    next_tick = 0;
}

// The jingles' waits come with the recording, so it plays the same whatever sounds
// this machine has.
static void recording_start(RoundBegin *out) {
    session_new_game(&out->game, recording->header.players);
    out->number = recording->header.round;
    out->waits = {static_cast<int>(recording->header.hurry_up_wait),
                  static_cast<int>(recording->header.too_late_wait)};
}

static bool recording_begin(const RoundState *, const Level *) {
    next_tick = 0;
    return true;
}

// The viewer's keys are the runner's; the recording takes none.
static bool recording_tick(const TickCommands &) {
    return false;
}

static bool recording_next(RoundTick *out) {
    const Recording *r = recording;
    if (next_tick >= r->ticks.size()) return false;
    *out = RoundTick{record_commands(r, next_tick), false, 0, false};
    next_tick++;
    if (next_tick % RECORD_CHECKSUM_EVERY == 0 &&
        next_tick / RECORD_CHECKSUM_EVERY <= r->checksums.size()) {
        out->checked = true;
        out->expected = r->checksums[next_tick / RECORD_CHECKSUM_EVERY - 1];
    } else if (next_tick == r->ticks.size()) {
        out->checked = true;
        out->expected = r->final_checksum;
    }
    return true;
}

static int recording_done() {
    return next_tick >= recording->ticks.size() ? ROUND_OVER : 0;
}

static void recording_end(uint64_t) {}

static long recording_length() {
    return static_cast<long>(recording->ticks.size());
}

static void recording_seek(long tick) {
    next_tick = static_cast<size_t>(tick);
}

// Not kept again: it is a recording already.
const RoundSource recording_source = {
    nullptr,        recording_start, recording_begin,  recording_tick, recording_next, nullptr,
    recording_done, recording_end,   recording_length, recording_seek, nullptr,        nullptr};
