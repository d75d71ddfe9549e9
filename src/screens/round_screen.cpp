// round_screen.cpp -- a round as a screen of the loop: played, recorded or played back
#include "screens/round_screen.h"

#include "game/level.h"
#include "game/record.h"
#include "game/session.h"
#include "media/sound.h"
#include "shell/globals.h"

// The game the next round belongs to: the players' starting values and count.
static RoundState game = {};
// The round on the screen.
static Round round_now = {};

// A recording of the first round played, and where it goes.
static const char *record_path = nullptr;
static RecordWriter *writer = nullptr;

// A recording played back instead of the players' commands.
struct Playback {
    const Recording *recording;
    bool fast;     // no sound
    size_t next;   // the recorded tick to play next
    bool paused;   // the viewer's pause: nothing plays
    bool left;     // the viewer's Esc
    long apart_at; // the first tick whose state differs from the recording's, 0 for none
    // The state's checksum after the last tick, kept as the round is left: leaving
    // clears the round's bubbles and pause.
    bool ended;
    uint64_t final_checksum;
};
static Playback playback = {};

void round_screen_new_game(int players) {
    session_new_game(&game, players);
}

void round_screen_record_first(const char *path) {
    record_path = path;
}

void round_screen_play(const Recording *recording, bool fast) {
    playback = Playback{};
    if (!recording) return; // the players' rounds again
    playback.recording = recording;
    playback.fast = fast;
    session_new_game(&game, recording->header.players);
}

Round *round_screen_round() {
    return &round_now;
}

const RoundState *round_screen_game() {
    return &game;
}

PlaybackReport round_screen_playback_report() {
    uint64_t sum = playback.ended ? playback.final_checksum : round_checksum(&round_now.state);
    return {static_cast<long>(playback.next), sum, playback.apart_at};
}

// The jingles' waits come with a recording, so it plays the same whatever sounds this
// machine has; a live round takes them from the samples loaded.
static RoundWaits round_waits() {
    if (const Recording *r = playback.recording)
        return {static_cast<int>(r->header.hurry_up_wait),
                static_cast<int>(r->header.too_late_wait)};
    return round_jingle_waits(sound_sample(SOUND_HURRY_UP), sound_sample(SOUND_TOO_LATE));
}

static void start_recording() {
    writer = record_begin(record_path, record_header_of(round_now.state, round_now.level));
    record_path = nullptr; // the first round only
}

static void round_screen_enter() {
    int number = playback.recording ? playback.recording->header.round : SESSION_FIRST_ROUND;
    RoundWaits waits = round_waits();
    round_now = {};
    round_now.state = game;
    session_setup_round(&round_now.state, number, waits);
    // load_level ends the program itself on a missing or corrupt file.
    round_now.level = load_level(round_now.state.plan.level);
    if (record_path && !playback.recording) start_recording();
}

static void step(const TickCommands &c, bool sound) {
    RoundEvents events;
    round_step(&round_now.state, round_now.level, c, &events);
    if (sound) round_events_play(&events);
}

// The viewer's own pause holds the playback and its sounds where they are.
static void playback_pause(bool paused) {
    playback.paused = paused;
    if (playback.fast) return;
    if (paused)
        sound_pause_all();
    else
        sound_resume_all();
}

static bool playback_tick(const TickCommands &live) {
    const Recording *r = playback.recording;
    if (live.pressed & COMMAND_LEAVE) playback.left = true;
    if (live.pressed & COMMAND_PAUSE) playback_pause(!playback.paused);
    if (playback.left || playback.paused || playback.next >= r->ticks.size()) return false;
    step(record_commands(r, playback.next), !playback.fast);
    playback.next++;
    // Every 60th tick, and the last, the state must be the one recorded.
    uint64_t now = 0;
    bool checked = false;
    if (playback.next % RECORD_CHECKSUM_EVERY == 0 &&
        playback.next / RECORD_CHECKSUM_EVERY <= r->checksums.size()) {
        now = round_checksum(&round_now.state);
        checked = now != r->checksums[playback.next / RECORD_CHECKSUM_EVERY - 1];
    }
    if (playback.next == r->ticks.size() && !checked)
        checked = round_checksum(&round_now.state) != r->final_checksum;
    if (checked && !playback.apart_at) playback.apart_at = static_cast<long>(playback.next);
    return true;
}

// A paused round's picture stands still: only the tick that pauses it and the one that
// lets it go on change it.
static bool round_screen_tick(const TickCommands &c) {
    bool was_paused = round_now.state.paused;
    if (playback.recording) {
        // The viewer's pause shows the pause's word, as the players' own does.
        bool viewer_paused = playback.paused;
        bool stepped = playback_tick(c);
        if (playback.paused != viewer_paused) return true;
        if (!stepped) return false;
    } else {
        step(c, true);
        if (writer) record_tick(writer, c, round_checksum(&round_now.state));
    }
    return !(was_paused && round_now.state.paused);
}

static void round_screen_draw(BITMAP *frame) {
    if (!playback.paused) {
        round_draw(&round_now.state, round_now.level, frame);
        return;
    }
    RoundState shown = round_now.state;
    shown.paused = 1;
    round_draw(&shown, round_now.level, frame);
}

static int round_screen_done() {
    if (round_now.state.state == ROUND_LEAVE) return ROUND_OVER;
    const Playback &p = playback;
    if (p.recording && (p.left || p.apart_at || p.next >= p.recording->ticks.size()))
        return ROUND_OVER;
    return 0;
}

static void round_screen_leave() {
    if (writer) record_finish(writer, round_checksum(&round_now.state));
    writer = nullptr;
    if (playback.recording) {
        playback.ended = true;
        playback.final_checksum = round_checksum(&round_now.state);
    }
    if (playback.paused) playback_pause(false);
    round_end(&round_now);
}

const ScreenRow round_screen = {"round", round_screen_enter, round_screen_tick, round_screen_draw,
                                false,   round_screen_done,  round_screen_leave};
