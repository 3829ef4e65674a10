#include "debug/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "debug/debug_commands.h"

namespace tarnwick::debug {

namespace {

constexpr std::string_view kLineTooLong = "{\"ok\":false,\"error\":\"line too long\"}\n";

using Clock = std::chrono::steady_clock;

constexpr int kPollSliceMs = 250;

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Whether a connection waits in the listening socket's backlog.
bool client_waiting(int listener) {
    pollfd p{listener, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// Sends every byte. A slow reader of a multi-megabyte reply gets it whole,
// but a reply not taken whole within kReplyGiveWayMs gives way to a waiting
// client, and one that takes nothing for kReplySendTimeoutMs is dropped.
// False when the peer is gone, the connection was shut down or the client
// gave way.
bool send_all(int fd, int listener, const char* data, size_t size) {
    const Clock::time_point start = Clock::now();
    Clock::time_point progress = start;
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            progress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        const int waited = elapsed_ms(start);
        if (elapsed_ms(progress) >= kReplySendTimeoutMs) {
            std::fprintf(stderr, "tcp_debug_server: client took no reply for %d s; dropped\n",
                         kReplySendTimeoutMs / 1000);
            return false;
        }
        if (waited >= kReplyGiveWayMs && client_waiting(listener)) {
            std::fprintf(stderr, "tcp_debug_server: client not reading its replies dropped for a waiting one\n");
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kPollSliceMs) < 0 && errno != EINTR) return false;
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
}

// A browser on the same machine can make any web page post to a loopback
// port. Its first line is an HTTP request line ("POST / HTTP/1.1"), which no
// debug client sends; such a connection is dropped before anything runs.
bool is_http_request_line(std::string_view line) {
    static constexpr std::string_view kMethods[] = {"GET ",     "POST ",    "PUT ",   "HEAD ", "DELETE ",
                                                    "OPTIONS ", "CONNECT ", "TRACE ", "PATCH "};
    for (std::string_view m : kMethods) {
        if (line.substr(0, m.size()) == m) return line.find(" HTTP/") != std::string_view::npos;
    }
    return false;
}

}  // namespace

bool TcpDebugServer::run(int port, const Context& ctx) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "tcp_debug_server: socket() failed\n");
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int error = errno;
        std::fprintf(stderr, "tcp_debug_server: bind 127.0.0.1:%d failed: %s%s\n", port, std::strerror(error),
                     error == EADDRINUSE ? " (another program holds the port; choose another one)" : "");
        ::close(fd);
        return false;
    }
    if (::listen(fd, kListenBacklog) != 0) {
        std::fprintf(stderr, "tcp_debug_server: listen failed\n");
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    int bound_port = static_cast<uint16_t>(port);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) bound_port = ntohs(addr.sin_port);
    std::printf("native: tcp_debug_server listening on 127.0.0.1:%d\n", bound_port);
    std::fflush(stdout);

    // stop() only shuts the listening socket down (that wakes a blocked
    // accept); run() keeps the descriptor and closes it, so the number can
    // never be reused under a pending accept.
    listen_socket_.store(fd);
    if (stop_requested_.load()) ::shutdown(fd, SHUT_RDWR);

    auto retry_delay = std::chrono::milliseconds(0);
    while (!stop_requested_.load()) {
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stop_requested_.load()) break;
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: the pending connection stays in
            // the backlog and accept fails again at once. Back off instead
            // of burning a core until the condition clears.
            retry_delay =
                std::clamp(retry_delay * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(200));
            std::this_thread::sleep_for(retry_delay);
            continue;
        }
        retry_delay = std::chrono::milliseconds(0);
        client_socket_.store(client);
        // stop() may have run between the flag test and the publication.
        if (stop_requested_.load()) ::shutdown(client, SHUT_RDWR);
        bool quit = false;
        serve_connection(client, fd, ctx, &quit);
        {
            std::lock_guard<std::mutex> lock(retire_mutex_);
            client_socket_.store(-1);
            ::close(client);
        }
        if (quit) break;
    }
    {
        std::lock_guard<std::mutex> lock(retire_mutex_);
        listen_socket_.store(-1);
        ::close(fd);
    }
    return true;
}

void TcpDebugServer::serve_connection(int fd, int listener, const Context& ctx, bool* quit) {
    std::string buffer;
    std::string reply;
    bool first_line = true;
    char chunk[kReceiveChunkBytes];
    // Since when the client has owed the server a line: since it was
    // accepted or last answered (nothing sent yet), or since the first byte
    // of the line it is sending. Only a whole line resets it, so bytes
    // trickled one at a time do not hold the server.
    Clock::time_point answered = Clock::now();
    Clock::time_point line_started = answered;
    for (;;) {
        // Checked on every pass, not only when the client is quiet: bytes
        // that keep coming must not keep a waiting client out either.
        const bool line_open = !buffer.empty();
        const int owed = elapsed_ms(line_open ? line_started : answered);
        if (owed >= (line_open ? kLineGiveWayMs : kIdleClientGiveWayMs) && client_waiting(listener)) {
            std::fprintf(stderr, line_open ? "tcp_debug_server: client slow to finish its line dropped for a "
                                             "waiting one\n"
                                           : "tcp_debug_server: idle client dropped for a waiting one\n");
            return;
        }
        // Waiting for the client in slices, so the checks above come round.
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollSliceMs);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        if (buffer.empty()) line_started = Clock::now();
        buffer.append(chunk, static_cast<size_t>(got));

        for (;;) {
            const size_t lf = buffer.find('\n');
            if (lf == std::string::npos) {
                if (buffer.size() > kMaxRequestLineBytes) {
                    send_all(fd, listener, kLineTooLong.data(), kLineTooLong.size());
                    return;
                }
                break;
            }
            size_t length = lf;
            if (length > 0 && buffer[length - 1] == '\r') --length;
            const std::string_view line(buffer.data(), length);
            if (first_line && is_http_request_line(line)) return;
            first_line = false;

            dispatch(ctx, line, reply, *quit);
            reply.push_back('\n');
            const bool sent = send_all(fd, listener, reply.data(), reply.size());
            if (!sent || *quit) {
                if (buffer.size() > kMaxRequestLineBytes)
                    send_all(fd, listener, kLineTooLong.data(), kLineTooLong.size());
                return;
            }
            buffer.erase(0, lf + 1);
            // The next line, if it has begun, counts from now: it came
            // while this one was being answered.
            answered = Clock::now();
            line_started = answered;
        }
    }
}

void TcpDebugServer::stop() {
    stop_requested_.store(true);
    std::lock_guard<std::mutex> lock(retire_mutex_);
    const int client = client_socket_.load();
    if (client >= 0) ::shutdown(client, SHUT_RDWR);
    const int listener = listen_socket_.load();
    if (listener >= 0) ::shutdown(listener, SHUT_RDWR);
}

}  // namespace tarnwick::debug
