// player.h -- the per-player record
#pragma once

struct Sprite;

enum { DIR_LEFT = 1, DIR_RIGHT = 2 };

// Pending actions name what was asked for, by the numbers of the library's
// scancodes for left, right, up and space; they are the same for both players.
enum { ACTION_NONE = 0, ACTION_LEFT = 82, ACTION_RIGHT = 83, ACTION_JUMP = 84, ACTION_FIRE = 75 };

struct Player {
    int number;
    int lives;
    int score;
    int status;  // written at the start of each game and never read
    int delay;   // input delay in ticks, used up only while an action is pending
    int pending; // ACTION_*
    int facing;  // DIR_LEFT or DIR_RIGHT: the way the next bubble goes
    int jump;    // jump phase word, 0 when not jumping
    int falling; // 0, or -1 while falling
    int key_left;
    int key_right;
    int key_up;
    int key_down;
    int key_fire;
    int pad_blow; // button numbers on the player's pad, counted from 0
    int pad_jump;
    Sprite *sprite;
};
