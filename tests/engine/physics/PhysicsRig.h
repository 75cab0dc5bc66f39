#pragma once
// Shared scenery for the physics tests: a triangle-mesh ground and the test
// car (a 1,500 kg box on four wheel-physics components), run headless at a
// fixed 0.02 s step.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

namespace physics_test {

using namespace eng;

constexpr float kStep = 0.02f;

// A static box (a wall, a block) of full `size` centred at `at`.
inline GameObject& wall(Engine& e, Vec3 at, Vec3 size, int layer = 0) {
    GameObject& w = e.createObject("Wall");
    w.setLayer(layer);
    w.transform().setPosition(at);
    w.addComponent<BoxCollider>().size = size;
    return w;
}

// A square of `half` metres each way around the origin, cut into cells of
// `cell` metres (two triangles each, so every cell border is a seam), tilted
// by `slopeDeg` about the x axis (positive: the ground rises towards +z).
inline MeshCollider& makeGround(Engine& e, float half = 150.0f, float cell = 10.0f, float slopeDeg = 0.0f,
                                std::shared_ptr<SurfaceMaterial> material = nullptr) {
    GameObject& g = e.createObject("Ground");
    auto& mesh = g.addComponent<MeshCollider>();
    const int n = static_cast<int>(std::round(2.0f * half / cell));
    for (int iz = 0; iz <= n; ++iz)
        for (int ix = 0; ix <= n; ++ix) mesh.vertices.push_back({-half + ix * cell, 0.0f, -half + iz * cell});
    for (int iz = 0; iz < n; ++iz)
        for (int ix = 0; ix < n; ++ix) {
            const std::uint32_t a = iz * (n + 1) + ix, b = a + 1, c = a + (n + 1), d = c + 1;
            // Wound so the face normal points up in a left-handed frame.
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    mesh.material = std::move(material);
    g.transform().setRotation(Quat::angleAxis(-slopeDeg, Vec3::right()));
    return mesh;
}

struct Car {
    GameObject* root = nullptr;
    RigidBody* body = nullptr;
    BoxCollider* box = nullptr;
    WheelPhysics* wheels[4] = {};  // front left, front right, rear left, rear right
    WheelPhysics& fl() const { return *wheels[0]; }
    WheelPhysics& fr() const { return *wheels[1]; }
    WheelPhysics& rl() const { return *wheels[2]; }
    WheelPhysics& rr() const { return *wheels[3]; }
    void setMotor(float t) const { for (auto* w : wheels) w->motorTorque = t; }
    void setBrake(float t) const { for (auto* w : wheels) w->brakeTorque = t; }
};

// Rest height of the car's origin above flat ground: wheel top at local
// y = 0, half the 0.2 m travel, 0.34 m radius.
constexpr float kRideHeight = 0.1f + 0.34f;

inline Car makeCar(Engine& e, Vec3 position, Quat rotation = {}, const char* name = "Car") {
    Car car;
    car.root = &e.createObject(name);
    car.root->transform().setPositionAndRotation(position, rotation);
    car.body = &car.root->addComponent<RigidBody>();
    car.body->mass = 1500;
    car.box = &car.root->addComponent<BoxCollider>();
    car.box->center = {0, 0.5f, 0};
    car.box->size = {1.8f, 0.8f, 4.2f};
    const Vec3 spots[4] = {{-0.8f, 0, 1.35f}, {0.8f, 0, 1.35f}, {-0.8f, 0, -1.35f}, {0.8f, 0, -1.35f}};
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    for (int i = 0; i < 4; ++i) {
        GameObject& w = e.createObject(names[i], &car.root->transform());
        w.transform().setLocalPosition(spots[i]);
        auto& wp = w.addComponent<WheelPhysics>();
        wp.radius = 0.34f;
        wp.mass = 1500.0f / 15.0f;
        wp.suspensionDistance = 0.2f;
        wp.forceAppPointDistance = 0.1f;
        wp.forwardFriction = {0.2f, 1.0f, 0.8f, 0.75f, 1.0f};
        wp.sidewaysFriction = {0.25f, 1.0f, 0.5f, 0.75f, 1.0f};
        car.wheels[i] = &wp;
    }
    return car;
}

inline float speedOf(const Car& c) { return length(c.body->velocity()); }

}  // namespace physics_test
