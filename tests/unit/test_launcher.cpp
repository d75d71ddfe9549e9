// test_launcher.cpp -- where the installed game's launcher puts the player's folders, and
// the exit code it hands back, with a stand-in for the game
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The layout the install gives the launcher, as install.cmake fills it in.
const char *const DATA_DIR = "share/pluffet";
const char *const GAME_DIR = "lib/pluffet";

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

// An installed tree in a scratch folder: the launcher, the default settings and one
// media file, and for the game a script that says where it was started, what its
// settings.ini leads to, and ends with the code it is given.
class Launcher : public testing::Test {
  protected:
    ScratchDir dir;
    std::string prefix, home;

    void SetUp() override {
        prefix = dir.file("prefix");
        home = dir.file("home");
        std::string launcher = read_file(source_path("packaging/pluffet.in"));
        ASSERT_FALSE(launcher.empty());
        launcher = replaced(launcher, "@PLUFFET_INSTALL_DATADIR@", DATA_DIR);
        launcher = replaced(launcher, "@PLUFFET_INSTALL_GAMEDIR@", GAME_DIR);
        dir.write("prefix/bin/pluffet", launcher);
        dir.write(std::string("prefix/") + DATA_DIR + "/settings.ini", "[gfx]\nwindow = 1\n");
        dir.write(std::string("prefix/") + DATA_DIR + "/media/level01.txt", "1\n");
        dir.write(std::string("prefix/") + GAME_DIR + "/pluffet",
                  "#!/bin/sh\npwd -P\nreadlink settings.ini\nexit \"${GAME_EXIT:-0}\"\n");
        for (const char *p : {"prefix/bin/pluffet", "prefix/lib/pluffet/pluffet"})
            ASSERT_EQ(chmod(dir.file(p).c_str(), 0755), 0) << p;
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    }

    // Runs the launcher with only PATH and `env` (NAME=value, "@" standing for the
    // home folder); the game's two lines go to `said`.
    int run(const std::vector<std::string> &env, std::string *said) {
        std::string command = "cd / && env -i PATH=/usr/bin:/bin";
        for (const std::string &e : env) command += " '" + replaced(e, "@", home) + "'";
        command += " '" + prefix + "/bin/pluffet' 2>&1";
        FILE *out = popen(command.c_str(), "r");
        if (!out) stop_test("cannot run " + command);
        char block[4096];
        said->clear();
        for (size_t got; (got = fread(block, 1, sizeof block, out)) > 0;) said->append(block, got);
        int status = pclose(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The XDG base directory rules: a folder given as a full path is used, a relative or
// missing one gives way to the folder below HOME.
struct FolderCase {
    const char *name;
    std::vector<std::string> env;
    const char *data, *config; // "@" is the home folder
};
const FolderCase folder_cases[] = {
    {"home_only", {"HOME=@"}, "@/.local/share/pluffet", "@/.config/pluffet"},
    {"relative_xdg_ignored",
     {"HOME=@", "XDG_DATA_HOME=data", "XDG_CONFIG_HOME=conf"},
     "@/.local/share/pluffet",
     "@/.config/pluffet"},
    {"empty_xdg_ignored",
     {"HOME=@", "XDG_DATA_HOME=", "XDG_CONFIG_HOME="},
     "@/.local/share/pluffet",
     "@/.config/pluffet"},
    {"absolute_xdg",
     {"HOME=@", "XDG_DATA_HOME=@/d", "XDG_CONFIG_HOME=@/c"},
     "@/d/pluffet",
     "@/c/pluffet"},
    {"no_home_both_xdg",
     {"XDG_DATA_HOME=@/d", "XDG_CONFIG_HOME=@/c"},
     "@/d/pluffet",
     "@/c/pluffet"},
    {"data_xdg_only", {"HOME=@", "XDG_DATA_HOME=@/d"}, "@/d/pluffet", "@/.config/pluffet"},
    {"config_xdg_only", {"HOME=@", "XDG_CONFIG_HOME=@/c"}, "@/.local/share/pluffet", "@/c/pluffet"},
};
void PrintTo(const FolderCase &c, std::ostream *os) {
    *os << c.name;
}

class LauncherFolders : public Launcher, public testing::WithParamInterface<FolderCase> {};

TEST_P(LauncherFolders, GameRunsInTheDataFolderWithSettingsFromTheConfigFolder) {
    const FolderCase &c = GetParam();
    std::string said;
    ASSERT_EQ(run(c.env, &said), 0) << said;
    const std::string data = replaced(c.data, "@", home), config = replaced(c.config, "@", home);
    EXPECT_EQ(said, data + "\n" + config + "/settings.ini\n");
    EXPECT_EQ(read_file(config + "/settings.ini"), "[gfx]\nwindow = 1\n")
        << "not a copy of the default";
    EXPECT_EQ(read_file(data + "/media/level01.txt"), "1\n") << "the media are not linked";
}
INSTANTIATE_TEST_SUITE_P(Env, LauncherFolders, testing::ValuesIn(folder_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Whatever code the game ends with reaches the caller: 0, 1 for a fatal error, 128
// plus the signal's number after SIGTERM, SIGINT or SIGHUP.
TEST_F(Launcher, HandsBackTheGamesExitCode) {
    for (int code : {0, 1, 128 + 15, 128 + 2, 128 + 1}) {
        std::string said;
        EXPECT_EQ(run({"HOME=@", "GAME_EXIT=" + std::to_string(code)}, &said), code) << said;
    }
}

} // namespace
