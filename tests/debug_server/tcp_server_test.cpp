#include "debug/tcp_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_commands.h"
#include "json_check.h"

using tarnwick::debug::TcpDebugServer;
using namespace std::chrono_literals;

namespace {

const std::string kPong = "{\"ok\":true,\"who\":\"tarnwick_native\"}\n";

int connect_to(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class Client {
public:
    explicit Client(int port) : fd_(connect_to("127.0.0.1", port)) {}
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void send(const std::string& s) {
        size_t done = 0;
        while (done < s.size()) {
            const ssize_t n = ::send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }
    // One reply line including its line feed; "" on EOF or after 5 s.
    std::string line() {
        for (;;) {
            const size_t lf = pending_.find('\n');
            if (lf != std::string::npos) {
                std::string out = pending_.substr(0, lf + 1);
                pending_.erase(0, lf + 1);
                return out;
            }
            if (!receive(5000)) return "";
        }
    }
    // True when nothing arrives within the time and the peer stays open.
    bool quiet_for(int ms) { return pending_.empty() && !readable(ms); }
    // True when the server closed the connection with nothing more to say.
    bool closed() {
        const size_t before = pending_.size();
        return !receive(5000) && pending_.size() == before;
    }

private:
    bool readable(int ms) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    bool receive(int ms) {
        if (!readable(ms)) return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int fd_;
    std::string pending_;
};

// Runs a server on a free port on its own thread and reads the port from
// the listening line the server prints on standard output.
class ServerThread {
public:
    explicit ServerThread(TcpDebugServer::Context ctx = {}, bool stop_first = false) : ctx_(std::move(ctx)) {
        if (stop_first) server_.stop();
        int pipe_fds[2];
        EXPECT_EQ(::pipe(pipe_fds), 0);
        std::fflush(stdout);
        const int saved = ::dup(1);
        ::dup2(pipe_fds[1], 1);
        result_ = std::async(std::launch::async, [this] { return server_.run(0, ctx_); });
        std::string text;
        char c;
        // A server that fails to start prints nothing here: give up after 5 s.
        pollfd p{pipe_fds[0], POLLIN, 0};
        while (::poll(&p, 1, 5000) == 1 && ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') text.push_back(c);
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        listening_line = text;
        const std::string prefix = "native: tcp_debug_server listening on 127.0.0.1:";
        EXPECT_EQ(text.substr(0, prefix.size()), prefix);
        port = std::atoi(text.c_str() + prefix.size());
        EXPECT_GT(port, 0);
    }
    ~ServerThread() {
        server_.stop();
        if (result_.valid()) result_.wait();
    }

    // run()'s result once it has returned within the time, else nullopt.
    std::optional<bool> finished(std::chrono::milliseconds within = 5s) {
        if (result_.wait_for(within) != std::future_status::ready) return std::nullopt;
        return result_.get();
    }
    TcpDebugServer& server() { return server_; }

    int port = 0;
    std::string listening_line;

private:
    TcpDebugServer server_;
    TcpDebugServer::Context ctx_;
    std::future<bool> result_;
};

}  // namespace

TEST(TcpDebugServer, AnswersLinesInOrder) {
    ServerThread s;
    Client c(s.port);
    ASSERT_TRUE(c.connected());
    c.send("ping\n");
    EXPECT_EQ(c.line(), kPong);
    c.send("ping\r\n");
    EXPECT_EQ(c.line(), kPong);
    c.send("\r\n");
    EXPECT_EQ(c.line(), "{\"ok\":false,\"error\":\"unknown command\"}\n");
    // Two commands in one segment, two replies.
    c.send("{\"cmd\":\"ping\"}\nPING\n");
    EXPECT_EQ(c.line(), kPong);
    EXPECT_EQ(c.line(), "{\"ok\":false,\"error\":\"unknown command\"}\n");
    // A command split over segments is answered once its line ends.
    c.send("{\"cmd\":");
    EXPECT_TRUE(c.quiet_for(100));
    c.send("\"ping\"}\n");
    EXPECT_EQ(c.line(), kPong);
}

TEST(TcpDebugServer, OverlongLineDisconnectsAndTheNextClientIsServed) {
    ServerThread s;
    {
        Client c(s.port);
        ASSERT_TRUE(c.connected());
        c.send(std::string(tarnwick::debug::kMaxRequestLineBytes, 'a'));
        EXPECT_TRUE(c.quiet_for(200));  // exactly the limit still waits
        c.send("a");
        EXPECT_EQ(c.line(), "{\"ok\":false,\"error\":\"line too long\"}\n");
        EXPECT_TRUE(c.closed());
    }
    Client next(s.port);
    next.send("ping\n");
    EXPECT_EQ(next.line(), kPong);
}

TEST(TcpDebugServer, QuitEndsTheRun) {
    ServerThread s;
    Client c(s.port);
    c.send("{\"cmd\":\"quit\"}\nping\n");
    EXPECT_EQ(c.line(), "{\"ok\":true,\"bye\":true}\n");
    EXPECT_TRUE(c.closed());  // the buffered ping is not answered
    EXPECT_EQ(s.finished(), std::optional<bool>(true));
}

TEST(TcpDebugServer, StopWakesAcceptAndReceive) {
    {
        ServerThread s;
        EXPECT_EQ(s.finished(50ms), std::nullopt);  // blocked in accept
        s.server().stop();
        EXPECT_EQ(s.finished(), std::optional<bool>(true));
    }
    {
        ServerThread s;
        Client c(s.port);
        c.send("ping\n");
        ASSERT_EQ(c.line(), kPong);  // now idle in receive
        s.server().stop();
        EXPECT_TRUE(c.closed());
        EXPECT_EQ(s.finished(), std::optional<bool>(true));
    }
    {
        // Stopped before it runs: it still announces itself, then returns.
        ServerThread s({}, true);
        EXPECT_EQ(s.finished(), std::optional<bool>(true));
    }
}

TEST(TcpDebugServer, ListensOnLoopbackOnly) {
    ServerThread s;
    // Linux answers all of 127/8 on the loopback device; a socket bound to
    // 127.0.0.1 must not answer 127.0.0.2.
    EXPECT_EQ(connect_to("127.0.0.2", s.port), -1);
    ifaddrs* list = nullptr;
    int tried = 0;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            char text[INET_ADDRSTRLEN];
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            if (std::string(text).rfind("127.", 0) == 0) continue;
            ++tried;
            const int fd = connect_to(text, s.port);
            EXPECT_EQ(fd, -1) << "answered on " << text;
            if (fd >= 0) ::close(fd);
        }
        ::freeifaddrs(list);
    }
    if (tried == 0) std::printf("no non-loopback IPv4 address on this machine; checked 127.0.0.2 only\n");
    Client c(s.port);
    c.send("ping\n");
    EXPECT_EQ(c.line(), kPong);
}

TEST(TcpDebugServer, LargeReplyReachesASlowReaderWhole) {
    const size_t size = 6u << 20;
    std::atomic<bool> have_thread{false};
    pthread_t server_thread{};
    TcpDebugServer::Context ctx;
    ctx.pre_dispatch = [&, size](const std::string& line, std::string& reply) {
        if (line != "big") return false;
        server_thread = pthread_self();
        have_thread = true;
        reply = "{\"ok\":true,\"data\":\"";
        for (size_t i = 0; reply.size() < size; ++i) reply.push_back("0123456789abcdef"[i % 16]);
        reply += "\"}";
        return true;
    };
    // A signal that lands while send() blocks makes it return the bytes
    // sent so far: a short send the server must continue.
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &old), 0);

    ServerThread s(ctx);
    Client c(s.port);
    const int small = 65536;
    ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    c.send("big\nping\n");
    for (int i = 0; i < 200 && !have_thread; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(have_thread.load());
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(20ms);
        pthread_kill(server_thread, SIGUSR1);
    }
    const std::string reply = c.line();
    ::sigaction(SIGUSR1, &old, nullptr);
    ASSERT_EQ(reply.size(), size + 3);
    EXPECT_TRUE(qm_test::JsonCheck::valid(reply));
    EXPECT_EQ(reply.substr(reply.size() - 3), "\"}\n");
    EXPECT_EQ(c.line(), kPong);
}

TEST(TcpDebugServer, HttpRequestIsDroppedUnanswered) {
    std::atomic<int> lines{0};
    TcpDebugServer::Context ctx;
    ctx.pre_dispatch = [&lines](const std::string&, std::string&) {
        ++lines;
        return false;
    };
    ServerThread s(ctx);
    {
        // What a web page's form post to the port looks like.
        Client c(s.port);
        c.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n{\"cmd\":\"quit\"}\n");
        EXPECT_TRUE(c.closed());
    }
    EXPECT_EQ(lines.load(), 0);
    EXPECT_EQ(s.finished(50ms), std::nullopt);  // the quit in the body did nothing
    Client c(s.port);
    c.send("ping\nGET / HTTP/1.1\n");  // only a first line is judged
    EXPECT_EQ(c.line(), kPong);
    EXPECT_EQ(c.line(), "{\"ok\":false,\"error\":\"unknown command\"}\n");
    EXPECT_EQ(lines.load(), 2);
}

TEST(TcpDebugServer, AcceptFailureDoesNotSpin) {
    // Record the server thread's CPU clock from inside it.
    std::atomic<clockid_t> clock{0};
    std::atomic<bool> have_clock{false};
    TcpDebugServer::Context ctx;
    ctx.pre_dispatch = [&](const std::string& line, std::string&) {
        if (line == "clock") {
            clockid_t id;
            pthread_getcpuclockid(pthread_self(), &id);
            clock = id;
            have_clock = true;
        }
        return false;
    };
    ServerThread s(ctx);
    {
        Client c(s.port);
        c.send("clock\n");
        c.line();
    }
    ASSERT_TRUE(have_clock.load());
    auto cpu_ms = [&] {
        timespec t{};
        clock_gettime(clock.load(), &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // No descriptor left for accept: the lowest free number becomes the limit.
    const int probe = ::dup(0);
    ::close(probe);
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(s.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const double before = cpu_ms();
    std::this_thread::sleep_for(500ms);
    const double spent = cpu_ms() - before;
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_LT(spent, 100.0) << "server thread used " << spent << " ms of CPU in 500 ms of failing accepts";

    // Once descriptors are free again the waiting client is served.
    ASSERT_EQ(::send(fd, "ping\n", 5, MSG_NOSIGNAL), 5);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    char buf[128];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), kPong);
    ::close(fd);
}

// A client with requests in hand does not hold the server for ever: once
// another waits with a request, the busy one gives way after a turn, at a
// line's end, and the waiting one is answered; a connection that has only
// connected waits without holding anyone up.
TEST(TcpDebugServer, BusyClientGivesWayAfterATurn) {
    TcpDebugServer::Context ctx;
    std::atomic<int> slow{0};
    ctx.pre_dispatch = [&](const std::string& line, std::string& reply) {
        if (line != "slow") return false;
        ++slow;
        std::this_thread::sleep_for(5ms);
        reply = "{\"ok\":true}";
        return true;
    };
    testing::internal::CaptureStderr();
    {
        ServerThread s(ctx);
        Client silent(s.port);
        Client busy(s.port);
        std::string work;
        for (int i = 0; i < 2000; ++i) work += "slow\n";  // ten seconds of it
        busy.send(work);
        ASSERT_EQ(busy.line(), "{\"ok\":true}\n");
        Client waiting(s.port);
        waiting.send("ping\n");
        EXPECT_EQ(waiting.line(), kPong);
        EXPECT_LT(slow.load(), 2000);
        for (std::string l = busy.line(); !l.empty(); l = busy.line()) EXPECT_EQ(l, "{\"ok\":true}\n");
        // The silent one is still there and is served when it asks.
        silent.send("ping\n");
        EXPECT_EQ(silent.line(), kPong);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tcp_debug_server: busy client dropped after its turn for a waiting one\n"),
              std::string::npos)
        << err;
}

// A full lobby makes room by closing the connections that have waited
// longest, since they were taken in, without a whole request: a line left
// unfinished for a turn counts as silence does, and a byte sent just now
// does not make one younger. A request that waits in the lobby is kept and
// answered, and a newcomer gets in.
TEST(TcpDebugServer, AFullLobbyClosesTheLongestWaitingUnfinishedLines) {
    using tarnwick::debug::kMaxWaitingConnections;
    // Our clients and the server's ends of them live in this one process.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    // Each "hold" keeps the server in the command until the test lets it go,
    // so the others pile up in the lobby and the listening socket meanwhile.
    std::atomic<int> holds{0};
    std::atomic<int> released{0};
    TcpDebugServer::Context ctx;
    ctx.pre_dispatch = [&](const std::string& line, std::string& reply) {
        if (line != "hold") return false;
        const int mine = ++holds;
        for (int i = 0; i < 2000 && released.load() < mine; ++i) std::this_thread::sleep_for(5ms);
        reply = "{\"ok\":true}";
        return true;
    };
    auto wait_for_holds = [&](int n) {
        for (int i = 0; i < 2000 && holds.load() < n; ++i) std::this_thread::sleep_for(5ms);
        return holds.load() >= n;
    };
    ServerThread s(ctx);
    Client holder(s.port);
    holder.send("hold\nhold\n");
    ASSERT_TRUE(wait_for_holds(1));
    // Oldest of all: a whole request, which must outlast every staller.
    Client waiting(s.port);
    waiting.send("ping\n");
    const size_t kStallers = kMaxWaitingConnections + 44;
    std::vector<int> stallers;
    for (size_t i = 0; i < kStallers; ++i) {
        const int fd = connect_to("127.0.0.1", s.port);
        ASSERT_GE(fd, 0) << "connection " << i;
        stallers.push_back(fd);
        ASSERT_EQ(::send(fd, "{\"cmd\":\"pi", 10, MSG_NOSIGNAL), 10);
    }
    // Between the two holds the server takes in as many as the lobby holds:
    // the request and the first stallers. The rest wait in the listening
    // socket.
    released = 1;
    ASSERT_EQ(holder.line(), "{\"ok\":true}\n");
    ASSERT_TRUE(wait_for_holds(2));
    // They wait a turn and more; then each sends one byte more, which gains
    // it nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(tarnwick::debug::kWaitingClientTurnMs + 200));
    for (const int fd : stallers) ASSERT_EQ(::send(fd, "n", 1, MSG_NOSIGNAL), 1);
    Client newcomer(s.port);
    ASSERT_TRUE(newcomer.connected());
    newcomer.send("ping\n");
    const auto start = std::chrono::steady_clock::now();
    released = 2;
    EXPECT_EQ(holder.line(), "{\"ok\":true}\n");
    EXPECT_EQ(waiting.line(), kPong);
    EXPECT_EQ(newcomer.line(), kPong);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    // Room for the rest of the stallers and the newcomer: the oldest
    // stallers, in the order they came, and no more.
    const size_t room_made = kStallers + 2 - kMaxWaitingConnections;
    for (size_t i = 0; i < stallers.size(); ++i) {
        pollfd p{stallers[i], POLLRDHUP, 0};
        const bool closed = ::poll(&p, 1, 0) > 0;
        EXPECT_EQ(closed, i < room_made) << "staller " << i;
        ::close(stallers[i]);
    }
}

TEST(TcpDebugServer, PortInUseFailsTheRun) {
    ServerThread first;
    TcpDebugServer second;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(second.run(first.port, {}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "tcp_debug_server: bind 127.0.0.1:" + std::to_string(first.port) +
                       " failed: Address already in use (another program holds the port; choose another one)\n");
}
