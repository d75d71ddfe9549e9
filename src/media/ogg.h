// ogg.h -- decoding Ogg Vorbis files into 16-bit samples
#pragma once

#include <allegro.h>
#include <vorbis/vorbisfile.h>

#include <cstddef>

#include "media/sound_bounds.h"

// A plain file is decoded seekable with a known length; a name only the library's
// packfile reader opens is decoded with unknown length. Null on any failure, with the
// reason in `why` when it is given.
//
// A stream is refused at its header when it plays at a rate the game does not take or
// states more frames than `bounds` allow, and part-way through as soon as its audio
// runs past them, kept or not: a file of a few hundred kilobytes can hold hours of
// sound. A request to end the game stops the decoding too.
SAMPLE *load_ogg_sample(const char *name, SoundBounds bounds = SOUND_ANY_BOUNDS,
                        char *why = nullptr, size_t why_size = 0);

// Decodes an open source through a callback set; never closes the source.
SAMPLE *ogg_decode_to_sample(void *source, ov_callbacks callbacks,
                             SoundBounds bounds = SOUND_ANY_BOUNDS, char *why = nullptr,
                             size_t why_size = 0);

extern const ov_callbacks ogg_file_callbacks;     // C stdio FILE *
extern const ov_callbacks ogg_packfile_callbacks; // PACKFILE *, not seekable
