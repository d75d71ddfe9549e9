// round_screen.cpp -- the one round runner: the round set up, stepped on each confirmed
// tick of its source once, sounded, checked and recorded, and drawn
#include "screens/round_screen.h"

#include <vector>

#include "game/level.h"
#include "game/record.h"
#include "game/session.h"
#include "media/sound.h"

// Where the next round's ticks come from, and whether a playback is silent.
static const RoundSource *source = &keys_source;
static bool silent = false;

// The round on the screen: the confirmed state, stepped here and nowhere else.
static Round round_now = {};
static long ticks_stepped = 0;
static int outcome = 0;
// The first tick after which the state differed from the one the source knew (0: never).
static long apart_at = 0;
// The report of the round last left, kept as it is left: leaving clears the round's
// bubbles and pause, and readies the runner for a round handed to it in a test.
static bool ended = false;
static PlaybackReport last_report = {};

// The viewer of a source kept whole (a recording): its own pause, never the round's.
static bool viewer_paused = false;

// --record's recording of the first round played, and where it goes.
static const char *record_path = nullptr;
static RecordWriter *writer = nullptr;

// The confirmed ticks so far, as a recording holds them (at most two hours' worth).
static RecordHeader header = {};
static std::vector<uint16_t> kept_words;
static std::vector<uint64_t> kept_sums;

void round_screen_new_game(int players) {
    keys_source_new_game(players);
}

void round_screen_use(const RoundSource *s) {
    source = s ? s : &keys_source;
    silent = false;
}

void round_screen_record_first(const char *path) {
    record_path = path;
}

void round_screen_play(const Recording *recording, bool fast) {
    if (!recording) {
        round_screen_use(nullptr);
        return;
    }
    recording_source_use(recording);
    round_screen_use(&recording_source);
    silent = fast;
}

Round *round_screen_round() {
    return &round_now;
}

const RoundState *round_screen_game() {
    return keys_source_game();
}

PlaybackReport round_screen_playback_report() {
    if (ended) return last_report;
    return {ticks_stepped, round_checksum(&round_now.state), apart_at};
}

bool round_runner_write_so_far(const char *path) {
    RecordWriter *w = record_begin(path, header);
    for (size_t i = 0; i < kept_words.size(); i++)
        record_tick(w, record_word_commands(kept_words[i]), kept_sums[i]);
    return w && record_finish(w, round_checksum(&round_now.state));
}

static void round_screen_enter() {
    RoundBegin begin = {};
    source->start(&begin);
    round_now = {};
    round_now.state = begin.game;
    session_setup_round(&round_now.state, begin.number, begin.waits);
    // load_level ends the program itself on a missing or corrupt file.
    round_now.level = load_level(round_now.state.plan.level);
    ticks_stepped = 0;
    outcome = 0;
    apart_at = 0;
    ended = false;
    viewer_paused = false;
    kept_words.clear();
    kept_sums.clear();
    header = record_header_of(round_now.state, round_now.level);
    // A recording played back is not recorded again.
    if (record_path && source->name) {
        writer = record_begin(record_path, header);
        record_path = nullptr; // the first round only
    }
    if (!source->begin(&round_now.state, round_now.level)) outcome = ROUND_STOPPED;
}

// One confirmed tick: the round steps on it once, and its sounds are heard once, here,
// whatever the source and however often the source stepped it for its own picture.
static void step_confirmed(const RoundTick &t) {
    RoundEvents events;
    round_step(&round_now.state, round_now.level, t.commands, &events);
    if (!silent) round_events_play(&events);
    ticks_stepped++;
    const uint64_t sum = round_checksum(&round_now.state);
    if (kept_words.size() < RECORD_MAX_TICKS) {
        kept_words.push_back(record_tick_word(t.commands));
        kept_sums.push_back(sum);
    }
    if (writer) record_tick(writer, t.commands, sum);
    if (t.checked && sum != t.expected && !apart_at) apart_at = ticks_stepped;
}

// Every confirmed tick there is, up to the one that leaves the round or goes apart.
static int step_all() {
    int stepped = 0;
    RoundTick t;
    while (!apart_at && round_now.state.state != ROUND_LEAVE && source->next(&t)) {
        step_confirmed(t);
        stepped++;
    }
    return stepped;
}

// The viewer's pause holds the playback and its sounds where they are.
static void viewer_pause(bool paused) {
    viewer_paused = paused;
    if (silent) return;
    if (paused)
        sound_pause_all();
    else
        sound_resume_all();
}

// A source kept whole plays one tick a tick, as the viewer's keys let it: Esc leaves,
// pause holds it.
static int viewer_tick(const TickCommands &live, bool *changed) {
    if (live.pressed & COMMAND_LEAVE) {
        outcome = ROUND_OVER;
        return 0;
    }
    if (live.pressed & COMMAND_PAUSE) {
        viewer_pause(!viewer_paused);
        *changed = true;
    }
    if (viewer_paused) return 0;
    RoundTick t;
    if (!source->next(&t)) return 0;
    step_confirmed(t);
    return 1;
}

// A paused round's picture stands still: only the tick that pauses it and the one that
// lets it go on change it.
static bool round_screen_tick(const TickCommands &live) {
    if (outcome) return false;
    const bool was_paused = round_now.state.paused;
    bool moved = source->tick(live);
    bool changed = false;
    const int stepped = source->seek ? viewer_tick(live, &changed) : step_all();
    if (outcome) return false;
    if (!source->ahead) moved = stepped && !(was_paused && round_now.state.paused);
    if (int o = source->done()) outcome = o;
    if (apart_at || round_now.state.state == ROUND_LEAVE) outcome = ROUND_OVER;
    return moved || changed;
}

static void round_screen_draw(BITMAP *frame) {
    const RoundState *ahead = source->ahead ? source->ahead() : nullptr;
    round_draw(ahead ? ahead : &round_now.state, round_now.level, frame);
    if (viewer_paused && !round_now.state.paused) round_draw_paused(frame);
}

static int round_screen_done() {
    return outcome;
}

static void round_screen_leave() {
    const uint64_t final_checksum = round_checksum(&round_now.state);
    last_report = {ticks_stepped, final_checksum, apart_at};
    ended = true;
    if (writer) record_finish(writer, final_checksum);
    writer = nullptr;
    if (viewer_paused) viewer_pause(false);
    source->end(final_checksum);
    round_end(&round_now);
    outcome = 0;
    apart_at = 0;
    ticks_stepped = 0;
    kept_words.clear();
    kept_sums.clear();
}

const ScreenRow round_screen = {"round", round_screen_enter, round_screen_tick, round_screen_draw,
                                false,   round_screen_done,  round_screen_leave};
