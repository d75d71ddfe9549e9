// download.cpp -- PLACEHOLDER until the media download lands
#include "media/download.h"

void download_missing_media() {}
