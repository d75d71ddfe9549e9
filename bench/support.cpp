// support.cpp -- Allegro without a display for the benchmarks, and their busy round
#include "support.h"

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/lifetime.h"
#include "display/display.h"
#include "media/picture.h"
#include "game/bubbles.h"
#include "game/level.h"
#include "game/session.h"
#include "sprite/sheets.h"

Round *bench_busy_round() {
    static Round round = {};
    if (round.back_buffer) return &round;
    if (chdir(PLUFFET_RUN_DIR) != 0) return nullptr;
    lifetime_load_media();
    RoundState &r = round.state;
    session_new_game(&r, 2);
    session_setup_round(&r, SESSION_FIRST_ROUND, round_jingle_waits(nullptr, nullptr));
    round.level = load_level(r.plan.level);
    round.back_buffer = picture_create(LOGICAL_W, LOGICAL_H);
    r.state = ROUND_PLAY;
    r.play_ticks = 10; // the round banner still shows
    const int x[2] = {60, 200};
    for (int i = 0; i < 2; i++) {
        r.players[i].pose.x = x[i];
        r.players[i].pose.y = 191;
        r.players[i].delay = 0;
        pose_set_slot(&r.players[i].pose, SLOT_WALK);
    }
    for (int i = 0; i < BENCH_BUBBLES; i++) bubbles_spawn(&r, 20 + 11 * i, 40 + 7 * i, 1 + i % 2);
    return &round;
}

// Prints as usual and remembers whether any benchmark reported an error (for example
// a frame that allocated), so `make bench` fails on it.
class ErrorNoticingReporter : public benchmark::ConsoleReporter {
  public:
    bool failed = false;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.error_occurred) failed = true;
        ConsoleReporter::ReportRuns(runs);
    }
};

int main(int argc, char **argv) {
    set_uformat(U_ASCII);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    set_color_depth(32);
    benchmark::Initialize(&argc, argv);
    ErrorNoticingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
