// front.cpp -- PLACEHOLDER: title and credits wait for their keys
#include "screens/front.h"

void show_splash_screens() {}
bool title_screen() {
    clear_keybuf();
    return (readkey() >> 8) != KEY_ESC;
}
int credits_screen() {
    for (;;) {
        int c = readkey() & 0xff;
        if (c == '1' || c == '2') return c - '0';
    }
}
void title_compose(BITMAP *, BITMAP *) {}
void credits_compose(BITMAP *) {}
