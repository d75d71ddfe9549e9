// typed_line.h -- a line the player types on a menu screen: an address to join, a port
#pragma once

#include "game/commands.h"

enum { TYPED_LINE_SIZE = 262 }; // a host name of 253 characters, ':' and a port

// What the line takes: the characters of a host name and port, or digits alone.
enum TypedLineKind { TYPED_ADDRESS, TYPED_DIGITS };

struct TypedLine {
    TypedLineKind kind;
    int most; // characters at most, below TYPED_LINE_SIZE
    char text[TYPED_LINE_SIZE];
};

void typed_line_start(TypedLine *line, TypedLineKind kind, int most, const char *text);

// Takes one tick's typing: the characters the line's kind allows are added, Backspace
// takes the last one back; anything else never reaches the line. True when Enter was
// typed.
bool typed_line_take(TypedLine *line, const TickCommands &commands);

// Whether the line's kind takes the character.
bool typed_line_allows(TypedLineKind kind, char c);
