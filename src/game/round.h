// round.h -- one round of play: walk-in, player movement, timed events
#pragma once

#include <allegro.h>

struct Level;

enum RoundState { LEAVE = 0, WALK_IN = 1, PLAY = 2, HURRY_UP = 3, TOO_LATE = 4 };

enum {
    NO_VOICE = -1,          // jingle_voice when no jingle is playing
    HURRY_UP_TICKS = 3600,  // one minute of play
    TOO_LATE_TICKS = 4500,  // fifteen seconds after that
    ROUND_BANNER_TICKS = 90 // the round banner shows while play_ticks is below this
};

struct Round {
    int number;
    int state;
    int play_ticks;   // logic ticks since play began
    int state_ticks;  // ticks spent in HURRY_UP or TOO_LATE
    int jingle_voice; // voice of the jingle the round waits for, -1 for none
    Level *level;
    BITMAP *back_buffer;
    bool jingle_started; // the hurry-up jingle has been asked for in this HURRY_UP
};

// Runs one round and returns when the players leave with Esc.
void play_round(int round_number);

// The pieces of play_round, so tests can drive a round tick by tick.
void round_begin(Round *round, int round_number);
void round_step(Round *round);    // one logic tick
void round_compose(Round *round); // one frame on the back buffer, not presented
void round_end(Round *round);

// round_begin with a level already in hand: the round takes it over.
void round_setup(Round *round, int round_number, Level *level);

// One pass of the loop: a logic step for every pending tick, then one frame, presented.
void round_pass(Round *round);

// Every sample of the round goes through these, so tests can see what is played and
// choose the voices; they default to the library's play_sample, stop_sample and
// voice_get_position.
extern int (*round_play_sample)(const SAMPLE *sample, int volume, int pan, int frequency, int loop);
extern void (*round_stop_sample)(const SAMPLE *sample);
extern int (*round_voice_position)(int voice);

// Plays a sample at full volume and its own rate; a null sample or a refused play
// gives NO_VOICE.
int round_sound_play(const SAMPLE *sample, int pan, int loop);
