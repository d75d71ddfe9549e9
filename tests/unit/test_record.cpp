// test_record.cpp -- recorded games: written and read back, the files refused, and a
// writer that fails or dies
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/level.h"
#include "game/record.h"
#include "test_support.h"

namespace {

const uint16_t CHECKSUM_MARK = 0x8001, END_MARK = 0x8002; // the file's own numbers

// A recording's bytes built by hand from the file's layout, as another program would.
struct Bytes {
    std::string s;
    Bytes &le(uint64_t value, int size) {
        for (int i = 0; i < size; i++) s += static_cast<char>(value >> (8 * i));
        return *this;
    }
    Bytes &text(const std::string &t, size_t size) {
        std::string field = t;
        field.resize(size, '\0');
        s += field;
        return *this;
    }
};

struct HeaderFields {
    const char *magic = "PLUFFREC";
    uint64_t format = 1;
    std::string version = "0.1.0";
    int players = 2, round = 1;
    uint64_t level = 0x1122334455667788ull;
    uint64_t hurry = 150, too_late = 90, settings = 0;
};

std::string header_bytes(const HeaderFields &h = HeaderFields()) {
    Bytes b;
    b.text(h.magic, 8).le(h.format, 2).text(h.version, 16);
    b.le(h.players, 1).le(h.round, 1).le(h.level, 8).le(h.hurry, 4).le(h.too_late, 4);
    b.le(h.settings, 2);
    return b.s;
}

// The state checksum a hand-built file gives after tick `tick`.
uint64_t state_at(uint64_t tick) {
    return 0x9e3779b97f4a7c15ull * (tick + 1);
}

// `ticks` ticks of word `word`, each 60th followed by its checksum, and the end.
std::string body_bytes(size_t ticks, uint16_t word = 0x0421) {
    Bytes b;
    for (size_t t = 1; t <= ticks; t++) {
        b.le(word, 2);
        if (t % 60 == 0) b.le(CHECKSUM_MARK, 2).le(state_at(t), 8);
    }
    b.le(END_MARK, 2).le(ticks, 4).le(state_at(ticks), 8);
    return b.s;
}

int lines(const std::string &text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TickCommands commands(unsigned one, unsigned two, unsigned held = 0, unsigned pressed = 0) {
    TickCommands c{};
    c.asked[0] = one;
    c.asked[1] = two;
    c.held = held;
    c.pressed = pressed;
    return c;
}

RecordHeader header(int players = 2) {
    RecordHeader h{};
    h.players = players;
    h.round = 1;
    h.level_checksum = 0xfeedfacecafebeefull;
    h.hurry_up_wait = 123;
    h.too_late_wait = 45;
    return h;
}

// Everything in the scratch folder, so a passing file left behind is seen too.
std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    FILE *ls = popen("ls -A", "r");
    char line[512];
    while (ls && fgets(line, sizeof line, ls))
        names.push_back(std::string(line, strcspn(line, "\n")));
    if (ls) pclose(ls);
    return names;
}

std::string contents(const std::string &path) {
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    for (int c; f && (c = fgetc(f)) != EOF;) text += static_cast<char>(c);
    if (f) fclose(f);
    return text;
}

// What the writer's layout must be: the header and ticks of the file's description.
TEST(Record, WriterFollowsTheLayoutAndReaderReadsIt) {
    ScratchDir dir;
    RecordWriter *w = record_begin("game.pfr", header());
    ASSERT_NE(w, nullptr);
    for (uint64_t t = 1; t <= 130; t++)
        record_tick(w, commands(ASK_LEFT, ASK_BLOW), state_at(t)); // word 0x0201
    ASSERT_TRUE(record_finish(w, state_at(130)));

    HeaderFields h;
    h.level = 0xfeedfacecafebeefull;
    h.version = PLUFFET_VERSION;
    h.hurry = 123;
    h.too_late = 45;
    EXPECT_EQ(contents("game.pfr"), header_bytes(h) + body_bytes(130, 0x0201));

    // And a file built by hand from the layout is read as it says.
    dir.write("hand.pfr", header_bytes() + body_bytes(61, 0x0421));
    Recording r;
    char why[200] = "";
    ASSERT_TRUE(record_load("hand.pfr", &r, why, sizeof why)) << why;
    EXPECT_STREQ(r.header.version, "0.1.0");
    EXPECT_EQ(r.header.players, 2);
    EXPECT_EQ(r.header.round, 1);
    EXPECT_EQ(r.header.level_checksum, 0x1122334455667788ull);
    EXPECT_EQ(r.header.hurry_up_wait, 150u);
    EXPECT_EQ(r.header.too_late_wait, 90u);
    ASSERT_EQ(r.ticks.size(), 61u);
    ASSERT_EQ(r.checksums.size(), 1u);
    EXPECT_EQ(r.checksums[0], state_at(60));
    EXPECT_EQ(r.final_checksum, state_at(61));
    TickCommands c = record_commands(&r, 60); // bits 0, 5 and 10
    EXPECT_EQ(c.asked[0], (unsigned)ASK_LEFT);
    EXPECT_EQ(c.asked[1], (unsigned)ASK_LEFT);
    EXPECT_EQ(c.held, (unsigned)COMMAND_LEAVE);
    EXPECT_EQ(c.pressed, 0u);
}

// Each pattern of ticks comes back as the round reads it: the players' actions, Esc and
// pause held and pressed; never mute, full screen or the menu's bits.
TEST(Record, TicksComeBackAsWritten) {
    const unsigned ALL_ASK = ASK_LEFT | ASK_RIGHT | ASK_JUMP | ASK_LAUGH | ASK_BLOW;
    const unsigned KEPT = COMMAND_LEAVE | COMMAND_PAUSE; // of the game's commands
    struct Case {
        const char *name;
        int players;
        size_t ticks;
        TickCommands (*at)(size_t tick);
    };
    const Case cases[] = {
        {"no tick", 1, 0, [](size_t) { return commands(0, 0); }},
        {"one player walking and jumping", 1, 59,
         [](size_t t) { return commands(t % 3 ? ASK_RIGHT : ASK_JUMP | ASK_LEFT, 0); }},
        {"two players, a second exactly", 2, 60,
         [](size_t t) { return commands(1u << t % 5, 1u << (t + 2) % 5); }},
        {"two players blowing and laughing", 2, 601,
         [](size_t t) { return commands(ASK_BLOW | ASK_LAUGH * (t & 1), ASK_LAUGH); }},
        {"pause pressed, held and let go", 2, 121,
         [](size_t t) {
             return commands(0, 0, t % 7 < 3 ? COMMAND_PAUSE : 0, t % 7 == 0 ? COMMAND_PAUSE : 0);
         }},
        {"Esc pressed and held at the end", 1, 90,
         [](size_t t) {
             return commands(0, 0, t >= 88 ? COMMAND_LEAVE : 0, t == 88 ? COMMAND_LEAVE : 0);
         }},
        {"every bit set", 2, 180,
         [](size_t) {
             TickCommands c = commands(~0u, ~0u, ~0u, ~0u);
             c.menu = ~0u;
             return c;
         }},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        RecordWriter *w = record_begin("game.pfr", header(c.players));
        ASSERT_NE(w, nullptr) << c.name;
        for (size_t t = 0; t < c.ticks; t++) record_tick(w, c.at(t), state_at(t + 1));
        ASSERT_TRUE(record_finish(w, 77)) << c.name;

        Recording r;
        char why[200] = "";
        ASSERT_TRUE(record_load("game.pfr", &r, why, sizeof why)) << c.name << ": " << why;
        EXPECT_EQ(r.header.players, c.players) << c.name;
        EXPECT_EQ(r.header.level_checksum, header().level_checksum) << c.name;
        EXPECT_EQ(r.header.hurry_up_wait, 123u) << c.name;
        EXPECT_EQ(r.header.too_late_wait, 45u) << c.name;
        EXPECT_STREQ(r.header.version, PLUFFET_VERSION) << c.name;
        ASSERT_EQ(r.ticks.size(), c.ticks) << c.name;
        for (size_t t = 0; t < c.ticks; t++) {
            TickCommands want = c.at(t), got = record_commands(&r, t);
            EXPECT_EQ(got.asked[0], want.asked[0] & ALL_ASK) << c.name << " tick " << t;
            EXPECT_EQ(got.asked[1], want.asked[1] & ALL_ASK) << c.name << " tick " << t;
            EXPECT_EQ(got.held, want.held & KEPT) << c.name << " tick " << t;
            EXPECT_EQ(got.pressed, want.pressed & KEPT) << c.name << " tick " << t;
            EXPECT_EQ(got.menu, 0u) << c.name;
        }
        ASSERT_EQ(r.checksums.size(), c.ticks / 60) << c.name;
        for (size_t i = 0; i < r.checksums.size(); i++)
            EXPECT_EQ(r.checksums[i], state_at((i + 1) * 60)) << c.name;
        EXPECT_EQ(r.final_checksum, 77u) << c.name;
    }
}

TEST(Record, ThreeMinuteRoundIsWellUnder100KB) {
    ScratchDir dir;
    RecordWriter *w = record_begin("game.pfr", header());
    for (int t = 0; t < 3 * 60 * 60; t++) record_tick(w, commands(t % 32, (t / 7) % 32), t);
    ASSERT_TRUE(record_finish(w, 0));
    struct stat st;
    ASSERT_EQ(stat("game.pfr", &st), 0);
    EXPECT_LT(st.st_size, 100 * 1024);
}

// Two hours is the longest recording: the writer ends it there and puts it in place,
// and the reader takes that file, the largest it takes.
TEST(Record, TwoHoursIsTheLongestRecording) {
    ScratchDir dir;
    testing::internal::CaptureStderr();
    RecordWriter *w = record_begin("game.pfr", header());
    for (uint64_t t = 1; t <= RECORD_MAX_TICKS + 100; t++) record_tick(w, commands(1, 2), t);
    EXPECT_TRUE(record_finish(w, 0));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(said), 1) << said;
    EXPECT_NE(said.find("two hours"), std::string::npos) << said;
    Recording r;
    char why[200] = "";
    ASSERT_TRUE(record_load("game.pfr", &r, why, sizeof why)) << why;
    EXPECT_EQ(r.ticks.size(), (size_t)RECORD_MAX_TICKS);
    EXPECT_EQ(r.final_checksum, (uint64_t)RECORD_MAX_TICKS);

    // One tick more, by hand, is too much.
    std::string longer = contents("game.pfr");
    longer.insert(longer.size() - 14, std::string("\x01\x00", 2));
    dir.write("longer.pfr", longer);
    EXPECT_FALSE(record_load("longer.pfr", &r, why, sizeof why));
    EXPECT_NE(std::string(why).find("too large"), std::string::npos) << why;
}

// Every fault of a file is refused before a tick plays, with one line naming the file
// and the fault.
TEST(Record, BadFilesAreRefusedWithOneLine) {
    ScratchDir dir;
    const std::string head = header_bytes(), body = body_bytes(130);
    const std::string good = head + body;
    auto with = [](HeaderFields h) { return header_bytes(h) + body_bytes(3); };
    HeaderFields other_format, players0, players3, round0, round100, settings, far_wait, no_nul;
    other_format.format = 2;
    players0.players = 0;
    players3.players = 3;
    round0.round = 0;
    round100.round = 100;
    settings.settings = 1;
    far_wait.too_late = 0xffffffffu;
    no_nul.version = std::string(16, 'x');
    // 46 header bytes, then 60 ticks of 2 bytes and a checksum of 10 bytes.
    const size_t first_checksum = 46 + 120;
    auto tick_word = [](uint16_t w) { return std::string{(char)(w & 0xff), (char)(w >> 8)}; };

    struct Case {
        const char *name;
        std::string bytes;
        const char *said;
    };
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"junk", "hello, this is no recording at all, not one bit of it", "not a recorded game"},
        {"cut in the magic", good.substr(0, 5), "not a recorded game"},
        {"cut in the header", good.substr(0, 30), "cut short in its header"},
        {"header alone", head, "cut short after tick 0"},
        {"cut in a tick", good.substr(0, 46 + 7), "cut short after tick 3"},
        {"cut before a checksum", good.substr(0, first_checksum), "cut short after tick 60"},
        {"cut in a checksum", good.substr(0, first_checksum + 5), "cut short after tick 60"},
        {"no end", good.substr(0, good.size() - 14), "cut short after tick 130"},
        {"cut in the end", good.substr(0, good.size() - 3), "cut short after tick 130"},
        {"other format", header_bytes(other_format) + body, "format 2"},
        {"no players", with(players0), "0 players"},
        {"three players", with(players3), "3 players"},
        {"round 0", with(round0), "round 0"},
        {"round 100", with(round100), "round 100"},
        {"a setting", with(settings), "1 settings"},
        {"jingle wait", with(far_wait), "jingle wait"},
        {"version not ended", with(no_nul), "damaged header"},
        {"unused bit", head + tick_word(0x4000) + body, "unused bits set in tick 1"},
        {"unknown record", head + tick_word(0x8003) + body, "unknown record after tick 0"},
        {"checksum at the start", head + tick_word(0x8001) + std::string(8, '\0') + body,
         "checksum out of place after tick 0"},
        {"checksum too early",
         head + body.substr(0, 60) + tick_word(0x8001) + std::string(8, '\0') + body.substr(60),
         "checksum out of place after tick 30"},
        {"no checksum", head + body.substr(0, 120) + body.substr(130), "no checksum after tick 60"},
        {"end without its checksum", head + body_bytes(60).substr(0, 120) + body_bytes(0),
         "no checksum after tick 60"},
        {"end counts wrong",
         head + body.substr(0, body.size() - 12) + std::string("\x83\0\0\0", 4) +
             body.substr(body.size() - 8),
         "says it holds 131 ticks but holds 130"},
        {"bytes after the end", good + "x", "1 stray bytes after its end"},
        {"huge", std::string(1000000, 'P'), "too large"},
    };
    for (const Case &c : cases) {
        dir.write("bad.pfr", c.bytes);
        Recording r;
        char why[200] = "";
        EXPECT_FALSE(record_load("bad.pfr", &r, why, sizeof why)) << c.name;
        EXPECT_EQ(std::string(why).rfind("bad.pfr ", 0), 0u) << c.name << ": " << why;
        EXPECT_NE(std::string(why).find(c.said), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(strchr(why, '\n'), nullptr) << c.name;
    }
    // The unaltered file is fine: the faults above are the rows' own.
    dir.write("good.pfr", good);
    Recording r;
    char why[200] = "";
    EXPECT_TRUE(record_load("good.pfr", &r, why, sizeof why)) << why;

    mkdir("folder.pfr", 0755);
    for (const char *path : {"missing.pfr", "folder.pfr"}) {
        EXPECT_FALSE(record_load(path, &r, why, sizeof why)) << path;
        EXPECT_EQ(std::string(why).rfind(std::string("cannot read ") + path + ": ", 0), 0u) << why;
    }
}

// A message cut to a small buffer is still a terminated line.
TEST(Record, ShortMessageBufferIsCutNotOverrun) {
    ScratchDir dir;
    dir.write("bad.pfr", "junk");
    Recording r;
    char why[12];
    memset(why, '#', sizeof why);
    EXPECT_FALSE(record_load("bad.pfr", &r, why, 8));
    EXPECT_EQ(strlen(why), 7u);
    EXPECT_EQ(why[8], '#');
}

// A recording that cannot be written is one line; the game goes on without it and no
// file, whole or passing, is left.
TEST(Record, UnwritablePlaceIsOneLineAndNoFile) {
    ScratchDir dir;
    mkdir("folder.pfr", 0755);
    for (const char *path : {"no/such/folder/game.pfr", "/proc/game.pfr", "folder.pfr", ""}) {
        testing::internal::CaptureStderr();
        RecordWriter *w = record_begin(path, header());
        record_tick(w, commands(1, 0), 1); // takes a null writer
        EXPECT_FALSE(record_finish(w, 1)) << path;
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w, nullptr) << path;
        EXPECT_EQ(lines(said), 1) << said;
        EXPECT_NE(said.find(std::string("cannot record to ") + path), std::string::npos) << said;
    }
    EXPECT_EQ(folder_names(), std::vector<std::string>{"folder.pfr"});
}

// Runs `write` in a child process and gives its exit status.
template <typename F> int in_child(F write) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        write();
        _exit(0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

// A game killed in the middle of a round leaves the older recording as it was.
TEST(Record, KilledWriterLeavesTheOldFileAlone) {
    ScratchDir dir;
    dir.write("game.pfr", "the older recording");
    int status = in_child([] {
        RecordWriter *w = record_begin("game.pfr", header());
        for (int t = 0; t < 5000; t++) record_tick(w, commands(t % 32, 0), t);
        kill(getpid(), SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(contents("game.pfr"), "the older recording");
    // Only its passing file stays, which nothing could remove after a kill.
    std::vector<std::string> names = folder_names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "game.pfr");
    EXPECT_EQ(names[1].rfind("game.pfr.part", 0), 0u) << names[1];
    remove(names[1].c_str());
    // A round left unfinished another way drops its passing file.
    RecordWriter *w = record_begin("game.pfr", header());
    record_tick(w, commands(1, 0), 1);
    record_abandon(w);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"game.pfr"});
    EXPECT_EQ(contents("game.pfr"), "the older recording");
}

// A disk that fills up during the round: one line, no file, the passing file gone.
TEST(Record, FullDiskIsOneLineAndNoFile) {
    ScratchDir dir;
    int status = in_child([] {
        signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        struct rlimit small = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &small);
        if (!freopen("said.txt", "w", stderr)) _exit(3);
        setvbuf(stderr, nullptr, _IONBF, 0); // as the game's stderr is
        RecordWriter *w = record_begin("game.pfr", header());
        for (int t = 0; t < 10000; t++) record_tick(w, commands(t % 32, 0), t);
        _exit(record_finish(w, 0) ? 1 : 0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the recording said it was written";
    std::string said = contents("said.txt");
    EXPECT_EQ(lines(said), 1) << said;
    EXPECT_NE(said.find("cannot record to game.pfr"), std::string::npos) << said;
    EXPECT_EQ(folder_names(), std::vector<std::string>{"said.txt"});
}

// The tiles alone make a level's checksum: FNV-1a over each code as four little-endian
// bytes, worked out apart from the game (one solid tile top-left, code 79 bottom-right).
TEST(Record, LevelChecksumIsTheTilesOnly) {
    Level a{};
    a.number = 1;
    a.tiles[0] = 1;
    a.tiles[LEVEL_COLUMNS * LEVEL_ROWS - 1] = 79;
    EXPECT_EQ(level_checksum(&a), 0xa028ff936d722edbull);
    Level b = a;
    b.number = 7;
    EXPECT_EQ(level_checksum(&b), level_checksum(&a));
    b.tiles[LEVEL_COLUMNS * 12 + 3] = 2;
    EXPECT_NE(level_checksum(&b), level_checksum(&a));

    Recording r{};
    r.name = "game.pfr";
    r.header.level_checksum = level_checksum(&a);
    char why[200] = "";
    EXPECT_TRUE(record_check_level(&r, &a, why, sizeof why));
    EXPECT_FALSE(record_check_level(&r, &b, why, sizeof why));
    EXPECT_EQ(std::string(why).rfind("game.pfr was made on another level", 0), 0u) << why;
}

} // namespace
