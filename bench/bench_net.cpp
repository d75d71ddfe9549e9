// bench_net.cpp -- what rollback costs: saving a tick's state, stepping a tick again,
// and going back 9 ticks (150 ms at 60 Hz) and stepping to now within a frame
#include <benchmark/benchmark.h>

#include "game/commands.h"
#include "game/round.h"
#include "net/message.h"
#include "net/rollback.h"
#include "support.h"

// A round's state copied into a ring of saved states, as the session does every tick.
static void BM_NetSaveState(benchmark::State &state) {
    Round *round = bench_busy_round();
    if (!round) return state.SkipWithError("no run directory");
    static RoundState ring[NET_RING_TICKS];
    RoundState *live = &round->state;
    unsigned n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(live); // the state may have changed: copy it all
        RoundState *slot = &ring[n++ % NET_RING_TICKS];
        *slot = *live;
        benchmark::DoNotOptimize(slot);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = sizeof(RoundState);
}
BENCHMARK(BM_NetSaveState);

// One tick stepped again: the saved state loaded, stepped with the real commands.
static void BM_NetRestepTick(benchmark::State &state) {
    Round *round = bench_busy_round();
    if (!round) return state.SkipWithError("no run directory");
    const RoundState saved = round->state;
    RoundState now;
    TickCommands commands = {};
    commands.asked[0] = ASK_JUMP | ASK_RIGHT;
    commands.asked[1] = ASK_LEFT | ASK_BLOW;
    RoundEvents events;
    for (auto _ : state) {
        now = saved;
        round_step(&now, round->level, commands, &events);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_NetRestepTick);

// The frame that learns the other player's last 9 ticks went otherwise than guessed:
// back 9 ticks, 9 stepped again, and the frame's own tick stepped.
static void BM_NetRollback9(benchmark::State &state) {
    enum { DEPTH = 9 };
    Round *round = bench_busy_round();
    if (!round) return state.SkipWithError("no run directory");
    NetMessage real{};
    real.type = NET_MSG_INPUT;
    real.player = 1;
    real.count = DEPTH;
    for (int i = 0; i < DEPTH; i++) real.words[i] = (ASK_JUMP | ASK_LEFT) << 5; // player two's
    TickCommands mine = {};
    mine.asked[0] = ASK_RIGHT;
    NetSounds sounds;
    long deepest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NetRollback *session =
            net_rollback_create(&round->state, round->level, {0, NET_MODE_ROLLBACK, 0});
        for (int i = 0; i < DEPTH; i++) net_rollback_tick(session, mine, &sounds);
        net_rollback_receive(session, real, nullptr, 0);
        state.ResumeTiming();
        net_rollback_tick(session, mine, &sounds);
        state.PauseTiming();
        deepest = net_rollback_stats(session).deepest_rollback;
        net_rollback_free(session);
        state.ResumeTiming();
    }
    state.counters["ticks_back"] = static_cast<double>(deepest);
}
BENCHMARK(BM_NetRollback9);
