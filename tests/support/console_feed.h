// In-process helpers for the driver dialogue tests: a scratch directory, answers fed on the
// standard input, and the standard output captured while the dialogue runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh directory, removed with its contents afterwards. Not orbel_test_process's TempDir,
// which needs every executable built.
class ScratchDir {
   public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbel-hpgl-XXXXXX");
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path_ / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

   private:
    std::filesystem::path path_;
};

// Makes `answers` the whole standard input: once they are read, the input has ended.
inline void feed_answers(const ScratchDir& dir, const std::string& answers) {
    dir.write("answers.txt", answers);
    ASSERT_NE(std::freopen(dir.file("answers.txt").c_str(), "r", stdin), nullptr);
}

// Runs `dialogue` with the standard output captured and returns what it printed.
template <typename F>
std::string console_of(F&& dialogue) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    dialogue();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
