// The engine log's file: appended to across runs, but never without bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace {

fs::path freshFolder() {
    const char* base = std::getenv("DRIFT_TEST_TMP");
    const fs::path dir = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                         ("log-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string lastLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

// A hook failing every frame writes a line each time; past the bound the
// file moves to ".1" (one older file kept) and the newest lines go on in a
// fresh one, also when a run opens a file already past the bound.
TEST(LogFile, StaysUnderTwiceTheBoundAndKeepsTheNewestLines) {
    eng::log::setEchoToStderr(false);
    const fs::path dir = freshFolder();
    const fs::path file = dir / "drift.log";
    const fs::path older = dir / "drift.log.1";
    const std::string line(1000, 'x');
    const auto lines = static_cast<int>(eng::log::kMaxFileBytes / line.size()) * 3;

    ASSERT_TRUE(eng::log::openFile(file));
    for (int i = 0; i < lines; ++i) eng::log::error(line + std::to_string(i));
    EXPECT_LT(fs::file_size(file), eng::log::kMaxFileBytes);
    EXPECT_LT(fs::file_size(older), eng::log::kMaxFileBytes + 2 * line.size());
    EXPECT_EQ(lastLine(file), "[error] " + line + std::to_string(lines - 1));
    eng::log::closeFile();

    {
        std::ofstream big(file, std::ios::trunc);
        big << std::string(eng::log::kMaxFileBytes, 'y') << '\n';
    }
    ASSERT_TRUE(eng::log::openFile(file));
    eng::log::info("next run");
    eng::log::closeFile();
    EXPECT_EQ(lastLine(file), "[info] next run");
    EXPECT_LT(fs::file_size(file), 100u);
    EXPECT_GT(fs::file_size(older), eng::log::kMaxFileBytes) << "the full file was kept as the older one";
    eng::log::setEchoToStderr(true);
    fs::remove_all(dir);
}

}  // namespace
