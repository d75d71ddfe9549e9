// icon.cpp -- the game's icon: enlarged for the desktop's icon theme, and as XPM source
#include "mkimages.h"

#include <cstdio>

namespace {

FILE *open_or_fail(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    return f;
}

void close_or_fail(FILE *f, const std::string &path) {
    if (ferror(f) || fclose(f) != 0) fail("cannot write " + path);
}

} // namespace

// A PAM with an alpha channel (netpbm's pamtopng makes the PNG of it): the mask colour
// becomes fully transparent, every other pixel opaque, each pixel a scale-sized square.
void make_icon(const std::string &map_path, int scale, const std::string &out) {
    PixMap map = pixmap_read(map_path);
    if (map.frames != 1) fail(map_path + ": an icon has one frame");
    if (scale < 1) fail("icon scale must be at least 1");
    int w = map.cell_w * scale, h = map.cell_h * scale;
    FILE *f = open_or_fail(out);
    fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int rgb = map.legend.at(map.rows[y / scale][x / scale]);
            bool clear = rgb == MASK_RGB;
            unsigned char px[4] = {
                (unsigned char)(clear ? 0 : rgb >> 16), (unsigned char)(clear ? 0 : rgb >> 8),
                (unsigned char)(clear ? 0 : rgb), (unsigned char)(clear ? 0 : 255)};
            fwrite(px, 1, sizeof px, f);
        }
    close_or_fail(f, out);
}

// XPM is C source: the game includes it and hands it to the library's X11 driver as the
// window's icon. The map's own symbols are kept; the mask becomes "None".
void make_xpm(const std::string &map_path, const std::string &name, const std::string &out) {
    PixMap map = pixmap_read(map_path);
    if (map.frames != 1) fail(map_path + ": an icon has one frame");
    for (const auto &entry : map.legend)
        if (entry.first == '"' || entry.first == '\\')
            fail(map_path + ": an XPM symbol cannot be a quote or a backslash");
    FILE *f = open_or_fail(out);
    fprintf(f, "/* XPM */\n/* Drawn by mkimages from %s; edit that file, not this one. */\n",
            map.path.substr(map.path.find_last_of('/') + 1).c_str());
    fprintf(f, "static const char *const %s[] = {\n\"%d %d %d 1\",\n", name.c_str(), map.cell_w,
            map.cell_h, (int)map.legend.size());
    for (const auto &[symbol, rgb] : map.legend) {
        if (rgb == MASK_RGB)
            fprintf(f, "\"%c c None\",\n", symbol);
        else
            fprintf(f, "\"%c c #%06X\",\n", symbol, rgb);
    }
    for (size_t y = 0; y < map.rows.size(); y++)
        fprintf(f, "\"%s\"%s\n", map.rows[y].c_str(), y + 1 < map.rows.size() ? "," : "");
    fprintf(f, "};\n");
    close_or_fail(f, out);
}
