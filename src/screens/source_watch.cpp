// source_watch.cpp -- a round on two machines seen from a third: the host's confirmed
// ticks, played a short fixed delay behind the newest; a watcher far behind (one that
// joined late) steps the ticks it missed without sound or picture, then plays on
#include <cstdio>
#include <vector>

#include "game/session.h"
#include "game/tick_word.h"
#include "net/watch_stream.h"
#include "screens/netplay.h"
#include "screens/round_source.h"
#include "shell/globals.h"

static std::vector<uint16_t> words; // the round's ticks, as the host sent them
static std::vector<uint64_t> sums;  // the state's checksum after each 60th
static size_t handed = 0;           // ticks handed to the runner
static long budget = 0;             // ticks the runner may take this loop tick
static long quiet_left = 0;         // of them, stepped without sound
static long caught_up = 0;          // ticks stepped so, in the round
static bool playing = false;
static int outcome = 0;
static bool link_gone = false;
static NetLinkEvent gone_event;
static const RoundState *state = nullptr;

static void stop(const char *line, bool fault) {
    netplay_notice(line, fault);
    outcome = ROUND_STOPPED;
}

static void watch_start(RoundBegin *out) {
    session_new_game(&out->game, 2);
    out->number = SESSION_FIRST_ROUND;
    out->waits = round_jingle_waits(hurry_up_sample, too_late_sample);
}

static bool watch_begin(const RoundState *s, const Level *) {
    words.clear();
    sums.clear();
    handed = 0;
    budget = quiet_left = caught_up = 0;
    playing = false;
    outcome = 0;
    link_gone = false;
    state = s;
    return true;
}

// A run of the round's ticks: it must follow the last one.
static void take_ticks(const NetWatchMessage &m) {
    if (m.first != words.size()) {
        stop("The game watched sent its ticks out of order", true);
        return;
    }
    words.insert(words.end(), m.words, m.words + m.count);
    if (m.summed) sums.push_back(m.checksum);
}

static void take_messages() {
    NetLink *link = netplay_link();
    net_link_service(link);
    NetLinkEvent event;
    NetWatchMessage message;
    while (!outcome && !link_gone && net_link_event(link, &event)) {
        if (event.kind != NET_LINK_RECEIVED) {
            link_gone = true;
            gone_event = event;
        } else if (!netplay_decode_watch(event, &message)) {
            outcome = ROUND_STOPPED;
        } else if (message.type == NET_MSG_WATCH_TICKS) {
            take_ticks(message);
        } else if (message.type == NET_MSG_WATCH_ROUND) {
            stop("The game watched began a round in the middle of one", true);
        }
    }
}

// How many ticks to play this loop tick: one, a second now and then to keep the delay
// (the two machines' clocks never tick quite together), or, far behind, all but the
// delay at once and silently.
enum {
    WATCH_DELAY = 30,     // half a second behind the newest tick
    WATCH_EASE = 8,       // ticks past the delay that play two a tick
    WATCH_CATCH_UP = 120, // ticks past the delay that are caught up at once
};

static bool watch_tick(const TickCommands &live) {
    if (outcome) return false;
    if (live.pressed & COMMAND_LEAVE) {
        outcome = ROUND_OVER;
        return false;
    }
    take_messages();
    const long backlog = static_cast<long>(words.size() - handed);
    if (!playing) playing = backlog >= WATCH_DELAY || link_gone;
    budget = quiet_left = 0;
    if (!playing || backlog == 0) return false;
    if (backlog > WATCH_DELAY + WATCH_CATCH_UP && !link_gone) {
        quiet_left = backlog - WATCH_DELAY;
        budget = quiet_left + 1;
    } else {
        budget = backlog > WATCH_DELAY + WATCH_EASE ? 2 : 1;
    }
    return false;
}

static bool watch_next(RoundTick *out) {
    if (budget <= 0 || handed >= words.size()) return false;
    const size_t stepped = handed + 1;
    const bool checked = stepped % 60 == 0 && stepped / 60 <= sums.size();
    *out = RoundTick{tick_word_commands(words[handed]), checked,
                     checked ? sums[stepped / 60 - 1] : 0, quiet_left > 0};
    if (quiet_left > 0) {
        quiet_left--;
        caught_up++;
    }
    handed++;
    budget--;
    return true;
}

static int watch_done() {
    if (outcome) return outcome;
    if (const long apart = round_runner_apart_at()) {
        char line[120];
        snprintf(line, sizeof line, "This game went apart from the one watched at tick %ld", apart);
        stop(line, true);
    } else if (link_gone && handed == words.size() && state->state != ROUND_LEAVE) {
        netplay_notice_for(gone_event);
        outcome = ROUND_STOPPED;
    }
    return outcome;
}

static void watch_end(uint64_t final_checksum) {
    netplay_close(true);
    printf("watched round: %zu ticks, %ld caught up without sound, checksum %016llx\n", handed,
           caught_up, static_cast<unsigned long long>(final_checksum));
    fflush(stdout);
    state = nullptr;
}

// The ticks the host confirmed are all a watcher has: none is held back from its
// recording.
const RoundSource watch_source = {"watched",  watch_start, watch_begin, watch_tick,
                                  watch_next, nullptr,     watch_done,  watch_end,
                                  nullptr,    nullptr,     nullptr,     nullptr};
