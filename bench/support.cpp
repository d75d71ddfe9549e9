// bench_support.cpp -- Allegro without a display for the benchmarks
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>

int main(int argc, char **argv) {
    set_uformat(U_ASCII);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    set_color_depth(32);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
