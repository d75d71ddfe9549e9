// download.h -- fetching missing or empty sound files at start-up
#pragma once

#include <cstddef>

#include <vector>

enum {
    DOWNLOAD_URL_SIZE = 512, // a URL must be shorter than this, with its terminator
};

// The sound files fetched when missing or empty, in the order of the pass, as the sound
// catalogue gives them. Each is both the local path and the tail of the file's address
// on the server.
std::vector<const char *> download_list();

// Fetches every file of the list that is missing or empty from the server named in
// settings.ini ([curl] host), showing its name, its progress and that a key skips it
// on the screen. A key pressed during a transfer, or a close request, ends the whole
// pass, and so does a file that takes longer than download_most_seconds_per_file.
// First, the temporary files a killed game left (none that a running game holds) are
// removed.
void download_missing_media();

// 120 seconds; tests shorten it.
extern int download_most_seconds_per_file;

// Writes "http://" + host + "/games/pluffet/" + file into url. False, with nothing
// to fetch, when the host could change the path asked for (it holds anything but
// letters, digits and . - _ : [ ]) or the URL would not fit in size bytes.
bool download_format_url(char *url, size_t size, const char *host, const char *file);
