#pragma once
// The `drift` command line.
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::string> dataDir;  // save and log folder
    std::optional<std::string> scene;    // scene to start in instead of the normal start
    bool headless = false;               // null backends, fixed step
    std::optional<long> frames;          // stop after this many frames
    std::optional<double> seconds;       // stop after this much game time
    std::optional<std::string> screenshot;  // PNG of the last frame (windowed)
    int width = 1280, height = 720;      // window size in pixels
    bool fullscreen = false;
    bool touch = false;                  // on-screen touch controls, the mouse as a finger
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is fine
    bool ok() const { return error.empty(); }
};

ParseResult parseCommandLine(const std::vector<std::string>& args);
std::string usage();
std::string versionText();

}  // namespace app
