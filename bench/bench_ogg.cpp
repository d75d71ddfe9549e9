// bench_ogg.cpp -- decoding the game's Ogg files, and the media half of start-up
//
// Each decode reports `x_realtime`: seconds of audio decoded per second of work. The
// start-up benchmark loads what start-up loads before the first splash picture.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

#include "game/bubbles.h"
#include "game/player.h"
#include "media/ogg.h"
#include "shell/globals.h"
#include "app/lifetime.h"
#include "sprite/sprite.h"

namespace {

const char *const game_oggs[] = {"start.ogg",    "theme.ogg",    "theme-fast.ogg",
                                 "hurry-up.ogg", "too-late.ogg", "intro.ogg"};

// The media lives in the run directory, named relative to it as the game does.
struct InRunDir {
    char saved[4096];
    InRunDir() {
        if (!getcwd(saved, sizeof saved) || chdir(PLUFFET_RUN_DIR) != 0) saved[0] = 0;
    }
    ~InRunDir() {
        if (saved[0] && chdir(saved) != 0) saved[0] = 0;
    }
};

// Adds a decoded sample's length to the audio seconds and frees it; a file that did
// not decode ends the benchmark with an error.
bool count_and_release(benchmark::State &state, SAMPLE *sample, double *audio_seconds) {
    if (!sample) {
        state.SkipWithError("the file did not decode");
        return false;
    }
    *audio_seconds += static_cast<double>(sample->len) / sample->freq;
    destroy_sample(sample);
    return true;
}

void BM_DecodeGameOgg(benchmark::State &state) {
    InRunDir in_run_dir;
    std::string name = std::string("media/") + game_oggs[state.range(0)];
    state.SetLabel(game_oggs[state.range(0)]);
    double audio_seconds = 0;
    for (auto _ : state)
        if (!count_and_release(state, load_ogg_sample(name.c_str()), &audio_seconds)) return;
    state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeGameOgg)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The same theme through the packfile reader: unknown length, the block grown in steps.
void BM_DecodeThemeThroughPackfile(benchmark::State &state) {
    InRunDir in_run_dir;
    double audio_seconds = 0;
    for (auto _ : state) {
        PACKFILE *f = pack_fopen("media/theme.ogg", F_READ);
        SAMPLE *sample = f ? ogg_decode_to_sample(f, ogg_packfile_callbacks) : nullptr;
        if (f) pack_fclose(f);
        if (!count_and_release(state, sample, &audio_seconds)) return;
    }
    state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeThemeThroughPackfile)->Unit(benchmark::kMillisecond);

// What start-up loads between opening the display and the first splash picture: the
// character sheets, banner and item, the font, the five Ogg samples, the two WAVs,
// the characters and the bubble look (no download: every file is present).
void BM_StartupMediaLoad(benchmark::State &state) {
    InRunDir in_run_dir;
    for (auto _ : state) {
        lifetime_load_media();

        state.PauseTiming();
        // The characters' strips belong to the PlayerSheets, which the shell releases.
        for (Player &p : players) sprite_destroy(p.sprite);
        for (Sprite *look : {hurry_up_sprite, banana_sprite, bubble_look}) sprite_destroy(look);
        lifetime_release_media();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupMediaLoad)->Unit(benchmark::kMillisecond);

} // namespace
