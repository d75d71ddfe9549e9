// picture.cpp -- loading the game's PCX pictures safely, and making bitmaps that must exist
//
// The library's PCX reader believes its header: a size of 20000x20000 in a file of a
// kilobyte makes it allocate gigabytes and read past the end for a minute, a minimum
// beyond the maximum gives a bitmap of negative size, and a file cut short decodes
// into white boxes without a word. So every picture is read through once here first,
// exactly as the library will read it, and only a whole one of a sensible size is
// handed to load_bitmap.
#include "media/picture.h"

#include <fnmatch.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "media/media_file.h"
#include "shell/ending.h"

enum {
    PCX_HEADER_BYTES = 128,
    PCX_MANUFACTURER = 10,       // byte 0 of every PCX file
    PCX_BITS_PER_PLANE = 8,      // the only depth the library reads
    PCX_RUN_MARK = 0xC0,         // a byte with both top bits set starts a run...
    PCX_RUN_COUNT = 0x3F,        // ...of this many copies of the next byte
    PCX_PALETTE_MARK = 12,       // before the 256-colour palette of an 8-bit file
    PCX_PALETTE_BYTES = 256 * 3, // red, green, blue of each index
    PCX_MOST_ROW_PADDING = 8,    // rows are padded to an even length; more is no PCX of ours
    GLYPH_BORDER_INDEX = 255,    // the cell border of an 8-bit font picture
};

// The largest each picture of the game may be, from what the game does with it. A
// sheet needs its frames side by side: its bound has room for twice as many frames,
// each twice as tall. Whatever is larger is refused before a byte of it is decoded, so
// no picture file can make the game hold more than a few megabytes.
// clang-format off
static const PictureBounds picture_bounds[] = {
    // Sheets: frames x frame width, frame height (sprite/sheets.cpp), doubled.
    {"media/pib-bubble.pcx",   2 * 2 * 48, 2 * 42},
    {"media/pib-walk.pcx",     2 * 2 * 20, 2 * 17},
    {"media/pib-blow.pcx",     2 * 3 * 20, 2 * 19},
    {"media/pib-jump.pcx",     2 * 2 * 20, 2 * 17},
    {"media/hurry-up.pcx",     2 * 2 * 68, 2 * 6},
    {"media/item/banana.pcx",  2 * 1 * 16, 2 * 16},
    {"media/bubbles-grow.pcx", 2 * 4 * 16, 2 * 16},
    {"media/bubbles-pop.pcx",  2 * 3 * 16, 2 * 16},
    // A tile sheet has a tile for every code a level may hold, '0' to 127.
    {"media/tiles[0-9][0-9].pcx", 80 * 8, 2 * 8},
    // The font's glyph cells, 8 pixels apart with their borders, for 224 codes.
    {"media/pffont.pcx",       512, 512},
    // Splash and title pictures are shown on the 320x200 frame.
    {"media/hastemoot.pcx",    2 * 320, 2 * 200},
    {"media/title.pcx",        2 * 320, 2 * 200},
    {"media/pluffet.pcx",      2 * 320, 2 * 200},
};
// clang-format on

PictureBounds picture_bounds_of(const char *name) {
    for (const PictureBounds &b : picture_bounds)
        if (fnmatch(b.pattern, name, FNM_PATHNAME) == 0) return b;
    return {name, PICTURE_MAX_SIDE, PICTURE_MAX_SIDE};
}

struct PcxHeader {
    int width, height;
    int planes;         // 1: 8-bit indexed, 3: 24-bit in three colour planes
    int bytes_per_line; // per plane and row
};

static int pcx_word(const unsigned char *at) {
    return at[0] | at[1] << 8;
}

static bool pcx_read_header(FILE *file, const PictureBounds &bounds, PcxHeader *h, char *why,
                            size_t why_size) {
    unsigned char raw[PCX_HEADER_BYTES];
    if (fread(raw, 1, sizeof raw, file) != sizeof raw) {
        snprintf(why, why_size, "is too short to be a PCX picture");
        return false;
    }
    if (raw[0] != PCX_MANUFACTURER || raw[3] != PCX_BITS_PER_PLANE ||
        (raw[65] != 1 && raw[65] != 3)) {
        snprintf(why, why_size, "is not a PCX picture the game can read");
        return false;
    }
    // The size the library will make: maximum minus minimum plus one, each way.
    h->width = pcx_word(raw + 8) - pcx_word(raw + 4) + 1;
    h->height = pcx_word(raw + 10) - pcx_word(raw + 6) + 1;
    h->planes = raw[65];
    h->bytes_per_line = pcx_word(raw + 66);
    if (h->width < 1 || h->height < 1) {
        snprintf(why, why_size, "declares a picture of %dx%d pixels", h->width, h->height);
        return false;
    }
    if (h->width > bounds.most_width || h->height > bounds.most_height) {
        snprintf(why, why_size, "declares a %dx%d picture, larger than the %dx%d it may be",
                 h->width, h->height, bounds.most_width, bounds.most_height);
        return false;
    }
    if (h->bytes_per_line < h->width || h->bytes_per_line > h->width + PCX_MOST_ROW_PADDING) {
        snprintf(why, why_size, "declares rows of %d bytes for a width of %d", h->bytes_per_line,
                 h->width);
        return false;
    }
    return true;
}

// Walks the run-length data row by row as the library does: each row takes runs until
// it has its bytes, and a run that reaches past the row's end is cut there.
static bool pcx_data_whole(FILE *file, const PcxHeader &h, char *why, size_t why_size) {
    const long row_bytes = static_cast<long>(h.bytes_per_line) * h.planes;
    for (int y = 0; y < h.height; y++) {
        for (long x = 0; x < row_bytes;) {
            int c = getc(file);
            long count = 1;
            if (c != EOF && (c & PCX_RUN_MARK) == PCX_RUN_MARK) {
                count = c & PCX_RUN_COUNT;
                c = getc(file);
            }
            if (c == EOF) {
                snprintf(why, why_size, "ends in row %d of its %d", y + 1, h.height);
                return false;
            }
            x += count;
        }
    }
    if (h.planes == 3) return true;
    // The library takes the first palette mark after the data, and 768 bytes after it.
    for (int c; (c = getc(file)) != EOF;) {
        if (c != PCX_PALETTE_MARK) continue;
        unsigned char palette[PCX_PALETTE_BYTES];
        if (fread(palette, 1, sizeof palette, file) == sizeof palette) return true;
        break;
    }
    snprintf(why, why_size, "has no whole 256-colour palette");
    return false;
}

static bool picture_check_header(const char *name, PcxHeader *h, char *why, size_t why_size) {
    FILE *file = media_file_open(name, why, why_size);
    if (!file) return false;
    bool whole = pcx_read_header(file, picture_bounds_of(name), h, why, why_size) &&
                 pcx_data_whole(file, *h, why, why_size);
    fclose(file);
    return whole;
}

bool picture_check(const char *name, char *why, size_t why_size) {
    PcxHeader h;
    return picture_check_header(name, &h, why, why_size);
}

BITMAP *picture_load(const char *name) {
    char why[160];
    PcxHeader h;
    if (!picture_check_header(name, &h, why, sizeof why)) {
        media_file_say("%s %s", name, why);
        return nullptr;
    }
    BITMAP *picture = load_bitmap(name, nullptr);
    if (!picture) {
        media_file_say("%s could not be decoded (out of memory?)", name);
        return nullptr;
    }
    // Read by name a second time: a file changed in between is caught here.
    if (picture->w != h.width || picture->h != h.height) {
        media_file_say("%s changed while it was read", name);
        destroy_bitmap(picture);
        return nullptr;
    }
    return picture;
}

// The cell border of a font picture: palette index 255 in an 8-bit picture, pure
// yellow in any other.
static int glyph_border(BITMAP *picture) {
    int depth = bitmap_color_depth(picture);
    return depth == 8 ? GLYPH_BORDER_INDEX : makecol_depth(depth, 255, 255, 0);
}

// A cell's top-left corner: border to the right and below, and no border diagonally
// inside. getpixel gives -1 off the picture, which is never the border.
static bool glyph_corner(BITMAP *p, int x, int y, int border) {
    return getpixel(p, x, y) == border && getpixel(p, x + 1, y) == border &&
           getpixel(p, x, y + 1) == border && getpixel(p, x + 1, y + 1) != border;
}

int picture_count_glyph_cells(BITMAP *p) {
    const int border = glyph_border(p);
    int count = 0;
    int x = 0, y = 0;
    for (;;) {
        while (!glyph_corner(p, x, y, border)) {
            if (++x < p->w) continue;
            x = 0;
            if (++y >= p->h) return count;
        }
        // The cell's size: the border runs along its top and down its left side.
        int w = 0, h = 0;
        while (getpixel(p, x + w + 1, y) == border && getpixel(p, x + w + 1, y + 1) != border &&
               x + w + 1 <= p->w)
            w++;
        while (getpixel(p, x, y + h + 1) == border && getpixel(p, x + 1, y + h + 1) != border &&
               y + h + 1 <= p->h)
            h++;
        if (w <= 0 || h <= 0) return count;
        count++;
        x += w;
    }
}

FONT *picture_load_font(const char *name, int glyph_count) {
    // As the library's own font loader does: an 8-bit picture stays 8-bit, so a
    // one-colour font is drawn in the colour asked for.
    int conversion = get_color_conversion();
    set_color_conversion(COLORCONV_MOST | COLORCONV_KEEP_TRANS);
    BITMAP *picture = picture_load(name);
    set_color_conversion(conversion);
    if (!picture) return nullptr;
    int cells = picture_count_glyph_cells(picture);
    FONT *font = nullptr;
    if (cells < glyph_count)
        media_file_say("%s holds %d glyph cells; the game needs %d", name, cells, glyph_count);
    else
        font = grab_font_from_bitmap(picture);
    destroy_bitmap(picture);
    return font;
}

BITMAP *picture_create(int width, int height) {
    BITMAP *bitmap = create_bitmap(width, height);
    if (!bitmap) shell_fatal("Out of memory for a %dx%d picture\n", width, height);
    return bitmap;
}
