#pragma once
// Process-wide graphics quality level and target frame rate, kept like the
// time scale: engine-wide, surviving scene loads. The drawing backend reads
// them each frame; headless runs only keep them.
#include <string>
#include <vector>

namespace eng {

struct Quality {
    // Index into names(): 0 "High", 1 "Medium", 2 "Low". An index past either
    // end is clamped to the nearest level. `applyExpensiveChanges` lets the backend
    // rebuild what is costly to change (anti-aliasing, shadow maps) at once
    // instead of at the next scene load.
    static void setLevel(int index, bool applyExpensiveChanges);
    static int level();
    static bool lastApplyExpensiveChanges();
    static const std::vector<std::string>& names();
    // Times setLevel ran (tests; the backend compares it to rebuild once).
    static long changeCount();
};

struct FrameRate {
    // Frames per second the window paces itself to; <= 0 means as fast as
    // possible. Stored as given.
    static void setTarget(int fps);
    static int target();
};

}  // namespace eng
