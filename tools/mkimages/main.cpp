// main.cpp -- the picture generator: turns the sources in assets/images into PCX files
#include "mkimages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The new bitmap from pixmap_to_bitmap belongs to this function, which frees it once saved.
void make_sheet(const std::string &source, const std::string &out) {
    BITMAP *sheet = pixmap_to_bitmap(pixmap_read(source));
    // A 32-bit sheet holds its colours in the pixels, so no palette goes with it, unlike the 8-bit
    // font.
    save_or_fail(out, sheet, nullptr);
    destroy_bitmap(sheet);
}

// Does not return, because fail does not; main relies on this when arguments are too few.
void usage() {
    fail("usage: mkimages sheet MAP OUT | font TEXT OUT | in-bubble WALK OUT | logo LETTERS OUT"
         " | studio LETTERS OUT | title LETTERS WALK TILES OUT | icon MAP SIZE OUT.pam"
         " | drawn-icon SIZE OUT.pam"
         " | xpm MAP NAME OUT");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) usage();
    // SYSTEM_NONE lets memory bitmaps work without a display; this must come before any bitmap is
    // made.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) fail("cannot start Allegro");
    set_color_depth(32);
    std::string command = argv[1];
    // Name and exact count must both match: "icon MAP SIZE OUT.pam" gives argc 5, and any other
    // count ends in usage.
    if (command == "sheet" && argc == 4)
        make_sheet(argv[2], argv[3]);
    else if (command == "font" && argc == 4)
        make_font(argv[2], argv[3]);
    else if (command == "in-bubble" && argc == 4)
        make_in_bubble(argv[2], argv[3]);
    else if (command == "logo" && argc == 4)
        make_logo(argv[2], argv[3]);
    else if (command == "studio" && argc == 4)
        make_studio_splash(argv[2], argv[3]);
    else if (command == "icon" && argc == 5)
        make_icon(argv[2], atoi(argv[3]), argv[4]);
    else if (command == "drawn-icon" && argc == 4)
        make_drawn_icon(atoi(argv[2]), argv[3]);
    else if (command == "xpm" && argc == 5)
        make_xpm(argv[2], argv[3], argv[4]);
    else if (command == "title" && argc == 6)
        make_title_splash(argv[2], argv[3], argv[4], argv[5]);
    else
        usage();
    return 0;
}
