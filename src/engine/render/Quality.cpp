/*
 * Holds the quality and frame-rate settings in file-level variables, so every caller sees the last
 * values set.
 */
#include "engine/render/Quality.h"

#include "engine/math/Mathf.h"

namespace eng {

namespace {
int gLevel = 0;
bool gLastExpensive = false;
long gChanges = 0;
int gTargetFps = -1;
}  // namespace

const std::vector<std::string>& Quality::names() {
    static const std::vector<std::string> kNames{"High", "Medium", "Low"};
    return kNames;
}

void Quality::setLevel(int index, bool applyExpensiveChanges) {
    // The upper bound follows the name list: with three names, 7 becomes 2 and -1 becomes 0.
    gLevel = clamp(index, 0, static_cast<int>(names().size()) - 1);
    gLastExpensive = applyExpensiveChanges;
    // Counts calls, so setting the same level again still adds one.
    ++gChanges;
}

int Quality::level() { return gLevel; }
bool Quality::lastApplyExpensiveChanges() { return gLastExpensive; }
long Quality::changeCount() { return gChanges; }

void FrameRate::setTarget(int fps) { gTargetFps = fps; }
int FrameRate::target() { return gTargetFps; }

}  // namespace eng
