/*
 * Opens the SDL window with an OpenGL 3.3 core context and runs everything that hangs on it:
 * events, buffer swaps, fullscreen, screenshots and the clock. open() starts SDL, builds the
 * window through Impl and then creates the input source, which pumpEvents() feeds with each event
 * it takes from the queue. The game reads that input through forwarding sources handed out by
 * makeInputSource(). Impl owns the window and context and shuts SDL down last, so whatever uses
 * SDL has to go before it.
 */
#include "engine/backends/SdlWindow.h"

#include <SDL.h>

#include "engine/backends/GlCommon.h"

#include <algorithm>
#include <cstring>

// GCC says an address-sanitized build by __SANITIZE_ADDRESS__, Clang (up to
// 15) only by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define DRIFT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRIFT_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(DRIFT_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>
#endif

#include "engine/backends/SdlInput.h"
#include "engine/core/Log.h"

namespace eng {

namespace {

#if defined(DRIFT_ADDRESS_SANITIZER)
// Mesa unloads its DRI driver when the context goes, before the leak checker
// runs at exit; the driver's process-lifetime allocations then show up under
// "<unknown module>" and cannot be told apart from ours. Sanitizer builds keep
// every loaded driver mapped to the end, so tests/lsan-gl.supp can name it.
void pinGlDrivers() {
    // Runs once the final context exists, since only then is its driver loaded. RTLD_NOLOAD loads
    // nothing new; it only lets RTLD_NODELETE be added to a library already in memory.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero tells dl_iterate_phdr to go on to the next library.
            return 0;
        },
        nullptr);
}
#else
void pinGlDrivers() {}
#endif

}  // namespace

// Owns the window, its context and SDL's lifetime. Once an Impl exists, dropping it is the whole
// cleanup, even after a make() that got only halfway.
struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Uint64 startCounter = 0;
    ~Impl() {
        unmake();
        SDL_Quit();
    }

    // The window and its GL context; false with `error` set when either fails.
    bool make(const WindowSettings& settings, Uint32 flags, bool multisample, std::string& error) {
        // Both values are written on each call because SDL keeps attributes between windows: a
        // second make() without multisampling must undo what the first one asked for. They have to
        // be set before the window is created.
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
        window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  settings.width, settings.height, flags);
        // Recurses at most once, as the retry passes false.
        if (!window && multisample) return make(settings, flags, false, error);  // some drivers refuse it
        if (!window) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        context = SDL_GL_CreateContext(window);
        // SDL also makes the new context current, which the GL calls in open() rely on. On failure
        // the window stays in its field for unmake() to destroy.
        if (!context) {
            error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        return true;
    }
    // The context goes before the window it was made for. Clearing both pointers lets open() call
    // make() again and the destructor run unmake() a second time without a double free.
    void unmake() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
    }
};

std::unique_ptr<SdlWindow> SdlWindow::open(const WindowSettings& settings, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        // No Impl exists yet, so the early exits call SDL_Quit themselves; from the point where
        // Impl is created, its destructor does it.
        SDL_Quit();
        return nullptr;
    }
    // With no X or Wayland display SDL falls back to its offscreen driver: the
    // game would run in a window nobody sees. Only an explicit
    // SDL_VIDEODRIVER request gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // With SDL_VIDEODRIVER=dummy the dummy driver is accepted; with the variable unset or naming
    // another driver, it is refused.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strcmp(asked, driver) == 0)) {
        error = "no display (set DISPLAY or WAYLAND_DISPLAY)";
        SDL_Quit();
        return nullptr;
    }
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->impl_ = std::make_unique<Impl>();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Four-sample anti-aliasing where the GPU does it. On a CPU rasteriser a
    // multisampled screen costs a quarter of the frame even with
    // multisampling switched off, so the window is made again without it.
    bool made = w->impl_->make(settings, flags, true, error);
    if (made && gl::softwareRasteriser()) {
        w->impl_->unmake();
        made = w->impl_->make(settings, flags, false, error);
    }
    // Dropping w here destroys any half-made window and shuts SDL down; make() has already filled
    // in the error.
    if (!made) return nullptr;
    pinGlDrivers();
    // Applies to the current context, so it has to follow the last make().
    SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
    w->impl_->startCounter = SDL_GetPerformanceCounter();
    w->input_ = std::make_unique<SdlInputSource>(settings.mouseAsTouch);
    // Gives the input source the real size before the first event arrives; a high-density screen
    // may have more pixels than the settings asked for.
    w->input_->setWindowSize(w->drawableWidth(), w->drawableHeight());
    w->input_->openControllers();
    log::info("window " + std::to_string(w->drawableWidth()) + "x" + std::to_string(w->drawableHeight()) +
              ", OpenGL " + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " + w->glRendererName());
    return w;
}

SdlWindow::~SdlWindow() {
    // The input source closes its gamepads and sensor through SDL, so it must go before Impl's
    // destructor calls SDL_Quit.
    input_.reset();
    impl_.reset();
}

// The returned source holds a reference to input_, so it must not outlive this window. Several of
// them would share one state, and a poll through one uses up the pending taps and mouse motion for
// the others.
std::unique_ptr<InputSource> SdlWindow::makeInputSource() { return std::make_unique<ForwardingInputSource>(*input_); }

// Empties the whole queue even after a quit request, then returns false if there was one.
bool SdlWindow::pumpEvents() {
    SDL_Event e;
    bool keepGoing = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                keepGoing = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) minimized_ = true;
                if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                    e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
                    minimized_ = false;
                break;
            case SDL_KEYDOWN:
                // Key repeat is ignored, or holding F11 would flip the mode over and over.
                if (e.key.keysym.scancode == SDL_SCANCODE_F11 && !e.key.repeat) toggleFullscreen();
                break;
            default:
                break;
        }
        // Size and scale are asked for again at each event, so those following a resize or
        // fullscreen switch in the same batch are converted with the current values.
        input_->handle(e, drawableWidth(), drawableHeight(), pixelsPerPoint());
    }
    return keepGoing;
}

void SdlWindow::swapBuffers() { SDL_GL_SwapWindow(impl_->window); }

void SdlWindow::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(impl_->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// A 1280x720 point window drawn on 2560x1440 pixels gives {2, 2}. A zero size on either side gives
// {1, 1}, which avoids dividing by zero.
Vec2 SdlWindow::pixelsPerPoint() const {
    int pointsW = 0, pointsH = 0, pixelsW = 0, pixelsH = 0;
    SDL_GetWindowSize(impl_->window, &pointsW, &pointsH);
    SDL_GL_GetDrawableSize(impl_->window, &pixelsW, &pixelsH);
    if (pointsW <= 0 || pointsH <= 0 || pixelsW <= 0 || pixelsH <= 0) return {1, 1};
    return {static_cast<float>(pixelsW) / static_cast<float>(pointsW),
            static_cast<float>(pixelsH) / static_cast<float>(pointsH)};
}

int SdlWindow::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int SdlWindow::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

// Reads the back buffer, so call it after drawing and before swapBuffers(), which leaves that
// buffer's contents undefined. OpenGL returns the bottom row first; the copy turns the rows over
// into the order writePng expects. At height 720, output row 0 comes from row 719.
std::vector<std::uint8_t> SdlWindow::readPixels(int& width, int& height) const {
    width = drawableWidth();
    height = drawableHeight();
    std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * row, row,
                    topDown.data() + static_cast<std::size_t>(y) * row);
    for (std::size_t i = 3; i < topDown.size(); i += 4) topDown[i] = 255;  // screenshots are opaque
    return topDown;
}

// Seconds since open() finished making the window. The counters are subtracted as integers first,
// so a large starting value costs no precision.
double SdlWindow::clockSeconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - impl_->startCounter) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

std::string SdlWindow::glRendererName() const {
    const GLubyte* r = glGetString(GL_RENDERER);
    return r ? reinterpret_cast<const char*>(r) : "unknown renderer";
}

}  // namespace eng
