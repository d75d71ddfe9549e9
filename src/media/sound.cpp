// sound.cpp -- plays and stops samples at the game's one volume and rate, through the hooks
#include "media/sound.h"

#include <alsa/asoundlib.h>

#include <cstdio>

enum {
    FULL_VOLUME = 255,
    OWN_RATE = 1000, // the library's frequency 1000 plays a sample at its recorded rate
};

int (*sound_play_hook)(const SAMPLE *, int, int, int, int) = play_sample;
void (*sound_stop_hook)(const SAMPLE *) = stop_sample;
int (*sound_voice_position_hook)(int) = voice_get_position;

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

int sound_play(const SAMPLE *sample, int pan, int loop) {
    if (!sample) return SOUND_NO_VOICE;
    int voice = sound_play_hook(sample, FULL_VOLUME, pan, OWN_RATE, loop);
    return voice < 0 ? SOUND_NO_VOICE : voice;
}

void sound_stop(const SAMPLE *sample) {
    if (sample) sound_stop_hook(sample);
}

bool sound_finished(int voice) {
    return voice < 0 || sound_voice_position_hook(voice) == -1;
}
