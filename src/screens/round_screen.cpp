// round_screen.cpp -- the one round runner: the round set up, stepped on each confirmed
// tick of its source once, sounded, checked and recorded, and drawn
#include "screens/round_screen.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/kept_rounds.h"
#include "game/level.h"
#include "game/record.h"
#include "game/tick_word.h"
#include "game/session.h"
#include "display/display.h"
#include "display/palette.h"
#include "media/sound.h"
#include "screens/round_music.h"
#include "shell/globals.h"
#include "shell/settings.h"
#include "shell/ticks.h"

enum {
    VIEWER_SAVE_EVERY = 5 * TICKS_PER_SECOND, // a jump back replays at most this much
    VIEWER_JUMP_TICKS = 10 * TICKS_PER_SECOND,
    VIEWER_FASTEST = 8,
    VIEWER_KEYS_TICKS = 5 * TICKS_PER_SECOND, // the keys show this long on the bar
};
static const char *const VIEWER_KEYS_TEXT = "P PAUSE . STEP ^V SPEED <> 10S";

// Where the next round's ticks come from, and whether a playback is silent.
static const RoundSource *source = &keys_source;
static bool silent = false;

// The round on the screen: the confirmed state, stepped here and nowhere else.
static Round round_now = {};
static long ticks_stepped = 0;
static int outcome = 0;
// The first tick after which the state differed from the one the source knew (0: never).
static long apart_at = 0;
// The tick a source kept whole (a recording) left its round on, when that is not its
// last: a damaged file, as a round's recording ends on the tick that leaves it (0: none).
static long left_at = 0;
// The report of the round last left, kept as it is left: leaving clears the round's
// bubbles and pause, and readies the runner for a round handed to it in a test.
static bool ended = false;
static PlaybackReport last_report = {};

// The music where the round stands, for a viewer's jump.
static RoundMusic music = {};

// A round's state kept while it plays, for a viewer's jump back.
struct Saved {
    RoundState state;
    RoundMusic music;
};

// The viewer of a source kept whole (a recording): its own pause, never the round's.
struct Viewer {
    bool paused;
    int speed;      // recorded ticks a tick: 1, 2, 4 or 8
    bool displaced; // the music is not where the round is (stopped for a jump, a step or speed)
    long shown;     // ticks the playback has been on the screen
    std::vector<Saved> saved; // the state every VIEWER_SAVE_EVERY ticks, from the first
};
static Viewer viewer = {};

// --record's recording of the first round played, and where it goes.
static const char *record_path = nullptr;
static RecordWriter *writer = nullptr;

// The confirmed ticks of a round played so far, as a recording holds them (at most two
// hours' worth), the checksums of every 60th.
static RecordHeader header = {};
static time_t started_at = 0;
static std::vector<uint16_t> kept_words;
static std::vector<uint64_t> kept_sums;
// The kept ticks written to --record FILE so far: a source that says which ticks both
// machines hold alike has only those written until the round ends as both asked.
static size_t written = 0;
static uint64_t start_checksum = 0;

// Left with Esc at this machine's keys while ticks were pending: those ticks are the
// round's last animations, and the round ends after them; the state's checksum as it
// was left is the recording's last.
static bool left_in_batch = false;
static uint64_t left_checksum = 0;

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
    return {ticks_stepped, round_checksum(&round_now.state), apart_at, left_at};
}

bool round_runner_write_so_far(const char *path) {
    RecordWriter *w = record_begin(path, header);
    for (size_t i = 0; i < kept_words.size(); i++)
        record_tick(w, tick_word_commands(kept_words[i]), kept_sums[i]);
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
    left_at = 0;
    ended = false;
    viewer = Viewer{};
    viewer.speed = 1;
    music = RoundMusic{};
    kept_words.clear();
    kept_sums.clear();
    written = 0;
    left_in_batch = false;
    header = record_header_of(round_now.state, round_now.level);
    started_at = time(nullptr);
    // A recording played back is not recorded again.
    if (record_path && source->name) {
        writer = record_begin(record_path, header);
        record_path = nullptr; // the first round only
    }
    if (!source->begin(&round_now.state, round_now.level)) outcome = ROUND_STOPPED;
    start_checksum = round_checksum(&round_now.state);
    if (source->seek) viewer.saved.push_back({round_now.state, music});
}

// The kept ticks before `end` that are not written yet go to --record FILE.
static void record_up_to(size_t end) {
    if (!writer) return;
    for (; written < end && written < kept_words.size(); written++)
        record_tick(writer, tick_word_commands(kept_words[written]), kept_sums[written]);
}

// The kept ticks a recording of the round may hold now: all, or those both machines
// are known to hold alike.
static size_t recordable() {
    if (!source->agreed) return kept_words.size();
    const size_t agreed = static_cast<size_t>(source->agreed());
    return agreed < kept_words.size() ? agreed : kept_words.size();
}

// One confirmed tick: the round steps on it once, and its sounds are heard once, here,
// whatever the source and however often the source stepped it for its own picture.
static void step_confirmed(const RoundTick &t, bool sound = true) {
    RoundEvents events;
    const bool was_paused = round_now.state.paused;
    round_step(&round_now.state, round_now.level, t.commands, &events);
    if (sound && !silent && !t.quiet) round_events_play(&events);
    round_music_follow(&music, events, was_paused);
    ticks_stepped++;
    // A recording keeps the state's checksum of every 60th tick only, and the whole
    // state's checksum is dear: it is taken where it is kept or checked.
    const bool summed = t.checked || ticks_stepped % RECORD_CHECKSUM_EVERY == 0;
    const uint64_t sum = summed ? round_checksum(&round_now.state) : 0;
    if (source->name && kept_words.size() < RECORD_MAX_TICKS) {
        kept_words.push_back(tick_word_of(t.commands));
        kept_sums.push_back(sum);
    }
    record_up_to(recordable());
    if (t.checked && sum != t.expected && !apart_at) apart_at = ticks_stepped;
    if (source->seek && ticks_stepped % VIEWER_SAVE_EVERY == 0 &&
        viewer.saved.size() == size_t(ticks_stepped / VIEWER_SAVE_EVERY))
        viewer.saved.push_back({round_now.state, music});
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

// Everything of the round that sounds stops, held voices too: the viewer moves on
// without sound.
static void viewer_silence() {
    if (viewer.displaced) return;
    viewer.displaced = true;
    if (silent) return;
    for (int id = 0; id < SOUND_COUNT; id++) sound_stop(SoundId(id));
}

// The music back at its place, as the round would have it now.
static void viewer_place_music() {
    viewer.displaced = false;
    if (!silent) round_music_place(music, round_now.state.paused);
}

// The viewer's own pause holds the playback and its sounds where they are.
static void viewer_pause(bool paused) {
    viewer.paused = paused;
    if (silent || viewer.displaced) return;
    if (paused)
        sound_pause_all();
    else
        sound_resume_all();
}

// One recorded tick; false at the end of the recording.
static bool viewer_step(bool sound) {
    RoundTick t;
    if (!source->next(&t)) return false;
    step_confirmed(t, sound);
    return true;
}

// To tick `target` at once, silently: back from the nearest state saved before it, or
// on from here.
static void viewer_go_to(long target) {
    if (target < 0) target = 0;
    viewer_silence();
    if (target < ticks_stepped) {
        const size_t k = std::min(size_t(target / VIEWER_SAVE_EVERY), viewer.saved.size() - 1);
        round_now.state = viewer.saved[k].state;
        music = viewer.saved[k].music;
        ticks_stepped = static_cast<long>(k) * VIEWER_SAVE_EVERY;
        source->seek(ticks_stepped);
    }
    while (ticks_stepped < target && !apart_at && viewer_step(false)) {
    }
}

// A source kept whole plays as the viewer's keys say: Esc leaves, pause holds it, the
// full stop steps a tick while it is held, up and down play faster and slower, left
// and right jump back and on. The rest of its keys are the game's (mute, full screen).
static int viewer_tick(const TickCommands &live, bool *changed) {
    const long before = ticks_stepped;
    if (++viewer.shown == VIEWER_KEYS_TICKS) *changed = true;
    if (live.pressed & COMMAND_LEAVE) {
        outcome = ROUND_PLAYED_BACK;
        return 0;
    }
    if (live.pressed & COMMAND_PAUSE) {
        viewer_pause(!viewer.paused);
        *changed = true;
    }
    const int speed = viewer.speed;
    if (live.menu & MENU_UP) viewer.speed = std::min(viewer.speed * 2, int{VIEWER_FASTEST});
    if (live.menu & MENU_DOWN) viewer.speed = std::max(viewer.speed / 2, 1);
    if (viewer.speed != speed) *changed = true;
    if (viewer.speed > 1) viewer_silence();
    if (live.menu & MENU_LEFT) viewer_go_to(ticks_stepped - VIEWER_JUMP_TICKS);
    if (live.menu & MENU_RIGHT) viewer_go_to(ticks_stepped + VIEWER_JUMP_TICKS);
    if (viewer.paused && (live.menu & MENU_STEP)) {
        viewer_silence();
        viewer_step(false);
    }
    if (!viewer.paused) {
        const bool heard = viewer.speed == 1;
        if (heard && viewer.displaced) viewer_place_music();
        for (int i = 0; i < viewer.speed && !apart_at && viewer_step(heard); i++) {
        }
    }
    if (ticks_stepped != before) *changed = true;
    return static_cast<int>(ticks_stepped - before);
}

// The bar at the foot of a playback: the time played and the round's length, and what
// the viewer chose; its keys for the first seconds.
static void draw_time(char *out, size_t size, long ticks) {
    const long seconds = ticks / TICKS_PER_SECOND;
    snprintf(out, size, "%ld:%02ld", seconds / 60, seconds % 60);
}

static void viewer_draw_bar(BITMAP *frame) {
    char played[32], length[32], line[96];
    draw_time(played, sizeof played, ticks_stepped);
    draw_time(length, sizeof length, source->length());
    const char *state = viewer.paused ? "PAUSED" : "";
    char speed[16] = "";
    if (viewer.speed > 1) snprintf(speed, sizeof speed, "%dX", viewer.speed);
    if (viewer.shown < VIEWER_KEYS_TICKS)
        snprintf(line, sizeof line, "%s/%s %s", played, length, VIEWER_KEYS_TEXT);
    else
        snprintf(line, sizeof line, "%s/%s %s%s", played, length, state,
                 viewer.paused ? "" : speed);
    rectfill(frame, 0, VIEWER_BAR_Y, LOGICAL_W - 1, LOGICAL_H - 1, palette_colour(PALETTE_BLACK));
    textout_ex(frame, game_font, line, 0, VIEWER_BAR_Y, palette_colour(PALETTE_WHITE), -1);
}

// A paused round's picture stands still: only the tick that pauses it and the one that
// lets it go on change it.
static bool round_screen_tick(const TickCommands &live) {
    if (outcome) return false;
    // The ticks pending with the Esc that left the round run its tail only (bubbles and
    // animations): they are no play, so no source hands them out and nothing keeps them.
    if (left_in_batch) {
        RoundEvents events;
        round_step(&round_now.state, round_now.level, live, &events);
        if (!tick_pending()) outcome = ROUND_OVER;
        return true;
    }
    const bool was_paused = round_now.state.paused;
    bool moved = source->tick(live);
    bool changed = false;
    const int stepped = source->seek ? viewer_tick(live, &changed) : step_all();
    if (outcome) return false;
    if (!source->ahead) moved = stepped && !(was_paused && round_now.state.paused);
    if (int o = source->done()) outcome = o;
    const bool left = round_now.state.state == ROUND_LEAVE;
    if (left && !apart_at && !outcome && source == &keys_source && tick_pending()) {
        left_in_batch = true;
        left_checksum = round_checksum(&round_now.state);
    } else if (apart_at || left) {
        outcome = ROUND_OVER;
    }
    if (left && source->length && ticks_stepped < source->length()) left_at = ticks_stepped;
    if (outcome == ROUND_OVER && source->seek) outcome = ROUND_PLAYED_BACK;
    return moved || changed;
}

// Over the middle of the play-field, where nothing else of the round is written.
enum { WAITING_LINE_Y = 96 };

static void round_screen_draw(BITMAP *frame) {
    const RoundState *ahead = source->ahead ? source->ahead() : nullptr;
    round_draw(ahead ? ahead : &round_now.state, round_now.level, frame);
    if (const char *line = source->waiting ? source->waiting() : nullptr)
        textout_centre_ex(frame, game_font, line, LEVEL_COLUMNS * TILE_SIZE / 2, WAITING_LINE_Y,
                          palette_colour(PALETTE_YELLOW), palette_colour(PALETTE_BLACK));
    if (!source->seek) return;
    if (viewer.paused && !round_now.state.paused) round_draw_paused(frame);
    viewer_draw_bar(frame);
}

static int round_screen_done() {
    return outcome;
}

static void round_screen_leave() {
    const uint64_t final_checksum =
        left_in_batch ? left_checksum : round_checksum(&round_now.state);
    last_report = {ticks_stepped, final_checksum, apart_at, left_at};
    ended = true;
    // A round that ended as both asked is recorded whole; one the source stopped short
    // (the link's end, a close request) up to the ticks both machines hold alike, so
    // that both keep the same recording.
    size_t end = kept_words.size();
    uint64_t recorded_sum = final_checksum;
    if (outcome != ROUND_OVER && recordable() < end) {
        end = recordable();
        recorded_sum = end ? kept_sums[end - 1] : start_checksum;
        kept_words.resize(end);
        kept_sums.resize(end);
    }
    record_up_to(end);
    if (writer) record_finish(writer, recorded_sum);
    writer = nullptr;
    // Every round played is kept; a recording played back is one already.
    if (source->name)
        kept_rounds_keep(header, kept_words, kept_sums, recorded_sum, source->name, started_at,
                         settings_number(SETTING_RECORD_KEEP));
    if (viewer.paused) viewer_pause(false);
    viewer.saved.clear();
    source->end(final_checksum);
    round_end(&round_now);
    outcome = 0;
    apart_at = 0;
    left_at = 0;
    ticks_stepped = 0;
    kept_words.clear();
    kept_sums.clear();
    written = 0;
    left_in_batch = false;
}

const ScreenRow round_screen = {"round", round_screen_enter, round_screen_tick, round_screen_draw,
                                false,   round_screen_done,  round_screen_leave};
