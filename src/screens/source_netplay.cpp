// source_netplay.cpp -- the round on two machines: the rollback session steps this
// machine's prediction for the picture, and its confirmed ticks are the round's
#include <cstdio>

#include "game/tick_word.h"
#include "net/rollback.h"
#include "net/watchers.h"
#include "screens/netplay.h"
#include "screens/round_source.h"
#include "game/session.h"
#include "media/sound.h"
#include "shell/globals.h"
#include "shell/settings.h"

static NetRollback *session = nullptr;
static int outcome = 0;
static int waiting = NET_WAIT_NONE; // NetWait, as the last tick left it
// The other machine's link ended (the event that said so): what it sent before is
// still stepped, and the round may yet end as both asked.
static bool link_gone = false;
static NetLinkEvent gone_event;

void netplay_source_desync_path(long tick, const char *role, char *out, size_t out_size) {
    snprintf(out, out_size, "desync-%ld-%s.rec", tick, role);
}

// Stops the round with the notice given.
static void stop(const char *line, bool fault) {
    netplay_notice(line, fault);
    outcome = ROUND_STOPPED;
}

// Both machines set the same round up: the handshake checked the level and waits.
static void netplay_start(RoundBegin *out) {
    session_new_game(&out->game, 2);
    out->number = SESSION_FIRST_ROUND;
    out->waits = round_jingle_waits(sound_sample(SOUND_HURRY_UP), sound_sample(SOUND_TOO_LATE));
}

static bool netplay_begin(const RoundState *state, const Level *level) {
    outcome = 0;
    waiting = NET_WAIT_NONE;
    link_gone = false;
    // Rollback shows this machine's keys on the next tick; only lockstep holds them back.
    int mode = settings_number(SETTING_NET_MODE);
    int delay = mode == NET_MODE_LOCKSTEP ? netplay_input_delay() : 0;
    NetRollbackConfig config = {netplay_player(), mode, delay};
    session = net_rollback_create(state, level, config);
    // The host's watchers see the round from its first tick.
    if (NetWatchers *w = net_link_watchers(netplay_link())) net_watchers_round_begin(w);
    if (!session) stop("The network settings are out of range", true); // the settings forbid it
    return session != nullptr;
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
            outcome = ROUND_STOPPED;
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

// Both machines went apart: each keeps its own recording of the round, to its last
// confirmed tick, for a report of the fault.
static void keep_desync_recording() {
    const char *fault = net_rollback_fault(session);
    const long tick = static_cast<long>(net_rollback_apart_tick(session));
    char path[64];
    netplay_source_desync_path(tick, netplay_role_name(), path, sizeof path);
    bool kept = round_runner_write_so_far(path);
    fprintf(stderr, "pluffet: %s%s%s\n", fault, kept ? "; this machine's recording is " : "",
            kept ? path : "");
    fflush(stderr);
    stop(fault, false);
}

// The wait for the other's commands (net_rollback_wait): Esc leaves at once, and
// commands that stay away as long as a silent link would end the round as that does.
static void wait_for_other() {
    waiting = outcome ? NET_WAIT_NONE : net_rollback_wait(session);
    if (waiting == NET_WAIT_LEAVE) outcome = ROUND_OVER;
    if (waiting != NET_WAIT_GIVE_UP) return;
    NetLinkEvent silent = {};
    silent.kind = NET_LINK_TIMED_OUT;
    netplay_notice_for(silent);
    outcome = ROUND_STOPPED;
}

static const char *netplay_waiting() {
    return waiting == NET_WAIT_SHOWN ? "WAITING FOR THE OTHER PLAYER" : nullptr;
}

// The sounds are the runner's, from the confirmed ticks: a prediction's are never heard.
static bool netplay_tick(const TickCommands &c) {
    if (!session || outcome) return false;
    take_messages();
    if (outcome) return false;
    bool was_paused = net_rollback_state(session)->paused;
    NetSounds predicted;
    int result = net_rollback_tick(session, c, &predicted);
    send_messages();
    if (result == NET_TICK_OVER) outcome = ROUND_OVER;
    // The other machine is gone and nothing it sent lets the round go on.
    if (!outcome && link_gone && result == NET_TICK_STALLED) {
        netplay_notice_for(gone_event);
        outcome = ROUND_STOPPED;
    }
    const int was_waiting = waiting;
    wait_for_other();
    if (waiting != was_waiting) return true; // the wait's line comes or goes
    return result == NET_TICK_STEPPED && !(was_paused && net_rollback_state(session)->paused);
}

static bool netplay_next(RoundTick *out) {
    NetConfirmed confirmed;
    if (!session || !net_rollback_confirmed(session, &confirmed)) return false;
    *out = RoundTick{confirmed.commands, false, 0, false};
    if (NetWatchers *w = net_link_watchers(netplay_link()))
        net_watchers_confirmed(w, tick_word_of(confirmed.commands), confirmed.state_after);
    return true;
}

static const RoundState *netplay_ahead() {
    return session ? net_rollback_state(session) : nullptr;
}

// Asked after the runner has taken the tick's confirmed ticks: a round gone apart keeps
// its recording to the last of them.
static int netplay_done() {
    if (!outcome && session && net_rollback_apart_tick(session)) keep_desync_recording();
    return outcome;
}

static void netplay_end(uint64_t) {
    // Over or not, the other machine is told this one leaves (a closed window, say).
    netplay_close(true);
    if (!session) return;
    NetRollbackStats stats = net_rollback_stats(session);
    printf("network round: %ld ticks stepped, %ld stepped again in %ld rollbacks (deepest %d), "
           "%ld waited for the other's commands, %ld let pass to keep abreast\n",
           stats.ticks_stepped, stats.ticks_restepped, stats.rollbacks, stats.deepest_rollback,
           stats.ticks_stalled, stats.frames_eased);
    fflush(stdout);
    net_rollback_free(session);
    session = nullptr;
}

// The ticks both games hold alike: up to the last second whose checksums agree.
static long netplay_agreed() {
    return session ? static_cast<long>(net_rollback_agreed_ticks(session)) : 0;
}

const RoundSource netplay_source = {"two-machines", netplay_start, netplay_begin,   netplay_tick,
                                    netplay_next,   netplay_ahead, netplay_done,    netplay_end,
                                    nullptr,        nullptr,       netplay_waiting, netplay_agreed};
