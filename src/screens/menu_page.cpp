// menu_page.cpp -- what the menu's pages share
#include "screens/menu_page.h"

#include "display/palette.h"
#include "screens/lobby.h"
#include "shell/globals.h"
#include "shell/keynames.h"

// Turns a tick's commands into a list choice or a cursor move, and draws the heading, centred
// lines and bottom note that frame a menu page's own rows.
enum { SCREEN_CENTRE = 160, HEADING_Y = 8, NOTE_Y = 176, NOTE_LINES = 2 };

int menu_list_step(int *cursor, int count, const TickCommands &c) {
    // Back is tested first, so it wins over a choice in the same tick, and either one leaves the
    // cursor where it was.
    if (c.pressed & COMMAND_LEAVE || c.moves & MOVE_BACK) return MENU_LIST_BACK;
    if (c.moves & MOVE_CHOOSE) return MENU_LIST_CHOSEN;
    // Adding count - 1 steps up without going negative: from 0 of 12, (0 + 11) % 12 = 11. An empty
    // list skips both remainders, which would divide by zero.
    if (count > 0 && c.menu & MENU_UP) *cursor = (*cursor + count - 1) % count;
    if (count > 0 && c.menu & MENU_DOWN) *cursor = (*cursor + 1) % count;
    return 0;
}

void menu_text_centre(BITMAP *frame, const char *text, int y, PaletteColour colour) {
    textout_centre_ex(frame, game_font, text, SCREEN_CENTRE, y, palette_colour(colour), 0);
}

void menu_draw_heading(BITMAP *frame, const char *name) {
    menu_text_centre(frame, name, HEADING_Y, PALETTE_YELLOW);
    hline(frame, 24, 24, 296, palette_colour(PALETTE_DARK_BLUE));
    hline(frame, 24, 27, 296, palette_colour(PALETTE_DARK_BLUE));
}

void menu_draw_note(BITMAP *frame, const char *note, MenuNote kind) {
    // Indexed by MenuNote, so the order must follow that enum.
    static const PaletteColour colours[] = {PALETTE_MAGENTA, PALETTE_WHITE, PALETTE_YELLOW};
    if (!note || !*note) return;
    char lines[NOTE_LINES][LOBBY_LINE_SIZE];
    int n = lobby_wrap(note, lines, NOTE_LINES);
    for (int i = 0; i < n; i++) menu_text_centre(frame, lines[i], NOTE_Y + 8 * i, colours[kind]);
}

const char *menu_key_name(int scancode) {
    const char *name = keyname_of(scancode);
    return name ? name : "NONE";
}
