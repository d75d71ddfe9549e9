// fake_joystick.cpp -- an LD_PRELOAD stand-in for the kernel's joystick devices
//
// The machines that run the end-to-end tests have no /dev/input. Loaded into the game,
// this library sends every open of /dev/input/jsN to the file jsN in the directory
// named by PLUFFET_FAKE_PADS (a named pipe the test writes js_event records into) and
// answers the three ioctls the library's joystick driver asks of an opened device.
// A stat of /dev/input/jsN looks at that file too, so a test that removes it unplugs
// the pad. Files opened from inside that directory directly (a [joystick] joystick_device_N
// entry naming one) are answered the same way. Each pad reports the axes and buttons
// given by PLUFFET_FAKE_PAD_AXES and PLUFFET_FAKE_PAD_BUTTONS (2 and 8 by default).
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { MAX_FDS = 1024, DRIVER_VERSION = 0x020100 };

std::atomic<bool> fake_fd[MAX_FDS];

const char *pads_dir() {
    const char *dir = getenv("PLUFFET_FAKE_PADS");
    return dir && *dir ? dir : nullptr;
}

int env_count(const char *name, int fallback) {
    const char *v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

// The file an open really goes to, and whether it is one of the fake pads.
const char *route(const char *path, char *buffer, size_t size, bool *fake) {
    *fake = false;
    const char *dir = pads_dir();
    if (!dir || !path) return path;
    unsigned n;
    char tail;
    if (sscanf(path, "/dev/input/js%u%c", &n, &tail) == 1) {
        snprintf(buffer, size, "%s/js%u", dir, n);
        *fake = true;
        return buffer;
    }
    size_t len = strlen(dir);
    if (strncmp(path, dir, len) == 0 && path[len] == '/') *fake = true;
    return path;
}

template <typename Fn> Fn next(const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

int open_routed(const char *name, const char *path, int flags, mode_t mode) {
    using OpenFn = int (*)(const char *, int, ...);
    static OpenFn real_open = next<OpenFn>("open");
    static OpenFn real_open64 = next<OpenFn>("open64");
    OpenFn real = strcmp(name, "open64") == 0 ? real_open64 : real_open;
    char buffer[4096];
    bool fake;
    const char *target = route(path, buffer, sizeof buffer, &fake);
    int fd = real(target, flags, mode);
    if (fd >= 0 && fd < MAX_FDS) fake_fd[fd] = fake;
    return fd;
}

mode_t mode_arg(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_arg(flags, args);
    va_end(args);
    return open_routed("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_arg(flags, args);
    va_end(args);
    return open_routed("open64", path, flags, mode);
}

int stat(const char *path, struct stat *st) {
    static auto real_stat = next<int (*)(const char *, struct stat *)>("stat");
    char buffer[4096];
    bool fake;
    return real_stat(route(path, buffer, sizeof buffer, &fake), st);
}

int close(int fd) {
    static auto real_close = next<int (*)(int)>("close");
    if (fd >= 0 && fd < MAX_FDS) fake_fd[fd] = false;
    return real_close(fd);
}

int ioctl(int fd, unsigned long request, ...) {
    static auto real_ioctl = next<int (*)(int, unsigned long, void *)>("ioctl");
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (fd < 0 || fd >= MAX_FDS || !fake_fd[fd]) return real_ioctl(fd, request, arg);
    switch (request) {
    case JSIOCGVERSION:
        *static_cast<int *>(arg) = DRIVER_VERSION;
        return 0;
    case JSIOCGAXES:
        *static_cast<unsigned char *>(arg) = env_count("PLUFFET_FAKE_PAD_AXES", 2);
        return 0;
    case JSIOCGBUTTONS:
        *static_cast<unsigned char *>(arg) = env_count("PLUFFET_FAKE_PAD_BUTTONS", 8);
        return 0;
    default:
        errno = ENOTTY;
        return -1;
    }
}

} // extern "C"
