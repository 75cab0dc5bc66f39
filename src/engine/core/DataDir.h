#pragma once
// The player's data folder: the preference store and the log live there.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/PrefStore.h"  // PrefStoreError

namespace eng {

constexpr const char* kGameFolderName = "drift";  // folder under the XDG data home
constexpr const char* kPrefFileName = "prefs.sqlite";
constexpr const char* kLogFileName = "drift.log";

// Resolution order, first that applies wins:
//   1. the command-line flag "--data-dir DIR" or "--data-dir=DIR" (the last
//      one given, scanning stops at "--");
//   2. the environment variable DRIFT_DATA_DIR;
//   3. $XDG_DATA_HOME/drift (only when absolute, as the XDG rules say);
//   4. $HOME/.local/share/drift.
// Empty environment variables count as unset; an empty or missing flag value
// is an error. The folder is made absolute and created when missing; throws
// PrefStoreError naming the folder (and what to do) when it cannot be, or
// when none of the four gives one.
std::filesystem::path resolveDataDir(int argc, const char* const* argv);
// Same, with the flag already parsed (nullopt: no flag given).
std::filesystem::path resolveDataDir(std::optional<std::string> flagValue);

}  // namespace eng
