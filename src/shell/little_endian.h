// little_endian.h -- numbers stored least significant byte first, as the game's
// recordings and the WAV files' chunks hold them
#pragma once

#include <cstdint>

// The `size`-byte number at `at`.
inline uint64_t little_endian_read(const unsigned char *at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; i--) value = value << 8 | at[i];
    return value;
}

// Writes the low `size` bytes of `value` at `at`.
inline void little_endian_write(unsigned char *at, uint64_t value, int size) {
    for (int i = 0; i < size; i++) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
