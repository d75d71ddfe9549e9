// round_music.cpp -- a round's music followed tick by tick, and put back at its place
#include "screens/round_music.h"

#include "shell/ticks.h"

// Counts the ticks each piece of music has played, then turns that count into a sample position to
// start it from.
void round_music_follow(RoundMusic *music, const RoundEvents &events, bool paused) {
    // Counted before the events are applied, so music started on this tick stands at 0, not 1.
    if (!paused)
        for (int id = 0; id < SOUND_COUNT; id++) music->ticks[id] += music->playing[id];
    for (int i = 0; i < events.count; i++) {
        const RoundEvent &e = events.events[i];
        if (e.kind != ROUND_EVENT_PLAY && e.kind != ROUND_EVENT_STOP) continue;
        if (sound_files[e.sound].kind != SOUND_MUSIC) continue;
        music->playing[e.sound] = e.kind == ROUND_EVENT_PLAY;
        music->ticks[e.sound] = 0;
    }
}

void round_music_place(const RoundMusic &music, bool paused) {
    for (int id = 0; id < SOUND_COUNT; id++) {
        const SAMPLE *sample = sound_sample(SoundId(id));
        if (!music.playing[id] || !sample || sample->len == 0) continue;
        // Widened before the multiplication, which could overflow a 32-bit long.
        long long at = static_cast<long long>(music.ticks[id]) * sample->freq / TICKS_PER_SECOND;
        const long long length = sample->len;
        // A loop wraps: position 2500 in a length of 1000 starts at 500.
        if (sound_files[id].loop == SOUND_LOOP)
            at %= length;
        else if (at >= length)
            continue;
        sound_play_from(SoundId(id), SOUND_PAN_CENTRE, static_cast<int>(at));
    }
    // Comes last, so the music just started is held too.
    if (paused) sound_pause_all();
}
