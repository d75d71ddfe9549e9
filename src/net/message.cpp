// message.cpp -- encoding and decoding the messages two games exchange
#include "net/message.h"

#include <cstdio>
#include <cstring>

#include "game/record.h"
#include "game/tick_word.h"
#include "shell/little_endian.h"
#include "shell/why.h"

// From the build: CMake's project version.
#ifndef PLUFFET_VERSION
#error "PLUFFET_VERSION must come from the build"
#endif

// Turns a NetMessage into bytes for the other game and back: one type byte, then the fields of
// that type in a fixed order. net_message_encode asks encoded_size for the length before it writes
// through put, and net_message_decode checks what arrived against the same sizes before the fields
// are taken, as neither cursor knows where its buffer ends. The greeting functions stand beside
// this: net_hello_make fills in this game's side, net_hello_compare finds why two games cannot
// play, and net_refuse_text words the reason.
static_assert(static_cast<int>(NET_VERSION_SIZE) == static_cast<int>(RECORD_VERSION_SIZE),
              "the version as a recording holds it");

// Each sum starts with the type byte and follows the order in which the fields are written. A
// field added to a message must be added here, to its writer and to its reader together, or good
// messages are refused for their size.
enum {
    HELLO_SIZE = 1 + 2 + NET_VERSION_SIZE + 8 + 4 + 4,
    REFUSE_SIZE = 1 + 1,
    INPUT_HEAD_SIZE = 1 + 1 + 4 + 4 + 1,
    CHECKSUM_SIZE = 1 + 4 + 8,
    BYE_SIZE = 1,
};
static_assert(NET_MESSAGE_MAX == INPUT_HEAD_SIZE + 2 * NET_INPUT_MAX,
              "the longest is a full INPUT");

NetHello net_hello_make(uint64_t level_checksum, uint32_t hurry_up_wait, uint32_t too_late_wait) {
    NetHello h{};
    h.protocol = NET_PROTOCOL;
    snprintf(h.version, sizeof h.version, "%s", PLUFFET_VERSION);
    h.level_checksum = level_checksum;
    h.hurry_up_wait = hurry_up_wait;
    h.too_late_wait = too_late_wait;
    return h;
}

// 0 when the two can play. The order decides which reason is given: games that differ in both
// version and levels are told of the version.
int net_hello_compare(const NetHello &mine, const NetHello &theirs) {
    if (mine.protocol != theirs.protocol || strncmp(mine.version, theirs.version, NET_VERSION_SIZE))
        return NET_REFUSE_PROTOCOL;
    if (mine.level_checksum != theirs.level_checksum) return NET_REFUSE_LEVEL;
    if (mine.hurry_up_wait != theirs.hurry_up_wait || mine.too_late_wait != theirs.too_late_wait)
        return NET_REFUSE_MEDIA;
    return 0;
}

// Indexed by the refusal reason, so the order matters; the first line serves a reason that has no
// line of its own.
static const char *const refuse_texts[] = {
    "The other game cannot play with this one",
    "The other game is another version of Pluffet",
    "The other game has other level files",
    "The other game has other sound files",
    "The other game is already playing with someone",
};

// The reason may be any byte the other game sent, as decoding does not check it: 1 to 4 pick their
// line, 0 or 200 the general one.
const char *net_refuse_text(int reason) {
    const int count = sizeof refuse_texts / sizeof refuse_texts[0];
    return refuse_texts[reason > 0 && reason < count ? reason : 0];
}

// ---- Writing ----

// Where a message is written and how far.
struct NetWriter {
    unsigned char *at;
};

static void put(NetWriter *w, uint64_t value, int size) {
    little_endian_write(w->at, value, size);
    w->at += size;
}

static void put_hello(NetWriter *w, const NetHello &h) {
    // Only 16 bits travel, so a protocol number above 65535 would never compare equal on the other
    // side.
    put(w, static_cast<uint16_t>(h.protocol), 2);
    // Always NUL-ended, whatever the caller left in the last byte.
    memset(w->at, 0, NET_VERSION_SIZE);
    // Stopping one byte short keeps the last zero of the memset, and the zeros after a short
    // version are needed too: take_hello refuses anything else there.
    memcpy(w->at, h.version, strnlen(h.version, NET_VERSION_SIZE - 1));
    w->at += NET_VERSION_SIZE;
    put(w, h.level_checksum, 8);
    put(w, h.hurry_up_wait, 4);
    put(w, h.too_late_wait, 4);
}

// The size `m` takes, or 0 for one that cannot be encoded.
static size_t encoded_size(const NetMessage &m) {
    switch (m.type) {
    case NET_MSG_HELLO:
    case NET_MSG_WELCOME:
        return HELLO_SIZE;
    case NET_MSG_REFUSE:
        return REFUSE_SIZE;
    case NET_MSG_INPUT:
        // Checked before the count is multiplied or used to walk the words. A count of 3 gives 11
        // + 6 = 17 bytes.
        if (m.count < 1 || m.count > NET_INPUT_MAX) return 0;
        return INPUT_HEAD_SIZE + 2 * static_cast<size_t>(m.count);
    case NET_MSG_CHECKSUM:
        return CHECKSUM_SIZE;
    case NET_MSG_BYE:
        return BYE_SIZE;
    default:
        return 0;
    }
}

size_t net_message_encode(const NetMessage &m, unsigned char *out, size_t out_size) {
    size_t size = encoded_size(m);
    if (size == 0 || size > out_size) return 0;
    NetWriter w{out};
    put(&w, static_cast<uint8_t>(m.type), 1);
    switch (m.type) {
    case NET_MSG_HELLO:
    case NET_MSG_WELCOME:
        put_hello(&w, m.hello);
        break;
    case NET_MSG_REFUSE:
        put(&w, static_cast<uint8_t>(m.reason), 1);
        break;
    case NET_MSG_INPUT:
        put(&w, static_cast<uint8_t>(m.player), 1);
        put(&w, m.acked, 4);
        put(&w, m.first, 4);
        put(&w, static_cast<uint8_t>(m.count), 1);
        // The words go out unmasked, yet one bit outside the player's own makes take_input refuse
        // the whole message.
        for (int i = 0; i < m.count; i++) put(&w, m.words[i], 2);
        break;
    case NET_MSG_CHECKSUM:
        put(&w, m.tick, 4);
        put(&w, m.checksum, 8);
        break;
    }
    return size;
}

// ---- Reading ----

// The bytes of a message being read: every take has been checked against the size
// before it, so a take only reads what is there.
struct NetReader {
    const unsigned char *data;
    size_t at;
};

static uint64_t take(NetReader *r, int size) {
    uint64_t value = little_endian_read(r->data + r->at, size);
    r->at += size;
    return value;
}

static bool take_hello(NetReader *r, NetHello *h, char *why, size_t why_size) {
    h->protocol = static_cast<int>(take(r, 2));
    memcpy(h->version, r->data + r->at, NET_VERSION_SIZE);
    r->at += NET_VERSION_SIZE;
    // The bytes come from outside and may hold no NUL, so the search is bounded.
    const size_t length = strnlen(h->version, NET_VERSION_SIZE);
    if (length == NET_VERSION_SIZE)
        return why_say(why, why_size, "a greeting whose version has no end");
    // net_hello_compare stops at the NUL and would never notice these bytes.
    for (size_t i = length; i < NET_VERSION_SIZE; i++)
        if (h->version[i]) return why_say(why, why_size, "a greeting with bytes after its version");
    h->level_checksum = take(r, 8);
    h->hurry_up_wait = static_cast<uint32_t>(take(r, 4));
    h->too_late_wait = static_cast<uint32_t>(take(r, 4));
    return true;
}

static bool take_input(NetReader *r, size_t size, NetMessage *m, char *why, size_t why_size) {
    // net_message_decode leaves an INPUT's size to this function, so the head must be known to be
    // there before the count in it can be read.
    if (size < INPUT_HEAD_SIZE)
        return why_say(why, why_size, "commands cut short: %zu bytes", size);
    m->player = static_cast<int>(take(r, 1));
    m->acked = static_cast<uint32_t>(take(r, 4));
    m->first = static_cast<uint32_t>(take(r, 4));
    m->count = static_cast<int>(take(r, 1));
    if (m->player > 1) return why_say(why, why_size, "commands of player %d", m->player + 1);
    if (m->count < 1 || m->count > NET_INPUT_MAX)
        return why_say(why, why_size, "commands of %d ticks", m->count);
    // Must be exact: 3 ticks need 17 bytes, and with fewer the loop below would read past the end.
    if (size != INPUT_HEAD_SIZE + 2 * static_cast<size_t>(m->count))
        return why_say(why, why_size, "commands of %d ticks in %zu bytes", m->count, size);
    // Keeps first + count - 1, the last tick, from wrapping to 0: the highest tick is accepted
    // with a count of 1 and refused with 2.
    if (m->first > UINT32_MAX - static_cast<uint32_t>(m->count - 1))
        return why_say(why, why_size, "commands of ticks past the last there can be");
    const uint16_t allowed = tick_word_player_bits(m->player);
    for (int i = 0; i < m->count; i++) {
        m->words[i] = static_cast<uint16_t>(take(r, 2));
        if (m->words[i] & ~allowed)
            return why_say(why, why_size, "commands of player %d with bits 0x%04x out of place",
                           m->player + 1, m->words[i] & ~allowed);
    }
    return true;
}

bool net_message_decode(const unsigned char *data, size_t size, NetMessage *out, char *why,
                        size_t why_size) {
    // Filled apart from `out`, which stays untouched when the message is refused.
    NetMessage m{};
    if (size == 0) return why_say(why, why_size, "an empty message");
    m.type = data[0];
    NetMessage sized = m;
    // With the count left at 0, encoded_size would return 0 and an INPUT would pass for an unknown
    // type.
    sized.count = 1; // an INPUT's size is checked with its count below
    size_t expected = encoded_size(sized);
    if (expected == 0) return why_say(why, why_size, "a message of unknown type %d", m.type);
    if (m.type != NET_MSG_INPUT && size != expected)
        return why_say(why, why_size, "a message of type %d and %zu bytes, not %zu", m.type, size,
                       expected);
    // Starts past the type byte, already read above.
    NetReader r{data, 1};
    switch (m.type) {
    case NET_MSG_HELLO:
    case NET_MSG_WELCOME:
        if (!take_hello(&r, &m.hello, why, why_size)) return false;
        break;
    case NET_MSG_REFUSE:
        m.reason = static_cast<int>(take(&r, 1));
        break;
    case NET_MSG_INPUT:
        if (!take_input(&r, size, &m, why, why_size)) return false;
        break;
    case NET_MSG_CHECKSUM:
        m.tick = static_cast<uint32_t>(take(&r, 4));
        m.checksum = take(&r, 8);
        // Tick 0 is a multiple too, so it needs its own test.
        if (m.tick == 0 || m.tick % RECORD_CHECKSUM_EVERY)
            return why_say(why, why_size, "a checksum of tick %u", m.tick);
        break;
    }
    *out = m;
    return true;
}
