// fade.h -- fades exact to the sample, which the library's mixer cannot give: its own
// volume slides move once per buffer it mixes, a step of many milliseconds
#pragma once

#include <allegro.h>

enum {
    // Every stop, pause, mute and un-mute fades over this long: short enough to feel at
    // once, long enough that nothing clicks.
    FADE_MS = 30,
};

// A voice the game plays, as it plays it.
struct FadeVoice {
    int voice;
    SAMPLE *sample;
    int volume; // the volume it sounds at (the kind's volume, not 0 when muted)
    int pan;
    bool loops;
};

// What becomes of a voice once its sound has been handed to the fade.
enum FadeEnd {
    FADE_STOP,    // it is stopped and freed
    FADE_HOLD,    // it is held (a pause)
    FADE_SILENCE, // it plays on at volume 0 (mute)
};

// Fades a voice out over `ms`: with the mixer held between two buffers, the frames the
// voice would read next are copied into a short sample of their own, faded to nothing,
// and played on a new voice at the same volume and pan in the same instant as the voice
// itself stops, holds or goes silent; so the sound goes on unbroken into the fade. The
// copy is freed once it has played. Returns the frame the voice would go on from after
// the fade (where a held one takes up again), or -1 when the fade took what was left of
// it (a held voice is then stopped instead) or it was not playing.
int fade_out(const FadeVoice &v, FadeEnd end, int ms = FADE_MS);
// Several voices at once, in one instant, each's frame to go on from in `next`: every
// copy is played before any voice is held, since the library hands a held voice's
// channel to the next play that finds none free (it reads as finished).
void fade_out_together(const FadeVoice *v, int count, FadeEnd end, int *next, int ms = FADE_MS);

// Fades a voice in over FADE_MS from where it is, or for a held voice from `from` (a
// frame fade_out gave), letting it go on: the frames it reads next are faded in where
// they lie in its sample, in the same instant as its volume is set, and given back (by
// fade_tend) once the voice has read past them.
void fade_in(const FadeVoice &v);
void fade_in_held(const FadeVoice &v, int from);

// Gives back the frames of each fade-in that its voice has read past, and frees the
// faded copies that have played; once a tick.
void fade_tend();
// Gives back every faded-in frame of the sample at once: before it is destroyed, and
// when its voices have all stopped.
void fade_give_back(const SAMPLE *sample);
// A play has been given this voice: a faded copy that had it has played.
void fade_voice_taken(int voice);
// Whether a faded copy plays on this voice (the library may give a copy the voice of a
// sound of the game's that has ended).
bool fade_owns(int voice);
// Whether any faded copy is still playing.
bool fade_sounding();
// Frees every copy and gives back every frame; for tests that start afresh.
void fade_reset();
