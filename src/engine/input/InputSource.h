#pragma once
// The seam between the input service and a device backend (SDL2 window,
// scripted test input, nothing at all).
//
// A source reports device state, not game meaning: which keys are held, where
// fingers are, how far the mouse moved. The InputSystem turns that into key
// edges, touch phases and smoothed axes the same way for every backend, so a
// headless test and the window see identical rules.
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/math/Vec.h"

namespace eng {

struct TimeState;

// A finger as the device reports it.
struct RawTouch {
    int fingerId = 0;
    Vec2 position;        // px, screen (origin bottom-left)
    bool ended = false;   // lifted since the last poll; reported once as Ended, then dropped
    bool canceled = false;  // taken away by the system (call, gesture); reported once as Canceled
};

// Device state kept across frames. The InputSystem clears the per-frame
// fields (mouseDelta, scrollDelta) and drops touches reported as ended before
// each poll; everything else stays as the source left it.
struct RawInput {
    std::set<std::string, std::less<>> keysHeld;    // lower-case key names
    std::map<std::string, float, std::less<>> axisOverrides;  // named axis -> value, bypasses smoothing
    std::array<bool, 3> mouseButtons{};              // left, right, middle held
    Vec2 mousePosition;                              // px, screen
    Vec2 mouseDelta;                                 // px moved this frame
    float scrollDelta = 0;                           // wheel notches this frame, + away from the player
    std::vector<RawTouch> touches;                   // in the order the fingers went down
    Vec3 acceleration{0, 0, -1};                     // g, device axes
    int screenWidth = 1920;                          // px
    int screenHeight = 1080;                         // px
};

class InputSource {
public:
    virtual ~InputSource() = default;
    virtual const char* sourceName() const = 0;
    // Called once per frame at frame begin; updates `state` to the device's
    // current state. `time` already holds this frame's clock.
    virtual void poll(RawInput& state, const TimeState& time) = 0;
};

// No device: nothing is ever pressed (headless runs without a script).
class NullInputSource : public InputSource {
public:
    const char* sourceName() const override { return "null"; }
    void poll(RawInput&, const TimeState&) override {}
};

}  // namespace eng
