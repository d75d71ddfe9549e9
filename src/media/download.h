// download.h -- fetching missing or empty sound files at start-up, as a screen of the loop
#pragma once

#include <allegro.h>

#include <cstddef>

#include <vector>

#include "game/commands.h"

struct ScreenRow;

enum {
    DOWNLOAD_URL_SIZE = 512, // a URL must be shorter than this, with its terminator
};

// The sound files fetched when missing or empty, in the order of the pass, as the sound
// catalogue gives them. Each is both the local path and the tail of the file's address
// on the server.
std::vector<const char *> download_list();

// The download pass fetches every file of the list that is missing or empty from the
// server named in settings.ini ([curl] host), one after another, showing its name, its
// progress and that a key skips it.
//
// Enter removes the temporary files a killed game left (none that a running game holds)
// and starts the first missing file; when nothing is to be fetched the pass is over at
// once and draws nothing.
void download_enter();
// Moves the transfer on by what the connection allows now, without waiting for the
// server, and starts the next missing file when one ends. A key (Esc, or any key that
// goes on) ends the whole pass; so do a server that cannot be reached or stalls, and a
// file that takes longer than download_most_seconds_per_file. True when the picture
// changed.
bool download_tick(const TickCommands &commands);
// Draws straight on the display at its own size: the file's name, its per cent when the
// server gave a length, and that a key skips; all of it again after a switch to or from
// full screen, else only the per cent.
void download_draw(BITMAP *display);
// Non-zero once the pass is over: every file done, or the pass ended.
int download_done();
// Drops a transfer under way with its temporary file and gives back libcurl; also what
// a close request calls. Safe to call again.
void download_leave();

// The pass as a screen of the loop, made of the calls above.
extern const ScreenRow download_screen;

// 120 seconds; tests shorten it.
extern int download_most_seconds_per_file;

// Writes "http://" + host + "/games/pluffet/" + file into url. False, with nothing
// to fetch, when the host could change the path asked for (it holds anything but
// letters, digits and . - _ : [ ]) or the URL would not fit in size bytes.
bool download_format_url(char *url, size_t size, const char *host, const char *file);
