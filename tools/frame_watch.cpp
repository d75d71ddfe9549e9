// frame_watch.cpp -- watches a game window for new frames and where player one stands in each
//
// Usage: frame_watch WINDOW_ID SECONDS [X Y W H], on the display DISPLAY names. Grabs
// the window's top-left 320x200 (the whole picture in display mode 0), or the area
// given, every 2 ms, far more often than the game's 60 frames a second, and for every
// grab that differs from the one before prints "<milliseconds> <left edge of player
// one's green in the play-field, -1 if none>" (in the area given: its leftmost green,
// from the area's own left edge). Used by tools/measure-cpu.py to see that
// no frame is missed, and by tools/frame-pacing.py for the times between frames.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

enum { PICTURE_W = 320, PICTURE_H = 200, FIELD_W = 256, POLL_US = 2000 };
static const unsigned long PLAYER_ONE_GREEN = 0x44cc44; // (68, 204, 68)

static int left_edge(XImage *image, int w) {
    if (w > image->width) w = image->width;
    for (int x = 0; x < w; x++)
        for (int y = 0; y < image->height; y++)
            if ((XGetPixel(image, x, y) & 0xffffff) == PLAYER_ONE_GREEN) return x;
    return -1;
}

int main(int argc, char **argv) {
    if (argc != 3 && argc != 7) {
        fprintf(stderr, "usage: frame_watch WINDOW_ID SECONDS [X Y W H]\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "frame_watch: cannot open the display\n");
        return 1;
    }
    Window window = strtoul(argv[1], nullptr, 0);
    double seconds = atof(argv[2]);
    int area[4] = {0, 0, PICTURE_W, PICTURE_H};
    if (argc == 7)
        for (int i = 0; i < 4; i++) area[i] = atoi(argv[3 + i]);
    std::vector<char> last;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (ms > seconds * 1000) break;
        XImage *image = XGetImage(display, window, area[0], area[1], (unsigned)area[2],
                                  (unsigned)area[3], AllPlanes, ZPixmap);
        if (!image) return 1;
        size_t size = (size_t)image->bytes_per_line * image->height;
        if (last.size() != size || memcmp(last.data(), image->data, size) != 0) {
            last.assign(image->data, image->data + size);
            printf("%.2f %d\n", ms, left_edge(image, argc == 7 ? area[2] : FIELD_W));
        }
        XDestroyImage(image);
        std::this_thread::sleep_for(std::chrono::microseconds(POLL_US));
    }
    XCloseDisplay(display);
    return 0;
}
