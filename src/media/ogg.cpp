// ogg.cpp -- PLACEHOLDER until the Ogg Vorbis loader lands
#include "media/ogg.h"

const ov_callbacks ogg_file_callbacks = {};
const ov_callbacks ogg_packfile_callbacks = {};
SAMPLE *load_ogg_sample(const char *) { return nullptr; }
SAMPLE *ogg_decode_to_sample(void *, ov_callbacks) { return nullptr; }
