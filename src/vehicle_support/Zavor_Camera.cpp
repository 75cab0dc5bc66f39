#include "vehicle_support/Zavor_Camera.h"

#include <cmath>

#include "engine/core/SceneVersion.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quat.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "vehicle/Zavor_CarControllerV3.h"

using eng::Quat;
using eng::Vec3;

namespace {

// Eye points in the car's frame (m): the driver's seat of a car that marks
// none (kDriverEyeName), and low beside the front-left wheel looking along
// the car.
constexpr Vec3 kDriverEye{-0.36f, 1.08f, -0.15f};
constexpr Vec3 kWheelEye{-1.25f, 0.45f, 1.2f};
constexpr float kLookAtHeight = 0.9f;    // m above the car's origin that TPS and FIXED aim at
constexpr float kFovFullSpeed = 160;     // km/h at which TPS reaches its widest field of view
constexpr float kPostAhead = 35;         // m: a FIXED post is put this far down the car's path
constexpr float kPostAside = 8;          // m to the side of the path
constexpr float kPostHeight = 2.5f;      // m above the car
constexpr float kPostRange = 70;         // m: farther than this the post moves on
// m kept along the line of sight between an eye pulled in front of a wall
// and the wall. Met square on, that keeps the corners of the near plane
// (0.3 m ahead, some 0.4 m aside at the widest lens) on this side of it; a
// line of sight meeting the wall at under about 20 degrees (25 at the widest
// lens) leaves the eye nearer the wall than that, and an edge of the screen
// may show past it. Measured from the wall itself, the pull would carry the
// eye into the car at such angles.
constexpr float kWallClearance = 0.5f;
// m: the near plane from the driver's seat. The windscreen and the side
// windows come to within 0.15 m of the eye inside the widest view, so the
// usual 0.3 m cut their glass away above about eye height and the tint
// stopped in a line across the road. With a 24-bit depth buffer and the
// track's 2000 m far plane, 5 cm still tells depths apart to about 1 cm at
// 100 m and 30 cm at 500 m; road paint keeps its own depth offset.
constexpr float kCabinNearClip = 0.05f;

float yawOf(const eng::Transform& t) {
    const Vec3 f = t.forward();
    return std::atan2(f.x, f.z) * eng::kRad2Deg;
}

// Quat::fromEuler(0, yawDeg, 0) term for term with the sines and cosines of
// its two zero half-angles written in (sin +0 = +0 and cos +0 = 1 exactly):
// the same bits for one sine and cosine a frame instead of three.
Quat yawRotation(float yawDeg) {
    const float hy = yawDeg * eng::kDeg2Rad * 0.5f;
    const float sy = std::sin(hy), cy = std::cos(hy);
    constexpr float sx = 0, cx = 1, sz = 0, cz = 1;
    return {cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
            cy * cx * cz + sy * sx * sz};
}

}  // namespace

eng::Camera* Zavor_Camera::camera() const {
    if (cameraVersion_ != eng::SceneVersion::current()) {
        camera_ = getComponent<eng::Camera>();
        cameraVersion_ = eng::SceneVersion::current();
    }
    return camera_;
}

void Zavor_Camera::lookUpCar(const eng::GameObject& car) const {
    if (speedCar_ != &car || speedVersion_ != eng::SceneVersion::current()) {
        speedCar_ = &car;
        speedController_ = car.getComponent<Zavor_CarControllerV3>();
        carBody_ = car.getComponent<eng::RigidBody>();
        speedVersion_ = eng::SceneVersion::current();
    }
}

float Zavor_Camera::carSpeed(const eng::GameObject& car) const {
    lookUpCar(car);
    return speedController_ ? speedController_->speed : 0;
}

const eng::RigidBody* Zavor_Camera::carBody(const eng::GameObject& car) const {
    lookUpCar(car);
    return carBody_;
}

void Zavor_Camera::SetPlayerCar(eng::GameObject* car) { playerCar.reset(car); }

void Zavor_Camera::ChangeCamera() {
    cameraMode = static_cast<CameraMode>((static_cast<int>(cameraMode) + 1) % 4);
    fixedPlaced_ = false;
}

void Zavor_Camera::Collision(const eng::Collision& collision) {
    // A harder hit shakes harder: 1 cm per m/s of impact, 5 to 40 cm.
    shakeStrength_ = eng::clamp(collision.relativeVelocity.magnitude() * 0.01f, 0.05f, 0.4f);
    shakeTime_ = shakeDuration;
}

void Zavor_Camera::onLateFrame() {
    eng::GameObject* car = playerCar.get();
    if (!car) return;
    if (!changeCameraKey.empty() && eng::InputSystem::of(gameObject().engine()).keyDown(changeCameraKey)) ChangeCamera();
    const float dt = eng::Time::deltaTime();
    // A new car, or the chase view taken up again after another mode: start
    // behind the car instead of swinging round from where the view last
    // chased (the heading is not followed in the other modes, and a car
    // that turned meanwhile would be circled for half a second).
    const bool newCar = car != followed_;
    const bool backToTps = cameraMode == CameraMode::TPS && lastMode_ != CameraMode::TPS;
    lastMode_ = cameraMode;
    if (newCar) {
        followed_ = car;
        fixedPlaced_ = false;
    }
    if (newCar || backToTps) {
        heading_ = yawOf(car->transform());
        if (cameraMode == CameraMode::TPS) {
            transform().setPosition(car->transform().position() + Vec3{0, TPSHeight, 0});
            shakeOffset_ = {};  // that pose holds no wobble
            clearOffset_ = {};  // nor a pull in front of a wall
        }
    }
    switch (cameraMode) {
        case CameraMode::TPS: followTPS(dt); break;
        case CameraMode::FPS: followFPS(); break;
        case CameraMode::WHEEL: followWheel(); break;
        case CameraMode::FIXED: followFixed(dt); break;
    }
    if (auto* cam = camera()) {
        // Drawn between physics steps, the view moves with the car it chases
        // (turning with it from the seat and the wheel); the roadside post
        // stays put and only aims.
        cam->follows.reset(cameraMode == CameraMode::FIXED ? nullptr : car);
        cam->followsRotation = cameraMode == CameraMode::FPS || cameraMode == CameraMode::WHEEL;
        const bool inCabin = cameraMode == CameraMode::FPS;
        if (inCabin && !cabinNear_) {
            ownNearClip_ = cam->nearClip;
            cam->nearClip = std::fmin(cam->nearClip, kCabinNearClip);
            cabinNear_ = true;
        } else if (!inCabin && cabinNear_) {
            cam->nearClip = ownNearClip_;
            cabinNear_ = false;
        }
    }
    shakeOffset_ = {};
    if (shakeTime_ > 0) {
        // A fading wobble; incommensurate rates so it never repeats visibly.
        shakeClock_ += dt;
        const float fade = shakeTime_ / shakeDuration;
        const Vec3 wobble{std::sin(shakeClock_ * 71.0f), std::sin(shakeClock_ * 53.0f + 1.3f),
                          std::sin(shakeClock_ * 89.0f + 2.1f)};
        shakeOffset_ = wobble * (shakeStrength_ * fade);
        transform().setPosition(transform().position() + shakeOffset_);
        shakeTime_ = std::fmax(0.0f, shakeTime_ - dt);
    }
}

// setPosition(eye) then lookAt(target). A camera at the root reads back the
// very position it was given, so the look direction is taken from `eye`
// itself and the pose is written once (lookAt's own test and rotation: a
// target on top of the eye leaves the rotation as it is).
void Zavor_Camera::aimFrom(Vec3 eye, Vec3 target) {
    eng::Transform& self = transform();
    if (self.parent()) {
        self.setPosition(eye);
        self.lookAt(target);
        return;
    }
    const Vec3 dir = target - eye;
    if (eng::lengthSquared(dir) < 1e-12f) self.setPosition(eye);
    else self.setPositionAndRotation(eye, eng::lookRotation(dir, Vec3::up()));
}

Vec3 Zavor_Camera::clearOfWalls(Vec3 target, Vec3 eye) const {
    const Vec3 ray = eye - target;
    const float length = eng::length(ray);
    if (!(length > 0)) return eye;
    eng::QueryOptions options;
    options.ignoreBody = playerCar ? carBody(*playerCar) : nullptr;
    // Only what stands still blocks the view: a cone or a barrier knocked
    // loose between car and eye would jerk the view in and out as it tumbled.
    for (const eng::RaycastHit& hit :
         eng::PhysicsWorld::of(gameObject().engine()).raycastAll(target, ray, length, options)) {
        if (hit.rigidbody) continue;
        return target + ray * (std::fmax(0.0f, hit.distance - kWallClearance) / length);
    }
    return eye;
}

void Zavor_Camera::followTPS(float dt) {
    const eng::Transform& car = playerCar->transform();
    // Kept within one turn: lerpAngle adds the short-way difference, so a
    // car that keeps turning one way would wind the heading up by 360 degrees
    // a turn, and at a million degrees (an hour of donuts) a float steps in
    // a tenth of a degree: the view would shimmer about the car.
    heading_ = eng::wrapAngle360(eng::lerpAngle(heading_, yawOf(car), TPSRotationDamping * dt));
    const Vec3 carPos = car.position();
    const float height = eng::lerp(transform().position().y - shakeOffset_.y - clearOffset_.y, carPos.y + TPSHeight,
                                   TPSHeightDamping * dt);
    const Vec3 back = yawRotation(heading_) * Vec3::back();
    Vec3 eye = carPos + back * TPSDistance;
    eye.y = height;
    // A car backed up to a wall (or below a crest) would be watched from
    // inside or behind the wall: the eye comes forward along the line of
    // sight to just in front of it.
    const Vec3 target = carPos + Vec3{0, kLookAtHeight, 0};
    const Vec3 clear = clearOfWalls(target, eye);
    clearOffset_ = clear - eye;
    aimFrom(clear, target);
    if (auto* cam = camera()) {
        const float t = eng::clamp01(carSpeed(*playerCar) / kFovFullSpeed);
        cam->fieldOfView = eng::lerp(TPSMinimumFOV, TPSMaximumFOV, t);
    }
}

void Zavor_Camera::followFPS() {
    const eng::Transform& car = playerCar->transform();
    const eng::Transform* seat = car.find(kDriverEyeName);
    transform().setPositionAndRotation(seat ? seat->position() : car.transformPoint(kDriverEye), car.rotation());
}

void Zavor_Camera::followWheel() {
    const eng::Transform& car = playerCar->transform();
    transform().setPositionAndRotation(car.transformPoint(kWheelEye), car.rotation());
}

void Zavor_Camera::followFixed(float /*dt*/) {
    const eng::Transform& car = playerCar->transform();
    const Vec3 carPos = car.position();
    const Vec3 target = carPos + Vec3{0, kLookAtHeight, 0};
    if (!fixedPlaced_ || eng::distance(fixedPost_, carPos) > kPostRange) {
        // A post down the path may fall behind a wall the car drives towards
        // (or inside one by the road): it is put on the car's side of it.
        fixedPost_ = clearOfWalls(
            target, carPos + car.forward() * kPostAhead + car.right() * kPostAside + Vec3{0, kPostHeight, 0});
        fixedPlaced_ = true;
    }
    aimFrom(fixedPost_, target);
    if (auto* cam = camera()) {
        // Zoom in as the car goes away so it keeps about the same size on screen.
        const float d = std::fmax(1.0f, eng::distance(fixedPost_, carPos));
        cam->fieldOfView = eng::clamp(2 * std::atan(4.0f / d) * eng::kRad2Deg, 15.0f, 70.0f);
    }
}
