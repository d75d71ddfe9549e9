// rollback.h -- a round played by two games on two machines: each steps the same state
// from both players' commands, predicting the other's until they arrive and stepping
// again from a saved tick when a prediction was wrong, or waiting for them (lockstep)
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/commands.h"
#include "game/round_events.h"
#include "game/round_state.h"
#include "net/message.h"

struct Level;

// How a game goes on with the other player's commands still on their way.
enum NetMode {
    // Steps at once with the other's last commands taken as this tick's (its moves,
    // jumps, blows and laughs; Esc or pause is never guessed, as a wrong one would stop
    // the round, and a guessed laugh is seen but not heard until its tick is
    // confirmed); when the real ones differ, goes back to the saved state of that tick
    // and steps again to now, within the same frame. This machine's keys show on the
    // next tick.
    NET_MODE_ROLLBACK = 0,
    // Steps a tick only once both players' real commands for it are here; this
    // machine's commands apply `input_delay` ticks after they are read.
    NET_MODE_LOCKSTEP = 1,
};

enum {
    // States saved, one a tick: 64 ticks are a round trip of about a second, far more
    // than the 150 ms (9 ticks) the game is made for, plus jitter and a lost packet.
    // A peer further behind than this makes the game wait (NET_TICK_STALLED).
    NET_RING_TICKS = 64,
    NET_INPUT_DELAY_MAX = 15, // ticks; a quarter of a second
    // Sounds one frame may hand out: its own tick's and those a step again found late.
    NET_SOUNDS_MAX = 32,
};

struct NetRollbackConfig {
    int local_player; // 0: this machine plays player one (the host), 1: player two
    int mode;         // NetMode
    int input_delay;  // 0..NET_INPUT_DELAY_MAX ticks; in lockstep at least 1 makes sense
};

// What a tick of net_rollback_tick did.
enum NetTickResult {
    NET_TICK_STEPPED = 0, // the state stepped one tick; draw it, play the sounds
    // The state did not move: waiting for the other's commands, or, running ahead of
    // the other game, letting a frame pass for it to catch up (one in 8 at most while
    // less than 8 ticks ahead, and one in 300 while less than a tick ahead, so the two
    // games take turns at being ahead and at taking the corrections).
    NET_TICK_STALLED = 1,
    NET_TICK_OVER = 2,  // the round has ended on a confirmed tick (Esc on either side)
    NET_TICK_APART = 3, // the two games' state checksums differ: net_rollback_fault says where
};

// The sounds a frame asks for, in order: those of the tick stepped for the first time,
// any a tick stepped again asked for and the first step did not (the other player's
// laugh, or a pause, found when their commands arrived), and the other player's laughs
// of guessed ticks now confirmed (a laugh held on). A sound is never
// handed out twice, however often its tick is stepped, nor when a step again moves it
// a tick or two. Past NET_SOUNDS_MAX in one frame the rest are dropped.
struct NetSounds {
    int count;
    RoundEvent events[NET_SOUNDS_MAX];
};

// One tick whose commands from both players are known: what the game records.
struct NetConfirmed {
    uint32_t tick;         // from 0, handed out in order and once each
    TickCommands commands; // both players' asked bits, Esc and pause of either
    uint64_t state_after;  // round_checksum of the state after the tick
};

struct NetRollbackStats {
    long ticks_stepped;   // ticks stepped for the first time
    long ticks_restepped; // ticks stepped again after a wrong prediction
    long rollbacks;       // times the state went back
    int deepest_rollback; // the most ticks gone back at once
    long ticks_stalled;   // frames waiting for the other's commands (NET_TICK_STALLED)
    // Frames let pass, the state still, for the other game to catch up (NET_TICK_STALLED
    // too): the two machines' clocks never tick quite together.
    long frames_eased;
};

struct NetRollback;

// A session for a round set up in `start` on `level`, which must live as long as the
// session. Both machines must start from the same state: a new two-player game set
// up for the same round with the jingle waits both games' greetings agreed on. Null
// for a config out of range.
NetRollback *net_rollback_create(const RoundState *start, const Level *level,
                                 const NetRollbackConfig &config);
void net_rollback_free(NetRollback *session);

// Takes a message from the other game: INPUT or CHECKSUM (others are the link's and
// the handshake's, and are ignored here). False, with one line in `why`, when it
// breaks the rules: commands of the wrong player, ticks further ahead than the other
// game can be, commands for a tick that differ from those it sent before, a checksum
// for a tick not yet possible. The game then ends the round.
bool net_rollback_receive(NetRollback *session, const NetMessage &message, char *why,
                          size_t why_size);

// One logic tick of the round: `local` is this machine's commands as commands_read
// gives them, this machine's player's actions in asked[0] (its player-one keys and
// first pad) whichever player it plays; Esc and pause as read. Any step again the
// received commands call for is done first. `sounds` gets the sounds to play now
// (emptied first). A press (pause, Esc) read while the game waits is kept for the
// next tick it steps. After NET_TICK_OVER or NET_TICK_APART nothing steps any more.
int net_rollback_tick(NetRollback *session, const TickCommands &local, NetSounds *sounds);

// The messages to send after a tick, one a call, until false: the INPUT with every
// command of this machine the other has not acknowledged yet, and a CHECKSUM each
// 60 confirmed ticks. `reliable` says how to send it: INPUT goes unreliable (each
// tick's message repeats all unacknowledged commands, so a lost one costs nothing),
// CHECKSUM reliable; once the round is over, a last INPUT goes reliable so the other
// game surely gets the commands up to the end.
bool net_rollback_outgoing(NetRollback *session, NetMessage *out, bool *reliable);

// The next newly confirmed tick, in order, once each; false when there is none.
// The game records each with record_tick(writer, c.commands, c.state_after) and, when
// the round is over, finishes the recording with the last one's state_after: both
// machines' recordings are then the same byte for byte.
bool net_rollback_confirmed(NetRollback *session, NetConfirmed *out);

// The state to draw: the present tick's, predicted where the other's commands have
// not arrived. Its stage may read ROUND_LEAVE (this machine's Esc) before the round is
// over: only NET_TICK_OVER ends it, once both games have stepped the same ticks.
const RoundState *net_rollback_state(const NetRollback *session);

// The tick the next command net_rollback_tick takes from this machine lands on: the
// ticks before it have this machine's commands (the first input_delay ones, none).
uint32_t net_rollback_local_ticks(const NetRollback *session);

// The ticks both games are known to hold, and alike: up to the last checksum tick (a
// multiple of RECORD_CHECKSUM_EVERY) of which this machine has both games' checksums,
// equal; 0 before the first. A game learns what the other holds only from what reaches
// it, so no two machines can be sure to agree on a last tick once their link drops;
// they agree on this one unless it drops within the moment between their two
// checksums of the same second. A round the link's end stopped is recorded up to here.
uint32_t net_rollback_agreed_ticks(const NetRollback *session);

// Why the round stopped, one line: "the two games went apart at tick N" after
// NET_TICK_APART; an empty string otherwise.
const char *net_rollback_fault(const NetRollback *session);

// The tick N of that line; 0 while the two games agree.
uint32_t net_rollback_apart_tick(const NetRollback *session);

NetRollbackStats net_rollback_stats(const NetRollback *session);

// A round that waits for the other's commands. The link drops a peer it hears nothing
// from for NET_TIMEOUT_MS, but one that answers the link's pings and sends no commands
// would hold the round still for good: the round asks this each tick instead.
enum NetWait {
    NET_WAIT_NONE = 0,  // the round goes on, or has waited only a moment
    NET_WAIT_SHOWN = 1, // the round has stood still a while: it shows that it waits
    // ... and this machine's player asked to leave (Esc), which the other cannot take
    // part in now: the round ends here at once.
    NET_WAIT_LEAVE = 2,
    // Nothing new of the other's commands for as long as the link lets a silent peer
    // be: the other cannot be reached.
    NET_WAIT_GIVE_UP = 3,
};
enum {
    NET_WAIT_SHOWN_TICKS = 30,    // standing still half a second
    NET_WAIT_MOST_TICKS = 5 * 60, // the link's NET_TIMEOUT_MS, in ticks
};
int net_rollback_wait(const NetRollback *session);

// The lockstep delay for a link of this round trip and variance (ENet's, in ms): this
// machine's commands must reach the other game before its tick of them, so half the
// round trip with the variance as a margin for jitter, rounded up to whole ticks, 1 to
// NET_INPUT_DELAY_MAX. The round trip ENet measures holds each game's wait for its
// next service of the link, up to a tick each way (about 25 ms on loopback), which
// covers the part of a tick the other game may be into when the commands arrive.
int net_rollback_auto_delay(int round_trip_ms, int variance_ms);
