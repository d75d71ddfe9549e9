// test_ending.cpp -- close requests, signals, a lost display and the paced waits
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "shell/hooks.h"
#include "shell/ending.h"
#include "shell/ticks.h"
#include "shell/pace.h"
#include "test_support.h"

namespace {

class EndingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ending_clear();
        tick_counter.store(0);
    }
    void TearDown() override {
        ending_clear();
        tick_counter.store(0);
        hooks_restore();
        use_settings("");
        key[KEY_ESC] = 0;
    }
};

TEST_F(EndingTest, FirstRequestSetsTheExitCode) {
    EXPECT_FALSE(ending_requested());
    EXPECT_EQ(ending_exit_code(), 0);
    ending_request_close();
    EXPECT_TRUE(ending_requested());
    EXPECT_EQ(ending_exit_code(), 0) << "the close button ends as Esc on the title does";

    ending_clear();
    ending_request.store(SIGTERM);
    EXPECT_TRUE(ending_requested());
    EXPECT_EQ(ending_exit_code(), 128 + SIGTERM);
    ending_request_close();
    EXPECT_EQ(ending_exit_code(), 128 + SIGTERM) << "a later request changes nothing";
}

// A signal only raises the flag; the process lives on for its own clean shutdown,
// which ends it quietly with 128 plus the signal's number. If that never comes (a wait
// that does not look) the process still ends in time, and says it was forced.
struct SignalCase {
    const char *name;
    int number;
};
const SignalCase signal_cases[] = {{"term", SIGTERM}, {"int", SIGINT}, {"hup", SIGHUP}};

void PrintTo(const SignalCase &c, std::ostream *os) {
    *os << c.name;
}

class EndingSignal : public EndingTest, public ::testing::WithParamInterface<SignalCase> {};

void say(const char *text) {
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

TEST_P(EndingSignal, RaisesTheFlagThenTheCleanShutdownEndsQuietly) {
    const int number = GetParam().number;
    EXPECT_EXIT(
        {
            ending_install();
            raise(number);
            if (ending_request.load() != number) _exit(3);
            usleep(50000); // the shutdown's own work
            say("clean\n");
            _exit(ending_exit_code());
        },
        ::testing::ExitedWithCode(128 + number), "^clean\n$");
}

TEST_P(EndingSignal, RaisesTheFlagThenAStuckProcessEndsAnywaySayingSo) {
    const int number = GetParam().number;
    EXPECT_EXIT(
        {
            ending_install();
            raise(number);
            if (ending_request.load() != number) _exit(3);
            say("alive\n");
            sleep(10); // a wait that never looks at the flag
            _exit(4);
        },
        ::testing::ExitedWithCode(128 + number),
        std::string("^alive\n") + ENDING_FORCED_LINE + "$");
}
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(signal_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A signal on top of a request already made ends the process on the spot: the close
// request starts no grace time, so only the second request can end it here.
TEST_F(EndingTest, SecondRequestEndsAtOnce) {
    EXPECT_EXIT(
        {
            ending_install();
            ending_request_close();
            say("alive\n");
            raise(SIGHUP);
            sleep(10);
            _exit(4);
        },
        ::testing::ExitedWithCode(128 + SIGHUP),
        std::string("^alive\n") + ENDING_ASKED_TWICE_LINE + "$");
}

// A lost display: one line, exit code 1, and the file being fetched is gone.
TEST_F(EndingTest, LostDisplayWritesOneLineAndRemovesTheScratchFile) {
    ScratchDir dir;
    dir.write("media/theme.ogg.part", "half a file");
    const std::string part = dir.file("media/theme.ogg.part");
    // The child must see this test's own scratch directory, so it is forked, not re-run.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            ending_set_scratch_file(part.c_str());
            ending_display_lost(":42");
        },
        ::testing::ExitedWithCode(1), "^Pluffet: lost the connection to the display :42\n$");
    EXPECT_NE(access(part.c_str(), F_OK), 0) << "the part file is left";

    dir.write("media/intro.ogg.part", "kept");
    ending_set_scratch_file(dir.file("media/intro.ogg.part").c_str());
    ending_set_scratch_file(nullptr);
    EXPECT_EXIT(ending_display_lost(nullptr), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(access(dir.file("media/intro.ogg.part").c_str(), F_OK), 0)
        << "a forgotten file is not removed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// The display server gone while a request is written (it was stopped, not killed): the
// write must fail rather than end the game silently, so the lost-display line still comes.
TEST_F(EndingTest, WriteToAClosedDisplayConnectionLeavesTheLostDisplayLine) {
    EXPECT_EXIT(
        {
            ending_install();
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) _exit(3);
            close(ends[1]);
            const char request[4] = {};
            if (write(ends[0], request, sizeof request) != -1 || errno != EPIPE) _exit(4);
            ending_display_lost(":42");
        },
        ::testing::ExitedWithCode(1), "^Pluffet: lost the connection to the display :42\n$");
}

// --- the paced waits ------------------------------------------------------------------

int rested_ms;
int request_after_ms; // the close request comes once this much was rested; -1 never
int tick_every_ms;    // a tick comes each time this much was rested; 0 never
int overshoot_ms;     // what each rest takes beyond what it was asked, as a busy machine's

long long clock_now() {
    return rested_ms;
}

void clock_rest(unsigned int ms) {
    for (unsigned int i = 0; i < ms + overshoot_ms; i++) {
        rested_ms++;
        if (tick_every_ms && rested_ms % tick_every_ms == 0) tick_counter.fetch_add(1);
        if (rested_ms == request_after_ms) ending_request_close();
    }
}

class PaceTest : public EndingTest {
  protected:
    void SetUp() override {
        EndingTest::SetUp();
        rested_ms = 0;
        request_after_ms = -1;
        tick_every_ms = 0;
        overshoot_ms = 0;
        hooks.rest = clock_rest;
        hooks.now_ms = clock_now;
    }
};

TEST_F(PaceTest, WaitForATickEndsOnTheTickOrOnARequest) {
    tick_every_ms = 17;
    EXPECT_TRUE(pace_wait_tick());
    EXPECT_EQ(rested_ms, 17);
    EXPECT_EQ(tick_counter.load(), 1);

    tick_counter.store(0);
    rested_ms = 0;
    tick_every_ms = 0;
    request_after_ms = 40;
    EXPECT_FALSE(pace_wait_tick()) << "no tick ever comes";
    EXPECT_EQ(rested_ms, 40);
}

// With the library's timer running, the wait sleeps until the timer's thread brings a
// tick, rather than resting in slices; a close request is still seen at the next tick.
TEST_F(PaceTest, WaitWakesOnTheTimersTick) {
    tick_signal_start();
    std::thread timer([] {
        for (int i = 0; i < 3; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            tick_handler();
        }
    });
    EXPECT_TRUE(pace_wait_tick());
    EXPECT_EQ(tick_counter.load(), 1);
    EXPECT_EQ(rested_ms, 0) << "no slices";
    tick_counter.store(0);
    ending_request_close();
    EXPECT_FALSE(pace_wait_tick());
    timer.join();
    tick_signal_stop();
    EXPECT_FALSE(tick_wait(1)) << "stopped, nothing waits on the timer";
}

} // namespace
