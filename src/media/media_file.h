// media_file.h -- opening the game's media files: regular files only, never a wait
#pragma once

#include <cstddef>
#include <cstdio>

// What stands at a media file's name.
enum MediaFileKind {
    MEDIA_FILE_REGULAR, // a plain file the game may read
    MEDIA_FILE_ABSENT,  // nothing there (or nothing the game may look at)
    MEDIA_FILE_OTHER,   // a directory, a pipe, a device...: treated as missing
};

// Looks at the name without opening it. When `why` is given it receives the reason a
// file that is not regular cannot be read ("is a directory", "no such file", ...).
MediaFileKind media_file_kind(const char *name, char *why = nullptr, size_t why_size = 0);

// Opens a regular file for reading in binary mode. A pipe, a device or a directory at
// the name is never read, and opening never waits on it: they give null, as a missing
// file does, with the reason in `why` when it is given.
FILE *media_file_open(const char *name, char *why = nullptr, size_t why_size = 0);

// One line on stderr, "Pluffet: " and the text, for a cause the player cannot see on
// the screen: the game's own messages stay as they are and this says what lies behind.
void media_file_say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
