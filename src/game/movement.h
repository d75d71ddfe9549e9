// movement.h -- one player's tick of play: input delay, walking, blowing, jumping, falling
#pragma once

struct Level;
struct Player;
struct Sprite;

enum {
    JUMP_DESCENDING = 0x1000, // set in Player::jump once the top is passed
    JUMP_PHASE_MASK = 0x0fff,
    JUMP_TOP = 20, // the rising phase count at which the descent begins
};

// Steps b to f for one active player: delay, walking, blowing or laughing, jumping,
// and the vertical motion. Esc (step a) is the round's business.
void movement_step(Player *player, const Level *level);

// Pixels a jump step covers for a phase count.
int movement_jump_step_size(int phase);

// True when a solid cell lies under either foot column on row (y + dy) / 8: the
// cell's left edge (x - 14) and x + 2, three pixels inside its right edge.
bool probe_feet(const Level *level, const Sprite *sprite, int dy);

// A cell's solidity, the grid's outside included without reading it: solid left and
// right of the grid and below it, open above it, so characters stay in the field and
// can still jump above the top row.
bool level_solid_at(const Level *level, int column, int row);
