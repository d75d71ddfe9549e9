// menu_rounds.cpp -- the menu's RECORDED ROUNDS page
#include "screens/menu_rounds.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/palette.h"
#include "game/kept_rounds.h"
#include "game/level.h"
#include "screens/menu_page.h"
#include "screens/round_screen.h"
#include "shell/globals.h"
#include "shell/ticks.h"

// Lists the rounds kept in a folder, newest first, for the player to watch or remove. Entering the
// page reads the folder into rows, which the ticks and the drawing share with the cursor, the
// scroll position and the note; a removal reads it again. Choosing a round loads it into one
// Recording, which stays in place for the playback and is what the playback's report is compared
// with afterwards.
struct KeptRow {
    std::string file; // its path, in the folder of kept rounds
    std::string shown;
    std::string order; // newest last when sorted: the minute, then the number in it
};

static std::vector<KeptRow> rows;
static int cursor = 0;
static int first_shown = 0;
static int delete_armed = -1; // the row a first Delete marked, -1: none
static std::string note;
static MenuNote note_kind = MENU_NOTE_WAIT;
// Handed out by address: the pointer stays good, but the next choice overwrites what it points to.
static Recording chosen;

enum { ROWS_Y = 40, ROW_STEP = 10, ROWS_SHOWN = 12, ROW_X = 16 };

// "one-keyboard" or "two-machines" from a kept round's name, and its number within the
// minute (1 without one).
static void name_parts(const std::string &name, std::string *how, int *n) {
    *how = name.find("two-machines") != std::string::npos ? "TWO MACHINES" : "ONE KEYBOARD";
    *n = 1;
    // The number counts only when digits alone fill the space between the last dash and ".rec":
    // "-two-machines-2.rec" gives 2, while "-two-machines.rec" has "machines" there and stays 1.
    size_t dot = name.rfind(".rec"), dash = name.rfind('-', dot);
    if (dot != std::string::npos && dash != std::string::npos && dash + 1 < dot &&
        strspn(name.c_str() + dash + 1, "0123456789") == dot - dash - 1)
        *n = atoi(name.c_str() + dash + 1);
}

static void read_rows() {
    // Cleared before the folder is opened, so a folder that cannot be opened leaves an empty list
    // rather than the old one.
    rows.clear();
    DIR *dir = opendir(KEPT_ROUNDS_FOLDER);
    if (!dir) return;
    while (struct dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        // The cuts at fixed places below depend on this filter: substr throws when its start lies
        // past the end of the name.
        if (!kept_rounds_is_ours(name)) continue;
        KeptRow row;
        row.file = std::string(KEPT_ROUNDS_FOLDER) + "/" + name;
        Recording r;
        char why[256];
        std::string how;
        int n;
        name_parts(name, &how, &n);
        char order[32];
        // The first fifteen characters are the date and minute. Padding the number makes text
        // order agree with number order up to 999: 002 sorts before 010, where a bare 2 would sort
        // after 10.
        snprintf(order, sizeof order, "%.15s-%03d", name.c_str(), n);
        row.order = order;
        char shown[64];
        // YYYY-MM-DD-HHMM as YYYY-MM-DD HH:MM.
        std::string when = name.substr(0, 10) + " " + name.substr(11, 2) + ":" + name.substr(13, 2);
        if (record_load(row.file.c_str(), &r, why, sizeof why)) {
            // Whole seconds, the remainder dropped; 95 of them show as 1:35.
            long seconds = static_cast<long>(r.ticks.size()) / TICKS_PER_SECOND;
            snprintf(shown, sizeof shown, "%s %s %dP %ld:%02ld", when.c_str(), how.c_str(),
                     r.header.players, seconds / 60, seconds % 60);
        } else {
            // A file that fails to load still gets its row, so it can be removed from here.
            snprintf(shown, sizeof shown, "%s %s UNREADABLE", when.c_str(), how.c_str());
        }
        row.shown = shown;
        rows.push_back(row);
    }
    closedir(dir);
    std::sort(rows.begin(), rows.end(),
              [](const KeptRow &a, const KeptRow &b) { return a.order > b.order; });
}

// Clears the note too, so calling this after rounds_page_watched() would lose what that had to
// say.
void rounds_page_enter() {
    read_rows();
    cursor = 0;
    first_shown = 0;
    delete_armed = -1;
    note.clear();
}

int rounds_page_count() {
    return static_cast<int>(rows.size());
}

// The index is not checked, and the text is good only until the rows are read again.
const char *rounds_page_row(int i) {
    return rows[i].shown.c_str();
}

const Recording *rounds_page_chosen() {
    return &chosen;
}

// The chosen round read and checked as --play checks it; false, with the reason on the
// page, for one that cannot be played.
static bool choose(const KeptRow &row) {
    char why[512];
    Level level{};
    bool whole = record_load(row.file.c_str(), &chosen, why, sizeof why);
    // The level check needs the tiles; when they are not read, the result of loading stands alone.
    if (whole && level_read_tiles(chosen.header.round, &level))
        whole = record_check_level(&chosen, &level, why, sizeof why);
    if (whole) return true;
    note = why;
    note_kind = MENU_NOTE_REFUSAL;
    return false;
}

// As --play tells it: a round that went apart from this game is also a line on stderr.
void rounds_page_watched() {
    PlaybackReport report = round_screen_playback_report();
    long total = static_cast<long>(chosen.ticks.size());
    char text[120];
    // The three outcomes run from worst to best, and the checksum is compared only after every
    // tick was played, since a round left early has not reached the state it describes. Leaving
    // early and a full match replace this colour with their own.
    note_kind = MENU_NOTE_REFUSAL;
    if (report.apart_at) {
        snprintf(text, sizeof text, "IT WENT APART FROM THIS GAME AFTER TICK %ld", report.apart_at);
        fprintf(stderr,
                "pluffet: %s went apart from this game after tick %ld: its state differs "
                "from the one recorded\n",
                chosen.name.c_str(), report.apart_at);
    } else if (report.ticks < total) {
        snprintf(text, sizeof text, "LEFT AFTER %ld OF ITS %ld TICKS", report.ticks, total);
        note_kind = MENU_NOTE_HINT;
    } else if (report.checksum != chosen.final_checksum) {
        snprintf(text, sizeof text, "ITS LAST TICK DIFFERS FROM THE ONE RECORDED");
    } else {
        snprintf(text, sizeof text, "PLAYED TO ITS END AS RECORDED");
        note_kind = MENU_NOTE_WAIT;
    }
    note = text;
}

bool rounds_page_tick(const TickCommands &c, bool *left, bool *watch) {
    int count = rounds_page_count();
    int was = cursor;
    // The first press marks the row and the second removes it. Moving the cursor takes the mark
    // away, so a second press cannot remove a row other than the one marked.
    if (c.moves & MOVE_DELETE && count) {
        if (delete_armed != cursor) {
            delete_armed = cursor;
            note = "PRESS DELETE AGAIN TO REMOVE IT";
            note_kind = MENU_NOTE_WAIT;
            return true;
        }
        if (unlink(rows[cursor].file.c_str()) != 0) {
            note = "IT CANNOT BE REMOVED";
            note_kind = MENU_NOTE_REFUSAL;
        } else {
            note.clear();
        }
        // The cursor keeps its index, which now holds the next older round. Removing the last of
        // five leaves min(4, 3) = 3, and an emptied list gives 0.
        int keep = cursor;
        read_rows();
        cursor = std::min(keep, std::max(0, rounds_page_count() - 1));
        delete_armed = -1;
        return true;
    }
    int step = menu_list_step(&cursor, count, c);
    if (step == MENU_LIST_BACK) {
        *left = true;
        return true;
    }
    // A refused round also returns true, because its reason has to be drawn; an empty list ignores
    // the choice.
    if (step == MENU_LIST_CHOSEN && count) {
        *watch = choose(rows[cursor]);
        return true;
    }
    if (cursor != was) {
        delete_armed = -1;
        note.clear();
    }
    // Scrolls just far enough to show the cursor: wrapping up from the first of 20 rows puts it at
    // 19, and 19 - 12 + 1 = 8 becomes the top row.
    if (cursor < first_shown) first_shown = cursor;
    if (cursor >= first_shown + ROWS_SHOWN) first_shown = cursor - ROWS_SHOWN + 1;
    return cursor != was;
}

void rounds_page_draw(BITMAP *frame) {
    menu_draw_heading(frame, "RECORDED ROUNDS");
    if (rows.empty()) {
        menu_text_centre(frame, "NO ROUNDS KEPT YET", 88, PALETTE_PLAYER_TWO_CYAN);
    } else {
        for (int i = first_shown; i < rounds_page_count() && i < first_shown + ROWS_SHOWN; i++) {
            bool on = i == cursor;
            // The marker or a space always fills the first cell, so a row's text does not shift
            // when the cursor reaches it.
            textprintf_ex(frame, game_font, ROW_X - 8, ROWS_Y + ROW_STEP * (i - first_shown),
                          palette_colour(on ? PALETTE_WHITE : PALETTE_PLAYER_TWO_CYAN), 0, "%s%s",
                          on ? ">" : " ", rows[i].shown.c_str());
        }
    }
    if (note.empty())
        menu_draw_note(frame,
                       rows.empty() ? "ESC GOES BACK"
                                    : "ENTER WATCHES, DELETE TWICE REMOVES, ESC GOES BACK",
                       MENU_NOTE_HINT);
    else
        menu_draw_note(frame, note.c_str(), note_kind);
}
