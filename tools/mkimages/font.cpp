// font.cpp -- builds the game's bitmap font as a one-colour PCX grid of glyph cells
#include "mkimages.h"

#include <fstream>
#include <sstream>

namespace {

const int GLYPH = 8;          // cells are 8x8, set 8 pixels apart by the game
const int FIRST_CODE = 32;    // the library gives the first cell code 32
const int LAST_CODE = 154;    // the ready mark
const int CELLS_PER_ROW = 16; // layout of the grid in the image
const int PAPER = 0, INK = 1; // palette indices; one ink index makes a mono font
const int BORDER = 255;       // the library's cell frame in an 8-bit image

// Codes the game never draws; they must exist (codes follow the cell order) but stay blank.
bool may_be_blank(int code) {
    return code == 127 || (code >= 138 && code <= 143);
}

int code_of(const std::string &name, const std::string &where) {
    if (name == "space") return ' ';
    if (name.size() == 1) return (unsigned char)name[0];
    int code = atoi(name.c_str());
    if (code < 100) fail(where + ": glyph name '" + name + "' is neither a character nor a code");
    return code;
}

using Glyph = std::vector<std::string>;

std::map<int, Glyph> read_glyphs(const std::string &path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::map<int, Glyph> glyphs;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("glyphs ", 0) != 0) continue;
        std::string where = path + ":" + std::to_string(i + 1);
        std::istringstream names(lines[i].substr(7));
        std::vector<int> codes;
        for (std::string name; names >> name;) codes.push_back(code_of(name, where));
        for (int r = 0; r < GLYPH; r++) {
            if (i + 1 + r >= lines.size()) fail(where + ": group cut short");
            const std::string &row = lines[i + 1 + r];
            if (row.size() != codes.size() * (GLYPH + 1) - 1)
                fail(path + ":" + std::to_string(i + 2 + r) + ": row does not match the names");
            for (size_t g = 0; g < codes.size(); g++) {
                std::string part = row.substr(g * (GLYPH + 1), GLYPH);
                if (part.find_first_not_of("#.") != std::string::npos)
                    fail(path + ":" + std::to_string(i + 2 + r) + ": only '#' and '.' in glyphs");
                glyphs[codes[g]].push_back(part);
            }
        }
        for (int code : codes)
            if (glyphs[code].size() != GLYPH)
                fail(where + ": glyph " + std::to_string(code) + " given twice");
        i += GLYPH;
    }
    return glyphs;
}

} // namespace

void make_font(const std::string &source, const std::string &out) {
    std::map<int, Glyph> glyphs = read_glyphs(source);
    for (auto &entry : glyphs)
        if (entry.first < FIRST_CODE || entry.first > LAST_CODE)
            fail(source + ": glyph code " + std::to_string(entry.first) + " is out of range");

    int cells = LAST_CODE - FIRST_CODE + 1;
    int grid_rows = (cells + CELLS_PER_ROW - 1) / CELLS_PER_ROW;
    BITMAP *image =
        create_bitmap_ex(8, CELLS_PER_ROW * (GLYPH + 1) + 1, grid_rows * (GLYPH + 1) + 1);
    // Frames everywhere first: the cells left over after the last code stay filled with
    // the frame colour, so the library finds no extra glyphs there.
    clear_to_color(image, BORDER);
    for (int i = 0; i < cells; i++) {
        int code = FIRST_CODE + i;
        int left = 1 + (i % CELLS_PER_ROW) * (GLYPH + 1),
            top = 1 + (i / CELLS_PER_ROW) * (GLYPH + 1);
        rectfill(image, left, top, left + GLYPH - 1, top + GLYPH - 1, PAPER);
        auto found = glyphs.find(code);
        if (found == glyphs.end()) {
            if (!may_be_blank(code)) fail(source + ": no glyph for code " + std::to_string(code));
            continue;
        }
        for (int y = 0; y < GLYPH; y++)
            for (int x = 0; x < GLYPH; x++)
                if (found->second[y][x] == '#') putpixel(image, left + x, top + y, INK);
    }
    PALETTE palette;
    for (int i = 0; i < PAL_SIZE; i++) palette[i] = RGB{0, 0, 0, 0};
    palette[INK] = RGB{63, 63, 63, 0};   // 6-bit palette entries: white
    palette[BORDER] = RGB{63, 63, 0, 0}; // yellow
    save_or_fail(out, image, palette);
    destroy_bitmap(image);
}
