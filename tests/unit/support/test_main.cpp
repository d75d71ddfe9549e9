// test_main.cpp -- starts Allegro without a display for every unit test binary
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "test_support.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Death tests fork; the thread-safe style re-runs the binary, so start-up below
    // happens again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_allegro_start();
    return RUN_ALL_TESTS();
}
