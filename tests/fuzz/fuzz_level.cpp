// fuzz_level.cpp -- any bytes as a level file
#include <cstdint>

#include "fuzz_support.h"
#include "game/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_allegro_start();
    // The text is handed over without a terminator, so nothing may be read past `size`.
    Level level{};
    int sheet_number = -1;
    if (level_parse(reinterpret_cast<const char *>(data), size, &level, &sheet_number)) {
        // Every accepted cell came from a byte from '0' to 127.
        for (int code : level.tiles) FUZZ_EXPECT(code >= 0 && code <= 127 - '0');
    }
    return 0;
}
