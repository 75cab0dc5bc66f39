#pragma once
// A small drivable car for the chassis-aid, damage and sound tests: a root
// with a rigid body and the controller, a "Chassis" body mesh (a 3 x 3 grid of
// vertices 0.5 apart on the car's right flank), four wheel objects with
// physics wheels and Zavor_WheelCollider, and four wheel models with meshes of
// their own (which must never dent).
//
// The rig is built through a template so the controller's creation runs as
// in a race, over an in-memory player store that holds a neutral data set for
// "RIG" (stock stages, brake pressure 100, bias 70, neutral tuning).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GroundHit.h"
#include "data/PlayerValues.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/ParticleSystem.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_Settings.h"

namespace rig {

constexpr const char* kCarId = "RIG";

// Chassis grid: x = 1 (the right flank), y and z in {0, 0.5, 1}.
inline std::shared_ptr<eng::Mesh> flankMesh() {
    auto mesh = std::make_shared<eng::Mesh>("flank");
    std::vector<eng::Vec3> v;
    for (int iy = 0; iy < 3; ++iy)
        for (int iz = 0; iz < 3; ++iz) v.push_back({1.0f, 0.5f * iy, 0.5f * iz});
    mesh->setVertices(v);
    std::vector<int> tris;
    for (int iy = 0; iy < 2; ++iy)
        for (int iz = 0; iz < 2; ++iz) {
            const int a = iy * 3 + iz;
            tris.insert(tris.end(), {a, a + 3, a + 1, a + 1, a + 3, a + 4});
        }
    mesh->setTriangles(tris);
    mesh->recalculateNormals();
    mesh->recalculateBounds();
    return mesh;
}

inline std::shared_ptr<eng::Mesh> wheelMesh() {
    auto mesh = std::make_shared<eng::Mesh>("wheel");
    mesh->setVertices({{0, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.3f}});
    mesh->setTriangles({0, 1, 2});
    mesh->recalculateNormals();
    mesh->recalculateBounds();
    return mesh;
}

// Everything the tests read off the car.
struct Car {
    eng::GameObject* root = nullptr;
    Zavor_CarControllerV3* ctl = nullptr;
    eng::RigidBody* body = nullptr;
    Zavor_WheelCollider* fl = nullptr;
    Zavor_WheelCollider* fr = nullptr;
    Zavor_WheelCollider* rl = nullptr;
    Zavor_WheelCollider* rr = nullptr;
    eng::MeshFilter* chassis = nullptr;
    eng::BoxCollider* hull = nullptr;
    std::vector<eng::MeshFilter*> wheelModels;

    eng::WheelPhysics& physics(Zavor_WheelCollider* w) const { return *w->wheelCollider(); }
    std::vector<Zavor_WheelCollider*> wheels() const { return {fl, fr, rl, rr}; }

    // A contact under the wheel with these slips (what the last physics step
    // would have reported).
    void ground(Zavor_WheelCollider* w, float forwardSlip = 0, float sidewaysSlip = 0) const {
        physics(w).setGroundHitForTests(
            groundHitAt(w->transform().position() - eng::Vec3{0, 0.6f, 0}, forwardSlip, sidewaysSlip));
    }
    void groundAll() const {
        for (auto* w : wheels()) ground(w);
    }
    void lift(Zavor_WheelCollider* w) const { physics(w).setGroundHitForTests({}, false); }

    // Child object of the car by name (nullptr when absent).
    eng::GameObject* child(const std::string& name) const {
        for (const eng::Transform* t : root->transform().children())
            if (t->gameObject().name() == name && !t->gameObject().destroyed()) return &t->gameObject();
        return nullptr;
    }
};

// One engine, player store and settings object per test.
class RigTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::log::setEchoToStderr(false);
        eng::log::clearLines();
        engine_ = std::make_unique<eng::Engine>();
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        eng::PrefStore::current().setInt("MULT", 1);
        const std::pair<const char*, const char*> dataSet[] = {
            {"WEIGHT", "0"},       {"TURBO", "0"},         {"TURBOPSI", "0"},     {"ENGINE", "0"},
            {"BRAKES", "0"},       {"BRAKEPRESSURE", "100"}, {"TRANSMISSION", "0"}, {"BRAKEBIAS", "70"},
            {"FRONTCAMBER", "10"}, {"REARCAMBER", "10"},   {"FRONTOFFSET", "10"}, {"REAROFFSET", "10"},
            {"FRONTSUSPENSION", "17"}, {"REARSUSPENSION", "17"}};
        for (const auto& [element, value] : dataSet) PlayerValues::replaceElementInDataSet(kCarId, element, value);
        PlayerValues::setValue("PLAYERMONEY", "0");  // hard hits bank the drift in progress

        Zavor_Settings::resetForTests();
        Zavor_Settings& s = Zavor_Settings::Instance();
        s.behaviorType = Zavor_Settings::BehaviorType::Custom;  // the tests set the aids themselves
        s.runEngineAtAwake = false;
        s.dontUseSkidmarks = true;
        s.dontUseAnyParticleEffects = true;
        s.useSharedAudioSources = false;
        s.crashClips = {eng::AudioClip::silence("crash a", 0.5f), eng::AudioClip::silence("crash b", 0.5f)};
        s.reversingClip = eng::AudioClip::silence("reverse", 1.0f);
        s.windClip = eng::AudioClip::silence("wind", 1.0f);
        s.brakeClip = eng::AudioClip::silence("brake", 1.0f);
        s.NOSClip = eng::AudioClip::silence("nos", 1.0f);
        s.turboClip = eng::AudioClip::silence("turbo", 1.0f);
        s.maxCrashSoundVolume = 0.9f;
        s.maxBrakeSoundVolume = 0.6f;
        engine_->registerTemplate("TEST/Sparks", [](eng::GameObject& root) {
            auto& ps = root.addComponent<eng::ParticleSystem>();
            ps.playOnAwake = false;
            ps.looping = false;
            ps.duration = 0.3f;
        });
        s.contactParticles = engine_->loadTemplate("TEST/Sparks");
    }
    void TearDown() override {
        Zavor_Settings::resetForTests();
        eng::PrefStore::releaseCurrent();
        engine_.reset();
        eng::log::setEchoToStderr(true);
    }

    eng::Engine& engine() { return *engine_; }

    // Builds the rig; `configure` sets template values on the controller
    // before its creation runs.
    Car makeCar(const std::function<void(Zavor_CarControllerV3&)>& configure = {}) {
        engine_->registerTemplate("TEST/RIG", [configure](eng::GameObject& root) {
            auto& body = root.addComponent<eng::RigidBody>();
            body.mass = 1200;
            body.useGravity = false;  // the tests pose the car; nothing should fall meanwhile
            auto& hull = root.addComponent<eng::BoxCollider>();
            hull.center = {0, 0.5f, 0};
            hull.size = {1.8f, 1.0f, 4.0f};
            auto& ctl = root.addComponent<Zavor_CarControllerV3>();
            ctl.carName = kCarId;
            ctl.menu_brakeTorque = 3000;
            ctl.engineClipOn = eng::AudioClip::silence("on", 1.0f);
            ctl.engineClipOff = eng::AudioClip::silence("off", 1.0f);
            ctl.engineClipIdle = eng::AudioClip::silence("idle", 1.0f);
            ctl.engineStartClip = eng::AudioClip::silence("start", 0.5f);

            eng::Engine& e = root.engine();
            auto& chassis = e.createObject("Chassis", &root.transform());
            chassis.addComponent<eng::MeshFilter>().sharedMesh = flankMesh();
            auto& com = e.createObject("COM", &root.transform());
            com.transform().setLocalPosition({0, 0.3f, 0});
            ctl.COM = &com;

            auto& colliders = e.createObject("Wheel Colliders", &root.transform());
            auto& models = e.createObject("Wheel Models", &root.transform());
            const char* names[] = {"FL", "FR", "RL", "RR"};
            const eng::Vec3 at[] = {{-0.8f, 0.4f, 1.3f}, {0.8f, 0.4f, 1.3f}, {-0.8f, 0.4f, -1.3f}, {0.8f, 0.4f, -1.3f}};
            Zavor_WheelCollider* wheels[4];
            eng::GameObject* wheelModels[4];
            for (int i = 0; i < 4; ++i) {
                auto& w = e.createObject(names[i], &colliders.transform());
                w.transform().setLocalPosition(at[i]);
                auto& phys = w.addComponent<eng::WheelPhysics>();
                phys.radius = 0.3f;
                phys.suspensionDistance = 0.17f;
                wheels[i] = &w.addComponent<Zavor_WheelCollider>();
                auto& m = e.createObject(names[i], &models.transform());
                m.transform().setLocalPosition(at[i]);
                m.addComponent<eng::MeshFilter>().sharedMesh = wheelMesh();
                wheelModels[i] = &m;
            }
            ctl.FrontLeftWheelCollider = wheels[0];
            ctl.FrontRightWheelCollider = wheels[1];
            ctl.RearLeftWheelCollider = wheels[2];
            ctl.RearRightWheelCollider = wheels[3];
            ctl.FrontLeftWheelTransform = wheelModels[0];
            ctl.FrontRightWheelTransform = wheelModels[1];
            ctl.RearLeftWheelTransform = wheelModels[2];
            ctl.RearRightWheelTransform = wheelModels[3];
            if (configure) configure(ctl);
        });
        eng::GameObject& root = engine_->instantiate(engine_->loadTemplate("TEST/RIG"), {0, 0.6f, 0}, {});
        Car car;
        car.root = &root;
        car.ctl = root.getComponent<Zavor_CarControllerV3>();
        car.body = root.getComponent<eng::RigidBody>();
        car.hull = root.getComponent<eng::BoxCollider>();
        car.fl = car.ctl->FrontLeftWheelCollider;
        car.fr = car.ctl->FrontRightWheelCollider;
        car.rl = car.ctl->RearLeftWheelCollider;
        car.rr = car.ctl->RearRightWheelCollider;
        car.chassis = root.transform().find("Chassis")->gameObject().getComponent<eng::MeshFilter>();
        for (const char* n : {"Wheel Models/FL", "Wheel Models/FR", "Wheel Models/RL", "Wheel Models/RR"})
            car.wheelModels.push_back(root.transform().find(n)->gameObject().getComponent<eng::MeshFilter>());
        // The car must come up whole: a failed creation would leave half the
        // state at its defaults and every test below would mean nothing.
        EXPECT_EQ(eng::log::count(eng::LogLevel::Error, ""), 0u) << "creation logged errors";
        return car;
    }

    // Frame time seen by code called directly from a test.
    void setDeltaTime(float seconds) { engine_->time().deltaTime = seconds; }
    // Physics step length seen by the per-step code called directly.
    void setPhysicsStep(float seconds) { engine_->time().fixedDeltaTime = seconds; }

private:
    std::unique_ptr<eng::Engine> engine_;
};

}  // namespace rig
