// netplay_round.cpp -- a round played on two machines as a screen of the loop
#include "screens/netplay_round.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/level.h"
#include "game/record.h"
#include "game/round.h"
#include "game/session.h"
#include "media/sound.h"
#include "screens/netplay.h"
#include "shell/globals.h"
#include "shell/settings.h"

// The round: its level and start, the session stepping it, and how it ends.
static Round round_now = {};
static NetRollback *session = nullptr;
static NetRollbackStats last_stats = {};
static int outcome = 0;
// The other machine's link ended (the event that said so): what it sent before is
// still stepped, and the round may yet end as both asked.
static bool link_gone = false;
static NetLinkEvent gone_event;

// The recordings: --record FILE's, and the confirmed ticks kept for the one a round
// that goes apart leaves (each tick's word and its state checksum).
static const char *record_path = nullptr;
static RecordWriter *writer = nullptr;
static RecordHeader header = {};
static std::vector<uint16_t> kept_words;
static std::vector<uint64_t> kept_sums;

void netplay_round_record_first(const char *path) {
    record_path = path;
}

NetRollbackStats netplay_round_stats() {
    return last_stats;
}

void netplay_round_desync_path(long tick, const char *role, char *out, size_t out_size) {
    snprintf(out, out_size, "desync-%ld-%s.rec", tick, role);
}

static uint64_t last_checksum() {
    return kept_sums.empty() ? round_checksum(&round_now.state) : kept_sums.back();
}

// Stops the round with the notice given.
static void stop(const char *line, bool fault) {
    netplay_notice(line, fault);
    outcome = NETPLAY_ROUND_STOPPED;
}

static void netplay_round_enter() {
    outcome = 0;
    link_gone = false;
    kept_words.clear();
    kept_sums.clear();
    // Both machines set the same round up: the handshake checked the level and waits.
    RoundWaits waits =
        round_jingle_waits(sound_sample(SOUND_HURRY_UP), sound_sample(SOUND_TOO_LATE));
    round_now = {};
    session_new_game(&round_now.state, 2);
    session_setup_round(&round_now.state, SESSION_FIRST_ROUND, waits);
    round_now.level = load_level(round_now.state.plan.level);
    // Rollback shows this machine's keys on the next tick; only lockstep holds them back.
    int mode = settings_number(SETTING_NET_MODE);
    int delay = mode == NET_MODE_LOCKSTEP ? settings_number(SETTING_NET_INPUT_DELAY) : 0;
    NetRollbackConfig config = {netplay_player(), mode, delay};
    session = net_rollback_create(&round_now.state, round_now.level, config);
    if (!session) stop("The network settings are out of range", true); // the settings forbid it
    header = record_header_of(round_now.state, round_now.level);
    if (record_path) writer = record_begin(record_path, header);
    record_path = nullptr; // the first round only
}

// Takes in what the other machine sent.
static void take_messages() {
    NetLink *link = netplay_link();
    net_link_service(link);
    NetLinkEvent event;
    NetMessage message;
    char why[200];
    while (!outcome && !link_gone && net_link_event(link, &event)) {
        if (event.kind == NET_LINK_DISCONNECTED || event.kind == NET_LINK_TIMED_OUT) {
            link_gone = true;
            gone_event = event;
        } else if (event.kind != NET_LINK_RECEIVED) {
            continue;
        } else if (!netplay_decode(event, &message)) {
            outcome = NETPLAY_ROUND_STOPPED;
        } else if (!net_rollback_receive(session, message, why, sizeof why)) {
            char line[240];
            snprintf(line, sizeof line, "The other game broke the rules: %s", why);
            stop(line, true);
        }
    }
}

static void send_messages() {
    NetMessage message;
    bool reliable;
    while (net_rollback_outgoing(session, &message, &reliable))
        if (!link_gone) netplay_send(message, reliable);
}

static void record_confirmed() {
    NetConfirmed confirmed;
    while (net_rollback_confirmed(session, &confirmed)) {
        if (writer) record_tick(writer, confirmed.commands, confirmed.state_after);
        // As long as a recording can be: a longer round keeps its first two hours.
        if (kept_words.size() >= RECORD_MAX_TICKS) continue;
        kept_words.push_back(record_tick_word(confirmed.commands));
        kept_sums.push_back(confirmed.state_after);
    }
}

// Both machines went apart: each keeps its own recording of the round, to its last
// confirmed tick, for a report of the fault.
static void keep_desync_recording() {
    const char *fault = net_rollback_fault(session);
    const long tick = static_cast<long>(net_rollback_apart_tick(session));
    char path[64];
    netplay_round_desync_path(tick, netplay_role_name(), path, sizeof path);
    RecordWriter *desync = record_begin(path, header);
    for (size_t i = 0; i < kept_words.size(); i++)
        record_tick(desync, record_word_commands(kept_words[i]), kept_sums[i]);
    bool kept = desync && record_finish(desync, last_checksum());
    fprintf(stderr, "pluffet: %s%s%s\n", fault, kept ? "; this machine's recording is " : "",
            kept ? path : "");
    fflush(stderr);
    stop(fault, false);
}

static void play_sounds(const NetSounds &sounds) {
    for (int i = 0; i < sounds.count; i++) {
        RoundEvents one = {1, {sounds.events[i]}};
        round_events_play(&one);
    }
}

static bool netplay_round_tick(const TickCommands &c) {
    if (!session) return false;
    take_messages();
    if (outcome) return false;
    bool was_paused = net_rollback_state(session)->paused;
    NetSounds sounds;
    int result = net_rollback_tick(session, c, &sounds);
    play_sounds(sounds);
    record_confirmed();
    send_messages();
    if (result == NET_TICK_OVER) outcome = NETPLAY_ROUND_OVER;
    if (result == NET_TICK_APART) keep_desync_recording();
    // The other machine is gone and nothing it sent lets the round go on.
    if (!outcome && link_gone && result == NET_TICK_STALLED) {
        netplay_notice_for(gone_event);
        outcome = NETPLAY_ROUND_STOPPED;
    }
    return result == NET_TICK_STEPPED && !(was_paused && net_rollback_state(session)->paused);
}

static void netplay_round_draw(BITMAP *frame) {
    round_draw(session ? net_rollback_state(session) : &round_now.state, round_now.level, frame);
}

static int netplay_round_done() {
    return outcome;
}

static void netplay_round_leave() {
    // Over or not, the other machine is told this one leaves (a closed window, say).
    netplay_close(true);
    if (writer) record_finish(writer, last_checksum());
    writer = nullptr;
    if (!session) {
        round_end(&round_now);
        return;
    }
    last_stats = net_rollback_stats(session);
    printf("network round: %ld ticks stepped, %ld stepped again in %ld rollbacks (deepest %d), "
           "%ld waited for the other's commands, %ld let pass to keep abreast\n",
           last_stats.ticks_stepped, last_stats.ticks_restepped, last_stats.rollbacks,
           last_stats.deepest_rollback, last_stats.ticks_stalled, last_stats.frames_eased);
    fflush(stdout);
    round_now.state = *net_rollback_state(session);
    net_rollback_free(session);
    session = nullptr;
    round_end(&round_now);
}

const ScreenRow netplay_round_screen = {
    "network round", netplay_round_enter, netplay_round_tick, netplay_round_draw,
    false,           netplay_round_done,  netplay_round_leave};
