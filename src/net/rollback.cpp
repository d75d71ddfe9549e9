// rollback.cpp -- a round stepped by two games at once, with prediction and rollback
#include "net/rollback.h"

// Not written yet: no session can be made.
NetRollback *net_rollback_create(const RoundState *, const Level *, const NetRollbackConfig &) {
    return nullptr;
}
void net_rollback_free(NetRollback *) {}
bool net_rollback_receive(NetRollback *, const NetMessage &, char *, size_t) {
    return false;
}
int net_rollback_tick(NetRollback *, const TickCommands &, NetSounds *sounds) {
    sounds->count = 0;
    return NET_TICK_STALLED;
}
bool net_rollback_outgoing(NetRollback *, NetMessage *, bool *) {
    return false;
}
bool net_rollback_confirmed(NetRollback *, NetConfirmed *) {
    return false;
}
const RoundState *net_rollback_state(const NetRollback *) {
    return nullptr;
}
uint32_t net_rollback_confirmed_ticks(const NetRollback *) {
    return 0;
}
const char *net_rollback_fault(const NetRollback *) {
    return "";
}
NetRollbackStats net_rollback_stats(const NetRollback *) {
    return NetRollbackStats{};
}
