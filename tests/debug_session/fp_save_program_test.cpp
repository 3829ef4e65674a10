// fp_save through the demo program's debug server, with the fingerprint ring
// recording: the ring is written under the states folder the way
// savestate_save writes a state, through a temporary that is renamed over the
// name. A link planted at the name is replaced, never written through; a pipe
// there is replaced, never opened (the server answers at once and goes on
// answering); a folder there is an error at once; a plain name holds the
// ring's image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debug_client.h"
#include "demo_session_test.h"

using qmtest::DebugClient;
using qmtest::member;

namespace {

namespace fs = std::filesystem;

uint64_t le(const std::string& bytes, size_t at, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

bool is_link(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_regular(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class FpSave : public qmtest::DemoSessionTest {
protected:
    void SetUp() override {
        start_session({"TARNWICK_INSN_TRACE=1"});
        if (!started()) return;
        ASSERT_EQ(ask(R"({"cmd":"run_frames","n":3})"), R"({"ok":true,"frames":3,"frame":2})");
        fs::create_directories(states());
    }

    // The reply, which must come at once: a request that blocks the server
    // fails here (the client gives up after 20 s) instead of hanging ctest.
    std::string ask(const std::string& line) override {
        const auto start = std::chrono::steady_clock::now();
        std::string reply = client_->ask(line);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(5)) << line;
        EXPECT_FALSE(reply.empty()) << "no reply to " << line;
        return reply;
    }
    std::string fp_save(const std::string& name) {
        return ask(R"({"cmd":"fp_save","path":")" + name + "\"}");
    }
    std::string savestate_save(const std::string& name) {
        return ask(R"({"cmd":"savestate_save","path":")" + name + "\"}");
    }

    // A client of its own answers ping: the server is still serving. The
    // server serves one client at a time and drops the idle one for it, so
    // the new client is the test's client from then on.
    void expect_fresh_client_answers() {
        auto fresh = std::make_unique<DebugClient>(port_);
        ASSERT_TRUE(fresh->connected());
        EXPECT_EQ(fresh->ask(R"({"cmd":"ping"})"), R"({"ok":true,"who":"tarnwick_native"})");
        client_ = std::move(fresh);
    }

    // The file at name holds the ring's image for count records: "GFP1",
    // the record size 80, the count, then the records oldest first.
    void expect_ring_image(const std::string& name, uint64_t count) {
        SCOPED_TRACE(name);
        const std::string bytes = qmtest::slurp(states() / name);
        ASSERT_EQ(bytes.size(), 16 + 80 * count);
        EXPECT_EQ(bytes.substr(0, 4), "GFP1");
        EXPECT_EQ(le(bytes, 4, 4), 80u);
        EXPECT_EQ(le(bytes, 8, 8), count);
        uint64_t before = 0;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t cycles = le(bytes, 16 + 80 * i, 8);
            ASSERT_GE(cycles, before) << "record " << i << " is not in order";
            before = cycles;
        }
    }

    fs::path states() const { return program_.dir() / "states"; }
};

uint64_t count_of(const std::string& reply) {
    return std::stoull(member(reply, "count"));
}

}  // namespace

// A plain name holds the whole ring, and nothing else is left in the folder.
TEST_F(FpSave, APlainNameHoldsTheRing) {
    const std::string reply = fp_save("ring.fp");
    ASSERT_EQ(member(reply, "ok"), "true") << reply;
    const uint64_t count = count_of(reply);
    EXPECT_GT(count, 0u) << reply;
    expect_ring_image("ring.fp", count);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(states())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ring.fp"}) << "a temporary was left behind";
}

// A link at the name, to a file outside the states folder, is replaced by
// the ring's file, as savestate_save replaces one; the file it named keeps
// its contents.
TEST_F(FpSave, ALinkAtTheNameIsReplacedNotWrittenThrough) {
    const fs::path outside = program_.dir() / "outside.txt";
    const fs::path outside_state = program_.dir() / "outside_state.txt";
    { std::ofstream(outside) << "mine"; }
    { std::ofstream(outside_state) << "mine too"; }
    fs::create_symlink(outside, states() / "evil");
    fs::create_symlink(outside_state, states() / "evil.state");

    const std::string state = savestate_save("evil.state");
    EXPECT_EQ(state, R"({"ok":true,"saved":"evil.state"})");
    const std::string reply = fp_save("evil");
    ASSERT_EQ(member(reply, "ok"), "true") << reply;

    // Compared as a whole, but shown by size: a ring written through the
    // link would fill the log with megabytes.
    for (const auto& [file, was] :
         {std::pair{outside, std::string("mine")}, {outside_state, std::string("mine too")}}) {
        const std::string now = qmtest::slurp(file);
        EXPECT_TRUE(now == was) << file << " was written through the link: " << now.size() << " bytes now";
    }
    for (const char* name : {"evil", "evil.state"}) {
        EXPECT_FALSE(is_link(states() / name)) << name;
        EXPECT_TRUE(is_regular(states() / name)) << name;
    }
    expect_ring_image("evil", count_of(reply));
    expect_fresh_client_answers();
}

// A pipe at the name is never opened: the reply comes at once, the pipe is
// replaced by the ring's file as savestate_save replaces one, and a fresh
// client is still answered.
TEST_F(FpSave, APipeAtTheNameIsReplacedNeverOpened) {
    ASSERT_EQ(::mkfifo((states() / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((states() / "pipe.state").c_str(), 0600), 0);

    EXPECT_EQ(savestate_save("pipe.state"), R"({"ok":true,"saved":"pipe.state"})");
    const std::string reply = fp_save("pipe");
    ASSERT_EQ(member(reply, "ok"), "true") << reply;
    expect_fresh_client_answers();
    for (const char* name : {"pipe", "pipe.state"}) EXPECT_TRUE(is_regular(states() / name)) << name;
    expect_ring_image("pipe", count_of(reply));
    // The same client goes on too.
    EXPECT_EQ(member(ask(R"({"cmd":"frame"})"), "ok"), "true");
}

// A folder at the name cannot be replaced: an error reply at once, as for
// savestate_save, the folder untouched, and the server goes on answering.
TEST_F(FpSave, AFolderAtTheNameIsAnErrorAtOnce) {
    fs::create_directory(states() / "dir");
    { std::ofstream(states() / "dir" / "inside") << "kept"; }
    fs::create_directory(states() / "dir.state");

    const std::string state = savestate_save("dir.state");
    EXPECT_EQ(member(state, "ok"), "false") << state;
    const std::string reply = fp_save("dir");
    EXPECT_EQ(reply.rfind(R"({"ok":false,"error":"fp_save: could not write states/dir ()", 0), 0u) << reply;
    EXPECT_TRUE(fs::is_directory(states() / "dir"));
    EXPECT_EQ(qmtest::slurp(states() / "dir" / "inside"), "kept");
    expect_fresh_client_answers();
    // A plain name still works afterwards, and no temporary of the failed
    // writes stays beside the folders.
    const std::string saved = fp_save("after.fp");
    ASSERT_EQ(member(saved, "ok"), "true") << saved;
    expect_ring_image("after.fp", count_of(saved));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(states())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"after.fp", "dir", "dir.state"}));
}
