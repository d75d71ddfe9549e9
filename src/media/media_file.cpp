// media_file.cpp -- opening the game's media files: regular files only, never a wait
#include "media/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

static void media_file_why(char *why, size_t size, const char *text) {
    if (why && size) snprintf(why, size, "%s", text);
}

static void media_file_why_errno(char *why, size_t size, int error) {
    if (!why || !size) return;
    if (error == ENOENT)
        snprintf(why, size, "does not exist");
    else
        snprintf(why, size, "cannot be opened (%s)", strerror(error));
}

// The words for what stands at a name that is no regular file.
static const char *media_file_describe(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory, not a file";
    if (S_ISFIFO(mode)) return "is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is not a regular file";
}

MediaFileKind media_file_kind(const char *name, char *why, size_t why_size) {
    struct stat st;
    if (stat(name, &st) != 0) {
        media_file_why_errno(why, why_size, errno);
        return MEDIA_FILE_ABSENT;
    }
    if (S_ISREG(st.st_mode)) return MEDIA_FILE_REGULAR;
    media_file_why(why, why_size, media_file_describe(st.st_mode));
    return MEDIA_FILE_OTHER;
}

FILE *media_file_open(const char *name, char *why, size_t why_size) {
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        media_file_why_errno(why, why_size, errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        media_file_why(why, why_size,
                       fstat(fd, &st) != 0 ? strerror(errno) : media_file_describe(st.st_mode));
        close(fd);
        return nullptr;
    }
    // A regular file never blocks; the flag only goes so later reads are plain ones.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *file = fdopen(fd, "rb");
    if (!file) {
        media_file_why(why, why_size, strerror(errno));
        close(fd);
    }
    return file;
}

void media_file_say(const char *fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    fprintf(stderr, "Pluffet: %s\n", text);
}
