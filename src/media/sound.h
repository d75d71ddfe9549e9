// sound.h -- every sound file of the game in one catalogue, and every sample played at
// its kind's volume and its own rate, through replaceable calls; mute, and the pause of
// a round
#pragma once

#include <allegro.h>

#include "media/fade.h"

enum {
    SOUND_PAN_CENTRE = 127,
    SOUND_NO_VOICE = -1, // what a play that got no voice gives
    SOUND_FULL_VOLUME = 255,
};

// Installs the sound and MIDI drivers the settings ask for (by default the first that
// works). The sound library's own complaints while drivers are probed stay off the
// terminal; when no sound device works, one line of the game's own says it plays
// silently. Silence the settings choose ([sound] digi_card = 0) is not reported.
void sound_install();

// The queue the library's ALSA driver is asked for (sound_install calls it first): a
// short one, so a sound is heard within a few frames of its key, unless [sound] gives
// alsa_fragsize or alsa_numfrags, which are then the library's as the player wrote them.
void sound_choose_queue();

// The library's loop flag.
enum SoundLoop { SOUND_ONCE = 0, SOUND_LOOP = 1 };

// Music is Ogg Vorbis rendered from a score in assets/music; an effect is a WAV file
// from assets/sfx.
enum SoundKind { SOUND_MUSIC, SOUND_EFFECT };

// A kept sound is loaded at start-up and released at shutdown; the title music is
// loaded by each title screen and released when it is left.
enum SoundLife { SOUND_KEPT, SOUND_PER_SCREEN };

// The catalogue: ROW(id, file, the global it fills, kind, loop flag, life, place in the
// download pass, 0 for a file that is never fetched, the longest it may last in
// seconds). The kept sounds are loaded and released in this order. tools/sounds.cmake
// renders the same files (test_media_sounds holds the two lists together). The longest
// lengths are about twice what each sound is for: a theme loops for minutes of a
// round, a jingle or a laugh lasts seconds; a file beyond its row's is refused.
// clang-format off
#define SOUND_TABLE(ROW)                                                                            \
    ROW(START,     "media/start.ogg",      &start_sample,      SOUND_MUSIC,  SOUND_ONCE, SOUND_KEPT,       5,  15) \
    ROW(THEME,     "media/theme.ogg",      &theme_sample,      SOUND_MUSIC,  SOUND_LOOP, SOUND_KEPT,       6, 120) \
    ROW(THEME_FAST,"media/theme-fast.ogg", &theme_fast_sample, SOUND_MUSIC,  SOUND_LOOP, SOUND_KEPT,       7, 120) \
    ROW(HURRY_UP,  "media/hurry-up.ogg",   &hurry_up_sample,   SOUND_MUSIC,  SOUND_ONCE, SOUND_KEPT,       1,  10) \
    ROW(TOO_LATE,  "media/too-late.ogg",   &too_late_sample,   SOUND_MUSIC,  SOUND_ONCE, SOUND_KEPT,       8,  10) \
    ROW(LAUGH,     "media/laugh.wav",      &laugh_samples[0],  SOUND_EFFECT, SOUND_ONCE, SOUND_KEPT,       4,   5) \
    ROW(LAUGH2,    "media/laugh2.wav",     &laugh_samples[1],  SOUND_EFFECT, SOUND_ONCE, SOUND_KEPT,       3,   5) \
    ROW(INTRO,     "media/intro.ogg",      &intro_sample,      SOUND_MUSIC,  SOUND_ONCE, SOUND_PER_SCREEN, 2,  60)
// clang-format on

enum SoundId {
#define SOUND_ID(id, ...) SOUND_##id,
    SOUND_TABLE(SOUND_ID)
#undef SOUND_ID
        SOUND_COUNT
};

struct SoundFile {
    const char *file; // the local path, and the tail of its address on the download server
    SAMPLE **sample;
    SoundKind kind;
    SoundLoop loop;
    SoundLife life;
    int fetch_order;  // 1 for the first file of the download pass; 0: never fetched
    int most_seconds; // a file that lasts longer is refused
};
extern const SoundFile sound_files[SOUND_COUNT];

// Each player's laugh, by player number.
extern const SoundId sound_laughs[2];

// The row of the catalogue with this file name; null for a name it does not hold.
const SoundFile *sound_file_named(const char *file);

// Loads one sound into its global: Ogg Vorbis music with load_ogg_sample, an effect with
// the library's load_wav once wav_check has passed it, each within the row's longest
// length. A file that does not load leaves the global null, with one line on stderr
// saying why unless it is simply missing.
void sound_load(SoundId id);
// Stops the sound as sound_stop does, destroys it and sets its global to null.
void sound_release(SoundId id);
// Every kept sound, in the catalogue's order: the effects at once, the music decoded on
// a thread of its own meanwhile, so the first picture need not wait for it. Its globals
// hold it once sound_kept_ready has returned; sound_sample, a play, a stop or a release
// waits for it first. A music file that does not load gives its line then.
void sound_load_kept();
void sound_kept_ready();
void sound_release_kept();

// The sound's sample (null when it did not load), once the kept music is ready.
const SAMPLE *sound_sample(SoundId id);

// Plays the sound at its kind's volume ([sound] music_volume or effects_volume of
// settings.ini) and its own rate, looping when the catalogue says so. A sound that did
// not load, or a refused play, gives SOUND_NO_VOICE.
int sound_play(SoundId id, int pan);

// Plays the sound as sound_play does, from `position` samples into it.
int sound_play_from(SoundId id, int pan, int position);

// Stops every voice playing the sound, fading it out over `fade_ms` (media/fade.h: a
// faded copy of what it would play next goes on for it, so the call does not wait);
// one that did not load is skipped.
void sound_stop(SoundId id, int fade_ms = FADE_MS);

// All sound off and on again, each a fade: the voices that sound go silent and go on
// playing, so unmuting finds each where it would be; what is played while muted starts
// silent.
void sound_toggle_mute();
bool sound_muted();

// Holds every voice that sounds where its fade-out ends, and lets the held ones go on
// from there, fading in.
void sound_pause_all();
void sound_resume_all();

// Once a tick: gives back what the fades have lent (media/fade.h).
void sound_tend();
// The game's end: waits, a moment at most, until the last fades have been played.
void sound_finish();

// Forgets every voice played so far and unmutes; for tests that start afresh.
void sound_reset();

// Every sample goes through the hooks' play_sample, stop_sample, voice_position,
// voice_volume, voice_hold, voice_go_on, voice_place, voice_end and mixer_hold
// (shell/hooks.h), so tests can see what is played and choose the voices.
