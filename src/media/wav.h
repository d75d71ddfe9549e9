// wav.h -- checking a WAV file the way the library's loader will read it
#pragma once

#include <cstddef>

#include "media/sound_bounds.h"

// Walks the file's chunks exactly as the library's load_wav does, reading only their
// headers: one PCM format chunk (1 or 2 channels, 8 or 16 bits, a rate the game
// plays) before one data chunk, which the file holds whole and which lasts no longer
// than `bounds` allow. The library believes a data chunk's length and asks for that
// much memory first, so a header claiming gigabytes is refused here. False with the
// reason in `why` for anything else, a name that is no regular file included.
bool wav_check(const char *name, SoundBounds bounds, char *why, size_t why_size);
