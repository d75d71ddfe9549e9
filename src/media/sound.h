// sound.h -- every sample the game plays: full volume, its own rate, through replaceable calls
#pragma once

#include <allegro.h>

enum {
    SOUND_PAN_CENTRE = 127,
    SOUND_NO_VOICE = -1, // what a play that got no voice gives
};

// Installs the sound and MIDI drivers the settings ask for (by default the first that
// works). The sound library's own complaints while drivers are probed stay off the
// terminal; when no sound device works, one line of the game's own says it plays
// silently. Silence the settings choose ([sound] digi_card = 0) is not reported.
void sound_install();

// Plays a sample at full volume and its own rate; a null sample or a refused play
// gives SOUND_NO_VOICE. `loop` is the library's loop flag.
int sound_play(const SAMPLE *sample, int pan, int loop);

// Stops every voice playing the sample; a null sample is skipped.
void sound_stop(const SAMPLE *sample);

// A play that never got a voice counts as finished, so nothing waits on it forever.
bool sound_finished(int voice);

// Every sample goes through these, so tests can see what is played and choose the
// voices; they default to the library's play_sample, stop_sample and voice_get_position.
extern int (*sound_play_hook)(const SAMPLE *sample, int volume, int pan, int frequency, int loop);
extern void (*sound_stop_hook)(const SAMPLE *sample);
extern int (*sound_voice_position_hook)(int voice);
