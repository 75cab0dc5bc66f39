#pragma once
// The race dashboard's data side: copies the player car's values every frame
// and turns the rpm needle. It never writes to the car. The car registers
// itself through GetVehicle when it is enabled on a track.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class Zavor_CarControllerV3;

class Zavor_DashboardInputs : public eng::Component {
public:
    std::string typeName() const override { return "Zavor_DashboardInputs"; }

    eng::Ref<Zavor_CarControllerV3> currentCarController;  // the registered player car
    eng::Ref<eng::GameObject> RPMNeedle;  // needle graphic, turned about z
    float RPMNeedleRotation = 0;  // degrees clockwise: engineRPM / 50 (7000 rev/min = 140 degrees)
    float RPM = 0;                // rev/min
    float KMH = 0;                // km/h
    float DriftPoints = 0;        // points of the drift in progress
    float Total = 0;              // banked points of the race
    int WalltapQ = 0;             // 1 for an ordinary slide, 20 while wall-tapping
    std::string Combo;            // combo text of the car
    int direction = 1;            // 1 forward, -1 reverse
    float Gear = 0;               // zero-based forward gear
    bool NGear = false;           // a gear change is in progress

    void onCreated() override;
    void onFrame() override;

    // Lets a player car that is enabled on a track find the scene's dashboard.
    static void installRaceHook();

    // Makes `car` the shown car and refreshes every dashboard button's look.
    void GetVehicle(Zavor_CarControllerV3* car);
    // One copy of the car's values; nothing changes while the car cannot be controlled.
    void GetValues();

private:
    // The needle keeps the pitch and yaw it has and takes the rpm's angle as
    // its roll; those two angles come back the same frame after frame, so
    // the sines and cosines of their half angles (Quat::fromEulerHalfSines)
    // are kept with the bits of the angles they belong to.
    struct HalfSines {
        float degrees = 0;  // the angle they were taken of (bits compared)
        float s = 0, c = 1;
        bool valid = false;
    };
    static const HalfSines& halfSines(HalfSines& kept, float degrees);
    HalfSines needlePitch_, needleYaw_;
};
