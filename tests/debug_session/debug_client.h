// The demo program started in a scratch folder with a debug port, and a
// line-oriented client for its debug protocol.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_copy.h"
#include "support/scratch_dir.h"

namespace qmtest {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A port that was free a moment ago on the loopback address.
inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A blocking connection to the port on the loopback address; -1 when none.
inline int connect_raw(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed the connection, without reading a byte.
inline bool hung_up(int fd, int ms) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

#ifdef QM_DEMO_PROGRAM
class DemoProgram {
public:
    // The scratch folder goes after the body has ended the program.
    ~DemoProgram() { kill_now(); }
    const fs::path& dir() const { return dir_.path(); }

    static bool available() {
        return fs::exists(QM_DEMO_PROGRAM) && fs::exists(std::string(QM_GUEST_DIR) + "/demo.gba") &&
               fs::exists(std::string(QM_GUEST_DIR) + "/bios.bin");
    }

    // Starts the program with --rom demo.gba --bios bios.bin and the extra
    // arguments, in the scratch folder, with the given environment entries.
    void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        fs::copy_file(std::string(QM_GUEST_DIR) + "/demo.gba", dir() / "demo.gba",
                      fs::copy_options::skip_existing);
        fs::copy_file(std::string(QM_GUEST_DIR) + "/bios.bin", dir() / "bios.bin",
                      fs::copy_options::skip_existing);
        // Its own file here: the files it keeps beside itself stay here.
        const std::string self = place_program(QM_DEMO_PROGRAM, dir());
        pid_ = fork();
        if (pid_ != 0) return;
        if (chdir(dir().c_str()) != 0) _exit(126);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<const char*> argv{self.c_str(), "--rom", "demo.gba", "--bios", "bios.bin"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execv(self.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }

    // Waits until standard output or error holds the text (10 s at most).
    bool wait_for_output(const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            if (out().find(text) != std::string::npos || err().find(text) != std::string::npos) return true;
            if (exited()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The exit status, or -1 when the program has not ended within the time.
    int wait_exit(int ms = 10000) {
        for (int waited = 0; waited <= ms; waited += 20) {
            if (exited()) return status_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // Asks the program to end as a window manager or the system would.
    void terminate() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    std::string out() const { return slurp(dir() / "out.txt"); }
    std::string err() const { return slurp(dir() / "err.txt"); }

private:
    bool exited() {
        if (pid_ <= 0) return true;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid_ = 0;
        return true;
    }
    void kill_now() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    TempDir dir_{"qm_debug_session"};
    pid_t pid_ = 0;
    int status_ = -1;
};

#endif

class DebugClient {
public:
    explicit DebugClient(int port) : fd_(connect_raw(port)) {}
    ~DebugClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    // Sends bytes as they are, without waiting for a reply (and without
    // blocking: what does not fit the socket's buffer is dropped).
    void send_raw(const std::string& bytes) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)n;
    }
    // Whether the server has closed the connection (reading and dropping
    // whatever replies arrive meanwhile); waits up to ms.
    bool closed_by_server(int ms) {
        for (int waited = 0; waited <= ms; waited += 50) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[65536];
                const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
            }
        }
        return false;
    }

    // Sends one request line and returns its reply without the line feed;
    // "" when nothing came within 20 s.
    std::string ask(const std::string& line) {
        const std::string msg = line + "\n";
        if (::send(fd_, msg.data(), msg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size())) return "";
        for (;;) {
            const size_t lf = pending_.find('\n');
            if (lf != std::string::npos) {
                std::string reply = pending_.substr(0, lf);
                pending_.erase(0, lf + 1);
                return reply;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return "";
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return "";
            pending_.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int fd_ = -1;
    std::string pending_;
};

// The value of a member in a flat reply: the text between "key": and the next
// comma or closing brace, quotes removed.
inline std::string member(const std::string& reply, const std::string& key) {
    const std::string k = "\"" + key + "\":";
    size_t p = reply.find(k);
    if (p == std::string::npos) return "";
    p += k.size();
    size_t e = reply.find_first_of(",}", p);
    std::string v = reply.substr(p, e - p);
    if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace qmtest
