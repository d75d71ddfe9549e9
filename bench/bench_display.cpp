// bench_display.cpp -- the Super2xSaI enlargement and present in each display mode
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "display/display.h"
#include "display/super2xsai.h"

// Every allocation of the process goes through these, the library's included, so a
// frame that allocates anything shows up in the count. The address checker brings its
// own allocator, which these must not replace; the count then stays at 0 and the
// present benchmarks say so.
static std::atomic<long> allocations{0};

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

extern "C" void *malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *block, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
#endif

namespace {

enum { TILE = 8, COLS = 32, ROWS = 25, PANEL_X = COLS * TILE };

std::string media(const char *name) {
    return std::string(PLUFFET_RUN_DIR) + "/media/" + name;
}

// A level's tile codes from its file, or a walled room with a few ledges when the run
// directory has no level.
void read_level(char codes[ROWS][COLS]) {
    FILE *f = fopen(media("level01.txt").c_str(), "r");
    char line[256];
    bool ok = f && fgets(line, sizeof line, f);
    for (int r = 0; r < ROWS; r++) {
        ok = ok && fgets(line, sizeof line, f);
        for (int c = 0; c < COLS; c++) {
            bool wall =
                r == 0 || r == ROWS - 1 || c < 2 || c > COLS - 3 || (r % 5 == 0 && c > 5 && c < 26);
            codes[r][c] = ok ? (char)(line[c] - '0') : wall ? 1 : 0;
        }
    }
    if (f) fclose(f);
}

// The tile sheet, or plain bricks in two shades.
BITMAP *tile_sheet() {
    BITMAP *sheet = load_bitmap(media("tiles01.pcx").c_str(), nullptr);
    if (sheet) return sheet;
    sheet = create_bitmap(10 * TILE, TILE);
    clear_to_color(sheet, makecol(0, 0, 0));
    rectfill(sheet, TILE, 0, 2 * TILE - 1, TILE - 1, makecol(153, 0, 0));
    hline(sheet, TILE, TILE - 1, 2 * TILE - 1, makecol(80, 0, 0));
    vline(sheet, 2 * TILE - 1, 0, TILE - 1, makecol(80, 0, 0));
    hline(sheet, TILE, 0, 2 * TILE - 2, makecol(255, 120, 120));
    return sheet;
}

// A character's walk strip, or round figures with eyes.
BITMAP *figure_sheet() {
    BITMAP *sheet = load_bitmap(media("pib-walk.pcx").c_str(), nullptr);
    if (sheet) return sheet;
    sheet = create_bitmap(40, 17);
    clear_to_color(sheet, bitmap_mask_color(sheet));
    for (int i = 0; i < 2; i++) {
        circlefill(sheet, 10 + 20 * i, 9, 7, makecol(0, 220, 90));
        putpixel(sheet, 8 + 20 * i, 6, makecol(255, 255, 255));
        putpixel(sheet, 12 + 20 * i, 6, makecol(255, 255, 255));
    }
    return sheet;
}

// One frame of a round: the play-field's tiles, two players and a few bubbles, and the
// side panel's text.
BITMAP *game_frame() {
    char codes[ROWS][COLS];
    read_level(codes);
    BITMAP *tiles = tile_sheet();
    BITMAP *figures = figure_sheet();
    FONT *text = load_font(media("pffont.pcx").c_str(), nullptr, nullptr);

    BITMAP *frame = create_bitmap(320, 200);
    clear_to_color(frame, makecol(0, 0, 0));
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++)
            if (codes[r][c] > 0 && codes[r][c] * TILE < tiles->w)
                blit(tiles, frame, codes[r][c] * TILE, 0, c * TILE, r * TILE, TILE, TILE);
    BITMAP *cell = create_bitmap(20, 17);
    for (int i = 0; i < 6; i++) {
        blit(figures, cell, (i % 2) * 20, 0, 0, 0, 20, 17);
        draw_sprite(frame, cell, 30 + 37 * i, 40 + 27 * (i % 4));
    }
    for (int i = 0; i < 4; i++) circle(frame, 60 + 45 * i, 150, 7, makecol(120, 200, 255));
    const FONT *f = text ? text : font;
    textout_ex(frame, f, "1UP", PANEL_X + 4, 8, makecol(255, 255, 255), -1);
    textout_ex(frame, f, "00200", PANEL_X + 4, 20, makecol(255, 255, 0), -1);
    textout_ex(frame, f, "2UP", PANEL_X + 4, 40, makecol(255, 255, 255), -1);
    textout_ex(frame, f, "00000", PANEL_X + 4, 52, makecol(255, 255, 0), -1);
    textout_ex(frame, f, "ROUND 1", PANEL_X + 4, 90, makecol(255, 128, 0), -1);

    destroy_bitmap(cell);
    destroy_bitmap(tiles);
    destroy_bitmap(figures);
    if (text) destroy_font(text);
    return frame;
}

// The worst picture for the scaler: no two neighbours alike, so no flat blocks.
BITMAP *noise_frame() {
    BITMAP *frame = create_bitmap(320, 200);
    std::mt19937 rng(1);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) putpixel(frame, x, y, (int)(rng() & 0xFFFFFF));
    return frame;
}

// This thread's processor time in seconds: the machine is shared, and wall-clock time
// counts the other programs' turns too.
double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Median time of one memcpy of the 640x400 enlargement's megabyte, in seconds: the
// floor for anything that writes it.
double copy_seconds() {
    enum { COPIES = 31 };
    BITMAP *from = create_bitmap(640, 400), *to = create_bitmap(640, 400);
    clear_to_color(from, makecol(1, 2, 3));
    clear_to_color(to, 0);
    double times[COPIES];
    for (double &t : times) {
        double start = thread_seconds();
        memcpy(to->line[0], from->line[0], (size_t)640 * 400 * 4);
        benchmark::DoNotOptimize(to->line[0]);
        benchmark::ClobberMemory();
        t = thread_seconds() - start;
    }
    destroy_bitmap(from);
    destroy_bitmap(to);
    std::sort(times, times + COPIES);
    return times[COPIES / 2];
}

// The argument picks the pass: 8 (AVX2), 4 (SSE2) or 1 pixel at a time. The
// counter "copies" is the enlargement's processor time as a multiple of the copy's,
// timed just before and after it: absolute times drift here, the ratio much less.
void enlarge(benchmark::State &state, BITMAP *frame) {
    super2xsai_prepare(32);
    int path = super2xsai_choose_path((int)state.range(0));
    state.SetLabel(path == SUPER2XSAI_AVX2   ? "AVX2"
                   : path == SUPER2XSAI_SSE2 ? "SSE2"
                                             : "one pixel");
    BITMAP *buffer = create_bitmap(640, 400);
    double copy = copy_seconds();
    double start = thread_seconds();
    for (auto _ : state) {
        super2xsai_blit(frame, buffer, 0, 0, 0, 0, 640, 400);
        benchmark::DoNotOptimize(buffer->line[0]);
        benchmark::ClobberMemory();
    }
    double each = (thread_seconds() - start) / (double)state.iterations();
    copy = std::min(copy, copy_seconds());
    state.counters["copies"] = each / copy;
    super2xsai_choose_path(SUPER2XSAI_AVX2);
    destroy_bitmap(buffer);
    destroy_bitmap(frame);
}

void BM_Super2xsaiGameFrame(benchmark::State &state) {
    enlarge(state, game_frame());
}
BENCHMARK(BM_Super2xsaiGameFrame)->Arg(8)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Super2xsaiNoise(benchmark::State &state) {
    enlarge(state, noise_frame());
}
BENCHMARK(BM_Super2xsaiNoise)->Arg(8)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);

// Plain 2x pixel doubling of the same frame, straight through the line addresses:
// what the simplest 2x enlargement costs.
void BM_PixelDoubling(benchmark::State &state) {
    BITMAP *frame = game_frame();
    BITMAP *buffer = create_bitmap(640, 400);
    for (auto _ : state) {
        for (int y = 0; y < 200; y++) {
            const uint32_t *in = (const uint32_t *)frame->line[y];
            uint32_t *out0 = (uint32_t *)buffer->line[2 * y];
            uint32_t *out1 = (uint32_t *)buffer->line[2 * y + 1];
            for (int x = 0; x < 320; x++) {
                out0[2 * x] = out0[2 * x + 1] = out1[2 * x] = out1[2 * x + 1] = in[x];
            }
        }
        benchmark::ClobberMemory();
    }
    destroy_bitmap(buffer);
    destroy_bitmap(frame);
}
BENCHMARK(BM_PixelDoubling)->Unit(benchmark::kMicrosecond);

// Copying the 640x400 enlargement's megabyte with memcpy: the floor for anything that
// writes it. Absolute times drift on a shared machine, so the enlargements are read as
// multiples of this one, measured in the same run.
void BM_CopyEnlargement(benchmark::State &state) {
    BITMAP *from = create_bitmap(640, 400);
    BITMAP *to = create_bitmap(640, 400);
    clear_to_color(from, makecol(1, 2, 3));
    clear_to_color(to, 0);
    size_t bytes = (size_t)640 * 400 * 4;
    for (auto _ : state) {
        memcpy(to->line[0], from->line[0], bytes);
        benchmark::DoNotOptimize(to->line[0]);
        benchmark::ClobberMemory();
    }
    destroy_bitmap(from);
    destroy_bitmap(to);
}
BENCHMARK(BM_CopyEnlargement)->Unit(benchmark::kMicrosecond);

// One requested display per mode, the screen opened at that size.
struct ModeCase {
    const char *name;
    int width, height, flags, mode;
};
const ModeCase mode_cases[] = {
    {"plain 320x200", 320, 200, 0, DISPLAY_PLAIN},
    {"stretched 768x544", 768, 544, FLAG_WINDOW, DISPLAY_STRETCHED},
    {"2xSaI 640x400", 640, 400, FLAG_2XSAI, DISPLAY_2XSAI},
    {"2xSaI stretched 1280x1024", 1280, 1024, FLAG_2XSAI, DISPLAY_2XSAI_STRETCHED},
};

void BM_Present(benchmark::State &state) {
    const ModeCase &c = mode_cases[state.range(0)];
    state.SetLabel(c.name);
    BITMAP *frame = game_frame();
    BITMAP *saved = screen;
    screen = create_bitmap(c.width, c.height);
    display_configure(c.width, c.height, c.flags, c.width, c.height);
    // The count must see the library's own allocations, or a zero below means nothing.
    long probe = allocations.load();
    destroy_bitmap(create_sub_bitmap(screen, 0, 0, 1, 1));
    if (allocations.load() == probe) {
        state.SkipWithError("allocations inside the library are not counted");
    } else if (display_mode != c.mode) {
        state.SkipWithError("display mode differs from the one asked for");
    } else {
        present(frame); // first use outside the count
        long before = allocations.load();
        for (auto _ : state) {
            present(frame);
            benchmark::ClobberMemory();
        }
        long made = allocations.load() - before;
        state.counters["allocs_per_frame"] = (double)made / (double)state.iterations();
        if (made != 0) state.SkipWithError("present allocated memory");
    }
    display_release();
    destroy_bitmap(screen);
    screen = saved;
    destroy_bitmap(frame);
}
BENCHMARK(BM_Present)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
