// fuzz_message.cpp -- any bytes as a message from the other game
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "game/level.h"
#include "net/message.h"
#include "net/rollback.h"
#include "net/watch_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Decoded from a copy of exactly its size, so a read past it is caught.
    unsigned char *bytes = new unsigned char[size ? size : 1];
    if (size) memcpy(bytes, data, size);
    NetMessage m;
    char why[256];
    memset(why, 0, sizeof why);
    bool taken = net_message_decode(bytes, size, &m, why, sizeof why);
    // The same bytes as the host's stream to a watcher: the same rules.
    NetWatchMessage w;
    char watch_why[256];
    memset(watch_why, 0, sizeof watch_why);
    const bool watched = net_watch_decode(bytes, size, &w, watch_why, sizeof watch_why);
    delete[] bytes;
    FUZZ_EXPECT(watched || (watch_why[0] && !strchr(watch_why, '\n')));
    if (watched) {
        unsigned char back[NET_WATCH_MESSAGE_MAX];
        const size_t back_size = net_watch_encode(w, back, sizeof back);
        FUZZ_EXPECT(back_size == size && memcmp(back, data, size) == 0);
    }
    // A refusal is one line; a message taken encodes back to the very same bytes.
    FUZZ_EXPECT(taken || (why[0] && !strchr(why, '\n')));
    if (!taken) return 0;
    unsigned char again[NET_MESSAGE_MAX];
    size_t again_size = net_message_encode(m, again, sizeof again);
    FUZZ_EXPECT(again_size == size && memcmp(again, data, size) == 0);

    // A session a few ticks in takes the message or refuses it with a line, whatever
    // ticks and counts it names.
    static Level level;
    static RoundState start;
    NetRollback *session = net_rollback_create(&start, &level, {0, NET_MODE_LOCKSTEP, 2});
    FUZZ_EXPECT(session != nullptr);
    NetSounds sounds;
    for (int i = 0; i < 3; i++) net_rollback_tick(session, TickCommands{}, &sounds);
    memset(why, 0, sizeof why);
    if (!net_rollback_receive(session, m, why, sizeof why))
        FUZZ_EXPECT(why[0] && !strchr(why, '\n'));
    net_rollback_free(session);
    return 0;
}
