// sound.h -- every sample the game plays: at the music's or the effects' volume, its own
// rate, through replaceable calls; mute, and the pause of a round
#pragma once

#include <allegro.h>

enum {
    SOUND_PAN_CENTRE = 127,
    SOUND_NO_VOICE = -1, // what a play that got no voice gives
    SOUND_FULL_VOLUME = 255,
};

// Music is every Ogg tune and jingle; effects are the laughs.
enum SoundKind { SOUND_MUSIC, SOUND_EFFECT };

// Plays a sample at its kind's volume ([sound] music_volume or effects_volume of
// settings.ini) and its own rate; a null sample or a refused
// play gives SOUND_NO_VOICE. `loop` is the library's loop flag.
int sound_play(const SAMPLE *sample, int pan, int loop, SoundKind kind);

// Stops every voice playing the sample; a null sample is skipped.
void sound_stop(const SAMPLE *sample);

// A play that never got a voice counts as finished, so nothing waits on it forever.
bool sound_finished(int voice);

// All sound off and on again: the voices that sound go silent and go on playing, so
// unmuting finds each where it would be; what is played while muted starts silent.
void sound_toggle_mute();
bool sound_muted();

// Holds every voice that sounds where it is, and lets the held ones go on from there.
void sound_pause_all();
void sound_resume_all();

// Every sample goes through these, so tests can see what is played and choose the
// voices; they default to the library's play_sample, stop_sample, voice_get_position,
// voice_set_volume, voice_stop and voice_start.
extern int (*sound_play_hook)(const SAMPLE *sample, int volume, int pan, int frequency, int loop);
extern void (*sound_stop_hook)(const SAMPLE *sample);
extern int (*sound_voice_position_hook)(int voice);
extern void (*sound_voice_volume_hook)(int voice, int volume);
extern void (*sound_voice_hold_hook)(int voice);
extern void (*sound_voice_go_on_hook)(int voice);

// Forgets every voice played so far and unmutes; for tests that start afresh.
void sound_reset();
