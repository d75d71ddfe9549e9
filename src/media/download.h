// download.h -- fetching missing or empty sound files at start-up
#pragma once

void download_missing_media();
