// kept_rounds.h -- every round played kept as a recording in the player's folder for
// them, the newest `[record] keep` of them
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "game/record.h"

// The folder, in the game's working folder: the player's folder for an installed game,
// build/run for make run. Its recordings are named for when and how each round was
// played: YYYY-MM-DD-HHMM-one-keyboard.rec, YYYY-MM-DD-HHMM-two-machines.rec, with -2,
// -3, ... after a name already taken within the minute.
extern const char *const KEPT_ROUNDS_FOLDER;

// The file name of a round started at `when` (local time) and played `how`, the `n`th
// of that minute (from 1).
std::string kept_rounds_name(time_t when, const char *how, int n);

// Whether `name` is one of those names.
bool kept_rounds_is_ours(const std::string &name);

// Writes the round (its header, each tick's word and state checksum, the final state's
// checksum) into the folder, made when missing, under a name of its own, then removes
// the oldest of the folder's kept rounds past the newest `keep`. Nothing at all with
// `keep` 0 or less. A folder that cannot be written is one line on stderr; the file
// takes its name only once whole (as record_begin writes it). The name written, or "".
std::string kept_rounds_keep(const RecordHeader &header, const std::vector<uint16_t> &words,
                             const std::vector<uint64_t> &sums, uint64_t final_checksum,
                             const char *how, time_t when, int keep);
