// checksum.h -- the one checksum of the game: 64-bit FNV-1a over bytes, for the state of a
// round every tick, the level a recording was made on, and the recordings themselves
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint64_t { CHECKSUM_START = 0xcbf29ce484222325ull };

// Folds `size` bytes into `sum`; start from CHECKSUM_START.
inline uint64_t checksum_bytes(const void *data, size_t size, uint64_t sum = CHECKSUM_START) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; i++) {
        sum ^= bytes[i];
        sum *= 0x100000001b3ull;
    }
    return sum;
}
