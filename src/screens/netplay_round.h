// netplay_round.h -- a round played on two machines as a screen of the loop: stepped
// through the network core's rollback session each tick, drawn from its present state,
// sounding only what it hands out, recorded from its confirmed ticks
#pragma once

#include "net/rollback.h"
#include "screens/screen.h"

// Over: Esc on either machine ended it for both. Stopped: the other machine left or
// cannot be reached, broke the rules, or the two games went apart; the notice says which.
enum { NETPLAY_ROUND_OVER = 1, NETPLAY_ROUND_STOPPED };
extern const ScreenRow netplay_round_screen;

// The first round on two machines from now on is recorded to `path` from its confirmed
// ticks: both machines' recordings of it are the same byte for byte.
void netplay_round_record_first(const char *path);

// Where a round that went apart keeps this machine's recording: desync-TICK-ROLE.rec
// in the working folder (the player's folder), written once the round stops.
void netplay_round_desync_path(long tick, const char *role, char *out, size_t out_size);
