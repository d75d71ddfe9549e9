// test_main.cpp -- starts Allegro without a display for every unit test binary
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

// Each case has PLUFFET_UNIT_TIMEOUT_S seconds (the environment's PLUFFET_UNIT_TIMEOUT_S,
// if set, instead): a case that spins past it ends the whole run at once, naming the
// case, rather than holding it for the file's far longer bound.
class CaseBound : public testing::EmptyTestEventListener {
  public:
    explicit CaseBound(int seconds) : seconds_(seconds), watcher_([this] { watch(); }) {}
    ~CaseBound() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quitting_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }

    void OnTestStart(const testing::TestInfo &info) override {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = std::string(info.test_suite_name()) + "." + info.name();
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
        armed_ = true;
        wake_.notify_all();
    }
    void OnTestEnd(const testing::TestInfo &) override {
        std::lock_guard<std::mutex> hold(lock_);
        armed_ = false;
        wake_.notify_all();
    }

  private:
    void watch() {
        std::unique_lock<std::mutex> hold(lock_);
        while (!quitting_) {
            if (!armed_) {
                wake_.wait(hold);
                continue;
            }
            if (wake_.wait_until(hold, deadline_) == std::cv_status::timeout && armed_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                fprintf(stderr, "%s did not finish within its bound of %d s; the run ends here\n",
                        running_.c_str(), seconds_);
                fflush(stderr);
                _exit(1);
            }
        }
    }

    int seconds_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool armed_ = false, quitting_ = false;
    std::string running_;
    std::chrono::steady_clock::time_point deadline_;
    std::thread watcher_; // last: it starts once everything above is in place
};

int case_bound_seconds() {
    const char *given = getenv("PLUFFET_UNIT_TIMEOUT_S");
    int seconds = given ? atoi(given) : 0;
    return seconds > 0 ? seconds : PLUFFET_UNIT_TIMEOUT_S;
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Death tests fork; the thread-safe style re-runs the binary, so start-up below
    // happens again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_allegro_start();
    testing::UnitTest::GetInstance()->listeners().Append(new CaseBound(case_bound_seconds()));
    return RUN_ALL_TESTS();
}
