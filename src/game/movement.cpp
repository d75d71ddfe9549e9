// movement.cpp -- one player's tick of play: input delay, walking, blowing, jumping, falling
#include "game/movement.h"

#include "game/bubbles.h"
#include "game/controls.h"
#include "game/level.h"
#include "game/player.h"
#include "game/round_events.h"
#include "game/round_state.h"
#include "media/sound.h"
#include "sprite/sheets.h"

// The character's body box about its anchor: the columns of its strips' frame.
enum {
    BODY_LEFT_DX = -CHARACTER_HOT_X,
    BODY_RIGHT_DX = CHARACTER_FRAME_WIDTH - CHARACTER_HOT_X - 1,
};

enum {
    BUBBLE_MOUTH_DY = -10,                 // bubbles leave the mouth, ten pixels above the feet
    FOOT_LEFT_DX = BODY_LEFT_DX,           // the body's left edge
    FOOT_RIGHT_DX = BODY_RIGHT_DX - 3,     // three pixels inside the body's right edge
    WALK_LEFT_PROBE_DX = BODY_LEFT_DX - 1, // a wall is looked for just outside the body
    WALK_RIGHT_PROBE_DX = BODY_RIGHT_DX + 1,
};

// One walking direction; the test column lies one pixel outside the body.
struct WalkRule {
    int action;  // pending action recorded while the delay runs
    int flipped; // Pose::flipped when facing this way
    int probe_dx;
    int dx;
    int facing;
};
static const WalkRule walk_left = {ACTION_LEFT, -1, WALK_LEFT_PROBE_DX, -1, DIR_LEFT};
static const WalkRule walk_right = {ACTION_RIGHT, 0, WALK_RIGHT_PROBE_DX, 1, DIR_RIGHT};

// Jump step sizes by phase count: 4 pixels below 8, 2 below 16, then 1.
struct JumpBand {
    int below;
    int pixels;
};
static const JumpBand jump_bands[] = {{8, 4}, {16, 2}};
enum { JUMP_SLOW_PIXELS = 1 };

bool probe_feet(const Level *level, const Pose *pose, int dy) {
    int row = (pose->y + dy) / TILE_SIZE;
    return level_solid_at(level, (pose->x + FOOT_LEFT_DX) / TILE_SIZE, row) ||
           level_solid_at(level, (pose->x + FOOT_RIGHT_DX) / TILE_SIZE, row);
}

int movement_jump_step_size(int phase) {
    for (const JumpBand &band : jump_bands)
        if (phase < band.below) return band.pixels;
    return JUMP_SLOW_PIXELS;
}

static void walk(PlayerState *p, const Level *level, const WalkRule &rule) {
    if (p->delay > 0) {
        p->pending = rule.action;
        return;
    }
    Pose *s = &p->pose;
    if (s->flipped != rule.flipped) { // the first tick only turns the character
        s->flipped = rule.flipped;
        return;
    }
    if (!level_solid_at(level, (s->x + rule.probe_dx) / TILE_SIZE, s->y / TILE_SIZE))
        s->x += rule.dx;
    p->facing = rule.facing;
}

static void walk_step(PlayerState *p, const Level *level, unsigned asked, int delivered) {
    // Left wins when both are asked for.
    if ((asked & ASK_LEFT) || delivered == ACTION_LEFT)
        walk(p, level, walk_left);
    else if ((asked & ASK_RIGHT) || delivered == ACTION_RIGHT)
        walk(p, level, walk_right);
}

// Blowing and laughing share the blow strip; a laugh sounds where the player stands.
static void blow_step(RoundState *r, PlayerState *p, unsigned asked, int delivered,
                      RoundEvents *ev) {
    if (!(asked & (ASK_LAUGH | ASK_BLOW)) && delivered != ACTION_FIRE) return;
    if (p->delay > 0) {
        p->pending = ACTION_FIRE;
        return;
    }
    Pose *s = &p->pose;
    // The blow strip's length is the only limit on how fast a player blows.
    if (s->current == SLOT_BLOW) return;
    if (asked & ASK_LAUGH)
        round_events_add(ev, ROUND_EVENT_PLAY, sound_laughs[p->number], s->x);
    else
        bubbles_spawn(r, s->x, s->y + BUBBLE_MOUTH_DY, p->facing);
    pose_set_slot(s, SLOT_BLOW);
}

static void jump_start(PlayerState *p, unsigned asked, int delivered) {
    if (!(asked & ASK_JUMP) && delivered != ACTION_JUMP) return;
    if (p->delay > 0) {
        p->pending = ACTION_JUMP;
        return;
    }
    if (p->jump == 0 && p->falling == 0) {
        p->jump = 1;
        pose_set_slot(&p->pose, SLOT_JUMP);
    }
}

static void fall_step(PlayerState *p, const Level *level) {
    if (probe_feet(level, &p->pose, 1))
        p->falling = 0;
    else
        p->pose.y += 1;
}

static void jump_step(PlayerState *p, const Level *level) {
    Pose *s = &p->pose;
    int m = movement_jump_step_size(movement_jump_phase(p->jump));
    if (!movement_jump_descending(p->jump)) {
        // Nothing is tested on the way up: a jump passes through platforms.
        s->y -= m;
        p->jump += 1;
        if (p->jump >= JUMP_TOP) {
            p->jump |= JUMP_DESCENDING;
            pose_set_slot(s, SLOT_WALK);
        }
        return;
    }
    if (probe_feet(level, s, m)) { // land on top of the solid row
        s->y = (s->y + m) / TILE_SIZE * TILE_SIZE - 1;
        p->jump = 0;
        return;
    }
    p->jump -= 1; // counts the descent back down to phase 0
    if (movement_jump_phase(p->jump) > 0) {
        s->y += m;
    } else { // the jump is spent in mid-air: from here on it is a fall
        p->jump = 0;
        p->falling = -1;
    }
}

static void vertical_step(PlayerState *p, const Level *level) {
    const Pose *s = &p->pose;
    if (p->falling) {
        fall_step(p, level);
    } else if (p->jump == 0) {
        // Only the anchor column starts a fall; the feet may still hold it up.
        if (!level_solid_at(level, s->x / TILE_SIZE, (s->y + 1) / TILE_SIZE)) {
            p->falling = -1;
            fall_step(p, level);
        }
    } else {
        jump_step(p, level);
    }
}

void movement_step(RoundState *r, int player, const Level *level, unsigned asked, RoundEvents *ev) {
    PlayerState *p = &r->players[player];
    int delivered = ACTION_NONE;
    if (p->pending != ACTION_NONE) {
        p->delay -= 1;
        if (p->delay <= 0) {
            delivered = p->pending;
            p->pending = ACTION_NONE;
        }
    }
    walk_step(p, level, asked, delivered);
    blow_step(r, p, asked, delivered, ev);
    jump_start(p, asked, delivered);
    vertical_step(p, level);
}
