// The windowed game when fontconfig lists a font file that no longer opens
// (fontconfig's cache outlives a truncated or half-removed font package):
// the game still runs, with the fonts that do open, and its log says what is
// missing from the screen and how to get it back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef DRIFT_EXE
#error "DRIFT_EXE must name the drift executable"
#endif

namespace {

namespace fs = std::filesystem;

// The file fontconfig picks for `pattern`, "" when it picks none.
std::string matchedFile(const std::string& pattern) {
    std::string file;
    if (FILE* p = ::popen(("fc-match -f '%{file}' '" + pattern + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) file += buf;
        ::pclose(p);
    }
    return file;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WindowedGame, ChineseFontThatNoLongerOpensIsReportedWithItsFixAndTheGameRuns) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test runs the suite under xvfb-run)";
    const std::string chinese = matchedFile("sans-serif:lang=zh-cn");
    const std::string latin = matchedFile("sans-serif:weight=bold");
    if (chinese.empty() || latin.empty() || chinese == latin)
        GTEST_SKIP() << "needs a Chinese font and a separate Latin one (fonts-wqy-microhei, fonts-dejavu-core)";
    const char* tmp = std::getenv("DRIFT_TEST_TMP");
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / ("fonts-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "fonts");
    const fs::path chineseCopy = dir / "fonts" / fs::path(chinese).filename();
    fs::copy_file(chinese, chineseCopy);
    fs::copy_file(latin, dir / "fonts" / fs::path(latin).filename());
    const fs::path conf = dir / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "<dir>" << (dir / "fonts").string() << "</dir>\n<cachedir>" << (dir / "cache").string()
                        << "</cachedir>\n</fontconfig>\n";
    const std::string env = "FONTCONFIG_FILE='" + conf.string() + "' ";
    ASSERT_EQ(std::system((env + "fc-cache -f >/dev/null 2>&1").c_str()), 0);
    // Emptied in place: the folder's time stays, so the cache still lists it.
    fs::resize_file(chineseCopy, 0);

    const fs::path out = dir / "out.txt";
    const std::string cmd = env + "ALSOFT_DRIVERS=null " + DRIFT_EXE + " --frames 3 --width 320 --height 240 --data-dir '" +
                            (dir / "data").string() + "' > '" + out.string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string said = readAll(out);
    if (rc != 0 && said.find("no OpenGL 3.3") != std::string::npos) GTEST_SKIP() << "no OpenGL 3.3 context here";
    EXPECT_EQ(rc, 0) << said;
    const std::string log = readAll(dir / "data" / "drift.log");
    EXPECT_NE(log.find("font file " + chineseCopy.string() + " does not open"), std::string::npos) << log;
    EXPECT_NE(log.find("fc-cache -f"), std::string::npos) << "the skipped file's line names the fix:\n" << log;
    EXPECT_NE(log.find("Chinese labels show as boxes (install"), std::string::npos)
        << "the player is told the captions are lost and what to install:\n" << log;
    EXPECT_EQ(log.find("no font with Chinese characters found"), std::string::npos)
        << "fontconfig did find one; it is the file that is broken:\n" << log;
    EXPECT_NE(log.find("UI font: " + (dir / "fonts" / fs::path(latin).filename()).string()), std::string::npos) << log;
    fs::remove_all(dir);
}

}  // namespace
