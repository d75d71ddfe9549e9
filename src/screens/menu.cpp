// menu.cpp -- the game's own menu: its pages, CONTROLS and the join line among them
//
// One screen of the loop holds every page; each page is a list the cursor moves
// through, a text to read or a line to type. Esc, Backspace or a pad's button 1 go
// back one page, and from the first page back to the title.
#include "screens/menu.h"

#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "display/lines.h"
#include "display/palette.h"
#include "media/picture.h"
#include "game/player.h"
#include "net/link.h"
#include "screens/joins.h"
#include "screens/lobby.h"
#include "screens/menu_options.h"
#include "screens/menu_page.h"
#include "screens/menu_rounds.h"
#include "screens/starfield.h"
#include "screens/typed_line.h"
#include "shell/globals.h"
#include "shell/keynames.h"
#include "shell/settings.h"

// PAGE_WATCH is the join line's page again, leading to a watcher's seat.
enum MenuPage {
    PAGE_MAIN,
    PAGE_CONTROLS,
    PAGE_OPTIONS,
    PAGE_MACHINES,
    PAGE_JOIN,
    PAGE_WATCH,
    // Must stay last: menu_cursor is sized from it, with one place for each page.
    PAGE_ROUNDS
};

// An entry of a list page: the page it opens, or the menu's outcome.
struct MenuEntry {
    const char *text;
    // Read only when outcome is 0; an entry with an outcome just needs some page here, as PLAY and
    // QUIT have.
    MenuPage opens;
    int outcome; // 0: opens the page
};

// clang-format off
static const MenuEntry main_entries[] = {
    {"PLAY",            PAGE_MAIN,     MENU_TO_CREDITS},
    {"CONTROLS",        PAGE_CONTROLS, 0},
    {"OPTIONS",         PAGE_OPTIONS,  0},
    {"TWO MACHINES",    PAGE_MACHINES, 0},
    {"RECORDED ROUNDS", PAGE_ROUNDS,   0},
    {"QUIT",            PAGE_MAIN,     MENU_TO_QUIT},
};
static const MenuEntry machine_entries[] = {
    {"HOST A GAME", PAGE_MACHINES, MENU_TO_HOST},
    {"JOIN A GAME", PAGE_JOIN,     0},
    {"WATCH A GAME", PAGE_WATCH,   0},
};
// clang-format on

struct ListPage {
    MenuPage page;
    const char *name;
    const MenuEntry *entries;
    int count;
    MenuPage back; // the page Esc goes back to; PAGE_MAIN's own goes to the title
};
static const ListPage list_pages[] = {
    {PAGE_MAIN, "MENU", main_entries, sizeof main_entries / sizeof main_entries[0], PAGE_MAIN},
    {PAGE_MACHINES, "TWO MACHINES", machine_entries,
     sizeof machine_entries / sizeof machine_entries[0], PAGE_MAIN},
};

// Finds the row of a page that is a plain list. Null means that the page has its own code, and
// open_page, page_tick and menu_draw branch on that.
static const ListPage *list_page(MenuPage page) {
    for (const ListPage &l : list_pages)
        if (l.page == page) return &l;
    return nullptr;
}

// The longest list, the main one with six entries, ends at 56 + 5 * 16 = 136, above the hint that
// list_draw puts at 160. A seventh entry would reach 152 and crowd it.
enum {
    LIST_Y = 56,
    LIST_STEP = 16,
};

// --- the menu's state ------------------------------------------------------------------

static BITMAP *menu_sky = nullptr; // the starfield, drawn once each time the menu comes
static MenuPage menu_page = PAGE_MAIN;
// Indexed by MenuPage, though only the list pages use their places. Opening a page leaves its
// place alone, so going back to a list finds the cursor on the entry chosen there before.
static int menu_cursor[PAGE_ROUNDS + 1];
// 0 while the menu goes on; any other value is handed out by menu_done as the menu's result.
static int menu_outcome = 0;
static bool menu_resume = false; // come back to the page left, after the lobby
static char menu_note[160];      // a line for the player under the page
static TypedLine join_line;
// Read from the file again each time the join or watch page is opened.
static Joins joins;
static int joins_cursor = -1; // the last joined address shown in the line, -1: typed
// The accepted line as typed, then its host and port as net_link_parse_join split them. They are
// static, so they still hold after the menu is left, when the getters below are of use.
static char join_target[TYPED_LINE_SIZE];
static char join_host[TYPED_LINE_SIZE];
static int join_port = 0;

const char *menu_join_target() {
    return join_target;
}

const char *menu_join_host() {
    return join_host;
}

int menu_join_port() {
    return join_port;
}

// Works once, for the next menu_enter, which clears the mark again; it has to be called before the
// menu is entered.
void menu_come_back() {
    menu_resume = true;
}

const Recording *menu_watching() {
    return rounds_page_chosen();
}

void menu_watched() {
    rounds_page_watched();
    menu_resume = true;
}

// Switches the page and prepares what it needs. It empties the note, so a caller with something to
// say on the new page must write the note after this call.
static void open_page(MenuPage page) {
    menu_page = page;
    menu_note[0] = 0;
    if (list_page(page)) return;
    if (page == PAGE_OPTIONS) menu_options_enter();
    if (page == PAGE_ROUNDS) rounds_page_enter();
    if (page == PAGE_JOIN || page == PAGE_WATCH) {
        joins_read(&joins, MENU_JOINS_FILE);
        // The newest address is already in the line, so Enter alone joins the last game again.
        // With none kept the line starts empty and counts as typed.
        joins_cursor = joins.count ? 0 : -1;
        typed_line_start(&join_line, TYPED_ADDRESS, TYPED_LINE_SIZE - 1,
                         joins.count ? joins.address[0] : "");
    }
}

static void menu_enter() {
    menu_sky = picture_create(LOGICAL_W, LOGICAL_H);
    clear_bitmap(menu_sky);
    draw_starfield(menu_sky);
    menu_outcome = 0;
    // On a return, open_page is not called: the page, the cursors and the typed line stand as they
    // were left. Otherwise the menu starts on the first page with each cursor at the top.
    if (!menu_resume) {
        for (int &c : menu_cursor) c = 0;
        open_page(PAGE_MAIN);
    }
    menu_resume = false;
}

// --- the pages' ticks ------------------------------------------------------------------

static bool list_tick(const ListPage &l, const TickCommands &c) {
    int was = menu_cursor[l.page];
    int step = menu_list_step(&menu_cursor[l.page], l.count, c);
    if (step == MENU_LIST_BACK) {
        // The main page's back names itself, so it needs its own case here; without it Esc would
        // only open the same page again.
        if (l.page == PAGE_MAIN)
            menu_outcome = MENU_TO_TITLE;
        else
            open_page(l.back);
        return true;
    }
    if (step == MENU_LIST_CHOSEN) {
        const MenuEntry &e = l.entries[menu_cursor[l.page]];
        if (e.outcome)
            menu_outcome = e.outcome;
        else
            open_page(e.opens);
        return true;
    }
    return menu_cursor[l.page] != was;
}

// The join line: typed, or one of the last addresses joined, picked with Up and Down.
static bool join_tick(const TickCommands &c) {
    if (c.pressed & COMMAND_LEAVE || c.pad_pressed[0] & (1u << MENU_PAD_BACK)) {
        open_page(PAGE_MACHINES);
        return true;
    }
    if (joins.count && c.menu & (MENU_UP | MENU_DOWN)) {
        // Up is a step of count - 1, which modulo count is one back without going below zero. With
        // 3 kept, Up from 0 gives (0 + 2) % 3 = 2 and Down from 2 gives 0. A typed line counts as
        // place 0, so from it Down gives 1.
        int step = c.menu & MENU_UP ? joins.count - 1 : 1;
        joins_cursor = ((joins_cursor < 0 ? 0 : joins_cursor) + step) % joins.count;
        typed_line_start(&join_line, TYPED_ADDRESS, TYPED_LINE_SIZE - 1,
                         joins.address[joins_cursor]);
        return true;
    }
    // The text before this tick's keys, to tell afterwards whether they changed it.
    char before[TYPED_LINE_SIZE];
    snprintf(before, sizeof before, "%s", join_line.text);
    // The line takes its keys before the pad is looked at; with the two sides swapped, a press of
    // the pad's button would skip typed_line_take for that tick.
    bool enter = typed_line_take(&join_line, c) || c.pad_pressed[0] & (1u << MENU_PAD_CHOOSE);
    bool changed = strcmp(before, join_line.text) != 0;
    // An edited line is no longer the picked address, so no row of the list stays marked.
    if (changed) joins_cursor = -1;
    if (!enter) return changed;
    // A line that cannot be read as an address sets no outcome: the page stays, with the text
    // still there to correct. The note quotes at most 40 characters of it.
    if (!net_link_parse_join(join_line.text, join_host, sizeof join_host, &join_port)) {
        snprintf(menu_note, sizeof menu_note,
                 "\"%.40s\" is no address: give ADDRESS or ADDRESS:PORT", join_line.text);
        return true;
    }
    snprintf(join_target, sizeof join_target, "%s", join_line.text);
    // A failed write does not stop the joining; joins_add has already put the address into the
    // list in memory.
    if (!joins_add(&joins, join_target, MENU_JOINS_FILE))
        fprintf(stderr, "Pluffet: %s cannot be written; the address is not kept\n",
                MENU_JOINS_FILE);
    // The one point where the two pages part in what they do: the same line leads to a player's
    // seat or to a watcher's.
    menu_outcome = menu_page == PAGE_WATCH ? MENU_TO_WATCH_GAME : MENU_TO_JOIN;
    return true;
}

// Hands the tick to the page now open. List pages are served from their table first, so the switch
// sees only the others, and its default is left with CONTROLS.
static bool page_tick(const TickCommands &c) {
    if (const ListPage *l = list_page(menu_page)) return list_tick(*l, c);
    switch (menu_page) {
    case PAGE_OPTIONS: {
        bool left = false;
        bool changed = menu_options_tick(c, &left);
        if (left) {
            open_page(PAGE_MAIN);
            // Fetched after open_page, which would have wiped it, so what the options page has to
            // say appears under the main page.
            if (const char *note = menu_options_note())
                snprintf(menu_note, sizeof menu_note, "%s", note);
        }
        return changed || left;
    }
    case PAGE_JOIN:
    case PAGE_WATCH:
        return join_tick(c);
    case PAGE_ROUNDS: {
        bool left = false, watch = false;
        bool changed = rounds_page_tick(c, &left, &watch);
        if (left) open_page(PAGE_MAIN);
        if (watch) menu_outcome = MENU_TO_WATCH;
        return changed;
    }
    default: {
        // CONTROLS is read, then left.
        int none = 0;
        // A list of no entries, used only to learn whether the player chose or went back; either
        // one leaves the page.
        if (menu_list_step(&none, 0, c) == 0) return false;
        open_page(PAGE_MAIN);
        return true;
    }
    }
}

// While a line is typed (or a key is awaited), the keys that type are the page's, not
// the game's commands.
static bool menu_tick(const TickCommands &c) {
    bool changed = page_tick(c);
    // Asked after the page's tick, so it fits the page now open: a tick that opens the join page
    // turns typing on at once, and one that leaves it or ends the menu turns it off.
    commands_typing(!menu_outcome && (menu_page == PAGE_JOIN || menu_page == PAGE_WATCH ||
                                      (menu_page == PAGE_OPTIONS && menu_options_typing())));
    return changed;
}

// --- the pages' pictures ---------------------------------------------------------------

static void list_draw(BITMAP *frame, const ListPage &l) {
    menu_draw_heading(frame, l.name);
    for (int i = 0; i < l.count; i++) {
        bool on = i == menu_cursor[l.page];
        char text[48];
        snprintf(text, sizeof text, on ? "> %s <" : "%s", l.entries[i].text);
        menu_text_centre(frame, text, LIST_Y + LIST_STEP * i,
                         on ? PALETTE_WHITE : PALETTE_PLAYER_TWO_CYAN);
    }
    menu_text_centre(frame, "ENTER CHOOSES, ESC GOES BACK", 160, PALETTE_MAGENTA);
}

// CONTROLS: what each player's five actions and pad buttons are now, then the game's.
// A key's name is ten characters at most, so every row fits the picture's width.
enum { CONTROLS_LABEL_X = 16, CONTROLS_ONE_X = 112, CONTROLS_TWO_X = 216, CONTROLS_STEP = 9 };

static void controls_draw(BITMAP *frame) {
    menu_draw_heading(frame, "CONTROLS");
    struct Row {
        const char *name;
        // Points to a member, not to a value, so one row reads the same setting from both players.
        int Player::*field;
        bool button;
    };
    static const Row rows[] = {
        {"WALK LEFT", &Player::key_left, false}, {"WALK RIGHT", &Player::key_right, false},
        {"JUMP", &Player::key_up, false},        {"LAUGH", &Player::key_down, false},
        {"BLOW", &Player::key_fire, false},      {"PAD JUMP", &Player::pad_jump, true},
        {"PAD BLOW", &Player::pad_blow, true},
    };
    static const PaletteColour colours[2] = {PALETTE_PLAYER_ONE_GREEN, PALETTE_PLAYER_TWO_CYAN};
    static const int columns[2] = {CONTROLS_ONE_X, CONTROLS_TWO_X};
    const int white = palette_colour(PALETTE_WHITE), yellow = palette_colour(PALETTE_YELLOW);
    textout_ex(frame, game_font, "PLAYER ONE", CONTROLS_ONE_X, 34, palette_colour(colours[0]), 0);
    textout_ex(frame, game_font, "PLAYER TWO", CONTROLS_TWO_X, 34, palette_colour(colours[1]), 0);
    // Seven rows from 46 in steps of 9 put the stick's line at 109. The game's keys start 14
    // lower, at 123, and their sixth row is at 168, above the closing hint at 184. A row more in
    // either table moves all below it except that hint.
    int y = 46;
    for (const Row &r : rows) {
        textout_ex(frame, game_font, r.name, CONTROLS_LABEL_X, y, white, 0);
        for (int i = 0; i < 2; i++) {
            int value = players[i].*r.field;
            char text[24];
            // The field holds a pad button's number or a key code; only a key code has a name to
            // look up.
            if (r.button)
                snprintf(text, sizeof text, "BUTTON %d", value);
            else
                snprintf(text, sizeof text, "%s", menu_key_name(value));
            textout_ex(frame, game_font, text, columns[i], y, palette_colour(colours[i]), 0);
        }
        y += CONTROLS_STEP;
    }
    textout_ex(frame, game_font, "A PAD'S STICK WALKS, JUMPS AND LAUGHS", CONTROLS_LABEL_X, y,
               white, 0);
    // The game's keys, as the settings have them now.
    char values[6][32];
    snprintf(values[0], sizeof values[0], "ESC");
    snprintf(values[1], sizeof values[1], "%s OR PAUSE",
             menu_key_name(settings_number(SETTING_PAUSE)));
    snprintf(values[2], sizeof values[2], "BUTTON %d", settings_number(SETTING_PAD_PAUSE));
    snprintf(values[3], sizeof values[3], "%s", menu_key_name(settings_number(SETTING_MUTE)));
    snprintf(values[4], sizeof values[4], "%s OR ALT+ENTER",
             menu_key_name(settings_number(SETTING_FULLSCREEN)));
    snprintf(values[5], sizeof values[5], "%s OR BUTTON %d", menu_key_name(COMMANDS_MENU_KEY),
             MENU_PAD_OPEN);
    static const char *const names[6] = {"LEAVE", "PAUSE",       "PAD PAUSE",
                                         "MUTE",  "FULL SCREEN", "MENU"};
    y += 14;
    for (int i = 0; i < 6; i++, y += CONTROLS_STEP) {
        textout_ex(frame, game_font, names[i], CONTROLS_LABEL_X, y, yellow, 0);
        textout_ex(frame, game_font, values[i], CONTROLS_ONE_X, y, yellow, 0);
    }
    menu_text_centre(frame, "ESC GOES BACK", 184, PALETTE_MAGENTA);
}

static void join_draw(BITMAP *frame) {
    const bool watch = menu_page == PAGE_WATCH;
    menu_draw_heading(frame, watch ? "WATCH A GAME" : "JOIN A GAME");
    int y = 40;
    if (joins.count) {
        textout_ex(frame, game_font, "LAST JOINED:", 16, y, palette_colour(PALETTE_MAGENTA), 0);
        for (int i = 0; i < joins.count; i++) {
            char shown[40];
            snprintf(shown, sizeof shown, "%.36s", joins.address[i]);
            // Rows lie 10 apart from 50 on, so the five addresses kept at most end at 90, clear of
            // the input line's label at 112.
            textout_ex(frame, game_font, shown, 32, y + 10 * (i + 1),
                       palette_colour(i == joins_cursor ? PALETTE_WHITE : PALETTE_PLAYER_TWO_CYAN),
                       0);
        }
    }
    textout_ex(frame, game_font, "ADDRESS[:PORT]", 16, 112, palette_colour(PALETTE_YELLOW), 0);
    // The line's end, with a cursor, as much as the screen's width shows.
    char shown[40];
    size_t n = strlen(join_line.text);
    // Shows the last 36 characters, where typing goes on: a line of 50 is shown from its character
    // 14. The list above cuts the other way and shows each address from its start.
    snprintf(shown, sizeof shown, "%.36s_", join_line.text + (n > 36 ? n - 36 : 0));
    textout_ex(frame, game_font, shown, 16, 124, palette_colour(PALETTE_WHITE), 0);
    menu_text_centre(frame, watch ? "ENTER WATCHES, ESC GOES BACK" : "ENTER JOINS, ESC GOES BACK",
                     148, PALETTE_MAGENTA);
}

static void menu_draw(BITMAP *frame) {
    // The sky covers the whole frame first, so nothing of the page drawn before shows through.
    blit(menu_sky, frame, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
    if (const ListPage *l = list_page(menu_page)) {
        list_draw(frame, *l);
    } else {
        switch (menu_page) {
        case PAGE_CONTROLS:
            controls_draw(frame);
            break;
        case PAGE_OPTIONS:
            menu_options_draw(frame);
            break;
        case PAGE_JOIN:
        case PAGE_WATCH:
            join_draw(frame);
            break;
        // Only PAGE_ROUNDS comes here; a new page without a case of its own would be drawn as the
        // recorded rounds.
        default:
            rounds_page_draw(frame);
            break;
        }
    }
    if (menu_page != PAGE_OPTIONS && menu_page != PAGE_ROUNDS)
        menu_draw_note(frame, menu_note, MENU_NOTE_REFUSAL);
}

static int menu_done() {
    return menu_outcome;
}

static void menu_leave() {
    // The menu may be left while a line is being typed; without this the keys would stay with the
    // typing on the next screen. The page and cursors are kept, as a return through menu_resume
    // needs them.
    commands_typing(false);
    if (menu_sky) destroy_bitmap(menu_sky);
    menu_sky = nullptr;
}

const ScreenRow menu_screen = {"menu", menu_enter, menu_tick, menu_draw,
                               false,  menu_done,  menu_leave};
