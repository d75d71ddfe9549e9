// sound.cpp -- the sound catalogue, and plays and stops at the kinds' volumes and one
// rate; mute and the pause of a round, through the hooks
#include "media/sound.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>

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

void sound_install() {
    snd_lib_error_set_handler(alsa_report_nothing);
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
// pause holds it. A voice the library has given to a later play is overwritten then;
// one that has finished reads as finished and is left alone.
struct TrackedVoice {
    bool played;
    int volume;
    bool held;
};
static TrackedVoice voices[TRACKED_VOICES];
static bool muted = false;

// The library reports a voice held by the pause as finished (its position reads -1
// until it is let go), so the pause's own record counts: a held voice was sounding
// when it was held, and cannot finish while it stands still.
static bool voice_sounds(int voice) {
    return voices[voice].played && (voices[voice].held || hooks.voice_position(voice) >= 0);
}

void sound_load(SoundId id) {
    const SoundFile &f = sound_files[id];
    const SoundBounds bounds = {f.most_seconds, false};
    char why[160] = "";
    *f.sample = f.kind == SOUND_MUSIC ? load_ogg_sample(f.file, bounds, why, sizeof why)
                                      : sound_load_wav(f.file, bounds, why, sizeof why);
    // A missing sound was already reported by the download, or silence was chosen; a
    // game that is ending says nothing more.
    if (*f.sample || ending_requested() || media_file_kind(f.file) == MEDIA_FILE_ABSENT) return;
    media_file_say("%s %s; it is not played", f.file, why);
}

void sound_release(SoundId id) {
    destroy_sample(*sound_files[id].sample); // takes null
    *sound_files[id].sample = nullptr;
}

void sound_load_kept() {
    for (int id = 0; id < SOUND_COUNT; id++)
        if (sound_files[id].life == SOUND_KEPT) sound_load((SoundId)id);
}

void sound_release_kept() {
    for (int id = 0; id < SOUND_COUNT; id++)
        if (sound_files[id].life == SOUND_KEPT) sound_release((SoundId)id);
}

int sound_play(SoundId id, int pan) {
    const SAMPLE *sample = *sound_files[id].sample;
    if (!sample) return SOUND_NO_VOICE;
    const SettingId volume_setting =
        sound_files[id].kind == SOUND_EFFECT ? SETTING_EFFECTS_VOLUME : SETTING_MUSIC_VOLUME;
    int volume = settings_number(volume_setting);
    int voice = hooks.play_sample(sample, muted ? 0 : volume, pan, OWN_RATE, sound_files[id].loop);
    if (voice < 0) return SOUND_NO_VOICE;
    if (voice < TRACKED_VOICES) voices[voice] = {true, volume, false};
    return voice;
}

void sound_stop(SoundId id) {
    const SAMPLE *sample = *sound_files[id].sample;
    if (sample) hooks.stop_sample(sample);
}

bool sound_finished(int voice) {
    return voice < 0 || hooks.voice_position(voice) == -1;
}

void sound_toggle_mute() {
    muted = !muted;
    for (int v = 0; v < TRACKED_VOICES; v++)
        if (voice_sounds(v)) hooks.voice_volume(v, muted ? 0 : voices[v].volume);
}

bool sound_muted() {
    return muted;
}

void sound_pause_all() {
    for (int v = 0; v < TRACKED_VOICES; v++) {
        if (!voice_sounds(v) || voices[v].held) continue;
        hooks.voice_hold(v);
        voices[v].held = true;
    }
}

void sound_resume_all() {
    for (int v = 0; v < TRACKED_VOICES; v++) {
        if (!voices[v].held) continue;
        voices[v].held = false;
        hooks.voice_go_on(v);
    }
}

void sound_reset() {
    for (TrackedVoice &v : voices) v = TrackedVoice{};
    muted = false;
}
