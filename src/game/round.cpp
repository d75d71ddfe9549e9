// round.cpp -- one round of play: walk-in, the players' ticks, the timed events, the frame
#include "game/round.h"

#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "display/palette.h"
#include "game/commands.h"
#include "game/level.h"
#include "game/movement.h"
#include "game/panel.h"
#include "media/sound.h"
#include "shell/checksum.h"
#include "shell/globals.h"
#include "shell/keynames.h"
#include "shell/settings.h"
#include "sprite/sheets.h"

// The word over the play-field while the round is paused, centred on the field.
static const char *const PAUSED_TEXT = "PAUSED";
enum { PAUSED_X = LEVEL_COLUMNS * TILE_SIZE / 2, PAUSED_Y = LEVEL_ROWS * TILE_SIZE / 2 - 4 };
enum { PAUSED_KEYS_BELOW = 12 };

// The hurry-up banner's path: in from the bottom edge, a wait for the jingle, out the top.
enum {
    HURRY_UP_X = 128,
    HURRY_UP_START_Y = 200,
    HURRY_UP_RISE = 8,
    HURRY_UP_WAIT_Y = 96,
};
// The banner stops only where a rise lands exactly on the wait height: anywhere else
// it would pass it, with no wait and no jingle.
static_assert(HURRY_UP_START_Y > HURRY_UP_WAIT_Y &&
                  (HURRY_UP_START_Y - HURRY_UP_WAIT_Y) % HURRY_UP_RISE == 0,
              "the hurry-up banner's rise must land on its wait height");

static int step_toward(int from, int to) {
    return from < to ? 1 : from > to ? -1 : 0;
}

static void walk_in_tick(RoundState *r, const Level *, const TickCommands &, RoundEvents *ev) {
    bool moved = false;
    for (int i = 0; i < r->player_count; i++) {
        Pose *s = &r->players[i].pose;
        int dx = step_toward(s->x, r->plan.start[i].walk_in_x);
        int dy = step_toward(s->y, r->plan.start[i].walk_in_y);
        s->x += dx;
        s->y += dy;
        moved = moved || dx || dy;
    }
    if (moved) return;
    r->state = ROUND_PLAY;
    r->play_ticks = 0;
    for (int i = 0; i < r->player_count; i++) pose_set_slot(&r->players[i].pose, SLOT_WALK);
    if (r->plan.music != ROUND_NO_MUSIC)
        round_events_add(ev, ROUND_EVENT_PLAY, r->plan.music, SOUND_PAN_CENTRE);
}

// The longest a jingle may hold the round up: its own length at its own rate, and
// never more than JINGLE_MOST_SECONDS whatever the sample says of itself. A sample
// whose header claims a rate of 1 Hz would otherwise keep the banner up for hours,
// with Esc unread all that time.
enum { JINGLE_MOST_SECONDS = 10 };

int jingle_wait_ticks(const SAMPLE *jingle) {
    const long long most = static_cast<long long>(JINGLE_MOST_SECONDS) * TICKS_PER_SECOND;
    if (!jingle || jingle->freq <= 0) return 0;
    long long ticks =
        (static_cast<long long>(jingle->len) * TICKS_PER_SECOND + jingle->freq - 1) / jingle->freq;
    return static_cast<int>(ticks < most ? ticks : most);
}

RoundWaits round_jingle_waits(const SAMPLE *hurry_up, const SAMPLE *too_late) {
    return RoundWaits{jingle_wait_ticks(hurry_up), jingle_wait_ticks(too_late)};
}

// Starts a jingle the round waits for, and the tick by which the wait ends. The wait is
// the sample's own length counted in ticks, not the mixer's word, so a round plays the
// same ticks with a sound device or without one.
static void start_jingle(RoundState *r, SoundId jingle, int wait, RoundEvents *ev) {
    round_events_add(ev, ROUND_EVENT_PLAY, jingle, SOUND_PAN_CENTRE);
    r->jingle_until = r->state_ticks + wait;
}

static bool jingle_over(const RoundState *r) {
    return r->state_ticks >= r->jingle_until;
}

static void enter_interlude(RoundState *r, int state) {
    r->state = state;
    r->state_ticks = 0;
}

static void play_tick(RoundState *r, const Level *level, const TickCommands &c, RoundEvents *ev) {
    if (c.held & COMMAND_LEAVE) r->state = ROUND_LEAVE; // the players' steps still run
    for (int i = 0; i < r->player_count; i++) movement_step(r, i, level, c.asked[i], ev);
    // The timed events overrule whatever the players left, Esc included.
    if (r->play_ticks == HURRY_UP_TICKS)
        enter_interlude(r, ROUND_HURRY_UP);
    else if (r->play_ticks == TOO_LATE_TICKS)
        enter_interlude(r, ROUND_TOO_LATE);
}

static void hurry_up_tick(RoundState *r, const Level *, const TickCommands &, RoundEvents *ev) {
    Pose *banner = &r->banner;
    if (r->state_ticks == 0) {
        round_events_add(ev, ROUND_EVENT_STOP, SOUND_THEME);
        banner->x = HURRY_UP_X;
        banner->y = HURRY_UP_START_Y;
        banner->visible = -1;
        r->jingle_started = 0;
    } else if (banner->y == HURRY_UP_WAIT_Y) {
        if (!r->jingle_started) {
            r->jingle_started = -1;
            start_jingle(r, SOUND_HURRY_UP, r->hurry_up_wait, ev);
        } else if (jingle_over(r)) {
            banner->y -= HURRY_UP_RISE;
        }
    } else {
        banner->y -= HURRY_UP_RISE;
        if (banner->y <= 0) {
            banner->visible = 0;
            r->state = ROUND_PLAY;
            round_events_add(ev, ROUND_EVENT_PLAY, SOUND_THEME_FAST, SOUND_PAN_CENTRE);
        }
    }
    pose_step(banner, SHEET_HURRY_UP);
    r->state_ticks += 1;
}

static void too_late_tick(RoundState *r, const Level *, const TickCommands &, RoundEvents *ev) {
    if (r->state_ticks == 0)
        start_jingle(r, SOUND_TOO_LATE, r->too_late_wait, ev);
    else if (jingle_over(r))
        r->state = ROUND_PLAY;
    r->state_ticks += 1;
}

// Only the common tail runs.
static void leave_tick(RoundState *, const Level *, const TickCommands &, RoundEvents *) {}

// The hurry-up banner and the too-late jingle interrupt play: while one runs, the
// play clock, the bubbles and the animations wait, and Esc is not read.
static bool round_in_interlude(const RoundState *r) {
    return r->state == ROUND_HURRY_UP || r->state == ROUND_TOO_LATE;
}

// The work of each stage, indexed by RoundStage.
static void (*const state_tick[])(RoundState *, const Level *, const TickCommands &,
                                  RoundEvents *) = {leave_tick, walk_in_tick, play_tick,
                                                    hurry_up_tick, too_late_tick};
static_assert(sizeof state_tick / sizeof state_tick[0] == ROUND_STAGE_COUNT,
              "one tick function for each round stage");

// Pause stops everything the round does, the music and effects included, until it is
// pressed again; the ticks that pass meanwhile are taken and dropped, so play goes on
// without a burst of catch-up steps. Esc while paused leaves the round at once,
// whatever its state.
static void set_paused(RoundState *r, bool paused, RoundEvents *ev) {
    if ((r->paused != 0) == paused) return;
    r->paused = paused ? -1 : 0;
    round_events_add(ev, paused ? ROUND_EVENT_PAUSE_ALL : ROUND_EVENT_RESUME_ALL);
}

// The tick's pause and Esc; true when the round is paused and the tick does nothing more.
static bool pause_tick(RoundState *r, const TickCommands &c, RoundEvents *ev) {
    if (r->state == ROUND_LEAVE) return false;
    if (c.pressed & COMMAND_PAUSE) set_paused(r, !r->paused, ev);
    if (!r->paused) return false;
    if (c.held & COMMAND_LEAVE) {
        set_paused(r, false, ev);
        r->state = ROUND_LEAVE;
    }
    return true;
}

// Every pose that shows steps one tick; a hidden one (a bubble between blinks, player
// two in a game for one) keeps its frame.
static void step_poses(RoundState *r) {
    for (int i = 0; i < r->bubble_count; i++)
        if (r->bubbles[i].pose.visible) pose_step(&r->bubbles[i].pose, SHEET_BUBBLE);
    for (PlayerState &p : r->players)
        if (p.pose.visible) pose_step(&p.pose, SHEET_PLAYER);
    if (r->banner.visible) pose_step(&r->banner, SHEET_HURRY_UP);
}

void (*round_state_sounds)(const RoundState *after, RoundEvents *events) = nullptr;

static void step_stages(RoundState *r, const Level *level, const TickCommands &c, RoundEvents *ev) {
    if (pause_tick(r, c, ev)) return;
    state_tick[r->state](r, level, c, ev);
    // Bubbles, animations and the play clock stand still while an interlude runs;
    // the tick that returns to play already runs them.
    if (round_in_interlude(r)) return;
    bubbles_update(r);
    step_poses(r);
    r->play_ticks += 1;
}

void round_step(RoundState *r, const Level *level, const TickCommands &c, RoundEvents *ev) {
    ev->count = 0;
    step_stages(r, level, c, ev);
    if (round_state_sounds) round_state_sounds(r, ev);
}

// The pause's word lies straight on the field, as the round banner does; a dark
// one-pixel outline, not a box, keeps it readable over bricks and characters.
static void draw_outlined(BITMAP *bb, const char *text, int y) {
    static const int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                     {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    for (const auto &d : around)
        textout_centre_ex(bb, game_font, text, PAUSED_X + d[0], y + d[1],
                          palette_colour(PALETTE_BLACK), -1);
    textout_centre_ex(bb, game_font, text, PAUSED_X, y, palette_colour(PALETTE_WHITE), -1);
}

// Under the word, the keys that go on and that leave, as the settings have them now.
void round_draw_paused(BITMAP *bb) {
    draw_outlined(bb, PAUSED_TEXT, PAUSED_Y);
    char keys[48];
    const char *pause = keyname_of(settings_number(SETTING_PAUSE));
    snprintf(keys, sizeof keys, "%s GOES ON, ESC LEAVES", pause ? pause : "PAUSE");
    draw_outlined(bb, keys, PAUSED_Y + PAUSED_KEYS_BELOW);
}

// Bottom to top: the bubbles, the newest lowest; player two; player one; the banner.
static void draw_figures(const RoundState *r, BITMAP *bb) {
    for (int i = r->bubble_count - 1; i >= 0; i--)
        sprite_draw(bubble_look, &r->bubbles[i].pose, bb);
    for (int i = 1; i >= 0; i--) sprite_draw(players[i].sprite, &r->players[i].pose, bb);
    sprite_draw(hurry_up_sprite, &r->banner, bb);
}

void round_draw(const RoundState *r, const Level *level, BITMAP *bb) {
    level_draw_field(level, bb);
    const int lives[2] = {r->players[0].lives, r->players[1].lives};
    draw_side_panel(bb, lives);
    // The round banner gives way to the pause's word, which would cover it.
    if (r->state == ROUND_PLAY && r->play_ticks < ROUND_BANNER_TICKS && !r->paused)
        draw_round_banner(bb, r->plan.number);
    draw_figures(r, bb);
    if (r->paused) round_draw_paused(bb);
}

void round_setup(RoundState *r, const RoundPlan *plan, int player_count, RoundWaits waits) {
    r->plan = *plan;
    r->player_count = player_count;
    for (int i = 0; i < 2; i++) {
        r->players[i].facing = plan->start[i].facing;
        r->players[i].pose.flipped = plan->start[i].facing == DIR_LEFT ? -1 : 0;
    }
    r->state = ROUND_WALK_IN;
    r->play_ticks = 0;
    r->state_ticks = 0;
    r->jingle_until = 0;
    r->jingle_started = 0;
    r->paused = 0;
    r->hurry_up_wait = waits.hurry_up;
    r->too_late_wait = waits.too_late;
    r->bubble_count = 0;
    std::memset(r->bubbles, 0, sizeof r->bubbles);
    r->banner = Pose{};
}

void round_end(Round *r) {
    // A close request may end a paused round: the sounds it held go on and finish.
    if (r->state.paused) sound_resume_all();
    r->state.paused = 0;
    r->state.bubble_count = 0;
    std::memset(r->state.bubbles, 0, sizeof r->state.bubbles);
    // The jingles and a laugh are left to finish by themselves.
    sound_stop(SOUND_THEME);
    sound_stop(SOUND_THEME_FAST);
    if (r->back_buffer) destroy_bitmap(r->back_buffer);
    r->back_buffer = nullptr;
    level_free(r->level);
    r->level = nullptr;
}
