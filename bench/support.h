// support.h -- what the benchmarks share: a busy round on the game's own media
#pragma once

#include "game/round.h"

enum { BENCH_BUBBLES = 20 };

// The game's own media from the run directory, built the way the start-up builds it,
// and a round in play with both characters on the floor and 20 bubbles about; made
// once, null when there is no run directory.
Round *bench_busy_round();
