// joins.cpp -- the last addresses this game joined
#include "screens/joins.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "net/link.h"
#include "shell/settings_file.h"

// Caps how much of the file is read; joins_read refuses a longer file as a whole instead of
// keeping part of it.
enum { JOINS_MOST_BYTES = 4096 };

static bool joinable(const char *text) {
    char host[JOINS_TEXT_SIZE];
    int port;
    return net_link_parse_join(text, host, sizeof host, &port);
}

void joins_read(Joins *joins, const char *path) {
    joins->count = 0;
    FILE *f = fopen(path, "rb");
    if (!f) return;
    // The extra byte does two jobs: a read of 4097 bytes shows that the file is over the limit,
    // and a file of exactly 4096 still has room for the closing zero.
    char buf[JOINS_MOST_BYTES + 1];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    if (n > JOINS_MOST_BYTES) return;
    buf[n] = 0;
    for (char *line = strtok(buf, "\r\n"); line && joins->count < JOINS_KEPT;
         line = strtok(nullptr, "\r\n")) {
        if (strlen(line) >= JOINS_TEXT_SIZE || !joinable(line)) continue;
        snprintf(joins->address[joins->count++], JOINS_TEXT_SIZE, "%s", line);
    }
}

bool joins_add(Joins *joins, const char *address, const char *path) {
    // Built aside, then copied over, so no old entry is overwritten before it is read. With A B C
    // D E kept, adding C gives C A B D E, and adding F gives F A B C D.
    Joins next = {1, {}};
    snprintf(next.address[0], JOINS_TEXT_SIZE, "%s", address);
    for (int i = 0; i < joins->count && next.count < JOINS_KEPT; i++)
        if (strcmp(joins->address[i], address) != 0)
            snprintf(next.address[next.count++], JOINS_TEXT_SIZE, "%s", joins->address[i]);
    *joins = next;
    std::string text;
    for (int i = 0; i < joins->count; i++) text += std::string(joins->address[i]) + "\n";
    std::string why;
    return settings_file_replace(path, text, &why);
}
