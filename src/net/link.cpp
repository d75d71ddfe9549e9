// link.cpp -- the connection between two games, over ENet
#include "net/link.h"

// Not written yet: no link can be made.
NetLink *net_link_host(int, char *why, size_t why_size) {
    if (why && why_size) why[0] = '\0';
    return nullptr;
}
NetLink *net_link_join(const char *, char *why, size_t why_size) {
    if (why && why_size) why[0] = '\0';
    return nullptr;
}
bool net_link_parse_address(const char *, char *, size_t, int *) {
    return false;
}
void net_link_service(NetLink *) {}
bool net_link_event(NetLink *, NetLinkEvent *) {
    return false;
}
bool net_link_send(NetLink *, const unsigned char *, size_t, bool) {
    return false;
}
bool net_link_connected(const NetLink *) {
    return false;
}
int net_link_port(const NetLink *) {
    return 0;
}
int net_link_round_trip_ms(const NetLink *) {
    return 0;
}
void net_link_set_timeout(NetLink *, int) {}
void net_link_close(NetLink *, int) {}
