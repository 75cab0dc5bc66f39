#pragma once
// Vehicle-wide settings shared by every car, the garage start-up and the
// settings screen. One process-wide object, loaded once from the asset
// "ZavorAssets/Zavor_Settings" of the running engine and kept for the rest of
// the process (a later scene load does not reload it).
//
// The content registers the asset (src/content/GameContent.h); when it has
// not, the first Instance() registers the default one, so the garage works in
// a bare engine too.
class Zavor_Settings {
public:
    static constexpr const char* kAssetPath = "ZavorAssets/Zavor_Settings";

    // ---- written by the garage start-up and the settings screen ------------
    // Tilt steering gain: steer input per unit of device tilt, > 0 (2.0 is
    // the game's default, stored as "Gyro" = 200).
    float gyroSensitivity = 2.0f;
    bool useAccelerometerForSteering = true;   // tilt steering
    bool useSteeringWheelForSteering = false;  // on-screen wheel; both false: on-screen buttons
    bool useAutomaticGear = true;              // false: the player shifts

    // The settings of the running game: loaded from Engine::current()'s
    // assets on first use and kept. Throws when no engine is running.
    static Zavor_Settings& Instance();
    // Drops the kept object so the next Instance() loads afresh from the
    // then-current engine (tests make a fresh engine per case).
    static void resetForTests();
};
