#pragma once
// Vehicle-wide settings shared by every car, the garage start-up and the
// settings screen. One process-wide object, loaded once from the asset
// "ZavorAssets/Zavor_Settings" of the running engine and kept for the rest of
// the process (a later scene load does not reload it).
//
// The content registers the asset (src/content/GameContent.h); when it has
// not, the first Instance() registers the default one, so the garage works in
// a bare engine too.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace eng {
struct AudioClip;
}

class Zavor_Settings {
public:
    static constexpr const char* kAssetPath = "ZavorAssets/Zavor_Settings";

    // ---- written by the garage start-up and the settings screen ------------
    // Tilt steering gain, > 0: steer input per g of the accelerometer's x
    // (sideways tilt; a 30 degree tilt reads 0.5 g, full lock at 2.0). 2.0 is
    // the game's default, stored as "Gyro" = 200.
    float gyroSensitivity = 2.0f;
    bool useAccelerometerForSteering = true;   // tilt steering
    bool useSteeringWheelForSteering = false;  // on-screen wheel; both false: on-screen buttons
    bool useAutomaticGear = true;              // false: the player shifts

    // ---- configuration of the vehicles (not written by the game) ------------
    enum class BehaviorType { Simulator = 0, Racing = 1, SemiArcade = 2, Drift = 3, Fun = 4, Custom = 5 };
    enum class ControllerType { Keyboard = 0, Mobile = 1, Custom = 2 };
    enum class Units { KMH = 0, MPH = 1 };
    enum class UIType { UI = 0, NGUI = 1, None = 2 };

    // Driving model of every car: Drift frees the tail (tyre curves, presets, yaw assist).
    BehaviorType behaviorType = BehaviorType::Drift;
    // Keyboard on desktop builds, the touch controls on touch builds.
#if defined(__ANDROID__)
    static constexpr ControllerType kBuildControllerType = ControllerType::Mobile;
#else
    static constexpr ControllerType kBuildControllerType = ControllerType::Keyboard;
#endif
    ControllerType controllerType = kBuildControllerType;
    Units units = Units::KMH;          // dashboard speed unit
    UIType uiType = UIType::UI;        // dashboard kind

    bool overrideFixedTimeStep = true;  // the first car sets the physics step to fixedTimeStep
    float fixedTimeStep = 0.02f;        // s, physics step length (50 steps a second)
    float maxAngularVelocity = 6;       // rad/s, spin limit of a car's rigid body

    // Keyboard axis and key names (the engine's input names).
    std::string verticalInput = "Vertical";      // axis: throttle + / brake -
    std::string horizontalInput = "Horizontal";  // axis: steer left - / right +
    std::string handbrakeKB = "space";
    std::string startEngineKB = "i";
    std::string lowBeamHeadlightsKB = "l";
    std::string highBeamHeadlightsKB = "k";
    std::string rightIndicatorKB = "e";
    std::string leftIndicatorKB = "q";
    std::string hazardIndicatorKB = "z";
    std::string shiftGearUp = "left shift";
    std::string shiftGearDown = "left ctrl";
    std::string boostKB = "f";

    bool runEngineAtAwake = true;  // a car starts its engine as it is created
    bool autoReverse = true;       // reverse engages without stopping first
    bool useTelemetry = false;     // developer readout

    // Sounds shared by every car.
    std::vector<std::shared_ptr<eng::AudioClip>> gearShiftingClips;
    std::vector<std::shared_ptr<eng::AudioClip>> crashClips;
    std::shared_ptr<eng::AudioClip> reversingClip;
    std::shared_ptr<eng::AudioClip> windClip;
    std::shared_ptr<eng::AudioClip> brakeClip;
    std::shared_ptr<eng::AudioClip> NOSClip;
    std::shared_ptr<eng::AudioClip> turboClip;
    std::vector<std::shared_ptr<eng::AudioClip>> blowoutClip;  // at least one: the blow-off picks one at random
    float maxGearShiftingSoundVolume = 0.25f;  // 0..1
    float maxCrashSoundVolume = 1.0f;          // 0..1
    float maxBrakeSoundVolume = 0.35f;         // 0..1

    eng::Template contactParticles;  // spark particles at body contacts; empty: no sparks
    bool dontUseSkidmarks = false;
    eng::Template skidmarksManager;  // made once per scene by the first wheel that finds none
    bool useSharedAudioSources = true;  // one skid emitter per car instead of one per wheel
    bool dontUseAnyParticleEffects = false;

    // Touch pedals and steering buttons: rise and fall rates of their input
    // (0..1) per second, stepped with the physics (full in 1/3 s, off in 1/5 s).
    float UIButtonSensitivity = 3;
    float UIButtonGravity = 5;

    // The settings of the running game: loaded from Engine::current()'s
    // assets on first use and kept. Throws when no engine is running. Read
    // dozens of times a physics step, so the kept case is inline.
    static Zavor_Settings& Instance() { return kept_ ? *kept_ : load(); }
    // Drops the kept object so the next Instance() loads afresh from the
    // then-current engine (tests make a fresh engine per case).
    static void resetForTests();

private:
    static Zavor_Settings& load();
    // Shared with the engine's asset slot, so the object outlives the engine
    // it came from: cars of a later engine in the same process keep reading it.
    static inline std::shared_ptr<Zavor_Settings> kept_;
};
