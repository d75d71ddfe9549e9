// tick_word.cpp -- a tick's commands as one 16-bit word
#include "game/tick_word.h"

// Where each kept bit of a tick's commands sits in its word: a field's bits under
// `mask`, moved down to its lowest, then up to `shift`.
enum { FIELD_ASK_ONE, FIELD_ASK_TWO, FIELD_HELD, FIELD_PRESSED };
struct TickBits {
    int field; // which field of TickCommands
    unsigned mask;
    int shift; // in the word
};
static const unsigned ASK_BITS = ASK_LEFT | ASK_RIGHT | ASK_JUMP | ASK_LAUGH | ASK_BLOW;
static const TickBits tick_bits[] = {
    {.field = FIELD_ASK_ONE, .mask = ASK_BITS, .shift = 0},
    {.field = FIELD_ASK_TWO, .mask = ASK_BITS, .shift = 5},
    {.field = FIELD_HELD, .mask = COMMAND_LEAVE, .shift = 10},
    {.field = FIELD_PRESSED, .mask = COMMAND_LEAVE, .shift = 11},
    {.field = FIELD_HELD, .mask = COMMAND_PAUSE, .shift = 12},
    {.field = FIELD_PRESSED, .mask = COMMAND_PAUSE, .shift = 13},
};

static unsigned *tick_field(TickCommands *c, int field) {
    switch (field) {
    case FIELD_ASK_ONE:
        return &c->asked[0];
    case FIELD_ASK_TWO:
        return &c->asked[1];
    case FIELD_HELD:
        return &c->held;
    default:
        return &c->pressed;
    }
}

static unsigned lowest_bit(unsigned mask) {
    return mask & -mask;
}

uint16_t tick_word_of(const TickCommands &commands) {
    TickCommands c = commands;
    unsigned word = 0;
    for (const TickBits &b : tick_bits)
        word |= (*tick_field(&c, b.field) & b.mask) / lowest_bit(b.mask) << b.shift;
    return static_cast<uint16_t>(word);
}

TickCommands tick_word_commands(uint16_t word) {
    TickCommands c{};
    for (const TickBits &b : tick_bits) {
        unsigned low = lowest_bit(b.mask);
        *tick_field(&c, b.field) |= (word >> b.shift & b.mask / low) * low;
    }
    return c;
}

uint16_t tick_word_player_bits(int player) {
    TickCommands c{};
    c.asked[player] = ASK_BITS;
    c.held = c.pressed = COMMAND_LEAVE | COMMAND_PAUSE;
    return tick_word_of(c);
}
