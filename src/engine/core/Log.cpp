#include "engine/core/Log.h"

#include <cstdio>
#include <deque>
#include <fstream>

namespace eng::log {
namespace {

struct State {
    std::mutex mutex;
    std::deque<LogLine> memory;
    std::ofstream file;
    std::filesystem::path path;
    bool echo = true;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void write(LogLevel level, std::string_view text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const char* tag = level == LogLevel::Error ? "[error] " : "[info] ";
    if (s.echo) {
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
    }
    if (s.file.is_open()) {
        s.file << tag << text << '\n';
        s.file.flush();
    }
    s.memory.push_back({level, std::string(text)});
    if (s.memory.size() > kMemoryLines) s.memory.pop_front();
}

void info(std::string_view text) { write(LogLevel::Info, text); }
void error(std::string_view text) { write(LogLevel::Error, text); }

bool openFile(const std::filesystem::path& file) {
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        if (s.file.is_open()) s.file.close();
        s.file.open(file, std::ios::app);
        if (s.file.is_open()) {
            s.path = file;
            return true;
        }
        s.path.clear();
    }
    error("cannot open the log file " + file.string() + ": check that the data folder is writable");
    return false;
}

void closeFile() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open()) s.file.close();
    s.path.clear();
}

std::filesystem::path filePath() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.path;
}

void setEchoToStderr(bool on) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.echo = on;
}

std::vector<LogLine> lines() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return {s.memory.begin(), s.memory.end()};
}

void clearLines() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.memory.clear();
}

bool contains(std::string_view needle) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& l : s.memory)
        if (l.text.find(needle) != std::string::npos) return true;
    return false;
}

std::size_t count(LogLevel level, std::string_view needle) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::size_t n = 0;
    for (const auto& l : s.memory)
        if (l.level == level && l.text.find(needle) != std::string::npos) ++n;
    return n;
}

}  // namespace eng::log
