// test_picture.cpp -- pictures the game refuses before the library decodes them, and the
// font picture that must hold every glyph cell
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "media/picture.h"
#include "sprite/sheets.h"
#include "test_support.h"

namespace {

std::string read_bytes(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A picture written by the library's own PCX writer: 24-bit in three planes from a
// 32-bit bitmap, or 8-bit with its palette.
std::string pcx_of(int w, int h, int depth) {
    BITMAP *b = create_bitmap_ex(depth, w, h);
    PALETTE pal;
    for (int i = 0; i < 256; i++) pal[i] = RGB{(unsigned char)(i / 4), 20, 40, 0};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            putpixel(b, x, y, depth == 8 ? (x * 7 + y) & 0xff : makecol_depth(depth, x, y, 99));
    save_pcx("made.pcx", b, pal);
    destroy_bitmap(b);
    std::string bytes = read_bytes("made.pcx");
    remove("made.pcx");
    return bytes;
}

void put_word(std::string &pcx, size_t at, int value) {
    pcx[at] = static_cast<char>(value & 0xff);
    pcx[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

// What a test does to a good picture, and what the loader says of it.
struct PictureCase {
    const char *name;
    std::string bytes;
    const char *said; // null: the picture loads at 40x17
};

// The header's size fields: xmin at 4, ymin at 6, xmax at 8, ymax at 10; the bytes of
// each plane's row at 66.
std::string with_words(std::string pcx, std::initializer_list<std::pair<size_t, int>> words) {
    for (auto w : words) put_word(pcx, w.first, w.second);
    return pcx;
}

std::vector<PictureCase> picture_cases() {
    const std::string rgb = pcx_of(40, 17, 32), indexed = pcx_of(40, 17, 8);
    return {
        {"Rgb", rgb, nullptr},
        {"Indexed", indexed, nullptr},
        // A kilobyte declaring 20000x20000: the library would make 1.6 GB and read on
        // past the file's end for a minute.
        {"HugeDeclaredSize", with_words(rgb, {{8, 19999}, {10, 19999}, {66, 20000}}),
         "declares a 20000x20000 picture"},
        {"OneBeyondTheLargest", with_words(rgb, {{8, 4096}, {66, 4097}}),
         "declares a 4097x17 picture"},
        // The minimum past the maximum: a bitmap of negative size.
        {"MinimumBeyondMaximum", with_words(rgb, {{4, 100}, {6, 100}}),
         "declares a picture of -60x-83 pixels"},
        {"RowsShorterThanTheWidth", with_words(rgb, {{66, 39}}), "declares rows of 39 bytes"},
        {"CutInItsRows", rgb.substr(0, 128 + (rgb.size() - 128) / 2), "ends in row"},
        {"IndexedWithoutPalette", indexed.substr(0, indexed.size() - 769),
         "has no whole 256-colour palette"},
        {"IndexedPaletteCut", indexed.substr(0, indexed.size() - 1),
         "has no whole 256-colour palette"},
        {"HeaderOnly", rgb.substr(0, 128), "ends in row 1 of its 17"},
        {"ShortOfAHeader", rgb.substr(0, 100), "too short"},
        {"Empty", "", "too short"},
        {"NoPcx", std::string(3000, 'x'), "is not a PCX picture"},
    };
}

TEST(PictureLoad, RefusesWhatTheLibraryWouldMisreadAndSaysWhy) {
    ScratchDir dir;
    for (const PictureCase &c : picture_cases()) {
        SCOPED_TRACE(c.name);
        dir.write("media/p.pcx", c.bytes);
        char why[160] = "";
        EXPECT_EQ(picture_check("media/p.pcx", why, sizeof why), c.said == nullptr) << why;
        testing::internal::CaptureStderr();
        BITMAP *picture = picture_load("media/p.pcx");
        std::string said = testing::internal::GetCapturedStderr();
        if (!c.said) {
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->w, 40);
            EXPECT_EQ(picture->h, 17);
            EXPECT_EQ(bitmap_color_depth(picture), 32);
            EXPECT_EQ(said, "");
            destroy_bitmap(picture);
            continue;
        }
        EXPECT_EQ(picture, nullptr);
        EXPECT_EQ(said.rfind("Pluffet: media/p.pcx ", 0), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// A pipe would keep the reader waiting for a writer; it and a directory count as missing.
TEST(PictureLoad, PipesAndDirectoriesAreNoPictures) {
    ScratchDir dir;
    dir.write("media/.keep", "");
    ASSERT_EQ(mkfifo("media/pipe.pcx", 0644), 0);
    ASSERT_EQ(mkdir("media/dir.pcx", 0755), 0);
    const struct {
        const char *name, *said;
    } cases[] = {{"media/pipe.pcx", "is a pipe"},
                 {"media/dir.pcx", "is a directory"},
                 {"media/none.pcx", "does not exist"}};
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(picture_load(c.name), nullptr) << c.name;
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// The library's font grabber reads outside a picture too small to hold a cell, and
// crashes on one that holds none; the game needs a cell for every code from the space
// to its last glyph.
TEST(PictureFont, TinyPicturesAreRefusedAndTheGameFontHoldsEveryCell) {
    ScratchDir dir;
    const int needed = 154 - ' ' + 1;
    const struct {
        int w, h, depth;
    } tiny[] = {{1, 1, 8}, {2, 2, 8}, {3, 1, 8}, {1, 3, 8}, {2, 2, 32}, {3, 3, 32}};
    for (const auto &t : tiny) {
        SCOPED_TRACE(testing::Message() << t.w << "x" << t.h << " at " << t.depth);
        dir.write("media/font.pcx", pcx_of(t.w, t.h, t.depth));
        testing::internal::CaptureStderr();
        EXPECT_EQ(picture_load_font("media/font.pcx", needed), nullptr);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("glyph cells; the game needs 123"), std::string::npos) << said;
    }

    const std::string game_font = run_path("media/pffont.pcx");
    FONT *font = picture_load_font(game_font.c_str(), needed);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(text_length(font, "A"), 8);
    destroy_font(font);
    // One cell fewer than the picture holds is still enough; one more is not.
    set_color_conversion(COLORCONV_MOST | COLORCONV_KEEP_TRANS);
    BITMAP *picture = load_bitmap(game_font.c_str(), nullptr);
    set_color_conversion(COLORCONV_TOTAL);
    ASSERT_NE(picture, nullptr);
    const int cells = picture_count_glyph_cells(picture);
    destroy_bitmap(picture);
    EXPECT_EQ(cells, needed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(picture_load_font(game_font.c_str(), cells + 1), nullptr);
    testing::internal::GetCapturedStderr();
}

// --- the largest each picture may be ------------------------------------------------

struct BoundCase {
    std::string file;
    int width, height; // the largest it may be
};

// Every picture of the game, with the largest it may be by what the game does with it:
// a sheet twice its frames wide and twice a frame tall, a tile sheet a tile for every
// code '0' to 127 and twice a tile tall, the splash and title pictures twice the
// 320x200 frame, the font 512 a side.
std::vector<BoundCase> bound_cases() {
    std::vector<BoundCase> cases;
    for (int i = 0; i < sheet_layout_count; i++) {
        const SheetLayout &l = sheet_layouts[i];
        cases.push_back({l.file, 2 * l.frame_count * l.frame_width, 2 * l.frame_height});
    }
    for (const char *file : {"media/tiles01.pcx", "media/tiles42.pcx"})
        cases.push_back({file, (127 - '0' + 1) * 8, 16});
    for (const char *file : {"media/hastemoot.pcx", "media/title.pcx", "media/pluffet.pcx"})
        cases.push_back({file, 640, 400});
    cases.push_back({"media/pffont.pcx", 512, 512});
    return cases;
}

// At its largest a picture loads; one pixel wider or taller is refused, naming the bound.
TEST(PictureBounds, EachPictureLoadsAtItsLargestAndNotOnePixelPast) {
    ScratchDir dir;
    for (const BoundCase &c : bound_cases()) {
        const struct {
            int w, h;
            bool loads;
        } sizes[] = {{c.width, c.height, true},
                     {c.width + 1, c.height, false},
                     {c.width, c.height + 1, false}};
        for (const auto &size : sizes) {
            SCOPED_TRACE(testing::Message() << c.file << " at " << size.w << "x" << size.h);
            dir.write(c.file, pcx_of(size.w, size.h, 32));
            testing::internal::CaptureStderr();
            BITMAP *picture = picture_load(c.file.c_str());
            std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(picture != nullptr, size.loads) << said;
            if (picture) destroy_bitmap(picture);
            if (!size.loads) {
                const std::string bound =
                    "larger than the " + std::to_string(c.width) + "x" + std::to_string(c.height);
                EXPECT_NE(said.find(bound), std::string::npos) << said;
            }
        }
    }
}

// An 8-bit PCX of one colour in runs of 63 bytes: half a megabyte declares 4096x4096.
std::string pcx_in_runs(int w, int h) {
    std::string pcx(128, '\0');
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
    put_word(pcx, 8, w - 1);
    put_word(pcx, 10, h - 1);
    put_word(pcx, 66, w);
    std::string row;
    for (int left = w; left > 0; left -= 63)
        row += {static_cast<char>(0xC0 | std::min(63, left)), 7};
    for (int y = 0; y < h; y++) pcx += row;
    return pcx + '\x0c' + std::string(768, '\x10');
}

long peak_resident_kb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 541 kilobytes declaring 4096x4096 under a character sheet's name: decoded it would
// hold 64 MB, and its player-two copy as much again. It is refused at its header, and
// the process's peak resident memory does not move.
TEST(PictureBounds, HalfAMegabyteDeclaringAHugeSheetIsRefused) {
    ScratchDir dir;
    const std::string huge = pcx_in_runs(4096, 4096);
    ASSERT_LT(huge.size(), 600000u);
    dir.write("media/pib-walk.pcx", huge);
    dir.write("media/huge.pcx", huge);
    char why[160] = "";
    ASSERT_TRUE(picture_check("media/huge.pcx", why, sizeof why)) << "a whole picture: " << why;
    const long before = peak_resident_kb();
    testing::internal::CaptureStderr();
    EXPECT_EQ(picture_load("media/pib-walk.pcx"), nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("declares a 4096x4096 picture"), std::string::npos) << said;
    EXPECT_LT(peak_resident_kb() - before, 16 * 1024) << "kilobytes more at the peak";
}

} // namespace
