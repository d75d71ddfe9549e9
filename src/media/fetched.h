// fetched.h -- whether a downloaded sound file is whole, before it takes its name
#pragma once

#include <cstddef>

// True when the file at `path` is a whole sound of the kind `name` ends in: for
// ".ogg", an Ogg Vorbis file the game's loader decodes, made of whole pages only,
// whose last page ends the stream; for ".wav", a RIFF WAVE file whose data chunk holds
// as many bytes as its header says and that the library loads. False otherwise, with
// the reason in `why`.
bool fetched_sound_whole(const char *path, const char *name, char *why, size_t why_size);
