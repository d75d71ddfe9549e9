// download_part.cpp -- the temporary file each transfer of the download lands in
#include "media/download_part.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "media/fetched.h"
#include "media/media_file.h"
#include "shell/ending.h"

// The temporary file's name: the sound's, this, and six random characters.
static const char *const PART_SUFFIX = ".part-XXXXXX";

// The lock this process holds on its temporary file from the moment it exists until
// the file has its name or is gone: a later start removes only a temporary file that
// no game holds, one a killed game left behind.
static int part_lock = -1;

static void download_part_release_lock() {
    if (part_lock >= 0) close(part_lock);
    part_lock = -1;
}

void download_part_remove_stale(const char *name) {
    std::string pattern = std::string(name) + PART_SUFFIX;
    pattern.replace(pattern.size() - 6, 6, "??????");
    glob_t found;
    if (glob(pattern.c_str(), 0, nullptr, &found) != 0) return;
    for (size_t i = 0; i < found.gl_pathc; i++) {
        int fd = open(found.gl_pathv[i], O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(found.gl_pathv[i]);
        close(fd);
    }
    globfree(&found);
}

FILE *download_part_open(const char *name, char *part, size_t size) {
    int length = snprintf(part, size, "%s%s", name, PART_SUFFIX);
    if (length < 0 || (size_t)length >= size) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    int fd = mkstemp(part);
    if (fd < 0) return nullptr;
    ending_set_scratch_file(part);
    part_lock = dup(fd);
    if (part_lock >= 0) flock(part_lock, LOCK_EX);
    // mkstemp makes the file for its owner alone; the sound is everyone's, as any
    // file the game's user makes.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        int error = errno;
        close(fd);
        remove(part);
        ending_set_scratch_file(nullptr);
        download_part_release_lock();
        errno = error;
    }
    return file;
}

// A transfer that went through is kept only as a whole sound of its kind.
static bool download_part_whole(const char *part, const char *name, long status) {
    char why[160];
    if (fetched_sound_whole(part, name, why, sizeof why)) return true;
    media_file_say("%s from the server (answer %ld) %s; not kept, fetched again at the next start",
                   name, status, why);
    return false;
}

// Renames the whole file into place; a directory standing at the name stays.
static bool download_part_take_name(const char *part, const char *name) {
    if (rename(part, name) == 0) return true;
    media_file_say("%s cannot take its name (%s); not kept", name, strerror(errno));
    return false;
}

bool download_part_keep(const char *part, const char *name, long status) {
    return download_part_whole(part, name, status) && download_part_take_name(part, name);
}

void download_part_forget() {
    ending_set_scratch_file(nullptr);
    download_part_release_lock();
}
