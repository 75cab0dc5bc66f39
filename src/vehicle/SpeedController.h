#pragma once
// The player car's speed for effects that follow it (written every frame by
// the vehicle controller).
struct SpeedController {
    static inline float currentCarSpeed = 1;  // km/h; 1 until a car drives
};
