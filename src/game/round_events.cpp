// round_events.cpp -- what a round's tick asks of the sound, carried out
#include "game/round_events.h"

#include "media/sound.h"

// Collects a tick's sound requests in a fixed array, then carries them out in order; a request
// past ROUND_EVENTS_MAX is dropped and count stays put, so the replay loop keeps within the array.
void round_events_add(RoundEvents *events, int kind, int sound, int pan) {
    if (events->count >= ROUND_EVENTS_MAX) return;
    events->events[events->count++] = RoundEvent{kind, sound, pan};
}

// Leaves the list as it was: a second call sounds the same events again, until round_step sets
// count back to 0.
void round_events_play(const RoundEvents *events) {
    for (int i = 0; i < events->count; i++) {
        const RoundEvent &e = events->events[i];
        switch (e.kind) {
        case ROUND_EVENT_PLAY:
            sound_play(SoundId(e.sound), e.pan);
            break;
        case ROUND_EVENT_STOP:
            sound_stop(SoundId(e.sound));
            break;
        // The two ALL kinds ignore sound and pan, which round_step's callers leave at their
        // default 0.
        case ROUND_EVENT_PAUSE_ALL:
            sound_pause_all();
            break;
        case ROUND_EVENT_RESUME_ALL:
            sound_resume_all();
            break;
        }
    }
}
