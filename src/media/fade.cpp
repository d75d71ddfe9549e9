// fade.cpp -- fades exact to the sample: faded copies of what a voice plays next, and
// fade-ins written where a voice reads, given back once it has read past
#include "media/fade.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "shell/hooks.h"

enum { OWN_RATE = 1000 }; // the library's frequency 1000: the sample's own rate

// A faded copy playing on its own voice.
struct Tail {
    int voice;
    SAMPLE *copy;
};

// Frames of a sample faded in where a voice reads them, and what they held before.
struct FadedIn {
    int voice;
    SAMPLE *sample;
    int from, frames;
    bool loops;
    std::vector<unsigned char> saved; // the frames as they were, in the sample's layout
};

static std::vector<Tail> tails;
static std::vector<FadedIn> faded_in; // oldest first

static int frame_bytes(const SAMPLE *s) {
    return (s->bits / 8) * (s->stereo ? 2 : 1);
}

// The frame `i` frames on from `from`, as the voice reads it: round the loop for a
// looping voice, -1 past the end for one that plays once.
static long frame_after(const SAMPLE *s, bool loops, long from, long i) {
    long at = from + i;
    if (!loops) return at < (long)s->len ? at : -1;
    const long start = s->loop_start, end = s->loop_end > s->loop_start ? s->loop_end : s->len;
    if (at >= end) at = start + (at - start) % (end - start > 0 ? end - start : 1);
    return at;
}

// How many of `frames` a voice at `from` still reads before it ends.
static long frames_left(const SAMPLE *s, bool loops, long from, long frames) {
    if (loops) return frames;
    const long left = (long)s->len - from;
    return left < frames ? (left > 0 ? left : 0) : frames;
}

static long fade_frames(const SAMPLE *s, int ms) {
    return (long)s->freq * ms / 1000;
}

// Scales every channel of one frame in place; the library's samples are unsigned.
static void scale_frame(void *data, long frame, int channels, int bits, double gain) {
    for (int c = 0; c < channels; c++) {
        const long k = frame * channels + c;
        if (bits == 8) {
            unsigned char *p = static_cast<unsigned char *>(data) + k;
            *p = (unsigned char)(0x80 + std::lrint((*p - 0x80) * gain));
        } else {
            unsigned short *p = static_cast<unsigned short *>(data) + k;
            *p = (unsigned short)(0x8000 + std::lrint((*p - 0x8000) * gain));
        }
    }
}

// A raised cosine: no step in the level nor in its slope at either end.
static double gain_out(long i, long frames) {
    return 0.5 + 0.5 * std::cos(M_PI * double(i + 1) / double(frames));
}
static double gain_in(long i, long frames) {
    return 0.5 - 0.5 * std::cos(M_PI * double(i) / double(frames));
}

static void give_back(FadedIn &f) {
    const int bytes = frame_bytes(f.sample);
    for (long i = 0; i < f.frames; i++) {
        const long at = frame_after(f.sample, f.loops, f.from, i);
        memcpy(static_cast<unsigned char *>(f.sample->data) + at * bytes, &f.saved[i * bytes],
               bytes);
    }
}

// Plays the faded copy of what the voice would read next, and gives the frame it would
// go on from after the fade, or -1 when the fade takes what is left of it.
static long play_faded_copy(const FadeVoice &v, int ms) {
    const int at = hooks.voice_position(v.voice);
    const SAMPLE *s = v.sample;
    const long frames = fade_frames(s, ms);
    if (at < 0) return -1;
    if (v.volume == 0 || frames == 0) return at; // silent already, or too short to fade
    const long count = frames_left(s, v.loops, at, frames);
    SAMPLE *copy = count > 0 ? create_sample(s->bits, s->stereo, s->freq, count) : nullptr;
    if (copy) {
        const int bytes = frame_bytes(s), channels = s->stereo ? 2 : 1;
        for (long i = 0; i < count; i++) {
            const long from = frame_after(s, v.loops, at, i);
            memcpy(static_cast<unsigned char *>(copy->data) + i * bytes,
                   static_cast<const unsigned char *>(s->data) + from * bytes, bytes);
            scale_frame(copy->data, i, channels, s->bits, gain_out(i, count));
        }
        const int voice = hooks.play_sample(copy, v.volume, v.pan, OWN_RATE, 0);
        fade_voice_taken(voice);
        if (voice >= 0)
            tails.push_back({voice, copy});
        else
            destroy_sample(copy);
    }
    return count == frames ? frame_after(s, v.loops, at, frames) : -1;
}

void fade_out_together(const FadeVoice *v, int count, FadeEnd end, int *next, int ms) {
    hooks.mixer_hold(true);
    for (int i = 0; i < count; i++) next[i] = (int)play_faded_copy(v[i], ms);
    for (int i = 0; i < count; i++) {
        if (end == FADE_STOP || (end == FADE_HOLD && next[i] < 0))
            hooks.voice_end(v[i].voice);
        else if (end == FADE_HOLD)
            hooks.voice_hold(v[i].voice);
        else
            hooks.voice_volume(v[i].voice, 0);
    }
    hooks.mixer_hold(false);
}

int fade_out(const FadeVoice &v, FadeEnd end, int ms) {
    int next = -1;
    fade_out_together(&v, 1, end, &next, ms);
    return next;
}

// Fades in the frames a voice reads from `from` on, keeping what they held.
static void write_fade_in(const FadeVoice &v, int from) {
    SAMPLE *s = v.sample;
    const long count = frames_left(s, v.loops, from, fade_frames(s, FADE_MS));
    if (count <= 0) return;
    const int bytes = frame_bytes(s), channels = s->stereo ? 2 : 1;
    FadedIn f = {v.voice, s, from, (int)count, v.loops, std::vector<unsigned char>(count * bytes)};
    for (long i = 0; i < count; i++) {
        const long at = frame_after(s, v.loops, from, i);
        memcpy(&f.saved[i * bytes], static_cast<unsigned char *>(s->data) + at * bytes, bytes);
        scale_frame(s->data, at, channels, s->bits, gain_in(i, count));
    }
    faded_in.push_back(std::move(f));
}

void fade_in(const FadeVoice &v) {
    hooks.mixer_hold(true);
    const int at = hooks.voice_position(v.voice);
    if (at >= 0) {
        if (v.volume > 0) write_fade_in(v, at);
        hooks.voice_volume(v.voice, v.volume);
    }
    hooks.mixer_hold(false);
}

void fade_in_held(const FadeVoice &v, int from) {
    hooks.mixer_hold(true);
    hooks.voice_place(v.voice, from);
    if (v.volume > 0) write_fade_in(v, from);
    hooks.voice_volume(v.voice, v.volume);
    hooks.voice_go_on(v.voice);
    hooks.mixer_hold(false);
}

// Whether the voice has read past the frames faded in for it (or no longer plays them).
static bool read_past(const FadedIn &f) {
    const int at = hooks.voice_position(f.voice);
    if (at < 0) return true;
    long read = at - f.from;
    if (read < 0 && f.loops) read += f.sample->loop_end - f.sample->loop_start;
    return read < 0 || read >= f.frames;
}

void fade_tend() {
    if (tails.empty() && faded_in.empty()) return;
    hooks.mixer_hold(true);
    for (size_t i = 0; i < tails.size();) {
        if (hooks.voice_position(tails[i].voice) >= 0) {
            i++;
            continue;
        }
        destroy_sample(tails[i].copy);
        tails.erase(tails.begin() + i);
    }
    // Given back newest first, and one only once every later one of its sample is: two
    // voices of one sample may have faded in frames that overlap.
    std::vector<const SAMPLE *> waiting;
    for (size_t i = faded_in.size(); i-- > 0;) {
        FadedIn &f = faded_in[i];
        bool later_waits = false;
        for (const SAMPLE *s : waiting) later_waits = later_waits || s == f.sample;
        if (!later_waits && read_past(f)) {
            give_back(f);
            faded_in.erase(faded_in.begin() + i);
        } else {
            waiting.push_back(f.sample);
        }
    }
    hooks.mixer_hold(false);
}

void fade_give_back(const SAMPLE *sample) {
    hooks.mixer_hold(true);
    for (size_t i = faded_in.size(); i-- > 0;) {
        if (faded_in[i].sample != sample) continue;
        give_back(faded_in[i]);
        faded_in.erase(faded_in.begin() + i);
    }
    hooks.mixer_hold(false);
}

bool fade_owns(int voice) {
    for (const Tail &t : tails)
        if (t.voice == voice) return true;
    return false;
}

bool fade_sounding() {
    return !tails.empty();
}

void fade_voice_taken(int voice) {
    for (size_t i = 0; i < tails.size(); i++) {
        if (tails[i].voice != voice) continue;
        destroy_sample(tails[i].copy); // its own play had ended: the voice was free
        tails.erase(tails.begin() + i);
        return;
    }
}

void fade_reset() {
    for (size_t i = faded_in.size(); i-- > 0;) give_back(faded_in[i]);
    faded_in.clear();
    for (Tail &t : tails) destroy_sample(t.copy);
    tails.clear();
}
