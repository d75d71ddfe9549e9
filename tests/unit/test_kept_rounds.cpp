// test_kept_rounds.cpp -- every round played kept in rounds/: one played at the keys
// plays back to its own end, the newest `keep` stay, two in a minute get names of their
// own, and a folder that cannot be written is one line
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/kept_rounds.h"
#include "game/record.h"
#include "round_fixture.h"
#include "screens/round_screen.h"
#include "test_support.h"

namespace {

std::vector<std::string> folder() {
    std::vector<std::string> names;
    if (DIR *dir = opendir("rounds")) {
        while (struct dirent *e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// 2027-01-03 21:14 local time.
time_t at_2114() {
    struct tm t = {};
    t.tm_year = 2027 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 3;
    t.tm_hour = 21;
    t.tm_min = 14;
    t.tm_isdst = -1;
    return mktime(&t);
}

class KeptRounds : public RoundFixture {
  protected:
    ScratchDir dir; // the game's working folder
    void SetUp() override {
        RoundFixture::SetUp();
        ASSERT_EQ(symlink(run_path("media").c_str(), dir.file("media").c_str()), 0);
    }
    void TearDown() override {
        use_settings("");
        round_screen_play(nullptr, false);
        RoundFixture::TearDown();
    }
    // A short round at the keys: both walk and blow, Esc at the end.
    void play_a_round() {
        round_screen_new_game(2);
        round_screen_use(&keys_source);
        Loop loop = {};
        loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
        for (int t = 0; t < 400 && loop.on != SCREEN_END; t++) {
            TickCommands c = {};
            if (t > 100) c.asked[0] = ASK_RIGHT | ASK_BLOW, c.asked[1] = ASK_LEFT;
            if (t == 399) c.held = c.pressed = COMMAND_LEAVE;
            loop_tick(&loop, c);
        }
        ASSERT_EQ(loop.on, SCREEN_END);
    }
    std::string kept_one(time_t when, int keep, const char *how = "one-keyboard") {
        RecordHeader h = {};
        h.players = 1;
        h.round = 1;
        return kept_rounds_keep(h, {0, 0, 0}, {1, 2, 3}, 3, how, when, keep);
    }
};

// Without --record the round is kept, named for the minute and the keyboard, and it
// plays back to the state the round ended in.
TEST_F(KeptRounds, ARoundPlayedPlaysBackToItsChecksum) {
    use_settings("[record]\nkeep = 5\n");
    play_a_round();
    const uint64_t end = round_screen_playback_report().checksum;
    const std::vector<std::string> names = folder();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(kept_rounds_is_ours(names[0])) << names[0];
    EXPECT_NE(names[0].find("-one-keyboard.rec"), std::string::npos) << names[0];
    Recording rec;
    char why[300] = "";
    ASSERT_TRUE(record_load(("rounds/" + names[0]).c_str(), &rec, why, sizeof why)) << why;
    EXPECT_EQ(rec.ticks.size(), 400u);
    EXPECT_EQ(rec.final_checksum, end);
    round_screen_play(&rec, true);
    Loop loop = {};
    loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
    for (size_t t = 0; t <= rec.ticks.size() && loop.on != SCREEN_END; t++)
        loop_tick(&loop, TickCommands{});
    EXPECT_EQ(loop.on, SCREEN_END);
    EXPECT_EQ(round_screen_playback_report().apart_at, 0);
    EXPECT_EQ(round_screen_playback_report().checksum, end);
    EXPECT_EQ(folder().size(), 1u) << "a playback is not kept again";
}

// The names as a player reads them, and -2, -3 for more rounds in the same minute.
TEST_F(KeptRounds, NamesSayWhenAndHow) {
    EXPECT_EQ(kept_rounds_name(at_2114(), "two-machines", 1), "2027-01-03-2114-two-machines.rec");
    EXPECT_EQ(kept_one(at_2114(), 20), "2027-01-03-2114-one-keyboard.rec");
    EXPECT_EQ(kept_one(at_2114(), 20), "2027-01-03-2114-one-keyboard-2.rec");
    EXPECT_EQ(kept_one(at_2114(), 20), "2027-01-03-2114-one-keyboard-3.rec");
    for (const char *name : {"2027-01-03-2114-one-keyboard.rec.part12", "notes.txt",
                             "2027-01-03-2114-elsewhere.rec", "2027-1-03-2114-one-keyboard.rec"})
        EXPECT_FALSE(kept_rounds_is_ours(name)) << name;
}

// The newest `keep` stay, by the minute they were played and their number in it; other
// files of the folder are left alone; 0 keeps none and makes no folder.
TEST_F(KeptRounds, TheOldestGoFirst) {
    const time_t now = at_2114();
    ASSERT_EQ(kept_one(0, 0), "");
    EXPECT_EQ(access("rounds", F_OK), -1) << "keep = 0 writes nothing";
    dir.write("rounds/notes.txt", "mine");
    kept_one(now - 3 * 86400, 20);
    kept_one(now - 60, 20, "two-machines");
    kept_one(now - 60, 20, "two-machines");
    kept_one(now, 3);
    EXPECT_EQ(folder(),
              (std::vector<std::string>{"2027-01-03-2113-two-machines-2.rec",
                                        "2027-01-03-2113-two-machines.rec",
                                        "2027-01-03-2114-one-keyboard.rec", "notes.txt"}));
    kept_one(now, 1);
    EXPECT_EQ(folder(),
              (std::vector<std::string>{"2027-01-03-2114-one-keyboard-2.rec", "notes.txt"}));
}

// A folder that cannot be made or written is one line on stderr, and play goes on.
TEST_F(KeptRounds, AFolderThatCannotBeWrittenIsOneLine) {
    dir.write("rounds", "a file where the folder would be");
    testing::internal::CaptureStderr();
    EXPECT_EQ(kept_one(at_2114(), 20), "");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("rounds"), std::string::npos) << said;
}

} // namespace
