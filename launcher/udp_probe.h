// Free UDP ports for the netplay pages and the endpoint texts (host, colon,
// port) handed to the host's netplay client. Every probe opens a socket,
// binds it and closes it at once; nothing here keeps a connection.
#pragma once

#include <cstddef>

int zud_net_startup();

// The IPv4 address every probe binds and that launcher_udp_prepare_guest_bind
// writes, so the port is checked on the address that will use it. "0.0.0.0"
// unless changed (tests use "127.0.0.1"). Returns 0, or -1 for a text that is
// not a dotted IPv4 address (the old address stays).
int launcher_udp_set_probe_address(const char* ipv4);
const char* launcher_udp_probe_address();

int launcher_udp_port_available(int port);
int launcher_udp_find_free_port(int start, int count);
int launcher_udp_prepare_guest_bind(char* out, size_t size);
int launcher_endpoint_port(const char* endpoint);
int launcher_endpoint_set_port(char* endpoint, size_t size, int port);
