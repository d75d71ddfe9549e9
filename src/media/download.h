// download.h -- fetching missing or empty sound files at start-up, a step at a time
#pragma once

#include <cstddef>

#include <vector>

enum {
    DOWNLOAD_URL_SIZE = 512,   // a URL must be shorter than this, with its terminator
    DOWNLOAD_NO_PER_CENT = -1, // the server gave no length, or nothing has come yet
};

// The sound files fetched when missing or empty, in the order of the pass, as the sound
// catalogue gives them. Each is both the local path and the tail of the file's address
// on the server.
std::vector<const char *> download_list();

// The download pass fetches every file of the list that is missing or empty from the
// server named in settings.ini ([curl] host), one after another.
//
// Enter removes the temporary files a killed game left (none that a running game holds)
// and starts the first missing file; when nothing is to be fetched the pass is over at
// once.
void download_enter();
// Moves the transfer on by what the connection allows now, without waiting for the
// server, and starts the next missing file when one ends. A server that cannot be
// reached or stalls ends the whole pass, and so does a file that takes longer than
// download_most_seconds_per_file.
void download_step();
// Ends the whole pass, the file under way with it (the player skipped it).
void download_skip();
// The file under way or last tried, null before the first; its per cent when the server
// gave a length, else DOWNLOAD_NO_PER_CENT.
const char *download_file_name();
int download_per_cent();
// Non-zero once the pass is over: every file done, or the pass ended.
int download_done();
// Drops a transfer under way with its temporary file and gives back libcurl; also what
// a close request calls. Safe to call again.
void download_leave();

// 120 seconds; tests shorten it.
extern int download_most_seconds_per_file;

// Writes "http://" + host + "/games/pluffet/" + file into url. False, with nothing
// to fetch, when the host could change the path asked for (it holds anything but
// letters, digits and . - _ : [ ]) or the URL would not fit in size bytes.
bool download_format_url(char *url, size_t size, const char *host, const char *file);
