#pragma once
// "TestPad": the flat proving ground the car scenarios and the benchmark run
// on, and the first scene a developer drives in.
//
// Plan (x right, z forward, metres, ground at y 0): an asphalt runway
// x -150..150, z -150..9000 walled all round; a grass patch x 60..120,
// z -60..60 (its own surface material); a trigger volume along the inside of
// the west wall; a crash wall and, beside it, a foam barrier and a row of
// cones on layer 9 (objects that make no crash sound). The spawn point sits
// at the origin facing +z with the chase camera behind it.
#include "engine/math/Vec.h"

namespace eng {
class Engine;
}

struct TestPad {
    static constexpr const char* kSceneName = "TestPad";
    static constexpr int kQuietLayer = 9;  // layer of objects that must not sound a crash

    static constexpr float kMinX = -150, kMaxX = 150, kMinZ = -150, kMaxZ = 9000;  // asphalt, m
    static constexpr float kGrassMinX = 60, kGrassMaxX = 120, kGrassMinZ = -60, kGrassMaxZ = 60;
    static constexpr eng::Vec3 kSpawn{0, 0.05f, 0};
    // Front faces (the side towards the spawn, -z) of the two barriers, and
    // their half-widths along x.
    static constexpr eng::Vec3 kCrashWallFace{-50, 0, 100};
    static constexpr eng::Vec3 kFoamBarrierFace{-100, 0, 100};
    static constexpr float kBarrierHalfWidth = 12;

    static void registerScene(eng::Engine& engine);
    static void build(eng::Engine& engine);
};
