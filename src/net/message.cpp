// message.cpp -- encoding and decoding the messages two games exchange
#include "net/message.h"

// Not written yet: nothing encodes or decodes.
NetHello net_hello_make(uint64_t, uint32_t, uint32_t) {
    return NetHello{};
}
int net_hello_compare(const NetHello &, const NetHello &) {
    return NET_REFUSE_PROTOCOL;
}
const char *net_refuse_text(int) {
    return "The other game cannot play with this one";
}
size_t net_message_encode(const NetMessage &, unsigned char *, size_t) {
    return 0;
}
bool net_message_decode(const unsigned char *, size_t, NetMessage *, char *, size_t) {
    return false;
}
