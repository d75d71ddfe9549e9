// player.h -- a player's keys and look, and a player's part of a round's state
#pragma once

#include "sprite/sprite.h"

enum { DIR_LEFT = 1, DIR_RIGHT = 2 };

// Pending actions name what was asked for, by the numbers of the library's
// scancodes for left, right, up and space; they are the same for both players.
enum { ACTION_NONE = 0, ACTION_LEFT = 82, ACTION_RIGHT = 83, ACTION_JUMP = 84, ACTION_FIRE = 75 };

// What stays with a player from game to game: the keys and pad buttons the settings
// give, and the character's look.
struct Player {
    int number; // 0 for player one: the pad the player steers with
    int key_left;
    int key_right;
    int key_up;   // jump
    int key_down; // laugh
    int key_fire; // blow
    int pad_blow; // button numbers on the player's pad, counted from 0
    int pad_jump;
    Sprite *sprite;
};

// The two players' records, made once by main; entry 0 is player one.
extern Player players[2];

// A player's play fields in a round's state: ints only, so the state copies and
// compares byte for byte.
struct PlayerState {
    int number;
    int lives;
    int score;
    int status;  // written at the start of each game and never read
    int delay;   // input delay in ticks, used up only while an action is pending
    int pending; // ACTION_*
    int facing;  // DIR_LEFT or DIR_RIGHT: the way the next bubble goes
    int jump;    // jump phase word, 0 when not jumping
    int falling; // 0, or -1 while falling
    Pose pose;   // where the character stands and which frame it shows
};
