// pixmap.cpp -- reading text pixel maps and named blocks
#include "pixmap.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// exit runs the Allegro shutdown that main registered through atexit, but destroys no local
// objects of the callers.
void fail(const std::string &message) {
    fprintf(stderr, "mkimages: %s\n", message.c_str());
    exit(1);
}

// Allegro chooses the channel order, so the result may differ from 0xRRGGBB. Compare it with
// getpixel values, never with a raw legend entry.
int colour(int rgb) {
    return makecol32((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

void save_or_fail(const std::string &path, BITMAP *bitmap, const RGB *palette) {
    if (save_pcx(path.c_str(), bitmap, palette) != 0) fail("cannot write " + path);
}

static std::vector<std::string> read_lines(const std::string &path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Drops spaces only. A tab stays in the row and then fails the legend check in pixmap_read.
static std::string without_spaces(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// "colour G 68 204 68 name..." or "colour . mask"
static void read_colour(PixMap &map, const std::string &line, int number) {
    std::istringstream words(line);
    std::string keyword, symbol, first;
    words >> keyword >> symbol >> first;
    std::string where = map.path + ":" + std::to_string(number);
    // A line that ends after the keyword leaves symbol empty and is caught here too.
    if (symbol.size() != 1 || symbol[0] == ' ') fail(where + ": one character per colour");
    if (map.legend.count(symbol[0])) fail(where + ": colour '" + symbol + "' given twice");
    int rgb;
    if (first == "mask") {
        rgb = MASK_RGB;
    } else {
        // A line that ends early leaves g or b at -1, which the range check rejects. Words after
        // blue are not read, so a name may follow.
        int g = -1, b = -1, r = atoi(first.c_str());
        words >> g >> b;
        if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
            fail(where + ": colour needs red, green and blue from 0 to 255");
        // 68 204 68 becomes 0x44CC44.
        rgb = (r << 16) | (g << 8) | b;
    }
    map.legend[symbol[0]] = rgb;
}

PixMap pixmap_read(const std::string &path) {
    PixMap map;
    map.path = path;
    std::vector<std::string> lines = read_lines(path);
    // After the "pixels" line everything but blank lines is a row, so '#' can be a colour symbol
    // there, and the size and colour lines must come first.
    bool in_pixels = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        if (in_pixels) {
            std::string row = without_spaces(line);
            if (!row.empty()) map.rows.push_back(row);
        } else if (line.empty() || line[0] == '#') {
            continue;
        } else if (line.rfind("size ", 0) == 0) {
            std::istringstream words(line.substr(5));
            // Without a third number frames keeps its default of 1.
            words >> map.cell_w >> map.cell_h >> map.frames;
        } else if (line.rfind("colour ", 0) == 0) {
            read_colour(map, line, i + 1);
        } else if (line == "pixels") {
            in_pixels = true;
        } else {
            fail(path + ":" + std::to_string(i + 1) + ": unknown line");
        }
    }
    if (map.cell_w <= 0 || map.cell_h <= 0 || map.frames <= 0) fail(path + ": no size line");
    if ((int)map.rows.size() != map.cell_h)
        fail(path + ": " + std::to_string(map.rows.size()) + " rows, expected " +
             std::to_string(map.cell_h));
    for (size_t y = 0; y < map.rows.size(); y++) {
        // Checked after the spaces are dropped: two frames of 28 need 56 characters.
        if ((int)map.rows[y].size() != map.cell_w * map.frames)
            fail(path + ": pixel row " + std::to_string(y) + " is " +
                 std::to_string(map.rows[y].size()) + " wide, expected " +
                 std::to_string(map.cell_w * map.frames));
        // Guarantees that legend.at finds every pixel later, in pixmap_to_bitmap and in make_icon.
        for (char c : map.rows[y])
            if (!map.legend.count(c))
                fail(path + ": pixel row " + std::to_string(y) + " uses '" + c +
                     "', which the legend lacks");
    }
    return map;
}

// The caller must destroy the bitmap. Frame n starts at x = n * cell_w, the layout paste_frame
// counts on.
BITMAP *pixmap_to_bitmap(const PixMap &map) {
    BITMAP *bitmap = create_bitmap_ex(32, map.cell_w * map.frames, map.cell_h);
    for (int y = 0; y < map.cell_h; y++)
        for (int x = 0; x < bitmap->w; x++)
            putpixel(bitmap, x, y, colour(map.legend.at(map.rows[y][x])));
    return bitmap;
}

// Lines outside a block are skipped without complaint, and a file with no block gives an empty
// list; a missing letter shows up only in find_letter. Rows are kept as written, spaces included.
std::vector<Block> blocks_read(const std::string &path, const std::string &keyword, int block_h) {
    std::vector<std::string> lines = read_lines(path);
    std::vector<Block> blocks;
    std::string head = keyword + " ";
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        if (line.rfind(head, 0) != 0) continue;
        Block block;
        block.name = line.substr(head.size());
        for (int r = 1; r <= block_h; r++) {
            if (i + r >= lines.size()) fail(path + ": block '" + block.name + "' is cut short");
            block.rows.push_back(lines[i + r]);
        }
        blocks.push_back(block);
        // Together with the loop's own step this lands just past the block, so a row that happens
        // to begin with the keyword is not taken for a new head.
        i += block_h;
    }
    return blocks;
}
