// pixmap.h -- text pixel maps with a named palette, read into Allegro bitmaps
#pragma once

#include <allegro.h>

#include <map>
#include <string>
#include <vector>

// One sheet as written in assets/images/*.map: a legend of one character per colour,
// then rows of pixels with the frames side by side (spaces between frames are only
// there for the reader and are dropped).
struct PixMap {
    int cell_w = 0, cell_h = 0, frames = 1;
    std::map<char, int> legend; // character -> 0xRRGGBB
    std::vector<std::string> rows;
    std::string path;
};

// Named blocks of a map file: "glyph X" / "letter X" followed by rows.
struct Block {
    std::string name;
    std::vector<std::string> rows;
};

enum { MASK_RGB = 0xFF00FF };

// Reads a sheet; any fault in it stops the generator with a message naming the line.
PixMap pixmap_read(const std::string &path);

// The whole sheet (all frames) as a new 32-bit bitmap.
BITMAP *pixmap_to_bitmap(const PixMap &map);

// Reads a file of named blocks, each block_h rows high.
std::vector<Block> blocks_read(const std::string &path, const std::string &keyword, int block_h);

// Stops the generator: the build fails and names the fault.
[[noreturn]] void fail(const std::string &message);

// 32-bit colour from 0xRRGGBB.
int colour(int rgb);

// Saves a bitmap as PCX or stops.
void save_or_fail(const std::string &path, BITMAP *bitmap, const RGB *palette);
