// icon.cpp -- the game's icon: at each size of the desktop's icon theme, and as XPM source
#include "mkimages.h"

#include <algorithm>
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

// A PAM with an alpha channel (netpbm's pamtopng makes the PNG of it), `size` pixels
// square. The mask colour is fully transparent, every other pixel opaque. Each output
// pixel is the average of the map's pixels under it, weighted by the area they cover:
// at a whole multiple of the map's size that is an exact enlargement, each pixel a
// square; between, the edges blend (with the colours weighted by their opacity, so
// the clear outside never darkens the rim).
void make_icon(const std::string &map_path, int size, const std::string &out) {
    PixMap map = pixmap_read(map_path);
    if (map.frames != 1) fail(map_path + ": an icon has one frame");
    if (map.cell_w != map.cell_h) fail(map_path + ": an icon is square");
    if (size < 1) fail("icon size must be at least 1");
    int m = map.cell_w;
    FILE *f = open_or_fail(out);
    fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", size,
            size);
    // In units of 1/size of a map pixel, output pixel X spans [X*m, X*m + m) and map
    // pixel i spans [i*size, i*size + size).
    auto overlap = [&](int out_pos, int map_pos) {
        long lo = std::max((long)out_pos * m, (long)map_pos * size);
        long hi = std::min((long)out_pos * m + m, (long)map_pos * size + size);
        return hi > lo ? hi - lo : 0;
    };
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            long sum[3] = {0, 0, 0}, opaque = 0;
            for (int j = y * m / size; j < m && j * size < (y + 1) * m; j++)
                for (int i = x * m / size; i < m && i * size < (x + 1) * m; i++) {
                    int rgb = map.legend.at(map.rows[j][i]);
                    if (rgb == MASK_RGB) continue;
                    long weight = overlap(x, i) * overlap(y, j);
                    sum[0] += weight * (rgb >> 16);
                    sum[1] += weight * (rgb >> 8 & 0xff);
                    sum[2] += weight * (rgb & 0xff);
                    opaque += weight;
                }
            long area = (long)m * m;
            unsigned char px[4] = {0, 0, 0, 0};
            if (opaque) {
                for (int c = 0; c < 3; c++) px[c] = (unsigned char)((sum[c] + opaque / 2) / opaque);
                px[3] = (unsigned char)((opaque * 255 + area / 2) / area);
            }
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
