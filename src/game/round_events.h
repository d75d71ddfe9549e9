// round_events.h -- what a round's tick asks of the sound, for its caller to carry out
#pragma once

// What a tick asks of the sound: the caller carries it out, or not (a tick stepped
// again, or played back fast, need not sound twice).
enum RoundEventKind {
    ROUND_EVENT_PLAY,       // sound_play(sound, pan)
    ROUND_EVENT_STOP,       // sound_stop(sound)
    ROUND_EVENT_PAUSE_ALL,  // sound_pause_all()
    ROUND_EVENT_RESUME_ALL, // sound_resume_all()
};
struct RoundEvent {
    int kind;  // RoundEventKind
    int sound; // SoundId
    int pan;
};
// A tick asks at most two laughs, a stop, a music and a jingle, or a pause or resume;
// one past the room is dropped.
enum { ROUND_EVENTS_MAX = 8 };
struct RoundEvents {
    int count;
    RoundEvent events[ROUND_EVENTS_MAX];
};

void round_events_add(RoundEvents *events, int kind, int sound = 0, int pan = 0);
// Plays, stops, pauses and resumes as the events ask, in their order.
void round_events_play(const RoundEvents *events);
