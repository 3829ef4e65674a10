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
#include <deque>
#include <vector>

#include "debug/debug_commands.h"

namespace tarnwick::debug {

namespace {

constexpr std::string_view kLineTooLong = "{\"ok\":false,\"error\":\"line too long\"}\n";

using Clock = std::chrono::steady_clock;

constexpr int kPollSliceMs = 250;

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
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

// A connection: its socket and the bytes received and not yet answered.
struct Connection {
    int fd = -1;
    std::string buffer;
    bool peer_closed = false;
    // When it was taken in. A full lobby judges by this, not by its last
    // byte, so one that trickles its line gains nothing by it.
    Clock::time_point accepted = Clock::now();
    // Since when its buffer has held a whole request line (while it waits).
    Clock::time_point ready_since{};

    bool has_line() const { return buffer.find('\n') != std::string::npos; }
};

// Reads what the socket holds without waiting, until a whole line is in the
// buffer (the rest stays with the socket) or nothing more is there. False
// when the connection is over: an error, a closed peer with no whole line
// left to answer, or a line too long (which gets its reply first).
bool receive_waiting_bytes(Connection& c) {
    char chunk[kReceiveChunkBytes];
    while (!c.has_line() && !c.peer_closed) {
        const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (got == 0) {
            c.peer_closed = true;
            break;
        }
        c.buffer.append(chunk, static_cast<size_t>(got));
        if (!c.has_line() && c.buffer.size() > kMaxRequestLineBytes) {
            const ssize_t sent =
                ::send(c.fd, kLineTooLong.data(), kLineTooLong.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            (void)sent;
            return false;
        }
    }
    if (c.has_line()) {
        if (c.ready_since == Clock::time_point{}) c.ready_since = Clock::now();
        return true;
    }
    return !c.peer_closed;
}

// The clients that wait for their turn, in the order they connected. The
// server takes every connection in as it comes and reads each one's first
// request while it serves another, so it knows who waits with a request in
// hand; a connection that has sent nothing, or only part of a line, waits
// without holding anyone up, and one that holds its place too long without
// a whole request makes room for newcomers when the lobby is full.
class Lobby {
public:
    explicit Lobby(int listener) : listener_(listener) {}
    ~Lobby() {
        for (const Connection& c : waiting_) ::close(c.fd);
    }
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    // Takes in the connections the listening socket holds and what the
    // waiting ones have sent, without blocking.
    void refresh() {
        std::vector<pollfd> polls;
        watch(polls);
        if (polls.empty() || ::poll(polls.data(), polls.size(), 0) <= 0) return;
        take_in(polls);
    }

    // Waits up to ms (or until extra, when given, or anything of the lobby
    // is ready), then takes in what came. extra's revents are filled in.
    void wait(int ms, pollfd* extra = nullptr) {
        std::vector<pollfd> polls;
        if (extra) {
            extra->revents = 0;
            polls.push_back(*extra);
        }
        watch(polls);
        // While accept backs off, the listening socket stays readable: poll
        // only until the pause is over.
        if (accept_paused()) ms = std::min(ms, std::max(1, remaining_pause_ms()));
        const int ready = ::poll(polls.data(), polls.size(), ms);
        if (ready <= 0) return;
        if (extra) *extra = polls.front();
        take_in(std::vector<pollfd>(polls.begin() + (extra ? 1 : 0), polls.end()));
    }

    // How long the longest-waiting client with a whole request has waited
    // since its line was complete; -1 when none has one.
    int ready_wait_ms() const {
        int longest = -1;
        for (const Connection& c : waiting_) {
            if (c.has_line()) longest = std::max(longest, elapsed_ms(c.ready_since));
        }
        return longest;
    }

    // The first connection, in the order they came, with a whole request.
    bool take_ready(Connection* out) {
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (!it->has_line()) continue;
            *out = std::move(*it);
            waiting_.erase(it);
            return true;
        }
        return false;
    }

private:
    bool accept_paused() const { return Clock::now() < accept_pause_until_; }
    int remaining_pause_ms() const {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(accept_pause_until_ - Clock::now())
                .count());
    }

    // The listening socket (unless accept backs off) and every waiting
    // connection still short of a whole line.
    void watch(std::vector<pollfd>& polls) const {
        if (!accept_paused() && room_for_more()) polls.push_back({listener_, POLLIN, 0});
        for (const Connection& c : waiting_) {
            if (!c.has_line() && !c.peer_closed) polls.push_back({c.fd, POLLIN, 0});
        }
    }

    void take_in(const std::vector<pollfd>& polls) {
        for (const pollfd& p : polls) {
            if (p.revents == 0) continue;
            if (p.fd == listener_) {
                accept_all();
                continue;
            }
            for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
                if (it->fd != p.fd) continue;
                if (!receive_waiting_bytes(*it)) {
                    ::close(it->fd);
                    waiting_.erase(it);
                }
                break;
            }
        }
    }

    // Room is made only for a connection that came and stays: the accept
    // that finds the backlog empty, or one that is closed already, costs
    // nobody their place.
    void accept_all() {
        while (room_for_more()) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINVAL) return;
                // Out of descriptors or memory: the pending connection stays
                // in the backlog and accept would fail again at once. Back
                // off instead of burning a core until the condition clears.
                accept_delay_ = std::clamp(accept_delay_ * 2, std::chrono::milliseconds(10),
                                           std::chrono::milliseconds(200));
                accept_pause_until_ = Clock::now() + accept_delay_;
                return;
            }
            accept_delay_ = std::chrono::milliseconds(0);
            Connection c;
            c.fd = client;
            if (!receive_waiting_bytes(c)) {
                ::close(client);
                continue;
            }
            if (waiting_.size() >= kMaxWaitingConnections) make_room();
            waiting_.push_back(std::move(c));
        }
    }

    // Closes the connection that has waited longest without a whole
    // request, when it has waited a turn at least since it was taken in (one
    // just made is most likely about to send its request); whether it sent
    // nothing, part of a line or keeps adding to one makes no difference.
    // One whose whole request waits is never closed for them. Called when
    // room_for_more() has found one.
    void make_room() {
        const auto it = std::find_if(waiting_.begin(), waiting_.end(), unfinished_for_a_turn);
        ::close(it->fd);
        waiting_.erase(it);
    }
    static bool unfinished_for_a_turn(const Connection& c) {
        return !c.has_line() && elapsed_ms(c.accepted) >= kWaitingClientTurnMs;
    }
    // Whether a connection could be taken in now: none is when the lobby is
    // full of whole requests and of connections taken in less than a turn
    // ago.
    bool room_for_more() const {
        if (waiting_.size() < kMaxWaitingConnections) return true;
        return std::any_of(waiting_.begin(), waiting_.end(), unfinished_for_a_turn);
    }

    int listener_;
    std::deque<Connection> waiting_;
    Clock::time_point accept_pause_until_{};
    std::chrono::milliseconds accept_delay_{0};
};

// Sends every byte. A slow reader of a multi-megabyte reply gets it whole,
// but once another client has waited its turn with a request the reply
// gives way, and one that takes nothing for kReplySendTimeoutMs is dropped.
// False when the peer is gone, the connection was shut down or the client
// gave way.
bool send_all(int fd, Lobby& lobby, const char* data, size_t size) {
    Clock::time_point progress = Clock::now();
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
        if (elapsed_ms(progress) >= kReplySendTimeoutMs) {
            std::fprintf(stderr, "tcp_debug_server: client took no reply for %d s; dropped\n",
                         kReplySendTimeoutMs / 1000);
            return false;
        }
        lobby.refresh();
        if (lobby.ready_wait_ms() >= kWaitingClientTurnMs) {
            std::fprintf(stderr,
                         "tcp_debug_server: client not reading its replies dropped for a waiting one\n");
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        lobby.wait(kPollSliceMs, &p);
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
}

// Serves one connection, starting with the bytes it sent while it waited,
// until it ends, asks to quit or gives way to a waiting client.
void serve_connection(Connection& c, Lobby& lobby, const TcpDebugServer::Context& ctx, bool* quit) {
    std::string& buffer = c.buffer;
    std::string reply;
    bool first_line = true;
    char chunk[kReceiveChunkBytes];
    // Since the first byte of the line the client is sending (only a whole
    // line resets it, so bytes trickled one at a time do not hold the
    // server).
    Clock::time_point line_started = Clock::now();
    for (;;) {
        for (;;) {
            const size_t lf = buffer.find('\n');
            if (lf == std::string::npos) {
                if (buffer.size() > kMaxRequestLineBytes) {
                    send_all(c.fd, lobby, kLineTooLong.data(), kLineTooLong.size());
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
            const bool sent = send_all(c.fd, lobby, reply.data(), reply.size());
            if (!sent || *quit) {
                if (buffer.size() > kMaxRequestLineBytes)
                    send_all(c.fd, lobby, kLineTooLong.data(), kLineTooLong.size());
                return;
            }
            buffer.erase(0, lf + 1);
            // The next line, if it has begun, counts from now: it came
            // while this one was being answered.
            line_started = Clock::now();
            if (buffer.find('\n') == std::string::npos) break;
            lobby.refresh();
            if (lobby.ready_wait_ms() >= kWaitingClientTurnMs) {
                std::fprintf(stderr,
                             "tcp_debug_server: busy client dropped after its turn for a waiting one\n");
                return;
            }
        }
        if (c.peer_closed) return;
        // What the client has sent already counts as in hand before it is
        // judged below.
        const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            if (buffer.empty()) line_started = Clock::now();
            buffer.append(chunk, static_cast<size_t>(got));
            if (buffer.find('\n') != std::string::npos || buffer.size() > kMaxRequestLineBytes) continue;
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return;
        }
        // Checked on every pass, not only when the client is quiet: bytes
        // that keep coming must not keep a waiting client out either.
        lobby.refresh();
        const int waited = lobby.ready_wait_ms();
        if (waited >= 0 && buffer.empty()) {
            std::fprintf(stderr, "tcp_debug_server: idle client dropped for a waiting one\n");
            return;
        }
        if (waited >= kWaitingClientTurnMs) {
            // A line begun long ago is being trickled; one begun just now
            // is the next of a stream of requests.
            std::fprintf(stderr,
                         elapsed_ms(line_started) >= kWaitingClientTurnMs
                             ? "tcp_debug_server: client slow to finish its line dropped for a waiting one\n"
                             : "tcp_debug_server: busy client dropped after its turn for a waiting one\n");
            return;
        }
        // Waiting for the client, and for the others, in slices, so the
        // checks above come round; what the client sent is read above.
        pollfd p{c.fd, POLLIN, 0};
        lobby.wait(kPollSliceMs, &p);
    }
}

}  // namespace

bool TcpDebugServer::run(int port, const Context& ctx) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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

    // stop() only shuts the listening socket down (that wakes a waiting
    // poll); run() keeps the descriptor and closes it, so the number can
    // never be reused under a pending accept.
    listen_socket_.store(fd);
    if (stop_requested_.load()) ::shutdown(fd, SHUT_RDWR);

    {
        Lobby lobby(fd);
        while (!stop_requested_.load()) {
            lobby.refresh();
            Connection next;
            if (!lobby.take_ready(&next)) {
                lobby.wait(kPollSliceMs);
                continue;
            }
            client_socket_.store(next.fd);
            // stop() may have run between the flag test and the publication.
            if (stop_requested_.load()) ::shutdown(next.fd, SHUT_RDWR);
            bool quit = false;
            serve_connection(next, lobby, ctx, &quit);
            {
                std::lock_guard<std::mutex> lock(retire_mutex_);
                client_socket_.store(-1);
                ::close(next.fd);
            }
            if (quit) break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(retire_mutex_);
        listen_socket_.store(-1);
        ::close(fd);
    }
    return true;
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
