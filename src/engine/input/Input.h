#pragma once
// Read-only view of this frame's player input: named axes, keys by name,
// touches, the accelerometer, the mouse and the screen size.
//
// The state lives in the InputSystem of the current engine (made on first use
// with an idle source), refreshed once per frame at frame begin from its
// InputSource. Everything read during one frame therefore agrees: a key that
// went down is "down" for every reader of that frame and for no other frame.
//
// Screen coordinates are pixels with the origin at the bottom-left corner and
// y pointing up, for touches, the mouse and the UI alike.
#include <string_view>

#include "engine/math/Vec.h"

namespace eng {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;        // px, screen; always finite (a finger reported at NaN or an infinity stays where it was)
    Vec2 deltaPosition;   // px moved since the last frame (0 in the Began frame)
    TouchPhase phase = TouchPhase::Began;
};

struct Input {
    // Smoothed axis, -1..1 for the keyboard axes. "Horizontal" (left/right
    // arrows, a/d) and "Vertical" (up/down arrows, w/s) rise and fall at 3 per
    // second of real time and jump to 0 when the pressed direction reverses.
    // "Mouse X", "Mouse Y": pointer movement this frame x 0.1 per pixel.
    // "Mouse ScrollWheel": 0.1 per wheel notch this frame. Throws
    // std::invalid_argument for an axis that is not set up.
    static float getAxis(std::string_view name);
    // Unsmoothed: -1, 0 or 1 for the keyboard axes (both directions held: 0).
    static float getAxisRaw(std::string_view name);

    // Keys by lower-case name ("a", "space", "left shift", "up", "return",
    // "escape", "f11", ...). Held this frame / went down this frame / went up
    // this frame. Throws std::invalid_argument for an unknown key name.
    static bool getKey(std::string_view keyName);
    static bool getKeyDown(std::string_view keyName);
    static bool getKeyUp(std::string_view keyName);

    static int touchCount();
    // Touch i (0-based, in the order fingers went down); throws
    // std::out_of_range past touchCount().
    static Touch getTouch(int i);

    // Device acceleration in g, device axes (x right, y up the screen, z out of
    // the screen towards the viewer); (0, 0, -1) lying flat face up. Always
    // finite, each axis within +-InputSystem::kMaxAccelerationG: an axis the
    // device reports as NaN or infinite keeps its last finite value.
    static Vec3 acceleration();

    // Button 0 left, 1 right, 2 middle.
    static bool getMouseButton(int button);
    static bool getMouseButtonDown(int button);
    static bool getMouseButtonUp(int button);
    static Vec2 mousePosition();  // px, screen

    static int screenWidth();   // px
    static int screenHeight();  // px
};

}  // namespace eng
