// A test fixture: the demo program's headless debug session (--tcp on a
// free port) in a scratch folder, with a client connected. At the test's end
// the client's quit ends the session, which must end with status 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debug_session/debug_client.h"

namespace qmtest {

class DemoSessionTest : public ::testing::Test {
protected:
    void SetUp() override { start_session(); }
    void TearDown() override {
        if (!client_) return;
        EXPECT_EQ(ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
        EXPECT_EQ(program_.wait_exit(), 0) << program_.err();
    }

    // Starts the session with the extra environment entries and connects.
    // A fixture that does more in its SetUp calls this first and goes on
    // only when the test was neither skipped nor failed.
    void start_session(const std::vector<std::string>& env = {}) {
        if (!DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
        port_ = free_port();
        program_.start({"--tcp", std::to_string(port_)}, env);
        ASSERT_TRUE(program_.wait_for_output("native: tcp_debug_server listening on 127.0.0.1:" +
                                             std::to_string(port_)))
            << program_.err();
        client_ = std::make_unique<DebugClient>(port_);
        ASSERT_TRUE(client_->connected());
    }
    bool started() const { return !IsSkipped() && !HasFatalFailure(); }

    // The reply to one request line; a fixture may check every reply.
    virtual std::string ask(const std::string& line) { return client_->ask(line); }

    DemoProgram program_;
    int port_ = 0;
    std::unique_ptr<DebugClient> client_;
};

}  // namespace qmtest
