/*
 * Turns the command line and environment into one existing, absolute folder path. The argv
 * overload only extracts the flag and hands it to the other overload, which picks a candidate,
 * normalizes it and creates it. Failures detected along the way surface as PrefStoreError.
 */
#include "engine/core/DataDir.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace eng {
namespace {

constexpr std::string_view kFlag = "--data-dir";
constexpr const char* kFix = "; fix: choose a writable folder with --data-dir DIR or DRIFT_DATA_DIR";

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::filesystem::path chooseDataDir(const std::optional<std::string>& flagValue) {
    // A given flag ends the search even when empty, so a mistyped option fails instead of silently
    // using another folder.
    if (flagValue) {
        if (flagValue->empty()) throw PrefStoreError("--data-dir needs a folder: use --data-dir DIR or --data-dir=DIR");
        return *flagValue;
    }
    if (auto dir = env("DRIFT_DATA_DIR")) return *dir;
    if (auto xdg = env("XDG_DATA_HOME")) {
        // A relative value is skipped rather than rejected, and the search goes on to HOME.
        if (std::filesystem::path(*xdg).is_absolute()) return std::filesystem::path(*xdg) / kGameFolderName;
    }
    if (auto home = env("HOME")) return std::filesystem::path(*home) / ".local" / "share" / kGameFolderName;
    throw PrefStoreError("cannot find a data folder: neither DRIFT_DATA_DIR, XDG_DATA_HOME nor HOME is set" +
                         std::string(kFix));
}

}  // namespace

std::filesystem::path resolveDataDir(int argc, const char* const* argv) {
    std::optional<std::string> flag;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == kFlag) {
            // The next argument is consumed whatever it looks like, even "--"; a missing one
            // becomes an empty string, which chooseDataDir rejects.
            flag = (i + 1 < argc && argv[i + 1]) ? std::string(argv[++i]) : std::string();
        } else if (arg.size() > kFlag.size() && arg.substr(0, kFlag.size() + 1) == "--data-dir=") {
            flag = std::string(arg.substr(kFlag.size() + 1));
        } else if (arg == "--data-dir=") {
            flag = std::string();
        }
    }
    return resolveDataDir(flag);
}

std::filesystem::path resolveDataDir(std::optional<std::string> flagValue) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::absolute(chooseDataDir(flagValue), ec);
    if (ec) throw PrefStoreError("cannot resolve data folder: " + ec.message() + kFix);
    // Collapsing ".." before creation means "a/../b" creates only b, not a.
    dir = dir.lexically_normal();
    fs::create_directories(dir, ec);
    // create_directories returns false for an existing folder, so its result is ignored and the
    // path itself is tested.
    if (ec || !fs::is_directory(dir)) {
        throw PrefStoreError("cannot create data folder " + dir.string() + ": " +
                             (ec ? ec.message() : std::string("a file is in the way")) + kFix);
    }
    return dir;
}

}  // namespace eng
