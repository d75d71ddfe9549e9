// lines.cpp -- draws a table of placed texts and rules
#include "display/lines.h"

// Every rule spans the same stretch of the screen.
enum { RULE_LEFT = 24, RULE_RIGHT = 296 };

void lines_draw(BITMAP *buffer, FONT *font, const ScreenLine *lines, int count, int background) {
    for (int i = 0; i < count; i++) {
        const ScreenLine &l = lines[i];
        int colour = palette_colour(l.colour);
        switch (l.kind) {
        case LINE_CENTRE:
            textout_centre_ex(buffer, font, l.text, l.x, l.y, colour, background);
            break;
        case LINE_LEFT:
            textout_ex(buffer, font, l.text, l.x, l.y, colour, background);
            break;
        case LINE_RIGHT:
            textout_right_ex(buffer, font, l.text, l.x, l.y, colour, background);
            break;
        case LINE_RULE:
            hline(buffer, RULE_LEFT, l.y, RULE_RIGHT, colour);
            break;
        }
    }
}
