// watch_stream.h -- what a host sends the games that watch its round: the round's start
// and its confirmed ticks, in order, with the state's checksum at every 60th
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/message.h"

// The stream's own messages, beside the greeting (a watcher's HELLO, the host's WELCOME
// or REFUSE) of message.h; all go reliable, so they arrive once and in order.
//
//   ROUND (host -> watcher)  a round begins: its ticks follow from 0. 1 byte
//   TICKS (host -> watcher)  u32 first tick, u8 count N (1..NET_WATCH_TICKS_MAX), N u16
//         tick words of both players (tick_word_of); a run never crosses a multiple of
//         60, and one that ends on one carries after the words the u64 round_checksum
//         of the state after its last tick
enum { NET_MSG_WATCH_ROUND = 16, NET_MSG_WATCH_TICKS = 17 };

enum {
    NET_WATCH_TICKS_MAX = 60,
    // The longest message a watcher reads: the players' longest (an INPUT) is longer
    // than the longest run of ticks, and the link hands on as much.
    NET_WATCH_MESSAGE_MAX = NET_MESSAGE_MAX,
};
static_assert(1 + 4 + 1 + 2 * NET_WATCH_TICKS_MAX + 8 <= NET_WATCH_MESSAGE_MAX,
              "a run of ticks fits in a message");

struct NetWatchMessage {
    int type;       // NET_MSG_WATCH_*, or a message.h type (then `other` holds it)
    uint32_t first; // TICKS
    int count;
    uint16_t words[NET_WATCH_TICKS_MAX];
    bool summed; // TICKS ends on a multiple of 60
    uint64_t checksum;
    NetMessage other;
};

// The bytes of `message` in `out` (NET_WATCH_MESSAGE_MAX is always room); 0 for a
// message that cannot be (a count out of range, a run across a multiple of 60).
size_t net_watch_encode(const NetWatchMessage &message, unsigned char *out, size_t out_size);

// Reads one message of exactly `size` bytes: a stream message or, for the other types,
// what net_message_decode takes. False, with one line in `why`, for anything out of
// place: a size that is not the type's, a count of 0 or past the most, a run across a
// multiple of 60 or past 2^32 ticks, a word with bits no field has.
bool net_watch_decode(const unsigned char *data, size_t size, NetWatchMessage *out, char *why,
                      size_t why_size);
