// sound.cpp -- the sound catalogue, and plays and stops at the kinds' volumes and one
// rate; mute and the pause of a round, through the hooks
#include "media/sound.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "media/fade.h"
#include "media/media_file.h"
#include "media/ogg.h"
#include "media/wav.h"
#include "shell/ending.h"
#include "shell/globals.h"
#include "shell/hooks.h"
#include "shell/settings.h"

enum {
    OWN_RATE = 1000, // the library's frequency 1000 plays a sample at its recorded rate
    // Voice numbers the game keeps track of: the library mixes at most this many.
    TRACKED_VOICES = 256,
    // The longest the game's end waits for its last fades to be mixed, and then for the
    // sound card to play what it holds (a desktop's sound server holds about 140 ms).
    FINISH_WAIT_MS = 200,
    DRAIN_MS = 150,
};

const SoundFile sound_files[SOUND_COUNT] = {
#define SOUND_FILE(id, file, sample, kind, loop, life, fetch_order, most_seconds)                  \
    {file, sample, kind, loop, life, fetch_order, most_seconds},
    SOUND_TABLE(SOUND_FILE)
#undef SOUND_FILE
};

const SoundId sound_laughs[2] = {SOUND_LAUGH, SOUND_LAUGH2};

// alsa-lib reports every device it tries and cannot open on stderr ("ALSA lib ...",
// nine lines on a machine without sound); the probes are the library's business.
static void alsa_report_nothing(const char *, int, const char *, int, const char *, ...) {}

// The library's ALSA driver keeps 4 fragments of 1024 frames queued by default, 93 ms
// at 44.1 kHz, which a sound server such as PulseAudio takes as the stream's latency: a
// laugh would sound seven frames after its key. Asked for 2 of 441 (10 ms each, 20 ms
// in all), a sound is heard within about 40 ms of its key (a tick at most, then the
// queue). The driver mixes a fragment whenever one is free, from the library's
// background thread, which wakes every millisecond, so a whole fragment is left for
// that thread to come late under load. Measured through PulseAudio with two processes
// keeping both cores busy: fragments of 256 or 384 frames starved the stream, in any
// number; 441 and 512 never did in 3 minutes, and more of them only add to the wait. A
// player's own alsa_fragsize or alsa_numfrags in [sound] is kept as given.
static const char ALSA_QUEUE[] = "[sound]\nalsa_fragsize = 441\nalsa_numfrags = 2\n";

void sound_choose_queue() {
    if (get_config_string("sound", "alsa_fragsize", nullptr) ||
        get_config_string("sound", "alsa_numfrags", nullptr))
        return;
    override_config_data(ALSA_QUEUE, sizeof ALSA_QUEUE - 1);
}

void sound_install() {
    snd_lib_error_set_handler(alsa_report_nothing);
    sound_choose_queue();
    int asked = get_config_id("sound", "digi_card", DIGI_AUTODETECT);
    int failed = install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr);
    if (asked == DIGI_NONE) return;
    if (failed)
        fprintf(stderr, "Pluffet plays silently: %s\n", allegro_error);
    else if (!digi_driver || digi_driver->id == DIGI_NONE)
        fprintf(stderr, "Pluffet plays silently: no sound device found\n");
}

const SoundFile *sound_file_named(const char *file) {
    for (const SoundFile &f : sound_files)
        if (strcmp(f.file, file) == 0) return &f;
    return nullptr;
}

// The library's WAV reader believes every header and would wait for ever on a pipe, so
// it is asked only for a file that wav_check has passed.
static SAMPLE *sound_load_wav(const char *name, SoundBounds bounds, char *why, size_t why_size) {
    if (!wav_check(name, bounds, why, why_size)) return nullptr;
    SAMPLE *sample = load_wav(name);
    if (!sample) snprintf(why, why_size, "does not load as a WAV sound");
    return sample;
}

// What the game played on each voice: the volume it should sound at, and whether a
// pause holds it and where it takes up again. A voice the library has given to a later
// play is overwritten then; one that has finished reads as finished and is left alone.
struct TrackedVoice {
    bool played;
    SAMPLE *sample;
    int volume, pan;
    bool loops;
    bool held;
    int resume_at; // the frame a held voice goes on from
};
static TrackedVoice voices[TRACKED_VOICES];
static bool muted = false;

// The library reports a voice held by the pause as finished (its position reads -1
// until it is let go), so the pause's own record counts: a held voice was sounding
// when it was held, and cannot finish while it stands still.
// A voice a faded copy has taken is no longer the game's.
static bool voice_sounds(int voice) {
    return voices[voice].played && !fade_owns(voice) &&
           (voices[voice].held || hooks.voice_position(voice) >= 0);
}

// The voice as the fades take it, at the volume it is heard at now.
static FadeVoice fade_voice(int voice) {
    const TrackedVoice &t = voices[voice];
    return {voice, t.sample, muted ? 0 : t.volume, t.pan, t.loops};
}

// What loading one sound gave: its sample, or why there is none. Made on any thread;
// only the main thread puts it into the sound's global and says what went wrong.
struct SoundLoaded {
    SAMPLE *sample;
    char why[160];
};

static void sound_decode(SoundId id, SoundLoaded *got) {
    const SoundFile &f = sound_files[id];
    const SoundBounds bounds = {f.most_seconds, false};
    got->why[0] = '\0';
    got->sample = f.kind == SOUND_MUSIC ? load_ogg_sample(f.file, bounds, got->why, sizeof got->why)
                                        : sound_load_wav(f.file, bounds, got->why, sizeof got->why);
}

static void sound_publish(SoundId id, const SoundLoaded &got) {
    const SoundFile &f = sound_files[id];
    *f.sample = got.sample;
    // A missing sound was already reported by the download, or silence was chosen; a
    // game that is ending says nothing more.
    if (got.sample || ending_requested() || media_file_kind(f.file) == MEDIA_FILE_ABSENT) return;
    media_file_say("%s %s; it is not played", f.file, got.why);
}

void sound_load(SoundId id) {
    SoundLoaded got;
    sound_decode(id, &got);
    sound_publish(id, got);
}

// The kept music is decoded on a thread of its own while the splash pictures show (a
// theme takes tens of milliseconds), into `kept_loads`; the first use of any sound waits
// for it and puts the samples in their globals.
static bool kept_music(int id) {
    return sound_files[id].life == SOUND_KEPT && sound_files[id].kind == SOUND_MUSIC;
}
static SoundLoaded kept_loads[SOUND_COUNT];
// Made with new and never destroyed: a thread object still running when exit() runs
// the destructors would end the program.
static std::thread *kept_decoder = nullptr;

static void decode_kept_music() {
    for (int id = 0; id < SOUND_COUNT; id++)
        if (kept_music(id)) sound_decode((SoundId)id, &kept_loads[id]);
}

void sound_load_kept() {
    sound_kept_ready(); // a second call finds the first one's done
    for (int id = 0; id < SOUND_COUNT; id++)
        if (sound_files[id].life == SOUND_KEPT && !kept_music(id)) sound_load((SoundId)id);
    try {
        kept_decoder = new std::thread(decode_kept_music);
    } catch (const std::exception &) {
        kept_decoder = nullptr; // no thread to be had: decoded here and now
        for (int id = 0; id < SOUND_COUNT; id++)
            if (kept_music(id)) sound_load((SoundId)id);
    }
}

void sound_kept_ready() {
    if (!kept_decoder) return;
    kept_decoder->join();
    delete kept_decoder;
    kept_decoder = nullptr;
    for (int id = 0; id < SOUND_COUNT; id++)
        if (kept_music(id)) sound_publish((SoundId)id, kept_loads[id]);
}

// The sound's sample, once the kept music is in.
static SAMPLE *ready_sample(SoundId id) {
    sound_kept_ready();
    return *sound_files[id].sample;
}

const SAMPLE *sound_sample(SoundId id) {
    return ready_sample(id);
}

void sound_release(SoundId id) {
    sound_kept_ready();
    sound_stop(id); // fades out what still plays
    fade_give_back(*sound_files[id].sample);
    destroy_sample(*sound_files[id].sample); // takes null
    *sound_files[id].sample = nullptr;
}

void sound_release_kept() {
    for (int id = 0; id < SOUND_COUNT; id++)
        if (sound_files[id].life == SOUND_KEPT) sound_release((SoundId)id);
}

int sound_play(SoundId id, int pan) {
    SAMPLE *sample = ready_sample(id);
    if (!sample) return SOUND_NO_VOICE;
    const SettingId volume_setting =
        sound_files[id].kind == SOUND_EFFECT ? SETTING_EFFECTS_VOLUME : SETTING_MUSIC_VOLUME;
    int volume = settings_number(volume_setting);
    const bool loops = sound_files[id].loop == SOUND_LOOP;
    int voice = hooks.play_sample(sample, muted ? 0 : volume, pan, OWN_RATE, sound_files[id].loop);
    if (voice < 0) return SOUND_NO_VOICE;
    fade_voice_taken(voice);
    if (voice < TRACKED_VOICES) voices[voice] = {true, sample, volume, pan, loops, false, 0};
    return voice;
}

int sound_play_from(SoundId id, int pan, int position) {
    int voice = sound_play(id, pan);
    if (voice >= 0) hooks.voice_place(voice, position);
    return voice;
}

void sound_stop(SoundId id, int fade_ms) {
    SAMPLE *sample = ready_sample(id);
    if (!sample) return;
    for (int v = 0; v < TRACKED_VOICES; v++) {
        if (voices[v].sample != sample || !voice_sounds(v)) continue;
        if (voices[v].held)
            hooks.voice_end(v); // silent already
        else
            fade_out(fade_voice(v), FADE_STOP, fade_ms);
    }
    hooks.stop_sample(sample); // any voice the game could not keep track of
    // Its voices are free: one the pause held must not be let go on later.
    for (TrackedVoice &v : voices)
        if (v.sample == sample) v = TrackedVoice{};
}

// Muting fades each sounding voice out and leaves it playing at volume 0, so unmuting
// finds it where it would be, and fades it in there. A held voice is silent: it takes
// the new volume, and fades in when the pause ends.
void sound_toggle_mute() {
    muted = !muted;
    for (int v = 0; v < TRACKED_VOICES; v++) {
        if (!voice_sounds(v)) continue;
        if (voices[v].held)
            hooks.voice_volume(v, muted ? 0 : voices[v].volume);
        else if (muted)
            fade_out(
                FadeVoice{v, voices[v].sample, voices[v].volume, voices[v].pan, voices[v].loops},
                FADE_SILENCE);
        else
            fade_in(fade_voice(v));
    }
}

bool sound_muted() {
    return muted;
}

// A held voice goes on from where its fade-out ended, so the pause and its end keep the
// music's place; one whose fade took the last of it is simply over.
void sound_pause_all() {
    FadeVoice sounding[TRACKED_VOICES];
    int resume_at[TRACKED_VOICES], count = 0;
    for (int v = 0; v < TRACKED_VOICES; v++)
        if (voice_sounds(v) && !voices[v].held) sounding[count++] = fade_voice(v);
    fade_out_together(sounding, count, FADE_HOLD, resume_at);
    for (int i = 0; i < count; i++) {
        TrackedVoice &t = voices[sounding[i].voice];
        t.held = t.played = resume_at[i] >= 0;
        t.resume_at = resume_at[i];
    }
}

// The library reports a held voice as finished (position -1), so its position cannot
// tell; it was sounding when held, and nothing is played while the round is paused, so
// the voice is still the one the game played.
void sound_resume_all() {
    for (int v = 0; v < TRACKED_VOICES; v++) {
        if (!voices[v].held) continue;
        voices[v].held = false;
        fade_in_held(fade_voice(v), voices[v].resume_at);
    }
}

void sound_tend() {
    fade_tend();
}

void sound_finish() {
    const long long until = hooks.now_ms() + FINISH_WAIT_MS;
    bool faded = fade_sounding();
    while (fade_sounding() && hooks.now_ms() < until) {
        hooks.rest(1);
        fade_tend();
    }
    if (faded) hooks.rest(DRAIN_MS);
}

void sound_reset() {
    fade_reset();
    for (TrackedVoice &v : voices) v = TrackedVoice{};
    muted = false;
}
