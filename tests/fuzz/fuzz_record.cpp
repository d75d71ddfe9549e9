// fuzz_record.cpp -- any bytes as a recorded game
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "game/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The reader takes a path: the bytes go to a file of this process's own.
    static char path[64];
    if (!path[0]) snprintf(path, sizeof path, "/tmp/fuzz_record-%d.pfr", (int)getpid());
    FILE *file = fopen(path, "wb");
    if (!file) abort();
    if (size && fwrite(data, 1, size, file) != size) abort();
    fclose(file);

    Recording recording;
    char why[256];
    memset(why, 0, sizeof why);
    bool taken = record_load(path, &recording, why, sizeof why);
    unlink(path);
    // A refusal is one line; an accepted file holds what its header and end promise.
    FUZZ_EXPECT(taken || (why[0] && !strchr(why, '\n')));
    if (taken) {
        const RecordHeader &h = recording.header;
        FUZZ_EXPECT(h.players == 1 || h.players == 2);
        FUZZ_EXPECT(h.round >= 1 && h.round <= RECORD_MAX_ROUND);
        FUZZ_EXPECT(recording.ticks.size() <= RECORD_MAX_TICKS);
        FUZZ_EXPECT(recording.checksums.size() == recording.ticks.size() / RECORD_CHECKSUM_EVERY);
        for (size_t t = 0; t < recording.ticks.size(); t++) {
            TickCommands c = record_commands(&recording, t);
            FUZZ_EXPECT(c.asked[0] < 32 && c.asked[1] < 32 && c.menu == 0);
            FUZZ_EXPECT(!(c.held & ~3u) && !(c.pressed & ~3u));
        }
    }
    return 0;
}
