// movement.h -- one player's tick of play: input delay, walking, blowing, jumping, falling
#pragma once

struct Level;
struct Pose;
struct RoundEvents;
struct RoundState;

// PlayerState::jump packs a jump into one word: a phase count in the low bits, counting up
// from 1 on the way up and back down after the top, and a flag once the top is passed.
enum {
    JUMP_DESCENDING = 0x1000, // set in PlayerState::jump once the top is passed
    JUMP_PHASE_MASK = 0x0fff,
    JUMP_TOP = 20, // the rising phase count at which the descent begins
};

inline int movement_jump_phase(int jump) {
    return jump & JUMP_PHASE_MASK;
}
inline bool movement_jump_descending(int jump) {
    return (jump & JUMP_DESCENDING) != 0;
}

// One active player's tick of play, in this order: the input delay hands over a held-back
// action when it runs out; walking (left wins over right); blowing a bubble or laughing;
// starting a jump; then the vertical motion of a jump or a fall. `asked` holds the
// ASK_ bits the tick's commands give the player. A blow spawns a bubble in the round; a
// laugh is an event for the caller to play. Esc is read by the round, not here.
void movement_step(RoundState *round, int player, const Level *level, unsigned asked,
                   RoundEvents *events);

// Pixels a jump step covers for a phase count.
int movement_jump_step_size(int phase);

// True when a solid tile lies under either foot column on row (y + dy) / 8: the
// body's left edge (x - 14) and x + 2, three pixels inside its right edge.
bool probe_feet(const Level *level, const Pose *pose, int dy);
