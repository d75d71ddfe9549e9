// round.cpp -- one round of play: walk-in, the players' ticks, the timed events, the loop
#include "game/round.h"

#include "display/display.h"
#include "display/palette.h"
#include "display/picture.h"
#include "game/bubbles.h"
#include "game/commands.h"
#include "game/level.h"
#include "game/movement.h"
#include "game/panel.h"
#include "game/player.h"
#include "media/sound.h"
#include "shell/globals.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"

// The word over the play-field while the round is paused, centred on the field.
static const char *const PAUSED_TEXT = "PAUSED";
enum { PAUSED_X = LEVEL_COLUMNS * TILE_SIZE / 2, PAUSED_Y = LEVEL_ROWS * TILE_SIZE / 2 - 4 };

// The hurry-up banner's path: in from the bottom edge, a wait for the jingle, out the top.
enum {
    BANNER_X = 128,
    BANNER_START_Y = 200,
    BANNER_RISE = 8,
    BANNER_WAIT_Y = 96,
};
// The banner stops only where a rise lands exactly on the wait height: anywhere else
// it would pass it, with no wait and no jingle.
static_assert(BANNER_START_Y > BANNER_WAIT_Y && (BANNER_START_Y - BANNER_WAIT_Y) % BANNER_RISE == 0,
              "the hurry-up banner's rise must land on its wait height");

static int step_toward(int from, int to) {
    return from < to ? 1 : from > to ? -1 : 0;
}

static void walk_in_tick(Round *r, const TickCommands &) {
    bool moved = false;
    for (int i = 0; i < player_count; i++) {
        Sprite *s = players[i].sprite;
        int dx = step_toward(s->x, r->plan.start[i].walk_in_x);
        int dy = step_toward(s->y, r->plan.start[i].walk_in_y);
        s->x += dx;
        s->y += dy;
        moved = moved || dx || dy;
    }
    if (moved) return;
    r->state = ROUND_PLAY;
    r->play_ticks = 0;
    for (int i = 0; i < player_count; i++) sprite_set_animation(players[i].sprite, SLOT_WALK);
    if (r->plan.music != ROUND_NO_MUSIC) sound_play((SoundId)r->plan.music, SOUND_PAN_CENTRE);
}

// The longest a jingle may hold the round up: its own length at its own rate, and
// never more than JINGLE_MOST_SECONDS whatever the sample says of itself. A sample
// whose header claims a rate of 1 Hz would otherwise keep the banner up for hours,
// with Esc unread all that time.
enum { JINGLE_MOST_SECONDS = 10 };

static int jingle_wait_ticks(const SAMPLE *jingle) {
    const long long most = static_cast<long long>(JINGLE_MOST_SECONDS) * TICKS_PER_SECOND;
    if (!jingle || jingle->freq <= 0) return 0;
    long long ticks =
        (static_cast<long long>(jingle->len) * TICKS_PER_SECOND + jingle->freq - 1) / jingle->freq;
    return static_cast<int>(ticks < most ? ticks : most);
}

// Starts a jingle the round waits for, and the tick by which the wait ends anyway.
static void start_jingle(Round *r, SoundId jingle) {
    r->jingle_voice = sound_play(jingle, SOUND_PAN_CENTRE);
    r->jingle_until = r->state_ticks + jingle_wait_ticks(*sound_files[jingle].sample);
}

static bool jingle_over(const Round *r) {
    return sound_finished(r->jingle_voice) || r->state_ticks >= r->jingle_until;
}

static void enter_interlude(Round *r, int state) {
    r->state = state;
    r->state_ticks = 0;
}

static void play_tick(Round *r, const TickCommands &c) {
    if (c.held & COMMAND_LEAVE) r->state = ROUND_LEAVE; // the players' steps still run
    for (int i = 0; i < player_count; i++) movement_step(&players[i], r->level, c.asked[i]);
    // The timed events overrule whatever the players left, Esc included.
    if (r->play_ticks == HURRY_UP_TICKS)
        enter_interlude(r, ROUND_HURRY_UP);
    else if (r->play_ticks == TOO_LATE_TICKS)
        enter_interlude(r, ROUND_TOO_LATE);
}

static void hurry_up_tick(Round *r, const TickCommands &) {
    Sprite *banner = hurry_up_sprite;
    if (r->state_ticks == 0) {
        sound_stop(SOUND_THEME);
        sprite_set_position(banner, BANNER_X, BANNER_START_Y);
        banner->visible = -1;
        r->jingle_voice = SOUND_NO_VOICE;
        r->jingle_started = false;
    } else if (banner->y == BANNER_WAIT_Y) {
        if (!r->jingle_started) {
            r->jingle_started = true;
            start_jingle(r, SOUND_HURRY_UP);
        } else if (jingle_over(r)) {
            banner->y -= BANNER_RISE;
        }
    } else {
        banner->y -= BANNER_RISE;
        if (banner->y <= 0) {
            banner->visible = 0;
            r->state = ROUND_PLAY;
            sound_play(SOUND_THEME_FAST, SOUND_PAN_CENTRE);
        }
    }
    sprite_step(banner);
    r->state_ticks += 1;
}

static void too_late_tick(Round *r, const TickCommands &) {
    if (r->state_ticks == 0)
        start_jingle(r, SOUND_TOO_LATE);
    else if (jingle_over(r))
        r->state = ROUND_PLAY;
    r->state_ticks += 1;
}

static void leave_tick(Round *, const TickCommands &) {} // only the common tail runs

// The hurry-up banner and the too-late jingle interrupt play: while one runs, the
// play clock, the bubbles and the animations wait, and Esc is not read.
static bool round_in_interlude(const Round *r) {
    return r->state == ROUND_HURRY_UP || r->state == ROUND_TOO_LATE;
}

// The work of each state, indexed by RoundState.
static void (*const state_tick[])(Round *, const TickCommands &) = {
    leave_tick, walk_in_tick, play_tick, hurry_up_tick, too_late_tick};
static_assert(sizeof state_tick / sizeof state_tick[0] == ROUND_TOO_LATE + 1,
              "one tick function for each round state");

// Pause stops everything the round does, the music and effects included, until it is
// pressed again; the ticks that pass meanwhile are taken and dropped, so play goes on
// without a burst of catch-up steps. Esc while paused leaves the round at once,
// whatever its state.
static void set_paused(Round *r, bool paused) {
    if (r->paused == paused) return;
    r->paused = paused;
    if (paused)
        sound_pause_all();
    else
        sound_resume_all();
}

// The tick's pause and Esc; true when the round is paused and the tick does nothing more.
static bool pause_tick(Round *r, const TickCommands &c) {
    if (r->state == ROUND_LEAVE) return false;
    if (c.pressed & COMMAND_PAUSE) set_paused(r, !r->paused);
    if (!r->paused) return false;
    if (c.held & COMMAND_LEAVE) {
        set_paused(r, false);
        r->state = ROUND_LEAVE;
    }
    return true;
}

void round_step(Round *r, const TickCommands &c) {
    if (pause_tick(r, c)) return;
    state_tick[r->state](r, c);
    // Bubbles, animations and the play clock stand still while an interlude runs;
    // the tick that returns to play already runs them.
    if (round_in_interlude(r)) return;
    bubbles_update();
    sprite_list_step();
    r->play_ticks += 1;
}

// The pause's word lies straight on the field, as the round banner does; a dark
// one-pixel outline, not a box, keeps it readable over bricks and characters.
static void draw_paused(BITMAP *bb) {
    static const int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                     {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    for (const auto &d : around)
        textout_centre_ex(bb, game_font, PAUSED_TEXT, PAUSED_X + d[0], PAUSED_Y + d[1],
                          palette_colour(PALETTE_BLACK), -1);
    textout_centre_ex(bb, game_font, PAUSED_TEXT, PAUSED_X, PAUSED_Y, palette_colour(PALETTE_WHITE),
                      -1);
}

void round_compose(Round *r) {
    BITMAP *bb = r->back_buffer;
    clear_bitmap(bb);
    draw_playfield(r->level, bb);
    draw_side_panel(bb);
    // The round banner gives way to the pause's word, which would cover it.
    if (r->state == ROUND_PLAY && r->play_ticks < ROUND_BANNER_TICKS && !r->paused)
        draw_round_banner(bb, r->number);
    sprite_list_draw(bb);
    if (r->paused) draw_paused(bb);
}

void round_setup(Round *r, const RoundPlan *plan, Level *level) {
    r->plan = *plan;
    r->number = plan->number;
    r->back_buffer = picture_create(LOGICAL_W, LOGICAL_H);
    r->level = level;
    for (int i = 0; i < 2; i++) {
        players[i].facing = plan->start[i].facing;
        players[i].sprite->flipped = plan->start[i].facing == DIR_LEFT ? -1 : 0;
    }
    r->state = ROUND_WALK_IN;
    r->play_ticks = 0;
    r->state_ticks = 0;
    r->jingle_voice = SOUND_NO_VOICE;
    r->jingle_until = 0;
    r->jingle_started = false;
    r->paused = false;
    tick_restart();
}

void round_end(Round *r) {
    set_paused(r, false); // a close request may end a paused round
    bubbles_free_all();
    // The jingles and a laugh are left to finish by themselves.
    sound_stop(SOUND_THEME);
    sound_stop(SOUND_THEME_FAST);
    destroy_bitmap(r->back_buffer);
    r->back_buffer = nullptr;
    level_free(r->level);
    r->level = nullptr;
}
