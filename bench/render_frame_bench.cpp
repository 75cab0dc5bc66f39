// Frame time of the test pad in a real window with the OpenGL renderer:
// the garage start-up, then "TestPad" with the current car driven in circles
// with handbrake flicks (skid marks, smoke, the dashboard updating), at
// 1280 x 720, at each quality level. Each iteration is one whole frame: input, physics, game,
// drawing and the buffer swap, timed wall-clock.
//
// scripts/bench runs it under Xvfb with Mesa's software renderer when there
// is no display; by hand: xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/render_frame_bench
// Read median_ms and p99_ms. Target: median under 16 ms.
// DRIFT_BENCH_SHOT=file.png writes the last frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/GameContent.h"
#include "content/GarageScene.h"
#include "engine/backends/GlRenderBackend.h"
#include "engine/backends/PngWriter.h"
#include "engine/backends/SdlWindow.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/host/JavaHost.h"
#include "engine/host/StandInHost.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Quality.h"
#include "engine/render/RenderSystem.h"

namespace fs = std::filesystem;

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;  // game time per frame: a 60 Hz screen

// Full throttle around a wide circle, the steering swinging every few
// seconds and the handbrake pulled for a moment to kick the tail out.
void drive(eng::ScriptedInput& input, long frame) {
    const float t = static_cast<float>(frame) * kFrameSeconds;
    if (t < 1.0f) return;  // the engine starts
    input.setAxis("Vertical", 1.0f);
    input.setAxis("Horizontal", std::sin(t * 0.9f) > -0.3f ? 0.8f : -0.6f);
    const bool flick = std::fmod(t, 4.0f) < 0.35f;
    if (flick) input.pressKey("space");
    else input.releaseKey("space");
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::clamp(q * static_cast<double>(v.size() - 1), 0.0,
                                                       static_cast<double>(v.size() - 1)));
    return v[i];
}

void BM_TestPadFrame(benchmark::State& state) {
    eng::log::setEchoToStderr(false);
    const char* base = std::getenv("DRIFT_TEST_TMP");
    const fs::path folder = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                            ("render-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    eng::WindowSettings ws;
    ws.width = static_cast<int>(state.range(0));
    ws.height = static_cast<int>(state.range(1));
    ws.vsync = false;  // measure the work, not the display's refresh
    std::string error;
    auto window = eng::SdlWindow::open(ws, error);
    if (!window) {
        state.SkipWithError(("no window (run under xvfb-run): " + error).c_str());
        return;
    }
    eng::PrefStore::setCurrent(eng::PrefStore::open(folder / "prefs.sqlite"));
    {
        eng::Engine engine;
        registerGameContent(engine);
        eng::JavaHost::setCurrent(std::make_unique<eng::StandInHost>(engine, GarageScene::kReceiverObject));
        auto renderer = eng::GlRenderBackend::create(error);
        if (!renderer) {
            state.SkipWithError(error.c_str());
            return;
        }
        eng::GlRenderBackend* gl = renderer.get();
        gl->setViewport(window->drawableWidth(), window->drawableHeight());
        eng::RenderSystem::of(engine).setBackend(std::move(renderer));
        eng::ScriptedInput& input = eng::ScriptedInput::install(engine);
        input.setScreenSize(window->drawableWidth(), window->drawableHeight());

        engine.loadSceneNow("Garage_scene");
        engine.runFrame(0);
        engine.loadScene("TestPad");
        eng::Quality::setLevel(static_cast<int>(state.range(2)), true);
        long frame = 0;
        auto oneFrame = [&] {
            window->pumpEvents();
            drive(input, frame++);
            engine.runFrame(kFrameSeconds);
        };
        for (int i = 0; i < 120; ++i) {  // the scene loads, the car settles, caches fill
            oneFrame();
            window->swapBuffers();
        }

        std::vector<double> ms;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            oneFrame();
            window->swapBuffers();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(s);
            ms.push_back(s * 1000.0);
        }
        if (!ms.empty()) {
            state.counters["median_ms"] = percentile(ms, 0.5);
            state.counters["p99_ms"] = percentile(ms, 0.99);
            state.counters["draw_calls"] = gl->lastFrameStats().drawCalls;
        }
        if (const char* shot = std::getenv("DRIFT_BENCH_SHOT")) {
            oneFrame();
            int w = 0, h = 0;
            const auto pixels = window->readPixels(w, h);
            eng::writePng(shot, w, h, pixels);
        }
        eng::JavaHost::setCurrent(nullptr);
    }
    eng::PrefStore::setCurrent(nullptr);
    fs::remove_all(folder);
}
// 1200 frames: 20 s of play at 60 frames a second, at each quality level
// (0 High, the default; 1 Medium; 2 Low).
BENCHMARK(BM_TestPadFrame)
    ->ArgNames({"w", "h", "quality"})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 2})
    ->Iterations(1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
