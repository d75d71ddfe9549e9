// test_settings_file.cpp -- entries written back into settings.ini: only the changed
// ones change, every other byte stays, and the file is replaced whole or not at all
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shell/settings_file.h"
#include "test_support.h"

namespace {

struct EditCase {
    const char *name;
    std::string before;
    std::vector<SettingsEdit> edits;
    std::string after;
};

const SettingsEdit BLOW_SPACE = {"keys", "p1_blow", "SPACE"};

// Each file with one entry changed (or added) and every other byte as it stood.
const EditCase edit_cases[] = {
    {"ValueReplacedCommentsAndBlankLinesKept",
     "# Pluffet\n\n[keys]\n# player one\np1_blow = RSHIFT\np2_blow = LCONTROL\n",
     {BLOW_SPACE},
     "# Pluffet\n\n[keys]\n# player one\np1_blow = SPACE\np2_blow = LCONTROL\n"},
    {"SpacingAroundTheEqualsKept",
     "[keys]\n  p1_blow=RSHIFT  \nmute =\tM\n",
     {BLOW_SPACE},
     "[keys]\n  p1_blow=SPACE\nmute =\tM\n"},
    {"CrlfEndsKeptAndGivenToANewLine",
     "[keys]\r\np1_blow = RSHIFT\r\n[gfx]\r\nwidth = 640\r\n",
     {BLOW_SPACE, {"keys", "mute", "N"}},
     "[keys]\r\np1_blow = SPACE\r\nmute = N\r\n[gfx]\r\nwidth = 640\r\n"},
    {"NamesInAnyCase", "[KEYS]\nP1_Blow = RSHIFT\n", {BLOW_SPACE}, "[KEYS]\nP1_Blow = SPACE\n"},
    {"UnknownSectionsAndEntriesKept",
     "[sound]\ndigi_card = ALSA\n[keys]\np1_blow = RSHIFT\nmystery = 3\n[later]\nx = 1\n",
     {BLOW_SPACE},
     "[sound]\ndigi_card = ALSA\n[keys]\np1_blow = SPACE\nmystery = 3\n[later]\nx = 1\n"},
    // The library reads the first of two: that one changes, the second stays as it is.
    {"DuplicateKeyFirstChanged",
     "[keys]\np1_blow = X\np1_blow = Z\n",
     {BLOW_SPACE},
     "[keys]\np1_blow = SPACE\np1_blow = Z\n"},
    {"SectionTwiceTheEntryFoundInTheSecond",
     "[keys]\nmute = M\n[gfx]\nwidth = 640\n[keys]\np1_blow = X\n",
     {BLOW_SPACE},
     "[keys]\nmute = M\n[gfx]\nwidth = 640\n[keys]\np1_blow = SPACE\n"},
    {"SameKeyInAnotherSectionUntouched",
     "[other]\np1_blow = X\n[keys]\np1_blow = Z\n",
     {BLOW_SPACE},
     "[other]\np1_blow = X\n[keys]\np1_blow = SPACE\n"},
    {"MissingFinalNewlineStaysMissing",
     "[keys]\np1_blow = RSHIFT",
     {BLOW_SPACE},
     "[keys]\np1_blow = SPACE"},
    {"NewEntryAfterTheLastOfItsSectionWithoutFinalNewline",
     "[keys]\nmute = M",
     {BLOW_SPACE},
     "[keys]\nmute = M\np1_blow = SPACE"},
    {"NewEntryBeforeTheCommentsOfTheNextSection",
     "[keys]\nmute = M\n\n# the display\n[gfx]\nwidth = 640\n",
     {BLOW_SPACE},
     "[keys]\nmute = M\np1_blow = SPACE\n\n# the display\n[gfx]\nwidth = 640\n"},
    {"NewSectionAtTheEnd",
     "[gfx]\nwidth = 640\n",
     {BLOW_SPACE},
     "[gfx]\nwidth = 640\n\n[keys]\np1_blow = SPACE\n"},
    {"EmptyFile", "", {BLOW_SPACE}, "[keys]\np1_blow = SPACE\n"},
    {"CommentedOutEntryIsNoEntry",
     "[keys]\n# p1_blow = X\n",
     {BLOW_SPACE},
     "[keys]\np1_blow = SPACE\n# p1_blow = X\n"},
    {"EntryWithoutEqualsGetsOne", "[keys]\np1_blow\n", {BLOW_SPACE}, "[keys]\np1_blow = SPACE\n"},
    {"ByteOrderMarkKept",
     "\xEF\xBB\xBFp1_blow = X\n[keys]\np1_blow = Z\n",
     {BLOW_SPACE},
     "\xEF\xBB\xBFp1_blow = X\n[keys]\np1_blow = SPACE\n"},
};

class SettingsFileEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(SettingsFileEdit, ChangesOnlyTheEntry) {
    const EditCase &c = GetParam();
    EXPECT_EQ(settings_file_edit(c.before, c.edits), c.after);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileEdit, ::testing::ValuesIn(edit_cases),
                         [](const auto &info) { return std::string(info.param.name); });

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int entries_in(const std::string &folder) {
    int n = 0;
    std::string cmd = "ls -A '" + folder + "' | wc -l";
    FILE *p = popen(cmd.c_str(), "r");
    if (p && fscanf(p, "%d", &n) != 1) n = -1;
    if (p) pclose(p);
    return n;
}

TEST(SettingsFileWrite, ReplacesTheFileAndKeepsItsMode) {
    ScratchDir dir;
    dir.write("settings.ini", "# mine\r\n[keys]\r\np1_blow = RSHIFT\r\n");
    chmod(dir.file("settings.ini").c_str(), 0640);
    std::string why;
    ASSERT_TRUE(settings_file_write("settings.ini", {BLOW_SPACE}, &why)) << why;
    EXPECT_EQ(contents(dir.file("settings.ini")), "# mine\r\n[keys]\r\np1_blow = SPACE\r\n");
    struct stat st;
    ASSERT_EQ(stat(dir.file("settings.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries_in(dir.path), 1) << "no temporary file left beside it";
}

TEST(SettingsFileWrite, MissingFileIsMade) {
    ScratchDir dir;
    std::string why;
    ASSERT_TRUE(settings_file_write("settings.ini", {BLOW_SPACE}, &why)) << why;
    EXPECT_EQ(contents(dir.file("settings.ini")), "[keys]\np1_blow = SPACE\n");
}

// The installed game's settings.ini is a link into the player's config folder: the
// file there is rewritten and the link stays a link.
TEST(SettingsFileWrite, LinkKeepsLeadingToItsTarget) {
    ScratchDir dir;
    dir.write("config/pluffet/settings.ini", "[keys]\np1_blow = RSHIFT\n");
    ASSERT_EQ(symlink("config/pluffet/settings.ini", dir.file("settings.ini").c_str()), 0);
    ASSERT_EQ(symlink("settings.ini", dir.file("again.ini").c_str()), 0); // a link to a link
    std::string why;
    ASSERT_TRUE(settings_file_write("again.ini", {BLOW_SPACE}, &why)) << why;
    struct stat st;
    ASSERT_EQ(lstat(dir.file("settings.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(dir.file("again.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(contents(dir.file("config/pluffet/settings.ini")), "[keys]\np1_blow = SPACE\n");
    EXPECT_EQ(entries_in(dir.file("config/pluffet")), 1);
}

// A folder that cannot be written: the reason, and the old file as it was. (Nobody,
// root included, makes files in /proc.)
TEST(SettingsFileWrite, UnwritableFolderLeavesTheFileAndSaysWhy) {
    std::string why;
    EXPECT_FALSE(settings_file_write("/proc/pluffet-settings.ini", {BLOW_SPACE}, &why));
    EXPECT_FALSE(why.empty());
    if (geteuid() == 0) return; // root writes in any folder of its own
    ScratchDir dir;
    dir.write("ro/settings.ini", "[keys]\np1_blow = RSHIFT\n");
    chmod(dir.file("ro").c_str(), 0555);
    EXPECT_FALSE(settings_file_write(dir.file("ro/settings.ini").c_str(), {BLOW_SPACE}, &why));
    EXPECT_NE(why.find("ermission"), std::string::npos) << why;
    EXPECT_EQ(contents(dir.file("ro/settings.ini")), "[keys]\np1_blow = RSHIFT\n");
    chmod(dir.file("ro").c_str(), 0755);
}

// A folder where settings.ini should be is no file to write.
TEST(SettingsFileWrite, FolderInThePlaceOfTheFileIsRefused) {
    ScratchDir dir;
    dir.write("settings.ini/x", "");
    std::string why;
    EXPECT_FALSE(settings_file_write("settings.ini", {BLOW_SPACE}, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(entries_in(dir.path), 1);
}

// What the reader turns down is no file to write into either: a FIFO (which would hold
// the game until something writes to it) and a file of zeros, each left as it is.
TEST(SettingsFileWrite, FifoAndNulFileAreRefusedAndLeftAlone) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("settings.ini").c_str(), 0644), 0);
    std::string why;
    EXPECT_FALSE(settings_file_write("settings.ini", {BLOW_SPACE}, &why));
    EXPECT_EQ(why, "it is not a plain file");
    unlink(dir.file("settings.ini").c_str());
    dir.write("settings.ini", std::string("\0\0\0\0", 4));
    EXPECT_FALSE(settings_file_write("settings.ini", {BLOW_SPACE}, &why));
    EXPECT_NE(why.find("NUL"), std::string::npos) << why;
    EXPECT_EQ(contents(dir.file("settings.ini")), std::string("\0\0\0\0", 4));
    EXPECT_EQ(entries_in(dir.path), 1);
}

} // namespace
