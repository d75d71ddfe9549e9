// fetched.h -- whether a downloaded sound file is whole, before it takes its name
#pragma once

#include <cstddef>

// True when the file at `path` is a whole sound of the kind `name` ends in, no longer
// than the catalogue's row for `name` allows: for ".ogg", an Ogg Vorbis file made of
// whole pages only, whose last page ends the stream, that the game's loader decodes
// to every frame it states; for ".wav", a file wav_check passes and the library loads.
// False otherwise, with the reason in `why`.
bool fetched_sound_whole(const char *path, const char *name, char *why, size_t why_size);
