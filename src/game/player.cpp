// player.cpp -- storage for the two players' records
#include "game/player.h"

Player players[2] = {};
