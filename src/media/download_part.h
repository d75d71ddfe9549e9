// download_part.h -- the temporary file each transfer of the download lands in
#pragma once

#include <cstddef>
#include <cstdio>

// A transfer lands in a file of its own process first, named after the sound with
// ".part-" and six random characters, and becomes the real file only once it is whole:
// a run killed mid-transfer never leaves a piece that would later pass for the file,
// and two games started in one folder never write into each other's. This process
// holds a lock on its temporary file from the moment it exists until the file has its
// name or is gone, so a later start removes only the files of a killed game.

// Removes the temporary files of `name` that no running game holds.
void download_part_remove_stale(const char *name);

// Makes this process's own temporary file for `name` in the same folder, so renaming
// it into place is one step, and writes its path into `part` (`size` bytes). The
// sudden ends of the process know its name from the moment it exists, and remove it.
// Null, with errno set, when it cannot be made.
FILE *download_part_open(const char *name, char *part, size_t size);

// Gives the closed temporary file the sound's name when it holds a whole sound of its
// kind; else says why not in one line on stderr (with the server's `status`) and
// returns false, leaving the file for the caller to remove.
bool download_part_keep(const char *part, const char *name, long status);

// Forgets the temporary file once it is renamed or removed: the sudden ends no longer
// remove it, and its lock goes.
void download_part_forget();
