#pragma once
// The race chase camera: follows the car in `playerCar` smoothly. Modes in
// turn: TPS (behind and above), FPS (driver's eye), WHEEL (beside the front
// wheel), FIXED (a post by the track that watches the car). A collision
// passed to Collision() shakes it briefly. The TPS eye and the FIXED post
// stay on the car's side of walls and the ground (TPS: one ray a frame
// against the still world).
#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/math/Vec.h"

namespace eng {
struct Collision;
class Camera;
class RigidBody;
}
class Zavor_CarControllerV3;

class Zavor_Camera : public eng::Component {
public:
    enum class CameraMode { TPS = 0, FPS = 1, WHEEL = 2, FIXED = 3 };
    std::string typeName() const override { return "Zavor_Camera"; }
    // Child of a car's root where its driver's eyes are: the FPS view looks
    // out from there (from a point fit for most cars when there is none).
    static constexpr const char* kDriverEyeName = "Driver Eye";

    eng::Ref<eng::GameObject> playerCar;  // the followed car
    CameraMode cameraMode = CameraMode::TPS;
    float TPSDistance = 6.0f;   // m behind the car
    float TPSHeight = 2.0f;     // m above the car
    float TPSHeightDamping = 10;  // 1/s
    float TPSRotationDamping = 5;  // 1/s, heading follow rate
    float TPSMinimumFOV = 55, TPSMaximumFOV = 70;  // degrees, widening with speed
    float shakeDuration = 0.35f;  // s
    // Key (engine input name) that changes the view like the on-screen
    // camera button; a gamepad's Y button sends it too.
    std::string changeCameraKey = "c";

    void onLateFrame() override;
    void ChangeCamera();
    void Collision(const eng::Collision& collision);
    void SetPlayerCar(eng::GameObject* car);
    float shakeRemaining() const { return shakeTime_; }

private:
    void followTPS(float dt);
    void followFPS();
    void followWheel();
    void followFixed(float dt);
    // `eye` (m, world), or when the line of sight from `target` to it is
    // blocked by the still world (walls, ground; not the followed car,
    // triggers or moving bodies), the point on that line kWallClearance
    // short of the first such hit.
    eng::Vec3 clearOfWalls(eng::Vec3 target, eng::Vec3 eye) const;
    // Puts the camera at `eye` (m, world) looking at `target` (m, world).
    void aimFrom(eng::Vec3 eye, eng::Vec3 target);
    // getComponent lookups asked every frame, kept until eng::SceneVersion moves.
    eng::Camera* camera() const;
    float carSpeed(const eng::GameObject& car) const;  // km/h, the car controller's speed (0 without one)
    const eng::RigidBody* carBody(const eng::GameObject& car) const;  // the car's own body (null without one)
    // The car's controller and body, looked up again for another car or scene.
    void lookUpCar(const eng::GameObject& car) const;
    mutable eng::Camera* camera_ = nullptr;
    mutable std::uint64_t cameraVersion_ = 0;
    mutable const eng::GameObject* speedCar_ = nullptr;
    mutable const Zavor_CarControllerV3* speedController_ = nullptr;
    mutable const eng::RigidBody* carBody_ = nullptr;
    mutable std::uint64_t speedVersion_ = 0;
    float shakeTime_ = 0;      // s left of the current shake
    float shakeStrength_ = 0;  // m
    eng::Vec3 fixedPost_{};     // world, m: where the FIXED view stands (placed again past kPostRange)
    bool fixedPlaced_ = false;
    float heading_ = 0;        // degrees, 0..360 (-180..180 when a new car is taken): smoothed car heading for TPS
    const eng::GameObject* followed_ = nullptr;  // car the smoothing state belongs to
    CameraMode lastMode_ = CameraMode::TPS;      // mode of the last frame drawn
    float shakeClock_ = 0;     // s, drives the shake pattern
    // m, world: the wobble added to the pose last frame (zero when none). The
    // TPS height eases from last frame's height, which is read back from the
    // pose without it: fed back, every frame's wobble would add to the next
    // frame's start, and the view would climb and sink by metres at high
    // frame rates instead of wobbling by the shake strength.
    eng::Vec3 shakeOffset_{};
    // m, world: how far the TPS eye was pulled in front of a wall last frame
    // (zero when the view was clear). Read back out of the height the next
    // frame eases from for the same reason as the wobble: fed back, the pull
    // would lower the view every frame the car stands by the wall.
    eng::Vec3 clearOffset_{};
    // The driver's view draws with a nearer near plane (see kCabinNearClip);
    // the camera's own one (m) comes back when the view leaves the seat.
    bool cabinNear_ = false;
    float ownNearClip_ = 0.3f;
};
