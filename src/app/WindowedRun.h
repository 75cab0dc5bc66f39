#pragma once
// The windowed run: SDL2 window and input, OpenGL drawing, OpenAL sound.
#include <functional>
#include <memory>
#include <string>

#include "app/CommandLine.h"

namespace eng {
class Engine;
class SdlWindow;
class GlRenderBackend;
}  // namespace eng

namespace app {

class WindowedRun {
public:
    WindowedRun(const Options& options, eng::Engine& engine);
    ~WindowedRun();
    bool ok() const { return window_ != nullptr && error_.empty(); }
    const std::string& error() const { return error_; }
    // Runs frames until `stop(framesSoFar)` says so or the window is closed.
    // Writes the screenshot of the last frame when asked for. Returns the exit code.
    int loop(const std::function<bool(long)>& stop);

private:
    const Options& options_;
    eng::Engine& engine_;
    std::unique_ptr<eng::SdlWindow> window_;
    eng::GlRenderBackend* renderer_ = nullptr;  // owned by the engine's render system
    std::string error_;
};

}  // namespace app
