// bare_window.cpp -- the yardstick for the game's first picture: a bare library program
// that opens a window as the game does (32-bit colour, the size given) and fills it
//
// Usage: bare_window [WIDTH HEIGHT], on the display DISPLAY names; it then waits to be
// ended (tools/first-picture.py measures both with tools/first_picture).
#include <allegro.h>

#include <cstdlib>

int main(int argc, char **argv) {
    int w = argc == 3 ? atoi(argv[1]) : 768, h = argc == 3 ? atoi(argv[2]) : 544;
    if (allegro_init() != 0) return 1;
    install_timer();
    install_keyboard();
    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, w, h, 0, 0) != 0) return 1;
    clear_to_color(screen, makecol(255, 255, 255));
    for (;;) rest(100);
}
END_OF_MAIN()
