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
    std::ifstream in(PLUFFET_SOURCE_DIR "/packaging/changelog");
    std::string line;
    std::getline(in, line);
    size_t open = line.find('('), close = line.find(')');
    return open == std::string::npos || close == std::string::npos
               ? ""
               : line.substr(open + 1, close - open - 1);
}

std::string read_all(FILE *f) {
    std::string text;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;) text += (char)c;
    return text;
}

struct Answer {
    int code;
    std::string out, err;
};

Answer read_options(std::vector<const char *> args) {
    args.insert(args.begin(), "pluffet");
    FILE *out = tmpfile(), *err = tmpfile();
    Answer r;
    r.code = options_read((int)args.size(), args.data(), out, err);
    r.out = read_all(out);
    r.err = read_all(err);
    fclose(out);
    fclose(err);
    return r;
}

int lines(const std::string &text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(Options, NoArgumentPlays) {
    Answer r = read_options({});
    EXPECT_EQ(r.code, OPTIONS_PLAY);
    EXPECT_EQ(r.out + r.err, "");
}

TEST(Options, VersionAndHelpPrintAndEndWithZero) {
    ASSERT_NE(changelog_version(), "");
    Answer version = read_options({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "Pluffet " + changelog_version() + "\n");
    EXPECT_EQ(version.err, "");
    for (const char *help : {"--help", "-h"}) {
        Answer r = read_options({help});
        EXPECT_EQ(r.code, 0) << help;
        EXPECT_EQ(r.out.rfind("Usage: pluffet", 0), 0u) << r.out;
        for (const char *named : {"--help", "--version", "pluffet(6)"})
            EXPECT_NE(r.out.find(named), std::string::npos) << named;
        EXPECT_EQ(r.err, "");
    }
}

// Anything else, as GNU programs do: one line naming it on stderr, exit code 2,
// nothing on stdout, and no game started.
TEST(Options, AnythingElseIsOneLineAndExitCodeTwo) {
    struct Case {
        std::vector<const char *> args;
        const char *named;
    };
    const Case cases[] = {
        {{"--bogus"}, "'--bogus'"},           {{"-v"}, "'-v'"},
        {{"--Version"}, "'--Version'"},       {{"--version=1"}, "'--version=1'"},
        {{"level.txt"}, "'level.txt'"},       {{""}, "''"},
        {{"--help", "--bogus"}, "'--bogus'"}, {{"--version", "--help"}, "'--version'"},
    };
    for (const Case &c : cases) {
        Answer r = read_options(c.args);
        EXPECT_EQ(r.code, 2) << c.named;
        EXPECT_EQ(r.out, "") << c.named;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("pluffet: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

// A text that could not be written is no success.
TEST(Options, UnwritableOutputIsAnError) {
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    FILE *err = tmpfile();
    const char *args[] = {"pluffet", "--version"};
    EXPECT_EQ(options_read(2, args, full, err), 1);
    EXPECT_EQ(lines(read_all(err)), 1);
    fclose(full);
    fclose(err);
}

} // namespace
