// round_music.h -- a round's music where the round stands: which plays and how far in,
// followed from each tick's sound events, so a viewer that moved through a round
// without sound puts it back at its place
#pragma once

#include "game/round_events.h"
#include "media/sound.h"

struct RoundMusic {
    bool playing[SOUND_COUNT];
    long ticks[SOUND_COUNT]; // of it the round has heard; a pause of the round holds it
};

// One tick stepped: `events` are its sounds, `paused` whether the round was paused
// before it (a paused round's music stands still).
void round_music_follow(RoundMusic *music, const RoundEvents &events, bool paused);

// Plays what plays from where it is now (a jingle past its end is over), held at once
// when the round is `paused`.
void round_music_place(const RoundMusic &music, bool paused);
