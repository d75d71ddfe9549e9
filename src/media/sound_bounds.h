// sound_bounds.h -- how long, how fast and in how many channels a sound of the game may be
#pragma once

#include <cstddef>
#include <cstdio>

enum {
    // Rates outside these are no sound of ours: a 1 Hz jingle would hold the round for
    // hours, and 48 kHz is the most any sound card here plays.
    SOUND_LOWEST_RATE = 8000,
    SOUND_HIGHEST_RATE = 48000,
    SOUND_MOST_CHANNELS = 2, // a SAMPLE holds mono or stereo only
    // The longest row of the catalogue, a looping theme; also the bound of a file the
    // catalogue does not name.
    SOUND_LONGEST_SECONDS = 120,
};

// What one sound file may hold. A theme at the highest rate in stereo comes to
// 120 s x 48000 x 4 bytes, 23 MB: no file, however it is made, holds the game more.
struct SoundBounds {
    int most_seconds; // the longest it may last, from what the game does with it
    bool whole;       // every frame its header states must decode (a fetched file)
};

constexpr SoundBounds SOUND_ANY_BOUNDS = {SOUND_LONGEST_SECONDS, false};

// The most frames a sound at `rate` may hold.
inline long long sound_bounds_frames(SoundBounds bounds, int rate) {
    return static_cast<long long>(bounds.most_seconds) * rate;
}

// False, with the reason in `why`, for a rate or a channel count the game cannot play.
inline bool sound_bounds_format(long rate, int channels, char *why, size_t why_size) {
    if (channels < 1 || channels > SOUND_MOST_CHANNELS) {
        if (why) snprintf(why, why_size, "has %d channels; the game plays 1 or 2", channels);
        return false;
    }
    if (rate < SOUND_LOWEST_RATE || rate > SOUND_HIGHEST_RATE) {
        if (why)
            snprintf(why, why_size, "plays at %ld Hz; the game takes %d to %d Hz", rate,
                     SOUND_LOWEST_RATE, SOUND_HIGHEST_RATE);
        return false;
    }
    return true;
}

// The line for a sound longer than its bound.
inline void sound_bounds_too_long(SoundBounds bounds, char *why, size_t why_size) {
    if (why)
        snprintf(why, why_size, "lasts longer than %d seconds, the most it may",
                 bounds.most_seconds);
}
