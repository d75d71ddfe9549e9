// test_case_bound.cpp -- a unit test case that spins is ended at its bound, naming it
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Run only by the case below, in a child with a bound of one second.
TEST(CaseBound, DISABLED_SpinsForEver) {
    volatile bool spin = true;
    while (spin) {
    }
}

TEST(CaseBound, ACaseThatSpinsEndsTheRunAtItsBound) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // Killed after a minute should the bound not hold, so this case fails rather than
    // spins itself.
    std::string command = std::string("PLUFFET_UNIT_TIMEOUT_S=1 timeout -s KILL 60 '") + self +
                          "' --gtest_also_run_disabled_tests"
                          " --gtest_filter=CaseBound.DISABLED_SpinsForEver 2>&1";
    auto start = std::chrono::steady_clock::now();
    FILE *child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string out;
    char chunk[512];
    while (size_t got = fread(chunk, 1, sizeof chunk, child)) out.append(chunk, got);
    int status = pclose(child);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("CaseBound.DISABLED_SpinsForEver did not finish within its bound of 1 s"),
              std::string::npos)
        << out;
    // The child's one second, and its start-up on a loaded machine; never the minute.
    EXPECT_LT(took, 59.0) << out;
}

} // namespace
