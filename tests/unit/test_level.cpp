// test_level.cpp -- level files, tile sheets and drawing the play-field
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/level.h"
#include "shell/globals.h"
#include "test_support.h"

namespace {

// A row whose cell c holds '0' + (c + r) % 10, so every row differs.
std::string row_text(int r) {
    std::string row;
    for (int c = 0; c < LEVEL_COLUMNS; c++) row += char('0' + (c + r) % 10);
    return row;
}

std::string rows_text(int from, int to) {
    std::string text;
    for (int r = from; r < to; r++) text += row_text(r) + "\n";
    return text;
}

const std::string valid_level = "7\n" + rows_text(0, LEVEL_ROWS);

// A tile sheet whose width tells which file was loaded.
void write_tile_sheet(const ScratchDir &dir, int number, int width) {
    BITMAP *sheet = create_bitmap(width, TILE_SIZE);
    clear_to_color(sheet, makecol(number, 1, 2));
    char name[32];
    snprintf(name, sizeof name, "media/tiles%02d.pcx", number);
    dir.write(name, "");
    save_pcx(dir.file(name).c_str(), sheet, nullptr);
    destroy_bitmap(sheet);
}

// allegro_message without a display writes to stdout; send it where the death test
// looks, and take the scratch directory away with the dying child.
std::string dying_dir;
void remove_dying_dir() {
    std::string cmd = "rm -rf '" + dying_dir + "'";
    if (system(cmd.c_str()) != 0) return;
}
void prepare_to_die(const ScratchDir &dir) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    dying_dir = dir.path;
    atexit(remove_dying_dir);
}

class LevelFile : public testing::Test {
  protected:
    ScratchDir dir;
    void SetUp() override {
        for (int n : {0, 5, 7, 12}) write_tile_sheet(dir, n, 16 + n * 8);
    }
    void write_level(int number, const std::string &text) {
        char name[32];
        snprintf(name, sizeof name, "media/level%02d.txt", number);
        dir.write(name, text);
    }
};

TEST_F(LevelFile, ValidFileLoadsEveryCellAndItsSheet) {
    write_level(3, valid_level);
    Level *level = load_level(3);
    EXPECT_EQ(level->number, 3);
    EXPECT_EQ(level->tile_sheet->bitmap->w, 16 + 7 * 8);
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLUMNS; c++)
            ASSERT_EQ(level_tile(level, c, r), (c + r) % 10) << c << "," << r;
    EXPECT_EQ(&level->tiles[5 * LEVEL_COLUMNS + 2], &level->tiles[0] + 162); // row-major
    level_free(level);
}

struct AcceptCase {
    const char *name;
    std::string text;
    int sheet_width;       // which tile sheet line 1 named
    int column, row, code; // one cell to check
};

void PrintTo(const AcceptCase &c, std::ostream *os) {
    *os << c.name;
}

std::string with_row(int r, const std::string &row) {
    return "7\n" + rows_text(0, r) + row + "\n" + rows_text(r + 1, LEVEL_ROWS);
}

const std::string long_line = std::string(511, '1') + std::string(40, '2');

const AcceptCase accept_cases[] = {
    {"ExtraCharactersIgnored", with_row(4, row_text(4) + "   \t\x01\xff more"), 72, 31, 4, 5},
    {"LastRowWithoutLineEnd", "7\n" + rows_text(0, 24) + std::string(32, 'z'), 72, 31, 24, 74},
    {"LettersAndTilde", with_row(0, "Az~" + std::string(29, '1')), 72, 0, 0, 17},
    {"TildeIsCode78", with_row(0, "Az~" + std::string(29, '1')), 72, 2, 0, 78},
    {"SmallZIsCode74", with_row(0, "Az~" + std::string(29, '1')), 72, 1, 0, 74},
    {"DelIsTheLastCode", with_row(9, "\x7f" + std::string(31, '1')), 72, 0, 9, 79},
    {"LongLineSplitsIntoTheNextRow", "7\n" + long_line + "\n" + rows_text(2, LEVEL_ROWS), 72, 31, 1,
     2},
    {"FirstLineWithoutDigitsIsSheetZero", "level\n" + rows_text(0, LEVEL_ROWS), 16, 0, 0, 0},
    {"FirstLineReadLikeAtoi", "  +12 tiles\n" + rows_text(0, LEVEL_ROWS), 112, 1, 1, 2},
    {"CarriageReturnAfterTheRowIsIgnored", with_row(3, row_text(3) + "\r"), 72, 0, 3, 3},
};

class LevelAccepts : public LevelFile, public testing::WithParamInterface<AcceptCase> {};

TEST_P(LevelAccepts, LoadsTheCell) {
    const AcceptCase &c = GetParam();
    write_level(4, c.text);
    Level *level = load_level(4);
    EXPECT_EQ(level->tile_sheet->bitmap->w, c.sheet_width);
    EXPECT_EQ(level_tile(level, c.column, c.row), c.code);
    level_free(level);

    Level parsed{};
    int sheet_number = -1;
    EXPECT_TRUE(level_parse(c.text.data(), c.text.size(), &parsed, &sheet_number));
    EXPECT_EQ(16 + sheet_number * 8, c.sheet_width);
    EXPECT_EQ(level_tile(&parsed, c.column, c.row), c.code);
}

INSTANTIATE_TEST_SUITE_P(Files, LevelAccepts, testing::ValuesIn(accept_cases),
                         [](const testing::TestParamInfo<AcceptCase> &info) {
                             return std::string(info.param.name);
                         });

struct RejectCase {
    const char *name;
    std::string text;
};

void PrintTo(const RejectCase &c, std::ostream *os) {
    *os << c.name;
}

const RejectCase reject_cases[] = {
    {"ThirtyOneCharacters", with_row(6, row_text(6).substr(0, 31))},
    {"ThirtyOneCharactersAtTheEnd", "7\n" + rows_text(0, 24) + row_text(24).substr(0, 31)},
    {"Space", with_row(2, "1111 " + std::string(27, '1'))},
    {"Tab", with_row(2, std::string(31, '1') + "\t")},
    {"SlashBelowZero", with_row(2, "/" + std::string(31, '1'))},
    {"Byte128", with_row(24, std::string(31, '1') + "\x80")},
    {"Byte255", with_row(0, "\xff" + std::string(31, '1'))},
    {"NulByte", with_row(0, std::string(10, '1') + '\0' + std::string(21, '1'))},
    {"LongLineWithShortRest", "7\n" + std::string(520, '1') + "\n" + rows_text(1, LEVEL_ROWS)},
    {"FileEndsEarly", "7\n" + rows_text(0, 24)},
    {"OnlyTheFirstLine", "7\n"},
    {"EmptyFile", ""},
};

class LevelRejects : public LevelFile, public testing::WithParamInterface<RejectCase> {};

TEST_P(LevelRejects, EndsWithCorruptedMessage) {
    const std::string &text = GetParam().text;
    Level parsed{};
    EXPECT_FALSE(level_parse(text.data(), text.size(), &parsed)); // says so, goes on
    write_level(3, text);
    EXPECT_EXIT(
        {
            prepare_to_die(dir);
            load_level(3);
        },
        testing::ExitedWithCode(1), "^Level 3 is corrupted\\.");
}

INSTANTIATE_TEST_SUITE_P(Files, LevelRejects, testing::ValuesIn(reject_cases),
                         [](const testing::TestParamInfo<RejectCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(LevelFile, MissingFilesEndTheProgramWithTheirMessage) {
    EXPECT_EXIT(
        {
            prepare_to_die(dir);
            load_level(3);
        },
        testing::ExitedWithCode(1),
        "media/level03\\.txt does not exist\nUnable to open file for level 3\n");
    write_level(3, "9\n" + rows_text(0, LEVEL_ROWS)); // no media/tiles09.pcx
    EXPECT_EXIT(
        {
            prepare_to_die(dir);
            load_level(3);
        },
        testing::ExitedWithCode(1), "media/tiles09\\.pcx");
}

// A pipe or a directory at the level's name is no level file: the pipe is never read
// (it would wait for a writer for ever) and the message is the one of a missing file,
// with what stands there said on the line before it.
TEST_F(LevelFile, NamesThatAreNoRegularFileCountAsMissing) {
    ASSERT_EQ(mkfifo("media/level03.txt", 0644), 0);
    ASSERT_EQ(mkdir("media/level04.txt", 0755), 0);
    const struct {
        int number;
        const char *said;
    } cases[] = {{3, "media/level03\\.txt is a pipe, not a file\n"},
                 {4, "media/level04\\.txt is a directory, not a file\n"}};
    for (const auto &c : cases) {
        EXPECT_EXIT(
            {
                prepare_to_die(dir);
                load_level(c.number);
            },
            testing::ExitedWithCode(1),
            std::string(c.said) + "Unable to open file for level " + std::to_string(c.number));
    }
}

// A byte order mark before the sheet number makes line 1 name sheet 0, as any line
// without a leading number does; the message stays the missing sheet's, and the line
// before it says why sheet 0 was asked for.
TEST_F(LevelFile, ByteOrderMarkIsNamedAsTheCauseOfSheetZero) {
    remove("media/tiles00.pcx");
    write_level(3, "\xEF\xBB\xBF"
                   "5\n" +
                       rows_text(0, LEVEL_ROWS));
    EXPECT_EXIT(
        {
            prepare_to_die(dir);
            load_level(3);
        },
        testing::ExitedWithCode(1),
        "media/level03\\.txt starts with a byte order mark.*Unable to load "
        "media/tiles00\\.pcx");
}

TEST_F(LevelFile, NumbersPickTheirFileNames) {
    write_level(1, valid_level);
    write_level(12, valid_level);
    write_level(123, valid_level);
    ASSERT_EQ(access("media/level123.txt", F_OK), 0);
    for (int n : {1, 12, 123}) {
        Level *level = load_level(n);
        EXPECT_EQ(level->number, n);
        level_free(level);
    }
    write_tile_sheet(dir, 1, 24);
    write_tile_sheet(dir, 123, 40);
    const struct { int number, width; } sheets[] = {{1, 24}, {7, 72}, {12, 112}, {123, 40}};
    for (const auto &s : sheets) {
        TileSheet *holder = load_tile_sheet(s.number);
        EXPECT_EQ(holder->bitmap->w, s.width) << "tiles for " << s.number;
        destroy_bitmap(holder->bitmap);
        delete holder;
    }
}

// The look before a recorded game plays: the tiles without the sheet, and no end of
// the program for a level that is missing or corrupt.
TEST_F(LevelFile, TilesAreReadWithoutTheSheetOrAnEnd) {
    write_level(4, "99\n" + rows_text(0, LEVEL_ROWS)); // no tiles99.pcx exists
    write_level(5, "7\n" + rows_text(0, LEVEL_ROWS - 1));
    Level level{};
    ASSERT_TRUE(level_read_tiles(4, &level));
    EXPECT_EQ(level.number, 4);
    EXPECT_EQ(level.tile_sheet, nullptr);
    EXPECT_EQ(level_tile(&level, 3, 2), 5);
    EXPECT_FALSE(level_read_tiles(5, &level)); // a row short
    EXPECT_FALSE(level_read_tiles(6, &level)); // no file
}

// Text placed so that its last byte is the last readable byte before a page the
// process may not touch: a read past the end is a crash, not a silent wrong answer.
class GuardedText {
  public:
    explicit GuardedText(size_t capacity) {
        long page = sysconf(_SC_PAGESIZE);
        span = (capacity + page - 1) / page * page + page;
        base = static_cast<char *>(
            mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED) abort();
        guard = base + span - page;
        if (mprotect(guard, page, PROT_NONE) != 0) abort();
    }
    ~GuardedText() { munmap(base, span); }
    const char *place(const std::string &text) {
        char *start = guard - text.size();
        text.copy(start, text.size());
        return start;
    }

  private:
    char *base, *guard;
    size_t span;
};

TEST(LevelParse, EveryCutOfAFileStopsAtItsEnd) {
    // Where the last row's 32 tile characters are complete; every shorter cut is corrupt.
    const size_t whole = valid_level.size() - 1;
    const std::string long_rows = "7\n" + std::string(25 * 511 + 100, 'A');
    GuardedText guarded(long_rows.size());
    for (size_t len = 0; len <= valid_level.size(); len++) {
        Level level{};
        const char *text = guarded.place(valid_level.substr(0, len));
        EXPECT_EQ(level_parse(text, len, &level), len >= whole) << "cut at " << len;
    }
    // One line far longer than the line limit, read as 25 rows, ending at the guard page.
    Level level{};
    EXPECT_TRUE(level_parse(guarded.place(long_rows), long_rows.size(), &level));
    EXPECT_EQ(level_tile(&level, 31, 24), 'A' - '0');
}

TEST(LevelParse, SheetNumberIsLeftAloneWithoutAFirstLine) {
    Level level{};
    int sheet_number = 42;
    EXPECT_FALSE(level_parse("", 0, &level, &sheet_number));
    EXPECT_EQ(sheet_number, 42);
    EXPECT_FALSE(level_parse("99999999999\n", 12, &level, &sheet_number));
    EXPECT_EQ(sheet_number, INT_MAX); // held to the int range, not wrapped
}

// --- drawing ---

const int GLYPH_FIRST = 32, GLYPH_LAST = 143, GLYPHS_PER_ROW = 16, CELL = 9;

// Glyph g lights (g % 8, 1) and ((g / 8) % 8, 7), which tells codes 128 to 143 apart.
bool glyph_lit(int g, int x, int y) {
    return (y == 1 && x == g % 8) || (y == 7 && x == (g / 8) % 8);
}

// A mono 8x8 font in the layout load_font reads from a PCX: cells framed by index 255.
FONT *make_pattern_font(const ScratchDir &dir) {
    int cells = GLYPH_LAST - GLYPH_FIRST + 1;
    int rows = (cells + GLYPHS_PER_ROW - 1) / GLYPHS_PER_ROW;
    BITMAP *image = create_bitmap_ex(8, GLYPHS_PER_ROW * CELL + 1, rows * CELL + 1);
    clear_to_color(image, 255);
    for (int i = 0; i < cells; i++) {
        int left = 1 + (i % GLYPHS_PER_ROW) * CELL, top = 1 + (i / GLYPHS_PER_ROW) * CELL;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                putpixel(image, left + x, top + y, glyph_lit(GLYPH_FIRST + i, x, y) ? 1 : 0);
    }
    PALETTE pal;
    for (int i = 0; i < 256; i++) pal[i] = RGB{63, 63, 0, 0};
    pal[0] = RGB{0, 0, 0, 0};
    pal[1] = RGB{63, 63, 63, 0};
    std::string name = dir.file("font.pcx");
    save_pcx(name.c_str(), image, pal);
    destroy_bitmap(image);
    return load_font(name.c_str(), nullptr, nullptr);
}

int tile_colour(int code, int x, int y) {
    return makecol(30 + code * 40, 10 + x * 20, 10 + y * 20);
}

class Playfield : public testing::Test {
  protected:
    ScratchDir dir;
    Level level{};
    BITMAP *dest = nullptr;
    const int backdrop = makecol(1, 2, 3);
    void SetUp() override {
        game_font = make_pattern_font(dir);
        ASSERT_NE(game_font, nullptr);
        // Four and a half tiles: code 4 is cut in half by the sheet's right edge.
        BITMAP *sheet = create_bitmap(4 * TILE_SIZE + 4, TILE_SIZE);
        for (int y = 0; y < sheet->h; y++)
            for (int x = 0; x < sheet->w; x++)
                putpixel(sheet, x, y, tile_colour(x / TILE_SIZE, x % TILE_SIZE, y));
        level.tile_sheet = new TileSheet{sheet};
        for (int i = 0; i < LEVEL_COLUMNS * LEVEL_ROWS; i++) level.tiles[i] = i % 4;
        dest = create_bitmap(320, 200);
        clear_to_color(dest, backdrop);
    }
    void TearDown() override {
        destroy_bitmap(level.tile_sheet->bitmap);
        delete level.tile_sheet;
        destroy_bitmap(dest);
        destroy_font(game_font);
        game_font = nullptr;
    }
};

TEST_F(Playfield, EveryCellShowsItsTileAndCodesPastTheSheetAreClipped) {
    level.number = 1;
    level.tiles[LEVEL_COLUMNS * 10 + 5] = 4;  // half on the sheet
    level.tiles[LEVEL_COLUMNS * 10 + 6] = 9;  // wholly past the sheet's edge
    level.tiles[LEVEL_COLUMNS * 24 + 31] = 0; // the last cell, code 0
    draw_playfield(&level, dest);
    for (int r = 1; r < LEVEL_ROWS; r++) {
        for (int c = 0; c < LEVEL_COLUMNS; c++) {
            int code = level_tile(&level, c, r);
            for (int y = 0; y < TILE_SIZE; y++) {
                for (int x = 0; x < TILE_SIZE; x++) {
                    bool drawn = code < 4 || (code == 4 && x < 4);
                    int want = drawn ? tile_colour(code, x, y) : backdrop;
                    ASSERT_EQ(getpixel(dest, c * 8 + x, r * 8 + y), want)
                        << "cell " << c << "," << r << " pixel " << x << "," << y;
                }
            }
        }
    }
    EXPECT_EQ(getpixel(dest, 256, 0), backdrop); // the side panel's strip is left alone
}

struct CornerCase {
    int number;
    int tens_glyph; // -1: none
    int units_glyph;
};

class PlayfieldCorner : public Playfield, public testing::WithParamInterface<CornerCase> {};

TEST_P(PlayfieldCorner, ShowsTheNumberOverABlackBox) {
    const CornerCase &c = GetParam();
    level.number = c.number;
    draw_playfield(&level, dest);
    const int white = makecol(255, 255, 255), black = makecol(0, 0, 0);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 16; x++) {
            int glyph = x < 8 ? c.tens_glyph : c.units_glyph;
            int want = y < 6 ? black : tile_colour(level_tile(&level, x / 8, 0), x % 8, y);
            if (glyph >= 0 && glyph_lit(glyph, x % 8, y)) want = white;
            EXPECT_EQ(getpixel(dest, x, y), want)
                << "number " << c.number << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(getpixel(dest, 16, 0), tile_colour(level_tile(&level, 2, 0), 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Numbers, PlayfieldCorner,
                         testing::Values(CornerCase{1, -1, 129}, CornerCase{9, -1, 137},
                                         CornerCase{10, 129, 128}, CornerCase{47, 132, 135},
                                         CornerCase{99, 137, 137}),
                         [](const testing::TestParamInfo<CornerCase> &info) {
                             return std::to_string(info.param.number);
                         });

} // namespace
