// download_screen.h -- the start-up's fetching of missing sound files as a screen of the
// loop: the file's name, its progress and that a key skips it
#pragma once

struct ScreenRow;

// Enter starts the download pass; each tick moves it on, and any key (Esc, or any key
// that goes on) ends the whole pass. It draws straight on the display at its own size:
// the file's name, its per cent when the server gave a length, and that a key skips;
// all of it again after a switch to or from full screen, else only the per cent. A pass
// that fetches nothing draws nothing.
extern const ScreenRow download_screen;
