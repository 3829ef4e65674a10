/*
 * Tests UDP ports by briefly binding them, and reads or replaces the port in "host:port" texts.
 * The port searches share probe() and the address it binds, so a change of address must come
 * before them. A result holds only for the moment of the test, as the socket is closed before the
 * caller gets the port.
 */
#include "launcher/udp_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool s_started = false;
// Fits the longest dotted address, 15 characters, and its terminator.
char s_probe_address[16] = "0.0.0.0";

bool probe(int port) {
    zud_net_startup();
    if (port < 1 || port > 65535) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, s_probe_address, &addr.sin_addr);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

}  // namespace

// BSD sockets need no start-up; the flag keeps the call's contract (1 when
// already started, else the start-up's result, 0 on success).
int zud_net_startup() {
    if (s_started) return 1;
    s_started = true;
    return 0;
}

int launcher_udp_set_probe_address(const char* ipv4) {
    // Only proves that the text is valid; the text itself is what gets stored.
    in_addr parsed{};
    if (!ipv4 || std::strlen(ipv4) >= sizeof s_probe_address || inet_pton(AF_INET, ipv4, &parsed) != 1)
        return -1;
    std::snprintf(s_probe_address, sizeof s_probe_address, "%s", ipv4);
    return 0;
}

const char* launcher_udp_probe_address() {
    return s_probe_address;
}

int launcher_udp_port_available(int port) {
    return probe(port) ? 1 : 0;
}

int launcher_udp_find_free_port(int start, int count) {
    // A start out of range becomes 7777 and a count below 1 becomes 32. The search also ends at
    // 65535: from 65530 it tries six ports at most.
    int port = (start >= 1 && start <= 65535) ? start : 7777;
    const int tries = count > 0 ? count : 32;
    for (int i = 0; i < tries && port <= 65535; ++i, ++port)
        if (probe(port)) return port;
    return -1;
}

int launcher_udp_prepare_guest_bind(char* out, size_t size) {
    for (int port = 7778; port <= 7809; ++port) {
        if (!probe(port)) continue;
        if (!out || size < 16) return -1;
        const int n = std::snprintf(out, size, "%s:%d", s_probe_address, port);
        return (n > 0 && static_cast<size_t>(n) < size) ? 0 : -1;
    }
    return -1;
}

int launcher_endpoint_port(const char* endpoint) {
    if (!endpoint || !*endpoint) return 7777;
    const char* colon = std::strrchr(endpoint, ':');
    if (!colon || !colon[1]) return 7777;
    // Digits are read up to the first other character, so "host:80x" gives 80.
    const long port = std::strtol(colon + 1, nullptr, 10);
    return (port >= 1 && port <= 65535) ? static_cast<int>(port) : 7777;
}

int launcher_endpoint_set_port(char* endpoint, size_t size, int port) {
    if (!endpoint || size < 4 || port < 1 || port > 65535) return -1;
    char host[64];
    const char* colon = std::strrchr(endpoint, ':');
    size_t n = colon ? static_cast<size_t>(colon - endpoint) : std::strlen(endpoint);
    // The host is cut to 63 characters to fit its buffer.
    if (n > 63) n = 63;
    std::memcpy(host, endpoint, n);
    host[n] = '\0';
    if (!host[0]) std::snprintf(host, sizeof host, "0.0.0.0");
    char text[96];
    const int len = std::snprintf(text, sizeof text, "%s:%d", host, port);
    if (len <= 0 || static_cast<size_t>(len) >= size) return -1;
    std::memcpy(endpoint, text, static_cast<size_t>(len) + 1);
    return 0;
}
