// story.cpp -- the intro story before each game
#include "screens/story.h"

#include "display/display.h"
#include "display/lines.h"
#include "display/palette.h"
#include "media/picture.h"
#include "game/commands.h"
#include "game/player.h"
#include "media/sound.h"
#include "screens/starfield.h"
#include "shell/globals.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"

static const ScreenLine story_lines[] = {
    {LINE_LEFT, 40, 0, "NOW, IT IS THE BEGINNING OF A", PALETTE_YELLOW},
    {LINE_LEFT, 40, 16, "FANTASTIC STORY!! LET'S MAKE A", PALETTE_YELLOW},
    {LINE_LEFT, 32, 32, "JOURNEY TO THE CAVE OF MONSTERS!", PALETTE_YELLOW},
    {LINE_LEFT, 104, 48, "! GOOD  LUCK !", PALETTE_YELLOW},
};

static const int story_character_x[2] = {104, 216};
static const int story_character_y = 100;

// Indexed by player, as the positions are: 0 is player one, 1 is player two.
Pose story_poses[2];

void story_setup(BITMAP *backdrop) {
    for (int i = 0; i < 2; i++) {
        story_poses[i] = Pose{};
        story_poses[i].visible = -1;
        pose_set_slot(&story_poses[i], SLOT_IN_BUBBLE);
        story_poses[i].x = story_character_x[i];
        story_poses[i].y = story_character_y;
    }
    // The two bubbles show opposite frames all the way through.
    story_poses[1].frame = 1;

    // The order matters: the starfield clears nothing, so the bitmap is blanked first, and the
    // text goes on last to lie over the stars.
    clear_bitmap(backdrop);
    draw_starfield(backdrop);
    lines_draw(backdrop, game_font, story_lines, sizeof story_lines / sizeof story_lines[0], 0);
}

bool story_skips(const TickCommands &c) {
    return (c.pressed & COMMAND_LEAVE) || (c.menu & MENU_SKIP);
}

// Copying the whole backdrop wipes the bubbles of the frame before. The stars stand still because
// their random cells are drawn only once, in story_setup.
void story_compose(BITMAP *frame, BITMAP *backdrop) {
    blit(backdrop, frame, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
    // Player two first, so player one lies above.
    for (int i = 1; i >= 0; i--) sprite_draw(players[i].sprite, &story_poses[i], frame);
}

// The story's steps, then its second of black, counted in ticks. The steps are counted
// once the pending ticks are all taken, as the story's loop counts them: the ticks
// pending with the 330th are steps too, and the frame drawn after them, the state after
// the last step, is shown until the next tick takes it away for the black second.
static BITMAP *story_backdrop = nullptr;
static int story_steps = 0;
static bool story_stepped = false; // the steps are over
static bool story_cleared = false; // the last frame is taken away (or skipped)
static int story_black_ticks = 0;

static void story_enter() {
    story_backdrop = picture_create(LOGICAL_W, LOGICAL_H);
    story_setup(story_backdrop);
    story_steps = 0;
    story_stepped = story_cleared = false;
    story_black_ticks = 0;
    sound_play(SOUND_START, SOUND_PAN_CENTRE);
}

static bool story_tick(const TickCommands &c) {
    if (!story_stepped) {
        // A skip goes straight to the black second, over which the start jingle fades
        // out, so it does not run on into the round's theme.
        if (story_skips(c)) {
            story_steps = STORY_STEPS;
            story_stepped = story_cleared = true;
            sound_stop(SOUND_START, STORY_SKIP_FADE_MS);
            return true;
        }
        story_steps++;
        for (Pose &pose : story_poses) pose_step(&pose, SHEET_PLAYER);
        story_stepped = story_steps >= STORY_STEPS && !tick_pending();
        return true;
    }
    if (!story_cleared) {
        story_cleared = true;
        return true;
    }
    story_black_ticks++;
    return false;
}

static void story_draw(BITMAP *frame) {
    if (!story_cleared)
        story_compose(frame, story_backdrop);
    else
        clear_bitmap(frame);
}

// Unskipped, the screen lasts STORY_STEPS + STORY_BLACK_TICKS ticks; a skip on the tenth tick
// makes it 10 + STORY_BLACK_TICKS.
static int story_done() {
    return story_black_ticks >= STORY_BLACK_TICKS ? STORY_OVER : 0;
}

// The null pointer keeps a second call from destroying the bitmap twice.
static void story_leave() {
    if (story_backdrop) destroy_bitmap(story_backdrop);
    story_backdrop = nullptr;
}

const ScreenRow story_screen = {"story", story_enter, story_tick, story_draw,
                                false,   story_done,  story_leave};
