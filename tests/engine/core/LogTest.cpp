// The engine log's file: appended to across runs, but never without bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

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

// A disk that fills up refuses the log's writes, and frees space again later
// (the player deletes something). The lines after that must reach the file,
// after a note of how many were lost; the file was dead for the rest of the
// run before, and the refused bytes came back later torn and repeated. A
// file-size limit stands in for the full disk (no root needed): past it
// write(2) fails with EFBIG, as with ENOSPC on a full disk. It is set in a
// child process, so this process keeps its limits.
TEST(LogFile, LinesAfterTheDiskRefusedSomeReachTheFileWithACountOfTheLostOnes) {
    const fs::path dir = freshFolder();
    const fs::path file = dir / "drift.log";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        eng::log::setEchoToStderr(false);
        std::signal(SIGXFSZ, SIG_IGN);
        if (!eng::log::openFile(file)) ::_exit(2);
        eng::log::info("before the disk filled");
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t hard = limit.rlim_max;
        limit.rlim_cur = static_cast<rlim_t>(fs::file_size(file)) + 150;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        for (int i = 0; i < 10; ++i) eng::log::error("while full " + std::to_string(i) + " " + std::string(40, 'x'));
        limit.rlim_cur = hard;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
        eng::log::info("after space was freed");
        eng::log::info("and on");
        eng::log::closeFile();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no log file, 3 or 4: no file-size limit";
    std::ifstream in(file);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    EXPECT_EQ(text.rfind("[info] before the disk filled\n", 0), 0u) << text;
    // 150 bytes take two of the ten lines (62 bytes each) and part of a third.
    EXPECT_NE(text.find("[error] while full 1 "), std::string::npos) << text;
    EXPECT_EQ(text.find("while full 3 "), std::string::npos) << "a refused line came back:\n" << text;
    EXPECT_NE(text.find("\n[error] 8 log line(s) lost: the disk refused them (full?)\n[info] after space was freed\n"
                        "[info] and on\n"),
              std::string::npos)
        << text;
    fs::remove_all(dir);
}

}  // namespace
