#pragma once
// Leans the car body with the controller's two lean factors: pitch under
// acceleration and braking, roll in corners. The body object is the chassis
// marker of the car; it leans about its own rest pose.
#include "engine/core/GameObject.h"
#include "engine/math/Quat.h"
#include "engine/math/Vec.h"

class Zavor_CarControllerV3;

class Zavor_Chassis : public eng::Component {
public:
    std::string typeName() const override { return "Zavor_Chassis"; }
    float maxPitch = 2.5f;  // degrees at full lean factor
    float maxRoll = 3.5f;   // degrees at full lean factor
    float response = 6;     // 1/s, how fast the body follows

    void onCreated() override;
    void onLateFrame() override;

private:
    Zavor_CarControllerV3* controller_ = nullptr;
    eng::Quat restRotation_{};
    float pitch_ = 0, roll_ = 0;  // degrees, current lean
    eng::Vec3 restPosition_{};
    // The body's velocity changes only in physics steps, so the acceleration
    // is the change over the physics time between two samples. Taken over
    // the frame time instead, it read zero in the frames that ran no step
    // and many times too large in the one that did, at high frame rates, and
    // the clamp on the lean cut those spikes short: at 2000 frames a second
    // the body hardly leaned at all.
    eng::Vec3 lastVelocity_{};    // m/s, world, at the last sample
    double lastPhysicsTime_ = 0;  // s, physics clock at the last sample
    eng::Vec3 acceleration_{};    // m/s^2, car-local, over the physics time up to the last sample
    bool haveVelocity_ = false;
};
