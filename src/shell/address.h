// address.h -- what a host and a port may be, wherever the game takes one: the settings,
// the command line, the link and the download's address
#pragma once

// A UDP or TCP port: decimal digits only (at most five), 1 to 65535. False, with
// `port` untouched, for anything else.
bool address_port(const char *text, int *port);

// Whether a byte may stand in a download server's host with its port (letters, digits
// and . - _ : [ ]): anything else could change the path asked for.
bool address_server_char(unsigned char c);

// Whether a byte may stand in the name or IPv4 address of a machine to join (letters,
// digits, '-' and '.'), which is also all a name of the DNS may hold.
bool address_name_char(unsigned char c);
