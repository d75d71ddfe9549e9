// rollback.cpp -- a round stepped by two games at once, with prediction and rollback
//
// Every tick's commands travel as the recording's tick word. This machine's words are
// scheduled `input_delay` ticks ahead; the other's arrive in INPUT messages. A tick is
// stepped with the merged word: each player's ASK_ bits from its own machine, Esc and
// pause from either. Where the other's word is not here yet, its last known ASK_ bits
// stand in, its laugh too, but never its Esc or pause (a predicted pause would pause
// every tick). The sound of a laugh guessed so waits until its tick is confirmed.
#include "net/rollback.h"

#include <cstdio>
#include <vector>

#include "game/record.h"
#include "game/tick_word.h"
#include "game/round.h"
#include "media/sound.h"
#include "net/link.h"
#include "shell/ticks.h"
#include "shell/why.h"

static_assert(NET_WAIT_MOST_TICKS * 1000 / 60 == NET_TIMEOUT_MS,
              "a round waits for commands as long as the link waits for a silent peer");

enum {
    // States and sounds kept, by tick: the deepest rollback is NET_RING_TICKS, and one
    // more slot keeps the oldest state while the newest is written.
    STATE_SLOTS = NET_RING_TICKS + 1,
    // This machine's words kept for sending again: every one not yet acknowledged.
    // Both games wait long before this many are out (NET_RING_TICKS each way and the
    // delays); were the other never to acknowledge, this game waits rather than wrap.
    LOCAL_SLOTS = 4 * NET_RING_TICKS,
    // The other's words kept: from the oldest a rollback needs to the furthest ahead it
    // can be (it waits once NET_RING_TICKS of ours are missing).
    REMOTE_SLOTS = 4 * NET_RING_TICKS,
    // Checksums kept each side while the other's catches up.
    CHECKSUM_SLOTS = 8,
    // Keeping the two games abreast (ease_off), in 256ths of a tick of how far this
    // game runs ahead of the other: from AHEAD_EASE on it lets a frame pass without a
    // step every EASE_EVERY frames, from AHEAD_FAR on every EASE_EVERY_FAR.
    AHEAD_EASE = 3 * 256 / 4,
    AHEAD_FAR = 8 * 256,
    EASE_EVERY = 8,
    EASE_EVERY_FAR = 2,
    // Two games less than a tick apart: the one ahead steps every tick before the
    // other's commands for it can be here, and takes every correction. From AHEAD_LEAD
    // on it counts as the one ahead, and after LEAD_TURN frames of it lets one frame
    // pass, so the other is ahead for the next turn: both take their share.
    AHEAD_LEAD = 256 / 4,
    LEAD_TURN = 5 * 60,
};

// The bits of a word no prediction repeats: Esc and pause, held and pressed. A guessed
// pause or Esc would stop the round for a tick that may never come.
static uint16_t word_unpredicted() {
    TickCommands c{};
    c.held = c.pressed = COMMAND_LEAVE | COMMAND_PAUSE;
    return tick_word_of(c);
}

struct TickSlot {
    RoundState before; // the state before the tick
    uint16_t remote;   // the other's word it was stepped with, real or predicted
    RoundEvents heard; // the sounds its last step asked for, handed out or heard before
    // The other player's laughs its last step, with a guessed word, asked for: handed
    // out once the tick is confirmed as stepped, dropped when it is stepped again.
    RoundEvents waiting;
};

// The sounds of the ticks a rollback steps again, as their first steps asked for them.
struct HeardPool {
    int count;
    RoundEvent events[STATE_SLOTS * ROUND_EVENTS_MAX];
    bool taken[STATE_SLOTS * ROUND_EVENTS_MAX];
};

struct CheckSlot {
    uint32_t tick; // 0: empty
    uint64_t sum;
};

struct NetRollback {
    NetRollbackConfig config;
    const Level *level;
    RoundState state;      // the state before tick `now`
    uint32_t now;          // the next tick to step
    uint32_t scheduled;    // this machine's words known: ticks 0 .. scheduled-1
    uint32_t remote_known; // the other's words known without a gap: 0 .. remote_known-1
    uint32_t acked;        // our words the other holds: 0 .. acked-1
    uint32_t confirmed;    // ticks handed out by net_rollback_confirmed's queue
    uint32_t redo_from;    // the first tick stepped with a wrong prediction; UINT32_MAX: none
    unsigned held_presses; // COMMAND_ presses read while the game waited
    // How far the other's commands run ahead of ours as it sees them, from its newest
    // INPUT (sent up to `their_sent`), and how far this game runs ahead of it,
    // smoothed, in sixteenths of a tick.
    bool heard_lead;
    int their_lead;
    uint32_t their_sent;
    int my_lead; // the same of this game's newest INPUT
    int ahead256;
    int frames_since_ease;
    int frames_leading; // frames in a row this game has been the one ahead
    // The wait for the other (net_rollback_wait): ticks in a row the state stood still
    // for its commands, ticks since they last brought a tick more, and whether this
    // machine's player pressed Esc.
    uint32_t stood_still;
    uint32_t unheard;
    uint32_t heard_known; // remote_known when `unheard` was last reset
    bool leave_asked;
    bool over;
    char fault[64];
    uint32_t apart_at; // the checksum tick the two games went apart at; 0: none
    uint32_t agreed;   // the last checksum tick both games' checksums are here of, equal
    TickSlot slots[STATE_SLOTS];
    uint16_t local[LOCAL_SLOTS];
    uint16_t remote[REMOTE_SLOTS];
    CheckSlot mine[CHECKSUM_SLOTS], theirs[CHECKSUM_SLOTS];
    std::vector<NetConfirmed> confirmed_queue;
    std::vector<std::pair<NetMessage, bool>> outgoing; // and whether reliable
    HeardPool pool;
    NetRollbackStats stats;
};

NetRollback *net_rollback_create(const RoundState *start, const Level *level,
                                 const NetRollbackConfig &config) {
    if (config.local_player < 0 || config.local_player > 1) return nullptr;
    if (config.mode != NET_MODE_ROLLBACK && config.mode != NET_MODE_LOCKSTEP) return nullptr;
    if (config.input_delay < 0 || config.input_delay > NET_INPUT_DELAY_MAX) return nullptr;
    NetRollback *s = new NetRollback{};
    s->config = config;
    s->level = level;
    s->state = *start;
    // The first ticks of the delay have no commands of this machine: nothing held.
    s->scheduled = static_cast<uint32_t>(config.input_delay);
    s->redo_from = UINT32_MAX;
    return s;
}

void net_rollback_free(NetRollback *session) {
    delete session;
}

// ---- The other's words ----

static uint16_t remote_word(const NetRollback *s, uint32_t tick) {
    return s->remote[tick % REMOTE_SLOTS];
}

// The other's word for `tick`: the real one when here, else its last ASK_ bits.
static uint16_t remote_for(const NetRollback *s, uint32_t tick) {
    if (tick < s->remote_known) return remote_word(s, tick);
    if (s->remote_known == 0) return 0;
    return remote_word(s, s->remote_known - 1) & ~word_unpredicted();
}

// The furthest tick the other can have sent a word for: it waits once NET_RING_TICKS
// of ours are missing, and schedules at most NET_INPUT_DELAY_MAX ahead of its steps.
static uint64_t remote_limit(const NetRollback *s) {
    return uint64_t{s->scheduled} + NET_RING_TICKS + NET_INPUT_DELAY_MAX + 1;
}

static bool take_input(NetRollback *s, const NetMessage &m, char *why, size_t why_size) {
    if (m.player != 1 - s->config.local_player)
        return why_say(why, why_size, "the other game sent commands of player %lu",
                       static_cast<unsigned long>(m.player + 1));
    if (m.count < 1 || m.count > NET_INPUT_MAX)
        return why_say(why, why_size, "the other game sent commands of %lu ticks",
                       static_cast<unsigned long>(m.count));
    // Its own player's actions, Esc and pause; never this machine's player's.
    TickCommands own{};
    own.asked[m.player] = ~0u;
    own.held = own.pressed = ~0u;
    const uint16_t allowed = tick_word_of(own);
    for (int i = 0; i < m.count; i++)
        if (m.words[i] & ~allowed)
            return why_say(why, why_size,
                           "the other game sent commands with bits 0x%04x of another",
                           static_cast<unsigned>(m.words[i] & ~allowed));
    if (m.acked > s->scheduled)
        return why_say(why, why_size, "the other game holds commands of tick %u, sent up to %u",
                       m.acked, s->scheduled);
    if (m.acked > s->acked) s->acked = m.acked;
    const uint64_t end = uint64_t{m.first} + static_cast<uint64_t>(m.count);
    if (!s->heard_lead || end > s->their_sent) {
        s->heard_lead = true;
        s->their_sent = static_cast<uint32_t>(end);
        s->their_lead = static_cast<int>(static_cast<int64_t>(end) - m.acked);
    }
    if (end > remote_limit(s))
        return why_say(why, why_size, "the other game sent commands of tick %lu, at tick %u",
                       static_cast<unsigned long>(end - 1), s->now);
    // Words already here must be the same again; the rest extend what is known, as long
    // as they follow on from it (an older message overtaken by a newer one adds nothing).
    const uint64_t oldest =
        s->remote_known > REMOTE_SLOTS / 2 ? s->remote_known - REMOTE_SLOTS / 2 : 0;
    for (int i = 0; i < m.count; i++) {
        const uint32_t tick = m.first + static_cast<uint32_t>(i);
        if (tick < s->remote_known) {
            if (tick >= oldest && remote_word(s, tick) != m.words[i])
                return why_say(why, why_size,
                               "the other game sent two sets of commands for tick %u", tick);
            continue;
        }
        if (tick > s->remote_known) break;
        s->remote[tick % REMOTE_SLOTS] = m.words[i];
        s->remote_known++;
        // A tick already stepped with another word is stepped again, from there.
        if (tick < s->now && s->slots[tick % STATE_SLOTS].remote != m.words[i] &&
            tick < s->redo_from)
            s->redo_from = tick;
    }
    return true;
}

// ---- Checksums ----

static CheckSlot *check_find(CheckSlot *slots, uint32_t tick) {
    for (int i = 0; i < CHECKSUM_SLOTS; i++)
        if (slots[i].tick == tick) return &slots[i];
    return nullptr;
}

// Keeps a checksum in place of the oldest.
static void check_keep(CheckSlot *slots, uint32_t tick, uint64_t sum) {
    CheckSlot *oldest = &slots[0];
    for (int i = 1; i < CHECKSUM_SLOTS; i++)
        if (slots[i].tick < oldest->tick) oldest = &slots[i];
    *oldest = CheckSlot{tick, sum};
}

static void check_compare(NetRollback *s, uint32_t tick) {
    const CheckSlot *a = check_find(s->mine, tick), *b = check_find(s->theirs, tick);
    if (!a || !b || s->fault[0]) return;
    if (a->sum == b->sum) {
        if (tick > s->agreed) s->agreed = tick;
        return;
    }
    snprintf(s->fault, sizeof s->fault, "the two games went apart at tick %lu",
             static_cast<unsigned long>(tick));
    s->apart_at = tick;
}

static bool take_checksum(NetRollback *s, const NetMessage &m, char *why, size_t why_size) {
    // The other can have confirmed no tick it has no word of ours for.
    if (m.tick > s->scheduled)
        return why_say(why, why_size, "the other game sent a checksum of tick %u, at tick %u",
                       m.tick, s->now);
    check_keep(s->theirs, m.tick, m.checksum);
    check_compare(s, m.tick);
    return true;
}

bool net_rollback_receive(NetRollback *s, const NetMessage &message, char *why, size_t why_size) {
    if (why && why_size) why[0] = '\0';
    if (message.type == NET_MSG_INPUT) return take_input(s, message, why, why_size);
    if (message.type == NET_MSG_CHECKSUM) return take_checksum(s, message, why, why_size);
    return true;
}

// ---- Stepping ----

static void sounds_add(NetSounds *sounds, const RoundEvent &e) {
    if (sounds->count < NET_SOUNDS_MAX) sounds->events[sounds->count++] = e;
}

// Whether `e` was handed out already by the steps a rollback threw away, and if so
// takes it from them. A sound may come a few ticks earlier or later the second time
// (the other's bubble moved a jump, and a laugh with it), so any tick of the stretch
// stepped again counts, each sound once: two laughs count twice.
static bool heard_before(HeardPool *pool, const RoundEvent &e) {
    for (int i = 0; i < pool->count; i++) {
        const RoundEvent &h = pool->events[i];
        if (pool->taken[i] || h.kind != e.kind || h.sound != e.sound) continue;
        pool->taken[i] = true;
        return true;
    }
    return false;
}

// Whether `e` is the other player's laugh: the sound of its command a guess may have
// made up.
static bool others_laugh(const NetRollback *s, const RoundEvent &e) {
    return e.kind == ROUND_EVENT_PLAY && e.sound == sound_laughs[1 - s->config.local_player];
}

// Steps tick `now` from the state, saving the state before it, and hands out the
// sounds of it that `pool` (a rollback's, or null) does not hold; the other player's
// laughs of a guessed word wait for the tick's confirmation.
static void step_one(NetRollback *s, NetSounds *sounds, HeardPool *pool) {
    TickSlot *slot = &s->slots[s->now % STATE_SLOTS];
    const bool guessed = s->now >= s->remote_known;
    slot->before = s->state;
    slot->remote = remote_for(s, s->now);
    RoundEvents asked{};
    slot->heard.count = slot->waiting.count = 0;
    const uint16_t word = s->local[s->now % LOCAL_SLOTS] | slot->remote;
    round_step(&s->state, s->level, tick_word_commands(word), &asked);
    for (int i = 0; i < asked.count; i++) {
        const RoundEvent &e = asked.events[i];
        if (guessed && others_laugh(s, e)) {
            slot->waiting.events[slot->waiting.count++] = e;
            continue;
        }
        slot->heard.events[slot->heard.count++] = e;
        if (!pool || !heard_before(pool, e)) sounds_add(sounds, e);
    }
    s->now++;
}

// Goes back to the first tick stepped with a wrong prediction and steps again to now.
static void roll_back(NetRollback *s, NetSounds *sounds) {
    if (s->redo_from >= s->now) return;
    const uint32_t target = s->now, depth = target - s->redo_from;
    HeardPool *pool = &s->pool;
    pool->count = 0;
    for (uint32_t t = s->redo_from; t < target; t++) {
        const RoundEvents &heard = s->slots[t % STATE_SLOTS].heard;
        for (int i = 0; i < heard.count; i++) {
            pool->taken[pool->count] = false;
            pool->events[pool->count++] = heard.events[i];
        }
    }
    s->state = s->slots[s->redo_from % STATE_SLOTS].before;
    s->now = s->redo_from;
    while (s->now < target) step_one(s, sounds, pool);
    s->stats.rollbacks++;
    s->stats.ticks_restepped += depth;
    if (static_cast<int>(depth) > s->stats.deepest_rollback)
        s->stats.deepest_rollback = static_cast<int>(depth);
}

// The state after tick `tick`, which has been stepped.
static const RoundState *state_after(const NetRollback *s, uint32_t tick) {
    return tick + 1 == s->now ? &s->state : &s->slots[(tick + 1) % STATE_SLOTS].before;
}

// Hands out every tick both words are known of and that has been stepped with them,
// with its checksum and the laughs that waited for it; the round is over at the first
// one that leaves it.
static void confirm(NetRollback *s, NetSounds *sounds) {
    while (!s->over && s->confirmed < s->now && s->confirmed < s->remote_known) {
        const uint32_t tick = s->confirmed++;
        TickSlot *slot = &s->slots[tick % STATE_SLOTS];
        for (int i = 0; i < slot->waiting.count; i++) {
            sounds_add(sounds, slot->waiting.events[i]);
            slot->heard.events[slot->heard.count++] = slot->waiting.events[i];
        }
        slot->waiting.count = 0;
        const RoundState *after = state_after(s, tick);
        const uint16_t word = s->local[tick % LOCAL_SLOTS] | remote_word(s, tick);
        const uint64_t sum = round_checksum(after);
        s->confirmed_queue.push_back(NetConfirmed{tick, tick_word_commands(word), sum});
        if ((tick + 1) % RECORD_CHECKSUM_EVERY == 0) {
            NetMessage m{};
            m.type = NET_MSG_CHECKSUM;
            m.tick = tick + 1;
            m.checksum = sum;
            s->outgoing.push_back({m, true});
            check_keep(s->mine, tick + 1, sum);
            check_compare(s, tick + 1);
        }
        if (after->state == ROUND_LEAVE) s->over = true;
    }
}

// The INPUT of this tick: every word of ours the other has not acknowledged (the
// latest again when it has them all, so it hears our acknowledgement).
static void queue_input(NetRollback *s, bool reliable) {
    if (s->scheduled == 0) return;
    NetMessage m{};
    m.type = NET_MSG_INPUT;
    m.player = s->config.local_player;
    m.acked = s->remote_known;
    m.first = s->acked < s->scheduled ? s->acked : s->scheduled - 1;
    const uint32_t count = s->scheduled - m.first;
    m.count = static_cast<int>(count < uint32_t{NET_INPUT_MAX} ? count : uint32_t{NET_INPUT_MAX});
    for (int i = 0; i < m.count; i++) m.words[i] = s->local[(m.first + i) % LOCAL_SLOTS];
    s->my_lead = static_cast<int>(static_cast<int64_t>(s->scheduled) - m.acked);
    s->outgoing.push_back({m, reliable});
}

// This machine's word from its commands: its keys drive its own player.
static uint16_t local_word(const NetRollback *s, const TickCommands &local, unsigned presses) {
    TickCommands c{};
    c.asked[s->config.local_player] = local.asked[0];
    c.held = local.held;
    c.pressed = local.pressed | presses;
    return tick_word_of(c);
}

// Whether tick `now` can be stepped: lockstep needs the other's word; rollback
// predicts up to NET_RING_TICKS of them.
static bool can_step(const NetRollback *s) {
    if (s->config.mode == NET_MODE_LOCKSTEP) return s->now < s->remote_known;
    return s->now < s->remote_known || s->now - s->remote_known < NET_RING_TICKS;
}

// Whether this frame passes without a step so the other game catches up. Two games
// seldom start a round on the same instant; the one ahead would guess the other's
// commands further than the round trip needs, and step again that much more. Each
// game's commands run ahead of the other's, as it sees them, by the latency plus how
// far it is ahead: half the difference of the two is how far this one is ahead. It
// then lets a frame go by now and then, too seldom to see, until they are abreast;
// less than a tick apart, the one ahead gives way once a turn (LEAD_TURN).
static bool ease_off(NetRollback *s) {
    if (s->config.mode != NET_MODE_ROLLBACK || !s->heard_lead) return false;
    const int now256 = (s->my_lead - s->their_lead) * 256 / 2;
    s->ahead256 += (now256 - s->ahead256) / 16;
    // The smoothed figure lags: a frame let pass shows at once in this game's lead, so
    // the lower of the two stops the easing as soon as the games are abreast.
    const int ahead = now256 < s->ahead256 ? now256 : s->ahead256;
    s->frames_since_ease++;
    s->frames_leading = ahead >= AHEAD_LEAD ? s->frames_leading + 1 : 0;
    bool ease;
    if (ahead >= AHEAD_EASE)
        ease = s->frames_since_ease >= (ahead > AHEAD_FAR ? EASE_EVERY_FAR : EASE_EVERY);
    else
        ease = s->frames_leading >= LEAD_TURN;
    if (!ease) return false;
    s->frames_since_ease = s->frames_leading = 0;
    return true;
}

int net_rollback_tick(NetRollback *s, const TickCommands &local, NetSounds *sounds) {
    sounds->count = 0;
    if (s->fault[0]) return NET_TICK_APART;
    if (s->over) return NET_TICK_OVER;
    roll_back(s, sounds);
    s->redo_from = UINT32_MAX;
    // This machine's word for its tick, once a tick; presses read while the game waits
    // are kept for it.
    const uint32_t due = s->now + static_cast<uint32_t>(s->config.input_delay);
    int result = NET_TICK_STALLED;
    const bool room = s->scheduled - s->acked < LOCAL_SLOTS;
    const bool easing = ease_off(s);
    if (s->scheduled <= due && room && !easing &&
        (s->config.mode == NET_MODE_LOCKSTEP || can_step(s))) {
        s->local[s->scheduled % LOCAL_SLOTS] = local_word(s, local, s->held_presses);
        s->scheduled++;
        s->held_presses = 0;
    } else {
        s->held_presses |= local.pressed;
    }
    if (s->scheduled > s->now && !easing && can_step(s)) {
        step_one(s, sounds, nullptr);
        s->stats.ticks_stepped++;
        result = NET_TICK_STEPPED;
    } else if (easing) {
        s->stats.frames_eased++;
    } else {
        s->stats.ticks_stalled++;
    }
    // A frame let pass to keep abreast counts: with the other silent this game seems
    // ever further ahead, and lets every other frame pass.
    s->stood_still = result == NET_TICK_STEPPED ? 0 : s->stood_still + 1;
    s->unheard = s->remote_known != s->heard_known ? 0 : s->unheard + 1;
    s->heard_known = s->remote_known;
    if (local.pressed & COMMAND_LEAVE) s->leave_asked = true;
    confirm(s, sounds);
    queue_input(s, s->over);
    if (s->fault[0]) return NET_TICK_APART;
    return s->over ? NET_TICK_OVER : result;
}

bool net_rollback_outgoing(NetRollback *s, NetMessage *out, bool *reliable) {
    if (s->outgoing.empty()) return false;
    *out = s->outgoing.front().first;
    *reliable = s->outgoing.front().second;
    s->outgoing.erase(s->outgoing.begin());
    return true;
}

bool net_rollback_confirmed(NetRollback *s, NetConfirmed *out) {
    if (s->confirmed_queue.empty()) return false;
    *out = s->confirmed_queue.front();
    s->confirmed_queue.erase(s->confirmed_queue.begin());
    return true;
}

const RoundState *net_rollback_state(const NetRollback *s) {
    return &s->state;
}

uint32_t net_rollback_local_ticks(const NetRollback *s) {
    return s->scheduled;
}

uint32_t net_rollback_agreed_ticks(const NetRollback *s) {
    return s->agreed;
}

const char *net_rollback_fault(const NetRollback *s) {
    return s->fault;
}

uint32_t net_rollback_apart_tick(const NetRollback *s) {
    return s->apart_at;
}

NetRollbackStats net_rollback_stats(const NetRollback *s) {
    return s->stats;
}

int net_rollback_wait(const NetRollback *s) {
    if (s->over || s->fault[0]) return NET_WAIT_NONE;
    if (s->unheard >= NET_WAIT_MOST_TICKS) return NET_WAIT_GIVE_UP;
    if (s->stood_still < NET_WAIT_SHOWN_TICKS) return NET_WAIT_NONE;
    return s->leave_asked ? NET_WAIT_LEAVE : NET_WAIT_SHOWN;
}

int net_rollback_auto_delay(int round_trip_ms, int variance_ms) {
    // Twice the one-way time and the margin, in ms, rounded up to ticks.
    const long twice_ms =
        long{round_trip_ms > 0 ? round_trip_ms : 0} + 2L * (variance_ms > 0 ? variance_ms : 0);
    const long ticks = (twice_ms * TICKS_PER_SECOND + 1999) / 2000;
    if (ticks < 1) return 1;
    return static_cast<int>(ticks < long{NET_INPUT_DELAY_MAX} ? ticks : long{NET_INPUT_DELAY_MAX});
}
