// test_options.cpp -- the command line: --version, --help and what the game refuses
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// The changelog's top entry, "pluffet (1.2.3) ...", which the build checks against the
// project's version.
std::string changelog_version() {
    // The path is built by joining adjacent string literals, so PLUFFET_SOURCE_DIR has to be a
    // literal itself. If the file can't be opened, getline leaves line empty, no parenthesis is
    // found and the result is "".
    std::ifstream in(PLUFFET_SOURCE_DIR "/packaging/changelog");
    std::string line;
    std::getline(in, line);
    size_t open = line.find('('), close = line.find(')');
    // With "pluffet (1.2.3) ...", open is 8 and close is 14, so substr(9, 5) gives "1.2.3". The
    // npos checks come first because the arithmetic means nothing when a parenthesis is missing.
    return open == std::string::npos || close == std::string::npos
               ? ""
               : line.substr(open + 1, close - open - 1);
}

// Returns the whole stream from its start, wherever writing left off. The rewind is also what
// allows reading after writing on the same stream. The file stays open, so closing it is left to
// the caller.
std::string read_all(FILE *f) {
    std::string text;
    rewind(f);
    // c is an int so that EOF stays distinct from a byte of value 0xff.
    for (int c; (c = fgetc(f)) != EOF;) text += (char)c;
    return text;
}

// What one call of options_read gave back. The tests pass string literals or a static string as
// arguments, so any pointer in chosen to an argument's text is still good after read_options
// returns.
struct Answer {
    int code;
    std::string out, err;
    Options chosen;
};

// Runs options_read as main would, with the program's name put in front as argument 0. args is
// taken by value, so the caller's case table is not changed. Unlike main's argv, the array has no
// null pointer after its last entry: the count alone tells where it ends.
Answer read_options(std::vector<const char *> args) {
    args.insert(args.begin(), "pluffet");
    // Two separate files, so that a text sent to the wrong stream shows up in the tests.
    FILE *out = tmpfile(), *err = tmpfile();
    Answer r;
    r.code = options_read((int)args.size(), args.data(), out, err, &r.chosen);
    r.out = read_all(out);
    r.err = read_all(err);
    // Closing a tmpfile also deletes it, so both must have been read by now.
    fclose(out);
    fclose(err);
    return r;
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1 and "a"
// gives 0. Expecting 1 therefore also demands that a lone message ends its line.
int lines(const std::string &text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(Options, NoArgumentPlays) {
    Answer r = read_options({});
    EXPECT_EQ(r.code, OPTIONS_PLAY);
    // Joining the two texts checks in one go that both are empty.
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.chosen.record_path, nullptr);
    EXPECT_EQ(r.chosen.play_path, nullptr);
    EXPECT_FALSE(r.chosen.fast);
}

// A recording to write, or one to play back, as fast as can be or not, in any order.
TEST(Options, RecordAndPlayGoOnWithTheirFile) {
    struct Case {
        std::vector<const char *> args;
        const char *record, *play;
        bool fast;
    };
    const Case cases[] = {
        {{"--record", "game.pfr"}, "game.pfr", nullptr, false},
        {{"--record=a b.pfr"}, "a b.pfr", nullptr, false},
        {{"--play", "game.pfr"}, nullptr, "game.pfr", false},
        {{"--play", "game.pfr", "--fast"}, nullptr, "game.pfr", true},
        {{"--fast", "--play", "game.pfr"}, nullptr, "game.pfr", true},
        {{"--fast", "--play=game.pfr"}, nullptr, "game.pfr", true},
    };
    for (const Case &c : cases) {
        Answer r = read_options(c.args);
        EXPECT_EQ(r.code, OPTIONS_PLAY) << c.args[0];
        EXPECT_EQ(r.out + r.err, "");
        // EXPECT_STREQ compares the text rather than the pointers, and takes two null pointers as
        // equal but null and "" as different. A null in the table thus demands that no path was
        // set.
        EXPECT_STREQ(r.chosen.record_path, c.record) << c.args[0];
        EXPECT_STREQ(r.chosen.play_path, c.play) << c.args[0];
        EXPECT_EQ(r.chosen.fast, c.fast) << c.args[0];
    }
}

// A game on two machines: the host's PORT may be left out, the joiner's ADDRESS not; a
// recording of this machine's view goes with either.
TEST(Options, HostAndJoinGoOnWithTheirPortAndAddress) {
    struct Case {
        std::vector<const char *> args;
        OptionsNet net;
        const char *host;
        // 0 stands for no port given. It can't be confused with a typed one, as "--host 0" is
        // refused in the table of errors below.
        int port;
        const char *record;
    };
    // An option right after --host is not taken for its PORT: "--host --record a.rec" leaves the
    // port at 0 and still records.
    const Case cases[] = {
        {{"--host"}, OPTIONS_HOST, "", 0, nullptr},
        {{"--host", "5000"}, OPTIONS_HOST, "", 5000, nullptr},
        {{"--host=65535"}, OPTIONS_HOST, "", 65535, nullptr},
        {{"--host", "--record", "a.rec"}, OPTIONS_HOST, "", 0, "a.rec"},
        {{"--record", "a.rec", "--host", "1"}, OPTIONS_HOST, "", 1, "a.rec"},
        {{"--join", "192.168.1.20"}, OPTIONS_JOIN, "192.168.1.20", 0, nullptr},
        {{"--join", "127.0.0.1:24681"}, OPTIONS_JOIN, "127.0.0.1", 24681, nullptr},
        {{"--join=game-box.example.net:7"}, OPTIONS_JOIN, "game-box.example.net", 7, nullptr},
        {{"--join", "localhost", "--record=b.rec"}, OPTIONS_JOIN, "localhost", 0, "b.rec"},
    };
    for (const Case &c : cases) {
        Answer r = read_options(c.args);
        EXPECT_EQ(r.code, OPTIONS_PLAY) << c.args[0] << " " << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(r.chosen.net, c.net) << c.args[0];
        EXPECT_STREQ(r.chosen.join_host, c.host) << c.args[0];
        EXPECT_EQ(r.chosen.port, c.port) << c.args[0];
        EXPECT_STREQ(r.chosen.record_path, c.record) << c.args[0];
        EXPECT_EQ(r.chosen.play_path, nullptr);
    }
    EXPECT_EQ(read_options({}).chosen.net, OPTIONS_LOCAL);
}

TEST(Options, VersionAndHelpPrintAndEndWithZero) {
    // An ASSERT, as going on with an empty version would compare against "Pluffet " and a newline,
    // and hide that the changelog could not be read.
    ASSERT_NE(changelog_version(), "");
    Answer version = read_options({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "Pluffet " + changelog_version() + "\n");
    EXPECT_EQ(version.err, "");
    for (const char *help : {"--help", "-h"}) {
        Answer r = read_options({help});
        EXPECT_EQ(r.code, 0) << help;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix without scanning the rest.
        EXPECT_EQ(r.out.rfind("Usage: pluffet", 0), 0u) << r.out;
        for (const char *named : {"--help", "--version", "--record FILE", "--play FILE", "--fast",
                                  "--host [PORT]", "--join ADDRESS[:PORT]", "pluffet(6)",
                                  "F1 on the title screen opens the game's menu"})
            EXPECT_NE(r.out.find(named), std::string::npos) << named;
        EXPECT_EQ(r.err, "");
    }
}

// Anything else, as GNU programs do: one line naming it on stderr, exit code 2,
// nothing on stdout, and no game started.
TEST(Options, AnythingElseIsOneLineAndExitCodeTwo) {
    struct Case {
        std::vector<const char *> args;
        // A piece the message must contain, not the whole message.
        const char *named;
    };
    const Case cases[] = {
        {{"--bogus"}, "'--bogus'"},
        {{"-v"}, "'-v'"},
        {{"--Version"}, "'--Version'"},
        {{"--version=1"}, "'--version=1'"},
        {{"level.txt"}, "'level.txt'"},
        {{""}, "''"},
        {{"--help", "--bogus"}, "'--bogus'"},
        {{"--version", "--help"}, "'--version'"},
        {{"--record"}, "'--record' needs a FILE"},
        {{"--play"}, "'--play' needs a FILE"},
        {{"--play="}, "'--play' needs a FILE"},
        {{"--record", "--fast"}, "'--record' needs a FILE"},
        {{"--play", "-h"}, "'--play' needs a FILE"},
        {{"--record", "a.pfr", "--play", "b.pfr"}, "'--record' and '--play' do not go together"},
        {{"--fast"}, "'--fast' goes only with '--play FILE'"},
        {{"--record", "a.pfr", "--fast"}, "'--fast' goes only with '--play FILE'"},
        {{"--record", "a.pfr", "--record", "b.pfr"}, "'--record' is given twice"},
        {{"--play", "a.pfr", "--fast", "--fast"}, "'--fast' is given twice"},
        {{"--play", "a.pfr", "b.pfr"}, "unexpected argument 'b.pfr'"},
        {{"--play", "a.pfr", "--version"}, "'--version' takes no other argument"},
        {{"--help", "--record", "a.pfr"}, "'--help' takes no other argument"},
        {{"--fastest"}, "unknown option '--fastest'"},
        {{"--records", "a.pfr"}, "unknown option '--records'"},
        {{"--host", "0"}, "'0' is no port"},
        {{"--host", "65536"}, "'65536' is no port"},
        {{"--host", "http"}, "'http' is no port"},
        {{"--host=+80"}, "'+80' is no port"},
        {{"--host", "80", "81"}, "unexpected argument '81'"},
        {{"--join"}, "'--join' needs an ADDRESS"},
        {{"--join", "--host"}, "'--join' needs an ADDRESS"},
        {{"--join", ":24680"}, "':24680' is no IPv4 address"},
        {{"--join", "box:"}, "'box:' is no IPv4 address"},
        {{"--join", "box:99999"}, "'box:99999' is no IPv4 address"},
        {{"--join", "box:1:2"}, "'box:1:2' is no IPv4 address"},
        {{"--join", "[::1]:24680"}, "'[::1]:24680' is no IPv4 address"},
        {{"--join", "a b"}, "'a b' is no IPv4 address"},
        {{"--join", "box/x"}, "'box/x' is no IPv4 address"},
        {{"--host", "--join", "box"}, "'--host' and '--join' do not go together"},
        {{"--host", "--host"}, "'--host' is given twice"},
        {{"--play", "a.pfr", "--host"}, "'--play' does not go with '--host'"},
        {{"--join", "box", "--play", "a.pfr"}, "'--play' does not go with '--join'"},
        // What would end the line or work the terminal is shown as \xNN.
        {{"--bo\ngus\x1b[2J"}, "unknown option '--bo\\x0agus\\x1b[2J'"},
        {{"--join", "a\nb"}, "'a\\x0ab' is no IPv4 address"},
        {{"--host", "8\r0"}, "'8\\x0d0' is no port"},
    };
    // A name longer than any the DNS has would not fit where the game keeps it.
    static const std::string too_long = std::string(OPTIONS_HOST_NAME_SIZE, 'a') + ":80";
    // Copied into a vector so that a case built at run time can join the table. The case keeps
    // only the pointer from c_str(), so too_long has to outlive the loop. Its port, 80, is a valid
    // one, which leaves the name's length as the reason for refusal.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({{"--join", too_long.c_str()}, "is no IPv4 address"});
    for (const Case &c : all) {
        Answer r = read_options(c.args);
        EXPECT_EQ(r.code, 2) << c.named;
        EXPECT_EQ(r.out, "") << c.named;
        // This also checks the escaping: a newline copied raw from an argument such as "a\nb"
        // would make the count 2.
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("pluffet: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

// A text that could not be written is no success.
TEST(Options, UnwritableOutputIsAnError) {
    // On Linux /dev/full opens normally, but every write to it fails as if the disk were full.
    // Output through stdio is buffered, so a text this short may fail only when flushed;
    // options_read has to notice that before it returns.
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    FILE *err = tmpfile();
    const char *args[] = {"pluffet", "--version"};
    Options chosen;
    // Called directly because read_options supplies its own output file. The code is 1 here, apart
    // from the 2 for refused arguments, and the one line on err reports the failure.
    EXPECT_EQ(options_read(2, args, full, err, &chosen), 1);
    EXPECT_EQ(lines(read_all(err)), 1);
    fclose(full);
    fclose(err);
}

} // namespace
