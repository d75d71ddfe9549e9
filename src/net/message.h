// message.h -- the messages two games exchange over the network: their fixed
// little-endian encoding, and a decoder that checks every length before it reads
#pragma once

#include <cstddef>
#include <cstdint>

// Every message starts with a u8 type; every number is little-endian and of a fixed
// size; the sizes below are whole messages, the type byte included.
//
//   HELLO   (joiner -> host, first)   u16 protocol, 16 bytes game version (NUL-padded,
//           NUL-ended), u64 level checksum, u32 hurry-up wait, u32 too-late wait: 35 bytes
//   WELCOME (host -> joiner)          the host's HELLO fields, same layout: 35 bytes
//   REFUSE  (host -> joiner)          u8 reason (NetRefuse): 2 bytes
//   INPUT   (both ways, every tick)   u8 sender's player (0 or 1), u32 ticks of the
//           receiver's commands the sender holds from tick 0 on without a gap (its
//           acknowledgement), u32 first tick, u8 count N (1..NET_INPUT_MAX), then N u16:
//           the sender's commands of ticks first .. first+N-1 in the recording's tick
//           word (tick_word_of), only the sender's player's ASK_ bits, Esc and pause
//   CHECKSUM (both ways)              u32 ticks stepped (a multiple of 60, at least 60),
//           u64 round_checksum of the confirmed state after them: 13 bytes
//   BYE     (both ways)               nothing more: 1 byte
//
// Pause and leaving the round need no message of their own: Esc held and pressed,
// pause held and pressed are bits of each tick's word, and both games step them on
// the same tick. BYE says the sender closes the game on purpose (its round over, or
// its player gave up), before the link itself closes. It goes reliable after the last
// INPUT, so it comes after it: a game that reads BYE takes that INPUT first and ticks
// once more; NET_TICK_OVER then means the round simply ended on both, anything else
// that the other player left.
enum NetMessageType {
    NET_MSG_HELLO = 1,
    NET_MSG_WELCOME = 2,
    NET_MSG_REFUSE = 3,
    NET_MSG_INPUT = 4,
    NET_MSG_CHECKSUM = 5,
    NET_MSG_BYE = 6,
};

enum {
    NET_PROTOCOL = 1,      // raised whenever a message's layout or meaning changes
    NET_VERSION_SIZE = 16, // as RECORD_VERSION_SIZE
    NET_INPUT_MAX = 128,   // the most tick words one INPUT carries
    NET_MESSAGE_MAX = 1 + 1 + 4 + 4 + 1 + 2 * NET_INPUT_MAX, // the longest message, bytes
};

// Why a host refuses a joiner; one line each (net_refuse_text).
enum NetRefuse {
    NET_REFUSE_PROTOCOL = 1, // another protocol or another game version
    NET_REFUSE_LEVEL = 2,    // the level files differ
    NET_REFUSE_MEDIA = 3,    // the jingles differ, so the rounds would not wait alike
    NET_REFUSE_BUSY = 4,     // the host is already in a game
};

// What each game says of itself in HELLO and WELCOME: both must be equal to play.
struct NetHello {
    int protocol; // NET_PROTOCOL
    char version[NET_VERSION_SIZE];
    uint64_t level_checksum;
    uint32_t hurry_up_wait, too_late_wait; // ticks, as in round_jingle_waits
};

// One message, decoded or to be encoded: `type` says which fields mean anything.
struct NetMessage {
    int type;       // NetMessageType
    NetHello hello; // HELLO, WELCOME
    int reason;     // REFUSE: NetRefuse
    int player;     // INPUT: the sender's player, 0 (host) or 1 (joiner)
    uint32_t acked; // INPUT: the receiver's ticks the sender holds, from 0, without a gap
    uint32_t first; // INPUT: the tick of words[0]
    int count;      // INPUT: words used, 1..NET_INPUT_MAX
    uint16_t words[NET_INPUT_MAX];
    uint32_t tick;     // CHECKSUM: ticks stepped
    uint64_t checksum; // CHECKSUM
};

// This game's HELLO: NET_PROTOCOL, PLUFFET_VERSION and the values given.
NetHello net_hello_make(uint64_t level_checksum, uint32_t hurry_up_wait, uint32_t too_late_wait);

// 0 when two games can play together, else the NetRefuse reason, protocol and version
// first, then the level, then the jingles.
int net_hello_compare(const NetHello &mine, const NetHello &theirs);

// The one line a refusal shows on both machines, e.g. "The other game is another
// version"; a reason this game does not know gets a line too.
const char *net_refuse_text(int reason);

// Writes `message` into `out` (room for NET_MESSAGE_MAX bytes is always enough) and
// returns its size; 0 when `out_size` is too small or the message cannot be encoded (an
// unknown type, an INPUT count out of 1..NET_INPUT_MAX).
size_t net_message_encode(const NetMessage &message, unsigned char *out, size_t out_size);

// Reads one message of exactly `size` bytes. False, with one line in `why`, for
// anything out of place: an unknown type, a size that is not the type's, an INPUT
// whose count is 0, too large or disagrees with the size, whose ticks run past 2^32,
// whose player is not 0 or 1, or whose words hold bits another player's or no field's;
// a CHECKSUM tick that is no positive multiple of 60; a version without its NUL, or
// with anything but NULs after it. Never reads outside `data[0..size)`; a message
// taken encodes back to the very same bytes.
bool net_message_decode(const unsigned char *data, size_t size, NetMessage *out, char *why,
                        size_t why_size);
