#pragma once
// Engine log: information and error lines in UTF-8.
//
// Every line goes to stderr, to the log file in the data folder once one is
// opened (openFile), and to an in-memory sink that tests read. The sink keeps
// the most recent lines only (see kMemoryLines) so a long headless run cannot
// grow without bound.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

namespace log {

void info(std::string_view text);
void error(std::string_view text);
void write(LogLevel level, std::string_view text);

// Opens (appending) the log file; later lines go there too. Creates the
// folder when missing. Returns false, with an error line, when it cannot.
// A file that reaches kMaxFileBytes becomes "<file>.1" (replacing an older
// one) and a fresh file goes on, so the log never takes more than about
// twice that on disk.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;
bool openFile(const std::filesystem::path& file);
void closeFile();
std::filesystem::path filePath();

// stderr echo can be muted by tests that provoke many errors on purpose.
void setEchoToStderr(bool on);

// In-memory sink.
constexpr std::size_t kMemoryLines = 4096;
std::vector<LogLine> lines();
void clearLines();
// True when some kept line contains `needle` (any level).
bool contains(std::string_view needle);
// Number of kept lines at `level` that contain `needle`.
std::size_t count(LogLevel level, std::string_view needle);

}  // namespace log
}  // namespace eng
