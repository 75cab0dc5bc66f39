/*
 * Checks that parseCommandLine turns an argument list into options, or into an error whose text
 * points at the argument at fault.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

using app::parseCommandLine;

TEST(CommandLine, ParsesEveryFlag) {
    // Values come both as the next argument and after an equals sign, so both spellings are
    // covered.
    auto r = parseCommandLine({"--data-dir", "/tmp/d", "--scene=TestPad", "--headless", "--frames", "30",
                               "--seconds", "2.5", "--screenshot", "out.png", "--width", "800", "--height=600",
                               "--fullscreen", "--touch"});
    // Ends the test on a parse error, before the values below are dereferenced.
    ASSERT_TRUE(r.ok()) << r.error;
    const auto& o = r.options;
    EXPECT_EQ(*o.dataDir, "/tmp/d");
    EXPECT_EQ(*o.scene, "TestPad");
    EXPECT_TRUE(o.headless && o.fullscreen && o.touch);
    EXPECT_EQ(*o.frames, 30);
    EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
    EXPECT_EQ(*o.screenshot, "out.png");
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
}

TEST(CommandLine, BadFlagsAndValuesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // "3x" begins with a valid number, so a parser that ignored the rest would take it as 3. "nan"
    // can parse as a double, and NaN <= 0 is false, so that check alone would let it through.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frames"}, "--frames needs"},
        {{"--frames", "0"}, "--frames needs"},
        {{"--frames", "3x"}, "'3x'"},
        {{"--seconds", "-1"}, "--seconds needs"},
        {{"--seconds", "nan"}, "--seconds needs"},
        {{"--width", "10"}, "--width needs"},
        {{"--screenshot", "shot.jpg"}, ".png"},
        {{"--data-dir"}, "--data-dir needs"},
        {{"--scene="}, "--scene needs"},
        {{"--headless=0"}, "--headless takes no value, got '--headless=0'"},
        {{"--touch=false"}, "--touch takes no value"},
        {{"--help=x"}, "--help takes no value"},
    };
    for (const auto& c : cases) {
        auto r = parseCommandLine(c.args);
        EXPECT_FALSE(r.ok()) << c.args[0];
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}
