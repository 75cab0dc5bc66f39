// The windowed game on the test pad under a real X display (Xvfb with Mesa's
// software renderer in CI): it runs, writes its last frame, and the frame
// shows the sky, the track, the car and the dashboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/backends/PngWriter.h"

#ifndef DRIFT_EXE
#error "DRIFT_EXE must name the drift executable"
#endif

namespace {

struct Pixel {
    int r, g, b;
};

class Shot {
public:
    bool load(const std::string& file) { return eng::readPng(file, w, h, rgba); }
    Pixel at(int x, int y) const {  // y from the top
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // Share of pixels in the box whose test holds.
    template <class F> double share(int x0, int y0, int x1, int y1, F test) const {
        int hits = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all) hits += test(at(x, y)) ? 1 : 0;
        return all ? static_cast<double>(hits) / all : 0;
    }
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
};

int brightness(Pixel p) { return (p.r + p.g + p.b) / 3; }

TEST(WindowedGame, TestPadScreenshotShowsSkyTrackCarAndDashboard) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test runs the suite under xvfb-run)";
    const char* tmp = std::getenv("DRIFT_TEST_TMP");
    const auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "testpad.png").string();
    // The garage start-up runs first (it writes the save and the current
    // car), then the drive begins on the test pad.
    const std::string cmd = std::string(DRIFT_EXE) + " --seconds 4 --width 1280 --height 720 --data-dir '" +
                            dir.string() + "' --screenshot '" + png + "' > '" + (dir / "out.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    if (rc != 0) {
        std::system(("cat '" + (dir / "out.txt").string() + "'").c_str());
        if (std::system(("grep -q 'no OpenGL 3.3\\|no display' '" + (dir / "out.txt").string() + "'").c_str()) == 0)
            GTEST_SKIP() << "no OpenGL 3.3 context on this display";
    }
    ASSERT_EQ(rc, 0);
    Shot s;
    ASSERT_TRUE(s.load(png));
    ASSERT_EQ(s.w, 1280);
    ASSERT_EQ(s.h, 720);

    // Not blank: the frame has both bright and dark areas.
    EXPECT_GT(s.share(0, 0, s.w, s.h, [](Pixel p) { return brightness(p) > 150; }), 0.05);
    EXPECT_GT(s.share(0, 0, s.w, s.h, [](Pixel p) { return brightness(p) < 90; }), 0.05);
    // Sky above the horizon: bluish and bright.
    EXPECT_GT(s.share(200, 150, 800, 200, [](Pixel p) { return p.b > p.r && brightness(p) > 120; }), 0.8);
    // Asphalt along the bottom edge: dark grey.
    EXPECT_GT(s.share(0, 680, 300, 720, [](Pixel p) { return brightness(p) < 110; }), 0.8);
    // The car near the screen centre: a region that is neither sky nor asphalt.
    const Pixel road = s.at(100, 700);
    EXPECT_GT(s.share(540, 330, 740, 520,
                      [&](Pixel p) {
                          return std::abs(p.r - road.r) + std::abs(p.g - road.g) + std::abs(p.b - road.b) > 60;
                      }),
              0.3);
    // Dashboard: the race total label's light glyphs top left, the rev
    // counter's dark dial top right.
    EXPECT_GT(s.share(20, 25, 130, 65, [](Pixel p) { return brightness(p) > 220; }), 0.03);
    EXPECT_GT(s.share(960, 60, 1100, 200, [](Pixel p) { return brightness(p) < 70; }), 0.4);
}

}  // namespace
