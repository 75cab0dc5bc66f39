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
    std::uintmax_t fileBytes = 0;  // size of the open log file as far as we wrote it
    std::uintmax_t linesLost = 0;  // lines the file refused since its last good write
    bool echo = true;
};

State& state() {
    static State s;
    return s;
}

// Unbuffered, set before the file opens (see writeToFile); a fresh file has
// lost no lines.
void openUnbuffered(State& s, const std::filesystem::path& file, std::ios::openmode mode) {
    s.file.rdbuf()->pubsetbuf(nullptr, 0);
    s.linesLost = 0;
    s.file.open(file, mode);
}

// The file is appended to across runs, and a hook that fails every frame
// (a damaged save can make one) writes a line each time: without a bound the
// file would fill a phone's storage. Past kMaxFileBytes it moves to
// "<file>.1", replacing the one before, and a fresh file goes on, so the
// newest lines are always kept and the two together stay under twice the
// bound.
void rotateIfFull(State& s) {
    if (s.fileBytes < kMaxFileBytes) return;
    s.file.close();
    std::error_code ec;
    std::filesystem::rename(s.path, std::filesystem::path(s.path.string() + ".1"), ec);
    openUnbuffered(s, s.path, ec ? std::ios::trunc : std::ios::app);
    s.fileBytes = 0;
}

// A full disk (or a file-size limit) refuses writes for a while: each line
// is tried on its own, and the first one that goes through again says how
// many were lost, so a player who freed some space still gets what follows.
// The file is unbuffered (see openFile): a buffered stream keeps the refused
// bytes and writes them out again, in pieces, whenever it next can.
void writeToFile(State& s, const char* tag, std::string_view text) {
    std::string line;
    // A refused write may have torn its line; the next one starts afresh.
    if (s.linesLost > 0)
        line = "\n[error] " + std::to_string(s.linesLost) + " log line(s) lost: the disk refused them (full?)\n";
    line.append(tag).append(text).push_back('\n');
    s.file.clear();
    s.file.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (!s.file) {
        ++s.linesLost;
        return;
    }
    s.linesLost = 0;
    s.fileBytes += line.size();
    rotateIfFull(s);
}

}  // namespace

void write(LogLevel level, std::string_view text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const char* tag = level == LogLevel::Error ? "[error] " : "[info] ";
    if (s.echo) {
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
    }
    if (s.file.is_open()) writeToFile(s, tag, text);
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
        openUnbuffered(s, file, std::ios::app);
        if (s.file.is_open()) {
            s.path = file;
            const std::uintmax_t size = std::filesystem::file_size(file, ec);
            s.fileBytes = ec ? 0 : size;
            rotateIfFull(s);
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
