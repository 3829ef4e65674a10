// More connections than the debug server holds, none of which ever sends a
// whole request: every other one keeps part of a line and holds still, the
// rest trickle theirs a byte every half second. A newcomer asks while they
// stay open.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "debug/tcp_server.h"
#include "debug_session/debug_client.h"

namespace qmtest {

class CrowdedLobby {
public:
    // Enough that the lobby is full and some wait in the listening socket.
    static constexpr int kConnections = 300;
    static_assert(kConnections > static_cast<int>(tarnwick::debug::kMaxWaitingConnections));

    explicit CrowdedLobby(int port) : port_(port) {
        // A few hundred sockets of our own, beside what the test runner has.
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (int i = 0; i < kConnections; ++i) {
            const int fd = connect_raw(port);
            if (fd < 0) break;
            ::send(fd, R"({"cmd":"pi)", 10, MSG_NOSIGNAL);
            fds_.push_back(fd);
        }
    }
    ~CrowdedLobby() {
        for (const int fd : fds_) ::close(fd);
        if (newcomer_ >= 0) ::close(newcomer_);
    }
    CrowdedLobby(const CrowdedLobby&) = delete;
    CrowdedLobby& operator=(const CrowdedLobby&) = delete;

    bool all_connected() const { return fds_.size() == static_cast<size_t>(kConnections); }

    // One more byte from each that trickles (never a line feed).
    void trickle() {
        for (size_t i = 0; i < fds_.size(); ++i) {
            if (trickles(i)) ::send(fds_[i], " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }

    // Sends a request line from a newcomer (connected at its first request)
    // while the crowd goes on, and returns the reply without its line feed,
    // or "" when none came in 10 s; seconds, when given, says how long it
    // took from the connect on.
    std::string newcomer_asks(const std::string& line, double* seconds = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        if (newcomer_ < 0) newcomer_ = connect_raw(port_);
        if (newcomer_ < 0) return "";
        const std::string request = line + "\n";
        ::send(newcomer_, request.data(), request.size(), MSG_NOSIGNAL);
        std::string got;
        for (int i = 0; i < 20 && got.find('\n') == std::string::npos; ++i) {
            pollfd p{newcomer_, POLLIN, 0};
            if (::poll(&p, 1, 500) <= 0) {
                trickle();
                continue;
            }
            char buf[256];
            const ssize_t n = ::recv(newcomer_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        const auto took = std::chrono::steady_clock::now() - start;
        if (seconds) *seconds = std::chrono::duration<double>(took).count();
        const size_t lf = got.find('\n');
        return lf == std::string::npos ? "" : got.substr(0, lf);
    }

    // Which of the crowd, in the order they connected, the server has closed.
    std::vector<bool> dropped() const {
        std::vector<bool> out;
        for (const int fd : fds_) out.push_back(hung_up(fd, 0));
        return out;
    }

private:
    static bool trickles(size_t i) { return i % 2 == 1; }

    int port_;
    std::vector<int> fds_;
    int newcomer_ = -1;
};

// Right after the crowd came (the lobby is full of connections younger than
// a turn, the rest wait in the listening socket) a newcomer asks a ping,
// which is answered within a few seconds, once they have waited their turn:
// to make room the server closed the ones that had waited longest, those
// that trickle as well as those that hold still, and no more than it had to.
inline void newcomer_gets_in(CrowdedLobby& crowd) {
    ASSERT_TRUE(crowd.all_connected());
    double waited = 0;
    ASSERT_EQ(crowd.newcomer_asks(R"({"cmd":"ping"})", &waited), R"({"ok":true,"who":"tarnwick_native"})")
        << "no reply within " << waited << " s";
    std::printf("the newcomer was answered after %.2f s\n", waited);
    EXPECT_LT(waited, 3.0);
    const std::vector<bool> dropped = crowd.dropped();
    size_t closed = 0;
    while (closed < dropped.size() && dropped[closed]) ++closed;
    for (size_t i = closed; i < dropped.size(); ++i) EXPECT_FALSE(dropped[i]) << "connection " << i;
    // The crowd and the newcomer all came in; the lobby holds no more than
    // kMaxWaitingConnections of them.
    EXPECT_EQ(closed, CrowdedLobby::kConnections + 1 - tarnwick::debug::kMaxWaitingConnections);
}

}  // namespace qmtest
