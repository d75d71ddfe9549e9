// pictures.cpp -- the pictures drawn by code: the in-bubble sheet, the logo and the splashes
#include "mkimages.h"

#include <cmath>

namespace {

const int SCREEN_W_PX = 320, SCREEN_H_PX = 200;
const int LETTER_W = 5, LETTER_H = 6; // blocks per letter in letters.txt
const int LOGO_MAX_H = 52;            // the title texts start at y 56

// Blends red, green and blue separately, num/den of the way from a to b, so that no channel
// borrows from its neighbour. From 0x8CFF6E to 0x1EA046 at 1/5, red is 140 + (30 - 140) * 1 / 5 =
// 118. Keep num within 0..den, or a channel can leave its 8 bits; den must not be 0.
int mix(int a, int b, int num, int den) {
    int out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        int ca = (a >> shift) & 255, cb = (b >> shift) & 255;
        out |= (ca + (cb - ca) * num / den) << shift;
    }
    return out;
}

void disc(BITMAP *b, int cx, int cy, int r, int rgb) {
    circlefill(b, cx, cy, r, colour(rgb));
}

// Pastes every non-mask pixel of one frame of a sheet, optionally mirrored and enlarged.
void paste_frame(BITMAP *dst, BITMAP *sheet, int frame, int frame_w, int left, int top, int scale,
                 bool mirrored) {
    // getpixel returns packed 32-bit pixels, so the mask has to go through colour() before the two
    // can be compared.
    int mask = colour(MASK_RGB);
    for (int y = 0; y < sheet->h; y++)
        for (int x = 0; x < frame_w; x++) {
            int c = getpixel(sheet, frame * frame_w + x, y);
            if (c == mask) continue;
            // Mirrors inside the frame, not the sheet: in a frame 28 wide, column 0 lands in
            // column 27.
            int dx = mirrored ? frame_w - 1 - x : x;
            // rectfill includes both corners, hence the -1: at scale 3 a source pixel covers
            // offsets 0 to 2.
            rectfill(dst, left + dx * scale, top + y * scale, left + dx * scale + scale - 1,
                     top + y * scale + scale - 1, c);
        }
}

// A soap bubble: a bright rim, a faint inner rim and a highlight; the inside stays clear.
void draw_bubble(BITMAP *b, int cx, int cy, int rx, int ry) {
    ellipse(b, cx, cy, rx, ry, colour(0x78C8F0));
    ellipse(b, cx, cy, rx - 1, ry - 1, colour(0xB4F0FF));
    ellipse(b, cx, cy, rx - 2, ry - 2, colour(0x3C78C8));
    // Screen y grows downward, so these angles, where sine and cosine are both negative, lie above
    // and left of the centre. The arc runs 4 pixels inside the rim, so a radius of 5 still leaves
    // it 1.
    for (int a = 200; a <= 250; a += 2) { // highlight arc on the upper left
        double t = a * M_PI / 180.0;
        putpixel(b, cx + (int)lround((rx - 4) * cos(t)), cy + (int)lround((ry - 4) * sin(t)),
                 colour(0xFFFFFF));
    }
    rectfill(b, cx - rx / 2 - 1, cy - ry / 2 - 2, cx - rx / 2, cy - ry / 2 - 1, colour(0xFFFFFF));
    putpixel(b, cx + rx / 2, cy + ry / 2 + 1, colour(0xB4F0FF));
}

// The result points into the caller's vector and lasts only as long as that is unchanged. It is
// never null, because a missing letter ends the program.
const Block *find_letter(const std::vector<Block> &letters, char c) {
    for (const Block &block : letters)
        if (block.name.size() == 1 && block.name[0] == c) return &block;
    fail(std::string("letters.txt has no letter '") + c + "'");
}

// Blocks of the text, as centres in pixels, for the three passes of draw_lettering.
template <typename F>
void each_block(const std::vector<Block> &letters, const std::string &text, int left, int top,
                int block, F f) {
    int x = left;
    for (char c : text) {
        // A space moves on 4 blocks without calling f; a letter moves on 6, its five columns and a
        // gap. lettering_width counts the same steps, so change both together or centred text
        // drifts.
        if (c == ' ') {
            x += (LETTER_W - 1) * block;
            continue;
        }
        const Block *letter = find_letter(letters, c);
        for (int row = 0; row < LETTER_H; row++)
            for (int col = 0; col < LETTER_W; col++)
                if (letter->rows[row][col] == '#')
                    f(x + col * block + block / 2, top + row * block + block / 2, row);
        x += (LETTER_W + 1) * block;
    }
}

void draw_block(BITMAP *b, int cx, int cy, int half, bool round, int c) {
    if (round)
        circlefill(b, cx, cy, half, c);
    else
        rectfill(b, cx - half, cy - half, cx + half, cy + half, c);
}

// The caller owns the bitmap. A new bitmap's contents are undefined, so it is cleared to the mask,
// which remains wherever nothing is drawn.
BITMAP *masked_bitmap(int w, int h) {
    BITMAP *b = create_bitmap_ex(32, w, h);
    clear_to_color(b, colour(MASK_RGB));
    return b;
}

// Takes over the bitmap: the caller must not touch b afterwards.
void save_and_free(BITMAP *b, const std::string &out) {
    save_or_fail(out, b, nullptr);
    destroy_bitmap(b);
}

// The sky of both splashes: a vertical gradient with scattered stars.
void draw_sky(BITMAP *b, int top_rgb, int bottom_rgb, unsigned seed) {
    for (int y = 0; y < b->h; y++)
        hline(b, 0, y, b->w - 1, colour(mix(top_rgb, bottom_rgb, y, b->h)));
    // The fixed seed puts the stars in the same places on every run, so a rebuild gives the same
    // picture.
    Dice dice{seed};
    for (int i = 0; i < 70; i++) {
        // The rolls happen in the order x, y, shade; adding or swapping one moves the later stars.
        // On a 200-pixel-high sky, y stays within 0 to 132.
        int x = dice.roll(b->w), y = dice.roll(b->h * 2 / 3);
        int shade = dice.roll(3);
        const int star[] = {0x6070A0, 0xA0B0E0, 0xFFFFFF};
        putpixel(b, x, y, colour(star[shade]));
        if (shade == 2) { // the bright ones twinkle with a small cross
            putpixel(b, x - 1, y, colour(0x6070A0));
            putpixel(b, x + 1, y, colour(0x6070A0));
            putpixel(b, x, y - 1, colour(0x6070A0));
            putpixel(b, x, y + 1, colour(0x6070A0));
        }
    }
}

int centred(int width) {
    return (SCREEN_W_PX - width) / 2;
}

} // namespace

// Counts the blocks each_block steps over, less the gap after the last letter. PLUFFET is 7 * 6 -
// 1 = 41 blocks, or 287 pixels at 7 per block. Outline and shadow are not included.
int lettering_width(const std::string &text, const Lettering &style) {
    int blocks = 0;
    for (char c : text) blocks += c == ' ' ? LETTER_W - 1 : LETTER_W + 1;
    return (blocks - 1) * style.block;
}

void draw_lettering(BITMAP *bitmap, const std::vector<Block> &letters, const std::string &text,
                    int left, int top, const Lettering &style) {
    // A face is 2 * half + 1 pixels wide. Squares of block 5 get half 2, so they are 5 wide and
    // just touch; bubbles of block 7 get half 4, so they are 9 wide and overlap into one shape.
    int half = style.round_blocks ? style.block * 6 / 10 : style.block / 2;
    int outline = colour(style.outline_rgb);
    // Drop shadow and outline first, so the faces of neighbouring blocks join up.
    each_block(letters, text, left, top, style.block, [&](int cx, int cy, int) {
        // The extra pixel in half + 1 is what still shows as the outline once the second pass has
        // painted the faces.
        draw_block(bitmap, cx + 2, cy + 2, half + 1, style.round_blocks, outline);
        draw_block(bitmap, cx, cy, half + 1, style.round_blocks, outline);
    });
    // Rows run from 0 to 5 over a divisor of 5, so the top row gets exactly top_rgb and the bottom
    // row exactly bottom_rgb.
    each_block(letters, text, left, top, style.block, [&](int cx, int cy, int row) {
        int c = colour(mix(style.top_rgb, style.bottom_rgb, row, LETTER_H - 1));
        draw_block(bitmap, cx, cy, half, style.round_blocks, c);
    });
    // A glint on each block: bubbles get a round highlight, squares a bevel.
    each_block(letters, text, left, top, style.block, [&](int cx, int cy, int row) {
        int light =
            colour(mix(mix(style.top_rgb, style.bottom_rgb, row, LETTER_H - 1), 0xFFFFFF, 2, 3));
        if (style.round_blocks) {
            putpixel(bitmap, cx - half / 2, cy - half / 2, light);
            putpixel(bitmap, cx - half / 2 + 1, cy - half / 2, light);
            putpixel(bitmap, cx - half / 2, cy - half / 2 + 1, light);
        } else {
            hline(bitmap, cx - half, cy - half, cx + half - 1, light);
        }
    });
}

void make_in_bubble(const std::string &walk_map, const std::string &out) {
    // Frame layout fixed by the game: 2 frames of 48x42, anchor (24,28); the walking
    // figure's anchor (14,16) lands on it. The bubble wobbles between the frames.
    const int FRAME_W = 48, FRAME_H = 42, ANCHOR_X = 24, ANCHOR_Y = 28;
    const int WALK_ANCHOR_X = 14, WALK_ANCHOR_Y = 16;
    PixMap walk = pixmap_read(walk_map);
    BITMAP *walk_sheet = pixmap_to_bitmap(walk);
    BITMAP *sheet = masked_bitmap(FRAME_W * 2, FRAME_H);
    for (int frame = 0; frame < 2; frame++) {
        int left = frame * FRAME_W;
        // The bubble is 21 by 20 in the first frame and 22 by 19 in the second. Around the centre
        // (23,21) both stay inside the 48x42 cell.
        int rx = frame ? 22 : 21, ry = frame ? 19 : 20;
        // The figure's corner is the difference of the anchors, (10,12), and the second frame sits
        // one pixel lower.
        paste_frame(sheet, walk_sheet, frame, walk.cell_w, left + ANCHOR_X - WALK_ANCHOR_X,
                    ANCHOR_Y - WALK_ANCHOR_Y + frame, 1, false);
        draw_bubble(sheet, left + 23, 21, rx, ry);
    }
    destroy_bitmap(walk_sheet);
    save_and_free(sheet, out);
}

void make_logo(const std::string &letters_path, const std::string &out) {
    std::vector<Block> letters = blocks_read(letters_path, "letter", LETTER_H);
    const Lettering style{7, 0x8CFF6E, 0x1EA046, 0x10202A, true};
    const std::string text = "PLUFFET";
    // The 8 spare pixels hold the outline and shadow: drawn from 3, bubbles reach at most from
    // pixel 1 to 293 of a width of 295.
    int w = lettering_width(text, style) + 8, h = LETTER_H * style.block + 8;
    // With blocks of 7 the height is 6 * 7 + 8 = 50, so a block size of 8 would already stop here.
    if (h > LOGO_MAX_H) fail("the logo is too high for the title screen");
    BITMAP *logo = masked_bitmap(w, h);
    draw_lettering(logo, letters, text, 3, 3, style);
    save_and_free(logo, out);
}

void make_studio_splash(const std::string &letters_path, const std::string &out) {
    std::vector<Block> letters = blocks_read(letters_path, "letter", LETTER_H);
    BITMAP *b = create_bitmap_ex(32, SCREEN_W_PX, SCREEN_H_PX);
    draw_sky(b, 0x02020E, 0x2A0A3C, 2006);
    // A low sun behind the lettering, cut by the horizon bands.
    for (int r = 60; r > 0; r -= 4) disc(b, 160, 150, r, mix(0xFF4060, 0xFFE060, 60 - r, 60));
    // Five bands, starting at y 120 to 144, thicken from 2 to 4 pixels toward the horizon.
    for (int y = 120, gap = 2; y < 150; y += 6, gap++)
        rectfill(b, 0, y, 319, y + gap / 2, colour(0x2A0A3C));
    // Has to follow the sun, whose disc reaches below y 150: the ground covers its lower half.
    rectfill(b, 0, 150, 319, 199, colour(0x14062A));
    // Each line's distance from x 160 shrinks to a sixth at the horizon, which gives the
    // perspective. Lines starting far outside the picture fill its lower corners and are clipped.
    for (int x = -320; x <= 640; x += 40)
        line(b, 160 + (x - 160) / 6, 150, x, 199, colour(0x7A2A9A));
    // The growing step puts the lines at 150, 152, 156, 162, 170, 180 and 192, wider apart toward
    // the viewer.
    for (int y = 150, step = 2; y < 200; y += step, step += 2)
        hline(b, 0, y, 319, colour(0x7A2A9A));
    const Lettering name{5, 0xFFFFFF, 0x64C8FF, 0x140A28, false};
    draw_lettering(b, letters, "HASTEMOOT", centred(lettering_width("HASTEMOOT", name)), 40, name);
    const Lettering year{6, 0xFFF05A, 0xFF7828, 0x140A28, true};
    draw_lettering(b, letters, "2006", centred(lettering_width("2006", year)), 92, year);
    hline(b, 24, 28, 295, colour(0x110099));
    hline(b, 24, 31, 295, colour(0x110099));
    save_and_free(b, out);
}

void make_title_splash(const std::string &letters_path, const std::string &walk_map,
                       const std::string &tiles_map, const std::string &out) {
    std::vector<Block> letters = blocks_read(letters_path, "letter", LETTER_H);
    PixMap tiles = pixmap_read(tiles_map), walk = pixmap_read(walk_map);
    BITMAP *tile_sheet = pixmap_to_bitmap(tiles), *walk_sheet = pixmap_to_bitmap(walk);
    BITMAP *b = create_bitmap_ex(32, SCREEN_W_PX, SCREEN_H_PX);
    // The codes are tile positions in the sheet, so code * T is a tile's left edge. x moves in
    // steps of T, so the pillar tests at 40, 48, 272 and 280 match only when T divides them, as 8
    // does.
    const int T = tiles.cell_w, CAVE = 0, BRICK = 1, PILLAR_L = 5, PILLAR_R = 6;
    for (int y = 0; y < SCREEN_H_PX; y += T)
        for (int x = 0; x < SCREEN_W_PX; x += T) {
            // Brick is tested first, so the two floor rows run unbroken under the pillars.
            int code = CAVE;
            if (y >= SCREEN_H_PX - 2 * T || x < T || x >= SCREEN_W_PX - T)
                code = BRICK;
            else if (x == 40 || x == 272)
                code = PILLAR_L;
            else if (x == 48 || x == 280)
                code = PILLAR_R;
            blit(tile_sheet, b, code * T, 0, x, y, T, T);
        }
    const Lettering style{7, 0x8CFF6E, 0x1EA046, 0x10202A, true};
    draw_lettering(b, letters, "PLUFFET", centred(lettering_width("PLUFFET", style)), 18, style);
    // Player one on the left, player two (cyan) facing it on the right, bubbles between.
    const int SCALE = 3, FLOOR = SCREEN_H_PX - 2 * T;
    // Recolours a copy, because player one is still pasted from the green original.
    BITMAP *cyan = create_bitmap_ex(32, walk_sheet->w, walk_sheet->h);
    blit(walk_sheet, cyan, 0, 0, 0, 0, cyan->w, cyan->h);
    for (int y = 0; y < cyan->h; y++)
        for (int x = 0; x < cyan->w; x++)
            if (getpixel(cyan, x, y) == colour(0x44CC44)) putpixel(cyan, x, y, colour(0x00FFCC));
    // Subtracting the enlarged height stands the figure on the floor; player two's position leaves
    // the same 40 pixels at the right edge.
    paste_frame(b, walk_sheet, 0, walk.cell_w, 40, FLOOR - walk.cell_h * SCALE, SCALE, false);
    paste_frame(b, cyan, 1, walk.cell_w, 320 - 40 - walk.cell_w * SCALE,
                FLOOR - walk.cell_h * SCALE, SCALE, true);
    // Centre x, centre y and radius. These are drawn last, so they lie over the scene.
    const int bubbles[][3] = {{120, 150, 12}, {150, 118, 9}, {178, 140, 14}, {206, 104, 7},
                              {134, 96, 6},   {196, 78, 10}, {160, 160, 5}};
    for (auto &bubble : bubbles) draw_bubble(b, bubble[0], bubble[1], bubble[2], bubble[2]);
    destroy_bitmap(cyan);
    destroy_bitmap(tile_sheet);
    destroy_bitmap(walk_sheet);
    save_and_free(b, out);
}
