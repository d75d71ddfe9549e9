// watch_stream.cpp -- the messages of a watched round, and their checked reading
#include "net/watch_stream.h"

#include "game/tick_word.h"
#include "shell/little_endian.h"
#include "shell/why.h"

// Turns a watched round's messages into bytes and back. Writer and reader share run_fits and
// ticks_size, so they agree on which runs may exist, how long each is and when a checksum follows.
// Types other than the stream's own pass through `other` to the players' message functions.
enum { EVERY = 60 }; // a checksum every 60 ticks, as the players exchange them

// A full run of 60 ticks with its checksum takes 6 + 120 + 8 = 134 bytes.
static size_t ticks_size(int count, bool summed) {
    return 1 + 4 + 1 + 2 * static_cast<size_t>(count) + (summed ? 8 : 0);
}

// Where the run of `count` ticks from `first` ends: a run ends on a multiple of 60 at
// the latest.
static bool run_fits(uint64_t first, int count) {
    if (count < 1 || count > NET_WATCH_TICKS_MAX) return false;
    const uint64_t end = first + static_cast<uint64_t>(count);
    // `end` is one past the last tick, hence the end - 1: 6 ticks from 54 end at 59 and fit, a 7th
    // would be tick 60 and is refused. The 64-bit sum cannot wrap.
    return end <= 0xffffffffu && (end - 1) / EVERY == first / EVERY;
}

size_t net_watch_encode(const NetWatchMessage &m, unsigned char *out, size_t out_size) {
    if (m.type == NET_MSG_WATCH_ROUND) {
        if (out_size < 1) return 0;
        out[0] = NET_MSG_WATCH_ROUND;
        return 1;
    }
    if (m.type != NET_MSG_WATCH_TICKS) return net_message_encode(m.other, out, out_size);
    if (!run_fits(m.first, m.count)) return 0;
    // Worked out from the run itself; m.summed is not read, so the caller must fill in `checksum`
    // whenever a run ends on a multiple of 60.
    const bool summed = (m.first + static_cast<uint64_t>(m.count)) % EVERY == 0;
    const size_t size = ticks_size(m.count, summed);
    if (out_size < size) return 0;
    out[0] = NET_MSG_WATCH_TICKS;
    little_endian_write(out + 1, m.first, 4);
    out[5] = static_cast<unsigned char>(m.count);
    for (int i = 0; i < m.count; i++) little_endian_write(out + 6 + 2 * i, m.words[i], 2);
    if (summed) little_endian_write(out + 6 + 2 * m.count, m.checksum, 8);
    return size;
}

bool net_watch_decode(const unsigned char *data, size_t size, NetWatchMessage *out, char *why,
                      size_t why_size) {
    *out = NetWatchMessage{};
    if (size == 0) return why_say(why, why_size, "an empty message");
    out->type = data[0];
    if (out->type == NET_MSG_WATCH_ROUND)
        return size == 1 || why_say(why, why_size, "a round's start of %zu bytes", size);
    if (out->type != NET_MSG_WATCH_TICKS)
        return net_message_decode(data, size, &out->other, why, why_size);
    // The first tick and the count must be there before they are read.
    if (size < 6) return why_say(why, why_size, "ticks cut short: %zu bytes", size);
    out->first = static_cast<uint32_t>(little_endian_read(data + 1, 4));
    out->count = data[5];
    // Also keeps the count within `words` before the loop below fills it.
    if (!run_fits(out->first, out->count))
        return why_say(why, why_size, "a run of %d ticks from tick %u", out->count, out->first);
    out->summed = (out->first + static_cast<uint64_t>(out->count)) % EVERY == 0;
    // An exact match keeps every later read inside `data` and refuses trailing bytes.
    if (size != ticks_size(out->count, out->summed))
        return why_say(why, why_size, "%d ticks in %zu bytes", out->count, size);
    const uint16_t allowed = tick_word_player_bits(0) | tick_word_player_bits(1);
    for (int i = 0; i < out->count; i++) {
        out->words[i] = static_cast<uint16_t>(little_endian_read(data + 6 + 2 * i, 2));
        if (out->words[i] & ~allowed)
            return why_say(why, why_size, "a tick with bits 0x%04x out of place",
                           out->words[i] & ~allowed);
    }
    if (out->summed) out->checksum = little_endian_read(data + 6 + 2 * out->count, 8);
    return true;
}
