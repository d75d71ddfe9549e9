// no_dns.cpp -- an LD_PRELOAD stand-in for the name server, so a test of a name that
// cannot be found sends nothing past the loopback
//
// Loaded into the game, getaddrinfo answers names ending in ".invalid" (RFC 6761's
// names that never exist) with EAI_NONAME at once, as a name server would after its
// round trip; every other name, numeric addresses and localhost among them, goes to
// the C library as before. gethostbyname_r, which some builds of the network library
// use instead, answers the same.
#include <dlfcn.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace {

bool never_exists(const char *name) {
    static const char tail[] = ".invalid";
    size_t n = name ? strlen(name) : 0, t = sizeof tail - 1;
    return n > t && strcmp(name + n - t, tail) == 0;
}

} // namespace

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **res) {
    using Fn = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (never_exists(node)) return EAI_NONAME;
    return real(node, service, hints, res);
}

extern "C" int gethostbyname_r(const char *name, struct hostent *ret, char *buf, size_t buflen,
                               struct hostent **result, int *h_errnop) {
    using Fn = int (*)(const char *, struct hostent *, char *, size_t, struct hostent **, int *);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "gethostbyname_r"));
    if (never_exists(name)) {
        *result = nullptr;
        *h_errnop = HOST_NOT_FOUND;
        return 0;
    }
    return real(name, ret, buf, buflen, result, h_errnop);
}
