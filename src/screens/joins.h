// joins.h -- the last addresses this game joined, kept in recent-joins.txt in the
// working directory, newest first, for the menu's join line
#pragma once

enum { JOINS_KEPT = 5, JOINS_TEXT_SIZE = 262 };

struct Joins {
    int count;
    char address[JOINS_KEPT][JOINS_TEXT_SIZE];
};

// Reads the file: at most JOINS_KEPT lines, each an ADDRESS[:PORT] the join line would
// take; any other line, and a file larger than a few kilobytes, is skipped. None when
// the file is missing.
void joins_read(Joins *joins, const char *path);

// Puts `address` first (once: an older copy goes) and writes the file, replaced whole.
// False when it cannot be written; the list holds for the run anyway.
bool joins_add(Joins *joins, const char *address, const char *path);
