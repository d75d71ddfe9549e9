// test_net_message.cpp -- the network messages: bytes built by hand from their layout
// decoded, encoded back the same, and every malformed one refused
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/message.h"

namespace {

// A message's bytes built by hand from the layout, as another program would.
struct Bytes {
    // The buffer only grows: each builder appends at the end and returns the same object, so the
    // order of the chained calls is the order of the fields on the wire.
    std::vector<unsigned char> b;
    // Low byte first, so le(120, 4) appends 78 00 00 00 in hex. A value too wide for `size` loses
    // its high bytes silently, and `size` must not pass 8, since shifting a 64-bit value by 64 or
    // more is undefined.
    Bytes &le(uint64_t value, int size) {
        for (int i = 0; i < size; i++) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
    // The resize pads a short text with NULs and also cuts a long one. A 19-character version in a
    // field of 16 therefore leaves no NUL at all, which is how the greeting without an end is
    // made.
    Bytes &text(const std::string &t, size_t size) {
        std::string field = t;
        field.resize(size, '\0');
        b.insert(b.end(), field.begin(), field.end());
        return *this;
    }
    Bytes &raw(const std::string &t) {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
};

// Types 1 and 2 share this layout of 1 + 2 + 16 + 8 + 4 + 4 = 35 bytes. The two waits differ, 120
// and 90, so a decoder that swapped them would be noticed.
Bytes hello(int type, const std::string &version = "0.1.0") {
    return Bytes{}
        .le(type, 1)
        .le(1, 2)
        .text(version, 16)
        .le(0x1122334455667788ull, 8)
        .le(120, 4)
        .le(90, 4);
}

// An INPUT with `count` words of `word` from `first`.
Bytes input(int player, uint32_t acked, uint64_t first, int count, uint16_t word, int words = -1) {
    // The head takes 1 + 1 + 4 + 4 + 1 = 11 bytes, so a whole message is 11 + 2 * count bytes
    // long.
    Bytes m = Bytes{}.le(4, 1).le(player, 1).le(acked, 4).le(first, 4).le(count, 1);
    // `words` sets how many words really follow when that must disagree with the count in the
    // head: a count of 3 with 2 words gives 15 bytes, with 4 words 19. Left at -1, the two agree.
    for (int i = 0; i < (words < 0 ? count : words); i++) m.le(word, 2);
    return m;
}

struct Case {
    const char *name;
    Bytes bytes;
};

TEST(NetMessage, GoodMessagesDecodeToTheirFieldsAndEncodeBackTheSame) {
    const Case cases[] = {
        {"hello", hello(1)},
        {"welcome", hello(2)},
        {"refuse", Bytes{}.le(3, 1).le(2, 1)},
        // Player two walks right and jumps (bits 5-9), Esc held and pause pressed.
        {"input of one tick", input(1, 7, 100, 1, 0x21 << 5 | 0x2400)},
        {"input, all 128", input(0, 0, 0, 128, 0x1f)},
        {"input up to the last tick", input(0, 0, 0xffffffffull - 9, 10, 0x04)},
        {"checksum", Bytes{}.le(5, 1).le(120, 4).le(0xdeadbeefcafef00dull, 8)},
        {"bye", Bytes{}.le(6, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetMessage m;
        char why[128] = "";
        ASSERT_TRUE(net_message_decode(c.bytes.b.data(), c.bytes.b.size(), &m, why, sizeof why))
            << why;
        // The encoder gets only the decoded struct, so a field lost or altered in decoding shows
        // up as a difference in the bytes.
        unsigned char out[NET_MESSAGE_MAX];
        size_t size = net_message_encode(m, out, sizeof out);
        ASSERT_EQ(size, c.bytes.b.size());
        EXPECT_EQ(std::vector<unsigned char>(out, out + size), c.bytes.b);
    }
    // A round trip alone would still pass if decoder and encoder made the same mistake, such as
    // exchanging two fields, so here the fields are checked by name.
    NetMessage m;
    Bytes h = hello(2);
    ASSERT_TRUE(net_message_decode(h.b.data(), h.b.size(), &m, nullptr, 0));
    EXPECT_EQ(m.type, NET_MSG_WELCOME);
    EXPECT_EQ(m.hello.protocol, 1);
    EXPECT_STREQ(m.hello.version, "0.1.0");
    EXPECT_EQ(m.hello.level_checksum, 0x1122334455667788ull);
    EXPECT_EQ(m.hello.hurry_up_wait, 120u);
    EXPECT_EQ(m.hello.too_late_wait, 90u);
    Bytes in = input(1, 7, 100, 3, 0x21 << 5 | 0x2400);
    ASSERT_TRUE(net_message_decode(in.b.data(), in.b.size(), &m, nullptr, 0));
    EXPECT_EQ(m.player, 1);
    EXPECT_EQ(m.acked, 7u);
    EXPECT_EQ(m.first, 100u);
    EXPECT_EQ(m.count, 3);
    EXPECT_EQ(m.words[2], 0x21 << 5 | 0x2400);
}

// Each malformed message is refused for its own fault: one whose check is loosened is
// still refused by a later one, so only the reason shows which check caught it.
struct RefusedCase {
    const char *name;
    Bytes bytes;
    // Compared in full, so rewording a line in the decoder means changing it here too. Players
    // count from 0 in the bytes but from 1 in the text: a player byte of 2 is reported as player
    // 3.
    const char *why;
};

TEST(NetMessage, MalformedMessagesAreRefusedWithTheirOwnLine) {
    std::vector<RefusedCase> cases = {
        {"empty", Bytes{}, "an empty message"},
        {"unknown type 0", Bytes{}.le(0, 1), "a message of unknown type 0"},
        {"unknown type 7", Bytes{}.le(7, 1).le(0, 4).le(0, 8), "a message of unknown type 7"},
        {"junk", Bytes{}.raw("GET / HTTP/1.0\r\n\r\n"), "a message of unknown type 71"},
        {"hello cut short", Bytes{hello(1)}, "a message of type 1 and 34 bytes, not 35"},
        {"hello too long", Bytes{hello(1)}.le(0, 1), "a message of type 1 and 36 bytes, not 35"},
        {"hello without its version's end", hello(1, "0123456789abcdefXYZ"),
         "a greeting whose version has no end"},
        {"hello with junk after its version", hello(1, std::string("0.1.0\0x", 7)),
         "a greeting with bytes after its version"},
        {"refuse too long", Bytes{}.le(3, 1).le(1, 2), "a message of type 3 and 3 bytes, not 2"},
        {"bye too long", Bytes{}.le(6, 1).le(0, 1), "a message of type 6 and 2 bytes, not 1"},
        {"checksum cut short", Bytes{}.le(5, 1).le(60, 4).le(0, 7),
         "a message of type 5 and 12 bytes, not 13"},
        {"checksum of tick 0", Bytes{}.le(5, 1).le(0, 4).le(1, 8), "a checksum of tick 0"},
        {"checksum of tick 61", Bytes{}.le(5, 1).le(61, 4).le(1, 8), "a checksum of tick 61"},
        {"input head cut short", Bytes{}.le(4, 1).le(0, 1).le(0, 4).le(0, 4),
         "commands cut short: 10 bytes"},
        {"input of no ticks", input(0, 0, 0, 0, 0), "commands of 0 ticks"},
        {"input of 129 ticks", input(0, 0, 0, 129, 0), "commands of 129 ticks"},
        {"input with a word missing", input(0, 0, 0, 3, 0, 2), "commands of 3 ticks in 15 bytes"},
        {"input with a word too many", input(0, 0, 0, 3, 0, 4), "commands of 3 ticks in 19 bytes"},
        {"input with an odd byte", Bytes{input(0, 0, 0, 1, 0)}.le(0, 1),
         "commands of 1 ticks in 14 bytes"},
        {"input of player 3", input(2, 0, 0, 1, 0), "commands of player 3"},
        {"input past the last tick", input(0, 0, 0xffffffffull - 8, 10, 0),
         "commands of ticks past the last there can be"},
        {"input of player one with player two's bits", input(0, 0, 0, 1, 1 << 5),
         "commands of player 1 with bits 0x0020 out of place"},
        {"input of player two with player one's bits", input(1, 0, 0, 1, 1),
         "commands of player 2 with bits 0x0001 out of place"},
        {"input word with bit 14", input(0, 0, 0, 1, 0x4000),
         "commands of player 1 with bits 0x4000 out of place"},
        {"input word with a recording's mark", input(0, 0, 0, 1, 0x8001),
         "commands of player 1 with bits 0x8000 out of place"},
    };
    // Takes the last byte off "hello cut short", leaving 34 of 35. The row is found by its index,
    // so a row added or moved above it would shorten the wrong message.
    cases[4].bytes.b.pop_back();
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        NetMessage m;
        // A mark that none of the message types uses, so a decoder that writes the type before it
        // has finished checking is caught below.
        m.type = -1;
        char why[128] = "";
        // Decoded from a copy of exactly its size, so a read past it shows in the
        // sanitizer build.
        std::vector<unsigned char> exact(c.bytes.b);
        // For the empty message the size is 0 and the pointer may be null, so the decoder has to
        // look at the size before it reads the type.
        EXPECT_FALSE(net_message_decode(exact.data(), exact.size(), &m, why, sizeof why));
        EXPECT_STREQ(why, c.why) << "refused, but for another reason";
        EXPECT_EQ(m.type, -1) << "a refused message leaves the output alone";
    }
}

// A return of 0 means nothing was encoded; otherwise the result is the number of bytes written.
TEST(NetMessage, EncoderRefusesWhatCannotBeSentAndShortBuffers) {
    NetMessage m{};
    unsigned char out[NET_MESSAGE_MAX];
    m.type = 9;
    EXPECT_EQ(net_message_encode(m, out, sizeof out), 0u);
    m.type = NET_MSG_INPUT;
    // The counts just outside the range on either side, 0 and one past the maximum.
    for (int count : {0, NET_INPUT_MAX + 1}) {
        m.count = count;
        EXPECT_EQ(net_message_encode(m, out, sizeof out), 0u) << count;
    }
    m.count = 2;
    // Two words need 11 + 2 * 2 = 15 bytes, so 14 is one short and 15 fits exactly.
    EXPECT_EQ(net_message_encode(m, out, 14), 0u);
    EXPECT_EQ(net_message_encode(m, out, 15), 15u);
    // A version filling its whole field still goes out NUL-ended.
    m.type = NET_MSG_HELLO;
    memset(m.hello.version, 'x', sizeof m.hello.version);
    ASSERT_EQ(net_message_encode(m, out, sizeof out), 35u);
    // The version starts at byte 3, after the type and the two bytes of protocol, and its 16th
    // byte must be NUL even at the cost of the last x, because the decoder refuses a greeting
    // whose version has no end.
    EXPECT_EQ(out[3 + 15], 0);
}

TEST(NetMessage, HellosCompareVersionThenLevelThenJingles) {
    const NetHello mine = net_hello_make(42, 120, 90);
    EXPECT_STREQ(mine.version, PLUFFET_VERSION);
    EXPECT_EQ(mine.protocol, NET_PROTOCOL);
    struct Row {
        const char *name;
        // A plain function pointer, so the lambdas in the rows can't capture anything and work
        // only on the greeting they are given.
        void (*change)(NetHello *);
        int reason;
    };
    const Row rows[] = {
        {"the same", [](NetHello *) {}, 0},
        {"protocol", [](NetHello *h) { h->protocol++; }, NET_REFUSE_PROTOCOL},
        {"version", [](NetHello *h) { h->version[0] = '9'; }, NET_REFUSE_PROTOCOL},
        {"level", [](NetHello *h) { h->level_checksum++; }, NET_REFUSE_LEVEL},
        {"hurry-up", [](NetHello *h) { h->hurry_up_wait++; }, NET_REFUSE_MEDIA},
        {"too-late", [](NetHello *h) { h->too_late_wait--; }, NET_REFUSE_MEDIA},
        {"level and jingle", [](NetHello *h) { h->level_checksum++, h->too_late_wait++; },
         NET_REFUSE_LEVEL},
    };
    for (const Row &r : rows) {
        // A fresh copy for each row, so changes don't add up. When both level and jingle differ,
        // the level is the reason given.
        NetHello theirs = mine;
        r.change(&theirs);
        EXPECT_EQ(net_hello_compare(mine, theirs), r.reason) << r.name;
    }
    // Every reason has its own line, and one it does not know gets one too.
    std::vector<std::string> lines;
    // The four named reasons must stay first, as the loop below relies on their positions; 0 and
    // 200 stand for reasons without a name.
    const int reasons[] = {
        NET_REFUSE_PROTOCOL, NET_REFUSE_LEVEL, NET_REFUSE_MEDIA, NET_REFUSE_BUSY, 0, 200};
    for (int reason : reasons) lines.push_back(net_refuse_text(reason));
    // Compares each named reason with all those after it, 14 pairs in all. The lines for 0 and 200
    // are never compared with each other, so they may be the same.
    for (size_t i = 0; i < 4; i++)
        for (size_t j = i + 1; j < lines.size(); j++) EXPECT_NE(lines[i], lines[j]);
}

} // namespace
