// ogg.h -- decoding Ogg Vorbis files into 16-bit samples
#pragma once

#include <allegro.h>
#include <vorbis/vorbisfile.h>

// A plain file is decoded seekable with a known length; a name only the library's
// packfile reader opens is decoded with unknown length. Null on any failure.
SAMPLE *load_ogg_sample(const char *name);

// Decodes an open source through a callback set; never closes the source.
SAMPLE *ogg_decode_to_sample(void *source, ov_callbacks callbacks);

extern const ov_callbacks ogg_file_callbacks;     // C stdio FILE *
extern const ov_callbacks ogg_packfile_callbacks; // PACKFILE *, not seekable
