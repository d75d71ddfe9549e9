// hold.cpp -- an LD_PRELOAD hook that holds the game at a chosen moment
//
// A test that must act at one moment of the game (a key pressed before the first
// picture, Esc while a name is looked up) holds the game there rather than racing it.
// Loaded into the game, this library stops the first open of a file whose name ends
// with PLUFFET_HOLD_OPEN, and every lookup of the host name PLUFFET_HOLD_NAME: it creates
// the file named by PLUFFET_HOLD_FILE with ".held" added, then waits until the file
// PLUFFET_HOLD_FILE itself exists. The open then goes on; the lookup answers that the
// name cannot be found, as it does at once without PLUFFET_HOLD_FILE, and never asks a
// name server. A wait gives up after a minute, so a test that dies never leaves a game
// held for ever.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum { WAIT_MS = 60000, STEP_MS = 5 };

std::atomic<bool> held_once{false};

// Creates RELEASE.held, then waits for RELEASE.
void wait_for_release(const char *release) {
    std::string held = std::string(release) + ".held";
    using OpenFn = int (*)(const char *, int, ...);
    static OpenFn real_open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    int fd = real_open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    struct stat st;
    const struct timespec step = {0, STEP_MS * 1000000L};
    for (int waited = 0; waited < WAIT_MS && stat(release, &st) != 0; waited += STEP_MS)
        nanosleep(&step, nullptr);
}

const char *setting(const char *name) {
    const char *value = getenv(name);
    return value && *value ? value : nullptr;
}

void hold_if_chosen(const char *path) {
    const char *suffix = setting("PLUFFET_HOLD_OPEN");
    const char *release = setting("PLUFFET_HOLD_FILE");
    if (!suffix || !release || !path) return;
    size_t n = strlen(path), m = strlen(suffix);
    if (n < m || strcmp(path + n - m, suffix) != 0) return;
    if (held_once.exchange(true)) return;
    wait_for_release(release);
}

mode_t mode_arg(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    using OpenFn = int (*)(const char *, int, ...);
    static OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_arg(flags, args);
    va_end(args);
    hold_if_chosen(path);
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    using OpenFn = int (*)(const char *, int, ...);
    static OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_arg(flags, args);
    va_end(args);
    hold_if_chosen(path);
    return real(path, flags, mode);
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                struct addrinfo **res) {
    using LookupFn =
        int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static LookupFn real = reinterpret_cast<LookupFn>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const char *name = setting("PLUFFET_HOLD_NAME");
    if (!name || !node || strcmp(node, name) != 0) return real(node, service, hints, res);
    if (const char *release = setting("PLUFFET_HOLD_FILE")) wait_for_release(release);
    return EAI_NONAME;
}

} // extern "C"
