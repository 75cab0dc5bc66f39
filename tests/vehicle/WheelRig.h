#pragma once
// The wheel tests' car: a root with a rigid body and the controller, four
// physics wheels with the wheel component and four empty wheel models, and a
// ground table of asphalt and grass. Contact reports are posed on the physics
// wheels directly and the wheel's hooks are called by hand at a fixed step, so
// each case shows the rule it checks without a full physics run.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "GroundHit.h"
#include "data/PlayerValues.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/ParticleSystem.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"
#include "vehicle_support/Zavor_Skidmarks.h"

namespace wheelrig {

using Behavior = Zavor_Settings::BehaviorType;
constexpr float kStep = 0.02f;  // s

// A car root with a rigid body and the controller, four physics wheels with
// the wheel component and four empty wheel models, built from a template so
// the controller is created before its wheels, as in a race. The ground table
// has asphalt (entry 0) and grass, each with particles and a skid sound.
class WheelRig : public ::testing::Test {
protected:
    static constexpr const char* kCar = "WHEELRIG";
    static constexpr const char* kWheelNames[4] = {"FL", "FR", "RL", "RR"};

    void SetUp() override {
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
        engine_ = std::make_unique<eng::Engine>();
        Zavor_Settings& s = Zavor_Settings::Instance();
        s.behaviorType = Behavior::Drift;
        s.runEngineAtAwake = false;
        s.overrideFixedTimeStep = false;
        s.dontUseSkidmarks = false;
        s.useSharedAudioSources = false;
        s.dontUseAnyParticleEffects = false;
        s.skidmarksManager = eng::Template{"TEST/Skidmarks", [](eng::GameObject& root) {
                                               root.addComponent<Zavor_Skidmarks>();
                                           }};
        for (const auto& [element, value] : stockData())
            PlayerValues::replaceElementInDataSet(kCar, element, std::to_string(value));
        eng::PrefStore::current().setInt("MULT", 1);

        asphalt = std::make_shared<eng::SurfaceMaterial>(eng::SurfaceMaterial{"asphalt"});
        grass = std::make_shared<eng::SurfaceMaterial>(eng::SurfaceMaterial{"grass"});
        asphaltSkid = eng::AudioClip::silence("skid asphalt", 1);
        grassSkid = eng::AudioClip::silence("skid grass", 1);
        auto table = std::make_shared<Zavor_GroundMaterials>();
        table->frictions.push_back(entry(asphalt, 1.0f, 1.0f, 0.25f, 1.0f, "TEST/AsphaltSmoke", asphaltSkid));
        table->frictions.push_back(entry(grass, 0.7f, 0.6f, 0.1f, 3.0f, "TEST/GrassDust", grassSkid));
        engine().registerAsset<Zavor_GroundMaterials>(Zavor_GroundMaterials::kAssetPath, [table] { return table; });
        engine().time().deltaTime = kStep;
    }

    void TearDown() override {
        engine_.reset();
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
    }

    static GroundMaterialFrictions entry(std::shared_ptr<eng::SurfaceMaterial> material, float forward,
                                         float sideways, float slip, float damp, const char* particlePath,
                                         std::shared_ptr<eng::AudioClip> sound) {
        GroundMaterialFrictions e;
        e.groundMaterial = std::move(material);
        e.forwardStiffness = forward;
        e.sidewaysStiffness = sideways;
        e.slip = slip;
        e.damp = damp;
        e.groundParticles = eng::Template{particlePath, [](eng::GameObject& root) {
                                              root.addComponent<eng::ParticleSystem>();
                                          }};
        e.groundSound = std::move(sound);
        return e;
    }

    static std::map<std::string, int> stockData() {
        return {{"WEIGHT", 0},          {"TURBO", 0},           {"TURBOPSI", 100},    {"ENGINE", 0},
                {"BRAKES", 0},          {"BRAKEPRESSURE", 100}, {"TRANSMISSION", 0}, {"BRAKEBIAS", 70},
                {"FRONTCAMBER", 10},    {"REARCAMBER", 10},     {"FRONTOFFSET", 10},  {"REAROFFSET", 10},
                {"FRONTSUSPENSION", 17}, {"REARSUSPENSION", 17}};
    }

    eng::Engine& engine() { return *engine_; }

    // `configure` runs on the template before creation (controller fields,
    // physics-wheel fields through wheelPhysics()).
    Zavor_CarControllerV3& spawn(const std::function<void(Zavor_CarControllerV3&)>& configure = {}) {
        engine().registerTemplate("TEST/WheelRig", [configure](eng::GameObject& root) {
            eng::Engine& e = root.engine();
            root.addComponent<eng::RigidBody>().mass = 1500;
            auto& car = root.addComponent<Zavor_CarControllerV3>();
            car.carName = kCar;
            car.useDamage = false;
            eng::GameObject& colliders = e.createObject("Wheel Colliders", &root.transform());
            eng::GameObject& models = e.createObject("Wheel Models", &root.transform());
            Zavor_WheelCollider** wheels[4] = {&car.FrontLeftWheelCollider, &car.FrontRightWheelCollider,
                                               &car.RearLeftWheelCollider, &car.RearRightWheelCollider};
            eng::GameObject** wheelModels[4] = {&car.FrontLeftWheelTransform, &car.FrontRightWheelTransform,
                                                &car.RearLeftWheelTransform, &car.RearRightWheelTransform};
            for (int i = 0; i < 4; ++i) {
                const eng::Vec3 at{i % 2 == 0 ? -0.8f : 0.8f, 0.3f, i < 2 ? 1.3f : -1.2f};
                eng::GameObject& w = e.createObject(kWheelNames[i], &colliders.transform());
                w.transform().setLocalPosition(at);
                w.addComponent<eng::WheelPhysics>().radius = 0.3f;
                *wheels[i] = &w.addComponent<Zavor_WheelCollider>();
                eng::GameObject& m = e.createObject(kWheelNames[i], &models.transform());
                m.transform().setLocalPosition(at);
                *wheelModels[i] = &m;
            }
            if (configure) configure(car);
        });
        eng::GameObject& root = engine().instantiate(engine().loadTemplate("TEST/WheelRig"));
        return *root.getComponent<Zavor_CarControllerV3>();
    }

    static Zavor_WheelCollider& wheel(Zavor_CarControllerV3& car, int i) {
        Zavor_WheelCollider* all[4] = {car.FrontLeftWheelCollider, car.FrontRightWheelCollider,
                                       car.RearLeftWheelCollider, car.RearRightWheelCollider};
        return *all[i];
    }
    static eng::WheelPhysics& physics(Zavor_CarControllerV3& car, int i) { return *wheel(car, i).wheelCollider(); }

    // A static ground collider carrying `material` (null: a ground that no
    // table entry names).
    eng::Collider& ground(std::shared_ptr<eng::SurfaceMaterial> material) {
        eng::GameObject& g = engine().createObject("Ground");
        auto& box = g.addComponent<eng::BoxCollider>();
        box.material = std::move(material);
        return box;
    }

    // Poses the contact of wheel i as if the last physics step had found it.
    static void touch(Zavor_CarControllerV3& car, int i, eng::Collider& on, float forwardSlip, float sidewaysSlip) {
        physics(car, i).setGroundHitForTests(
            groundHitAt(wheel(car, i).transform().position() - eng::Vec3{0, 0.3f, 0}, forwardSlip, sidewaysSlip, &on));
    }

    std::shared_ptr<eng::SurfaceMaterial> asphalt, grass;
    std::shared_ptr<eng::AudioClip> asphaltSkid, grassSkid;

private:
    std::unique_ptr<eng::Engine> engine_;
};

}  // namespace wheelrig
