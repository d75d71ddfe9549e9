// held_rename.cpp -- an LD_PRELOAD shim that holds a save of settings.ini at its last
// step, so a test can kill the game there
//
// A rename onto a file named settings.ini (or whose name ends so) first creates the
// file PLUFFET_HELD_RENAME names, telling the test that the new text is written in
// full beside the old file, then sleeps a minute before it renames: the test kills the
// game meanwhile and looks at what the player would find.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char *from, const char *to) {
    using RenameFn = int (*)(const char *, const char *);
    static RenameFn real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
    const char *marker = getenv("PLUFFET_HELD_RENAME");
    size_t n = strlen(to), tail = strlen("settings.ini");
    if (marker && n >= tail && strcmp(to + n - tail, "settings.ini") == 0) {
        int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dprintf(fd, "%s\n", from);
            close(fd);
        }
        sleep(60);
    }
    return real(from, to);
}
