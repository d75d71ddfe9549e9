// drawn_icon.cpp -- the game's icon at the large sizes of the desktop's icon theme, drawn
// at each size from shapes (no enlargement of a smaller one)
#include <cmath>
#include <cstdio>
#include <vector>

#include "mkimages.h"

namespace {

// The shapes lie in the 32x32 layout of icon.map (x right, y down, in map pixels), so
// the large icons show the same Pib in the same bubble; their lines are drawn in screen
// pixels, thinner for their size than a map pixel enlarged would be.
struct Pen {
    double unit;    // screen pixels per map pixel
    double outline; // Pib's outline, in map pixels
    double rim;     // each of the bubble's two rims, in map pixels
};

struct Rgb {
    int r, g, b;
};

// The colours of icon.map.
const Rgb RIM = {60, 120, 200}, INNER_RIM = {120, 200, 240}, INSIDE = {190, 232, 252},
          WHITE = {255, 255, 255}, GREEN = {68, 204, 68}, LIGHT = {226, 236, 232},
          SHADE = {58, 74, 86}, OUTLINE = {18, 20, 34}, PUPIL = {8, 8, 24}, CHEEK = {255, 140, 170},
          MOUTH = {200, 30, 60}, FEET = {255, 170, 40}, FEET_SHADE = {190, 100, 20};

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

const double CENTRE = 16.0, BUBBLE = 15.0; // the bubble's middle and outer radius

// The colour at one point of the drawing, or none outside the bubble: each shape over
// the ones before it, as a painter lays them on.
bool colour_at(double x, double y, const Pen &pen, Rgb *out) {
    const double r = std::hypot(x - CENTRE, y - CENTRE);
    if (r > BUBBLE) return false;
    Rgb c = r > BUBBLE - pen.rim ? RIM : r > BUBBLE - 2 * pen.rim ? INNER_RIM : INSIDE;
    // the bubble's shine, an arc at its upper left
    const double angle = std::atan2(y - CENTRE, x - CENTRE);
    if (r > 10.0 && r < 11.4 && angle > -2.65 && angle < -1.7) c = WHITE;
    const double o = pen.outline;
    // the feet, under the body
    const struct { double cx, rx; } feet[] = {{11.4, 2.2}, {19.6, 2.5}};
    for (const auto &f : feet) {
        if (in_ellipse(x, y, f.cx, 23.9, f.rx + o, 1.4 + o)) c = OUTLINE;
        if (in_ellipse(x, y, f.cx, 23.9, f.rx, 1.4)) c = y > 24.4 ? FEET_SHADE : FEET;
    }
    // the body, its tuft, its shade at the lower left and its light at the upper left
    const double bx = 16.2, by = 16.4, brx = 8.6, bry = 7.4;
    if (in_ellipse(x, y, bx, by, brx + o, bry + o) || in_ellipse(x, y, 14.9, 9.2, 1.9 + o, 1.9 + o))
        c = OUTLINE;
    const bool body = in_ellipse(x, y, bx, by, brx, bry);
    if (body || in_ellipse(x, y, 14.9, 9.2, 1.9, 1.9)) c = GREEN;
    if (body && !in_ellipse(x, y, bx + 0.9, by - 0.8, brx, bry)) c = SHADE;
    if (in_ellipse(x, y, 11.4, 13.2, 1.3, 2.1) || in_ellipse(x, y, 14.7, 8.7, 0.6, 0.6)) c = LIGHT;
    // the eye, looking ahead, with its glint
    if (in_ellipse(x, y, 18.7, 15.1, 3.2 + o, 2.5 + o)) c = OUTLINE;
    if (in_ellipse(x, y, 18.7, 15.1, 3.2, 2.5)) c = WHITE;
    if (in_ellipse(x, y, 20.1, 15.0, 1.3, 1.3)) c = PUPIL;
    if (in_ellipse(x, y, 19.6, 14.4, 0.45, 0.45)) c = WHITE;
    // the cheek and the open mouth at the front of the face
    if (in_ellipse(x, y, 20.2, 18.6, 1.3, 0.7)) c = CHEEK;
    if (in_ellipse(x, y, 23.1, 19.4, 1.3 + o * 0.7, 0.9 + o * 0.7)) c = OUTLINE;
    if (in_ellipse(x, y, 23.1, 19.4, 1.3, 0.9)) c = MOUTH;
    *out = c;
    return true;
}

} // namespace

// A PAM with an alpha channel, `size` pixels square: each pixel the average of a grid of
// points of the drawing inside it, so the edges are smooth at any size.
void make_drawn_icon(int size, const std::string &out) {
    if (size < 48) fail("a drawn icon is 48 pixels or more; smaller ones are pixel maps");
    const double unit = size / 32.0;
    // Lines of one to a few screen pixels, never an enlarged map pixel's width.
    const Pen pen = {unit, (1.0 + size / 96.0) / unit, (1.0 + size / 64.0) / unit};
    const int grid = size > 128 ? 4 : 8;
    FILE *f = fopen(out.c_str(), "wb");
    if (!f) fail("cannot write " + out);
    fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", size,
            size);
    std::vector<unsigned char> row(size * 4);
    for (int py = 0; py < size; py++) {
        for (int px = 0; px < size; px++) {
            long sum[3] = {0, 0, 0}, inside = 0;
            for (int j = 0; j < grid; j++)
                for (int i = 0; i < grid; i++) {
                    Rgb c;
                    if (!colour_at((px + (i + 0.5) / grid) / unit, (py + (j + 0.5) / grid) / unit,
                                   pen, &c))
                        continue;
                    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
                    inside++;
                }
            unsigned char *p = &row[px * 4];
            for (int k = 0; k < 3; k++)
                p[k] = inside ? (unsigned char)((sum[k] + inside / 2) / inside) : 0;
            p[3] = (unsigned char)((inside * 255 + grid * grid / 2) / (grid * grid));
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    if (ferror(f) || fclose(f) != 0) fail("cannot write " + out);
}
