// tick_word.h -- a tick's commands as one 16-bit word: what a recording keeps of a tick and
// what the network game sends
#pragma once

#include <cstdint>

#include "game/commands.h"

// The word's bit 14 is no command's; a word in a file or a message that sets it is damaged
// (bit 15 is the recording's own, for its marks).
static const uint16_t TICK_WORD_UNUSED = 0x4000;

// A tick's commands as the word, and back. Only the bits the word keeps survive the trip:
// each player's ASK_ bits, Esc and pause held and pressed.
uint16_t tick_word_of(const TickCommands &commands);
TickCommands tick_word_commands(uint16_t word);

// The bits of a word one player's machine may set: that player's own ASK_ bits, and Esc
// and pause held and pressed.
uint16_t tick_word_player_bits(int player);
