// A fresh folder per test, made the working directory for the test's length:
// the binding stores are process-wide and write beside the working directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/qm_launcher_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Files in the folder other than the given ones: leftovers of a write.
    std::string stray_files(std::initializer_list<const char*> expected) const {
        std::string stray;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            bool known = false;
            for (const char* x : expected) known |= name == x;
            if (!known) stray += name + " ";
        }
        return stray;
    }

    std::string dir_;
    std::filesystem::path old_;
};
