// mkimages.h -- the picture generator's commands
#pragma once

#include "pixmap.h"

// Each command reads its sources and writes one PCX file.
void make_font(const std::string &source, const std::string &out);
void make_in_bubble(const std::string &walk_map, const std::string &out);
void make_logo(const std::string &letters, const std::string &out);
void make_studio_splash(const std::string &letters, const std::string &out);
void make_title_splash(const std::string &letters, const std::string &walk_map,
                       const std::string &tiles_map, const std::string &out);
// The icon writes a PAM with alpha, SIZE pixels square, or XPM C source.
void make_icon(const std::string &map_path, int size, const std::string &out);
// The large icons, drawn from shapes at each size (48 pixels or more).
void make_drawn_icon(int size, const std::string &out);
void make_xpm(const std::string &map_path, const std::string &name, const std::string &out);

// Shared drawing: big bubbly lettering from the letter blocks.
struct Lettering {
    int block;         // pixels per letter block
    int top_rgb;       // colour at the top of the letters
    int bottom_rgb;    // colour at the bottom
    int outline_rgb;   // one-pixel outline and drop shadow
    bool round_blocks; // bubbles instead of squares
};
int lettering_width(const std::string &text, const Lettering &style);
void draw_lettering(BITMAP *bitmap, const std::vector<Block> &letters, const std::string &text,
                    int left, int top, const Lettering &style);

// A small deterministic random sequence for scattered details (stars, specks).
struct Dice {
    unsigned state;
    int roll(int n) {
        state = state * 1103515245u + 12345u;
        return (int)((state >> 16) % (unsigned)n);
    }
};
