// support.cpp -- Allegro without a display for the benchmarks
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>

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
