#pragma once
// A minimal drivable car for controller tests: a root with a rigid body and
// the controller, four physics wheels with the game's wheel component, and
// four empty wheel models, built from a template so that the controller's
// creation runs once everything is in place, as it does for a real car.
//
// Each test gets a fresh engine, an in-memory preference store holding the
// car's stock data set (all stages 0, pressures 100 %, neutral tuning) and a
// fresh settings object set to the automatic box, keyboard control and no
// engine start at creation.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"

class ControllerRig : public ::testing::Test {
protected:
    static constexpr const char* kCar = "AE86";
    static constexpr const char* kWheelNames[4] = {"FL", "FR", "RL", "RR"};
    static constexpr float kHalfTrack = 0.75f;  // m, wheel x before any offset

    void SetUp() override {
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        engine_ = std::make_unique<eng::Engine>();
        Zavor_Settings& s = settings();
        s.useAutomaticGear = true;
        s.runEngineAtAwake = false;
        s.autoReverse = false;
        s.overrideFixedTimeStep = false;
        s.controllerType = Zavor_Settings::ControllerType::Keyboard;
        s.behaviorType = Zavor_Settings::BehaviorType::Drift;
        s.dontUseSkidmarks = true;
        s.dontUseAnyParticleEffects = true;
        // Asphalt only: the tyre model needs entry 0 and nothing more here.
        Zavor_GroundMaterials::resetForTests();
        engine_->registerAsset<Zavor_GroundMaterials>(Zavor_GroundMaterials::kAssetPath, [] {
            auto table = std::make_shared<Zavor_GroundMaterials>();
            table->frictions.emplace_back();
            return table;
        });
        for (const auto& [element, value] : stockData()) setElement(element, value);
        eng::PrefStore::current().setInt("MULT", 1);
    }

    void TearDown() override {
        engine_.reset();
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
    }

    static std::map<std::string, int> stockData() {
        return {{"WEIGHT", 0},         {"TURBO", 0},          {"TURBOPSI", 100},    {"ENGINE", 0},
                {"BRAKES", 0},         {"BRAKEPRESSURE", 100}, {"TRANSMISSION", 0}, {"BRAKEBIAS", 70},
                {"FRONTCAMBER", 10},   {"REARCAMBER", 10},    {"FRONTOFFSET", 10},  {"REAROFFSET", 10},
                {"FRONTSUSPENSION", 17}, {"REARSUSPENSION", 17}};
    }
    static void setElement(const std::string& element, int value) {
        PlayerValues::replaceElementInDataSet(kCar, element, std::to_string(value));
    }

    eng::Engine& engine() { return *engine_; }
    Zavor_Settings& settings() { return Zavor_Settings::Instance(); }

    // Builds the car; `configure` sets template fields before creation runs.
    Zavor_CarControllerV3& spawn(const std::function<void(Zavor_CarControllerV3&)>& configure = {}) {
        engine().registerTemplate("TEST/Car", [configure](eng::GameObject& root) {
            eng::Engine& e = root.engine();
            root.addComponent<eng::RigidBody>();
            auto& car = root.addComponent<Zavor_CarControllerV3>();
            car.carName = kCar;
            car.useDamage = false;  // no body meshes on this rig
            eng::GameObject& colliders = e.createObject("Wheel Colliders", &root.transform());
            eng::GameObject& models = e.createObject("Wheel Models", &root.transform());
            Zavor_WheelCollider** wheels[4] = {&car.FrontLeftWheelCollider, &car.FrontRightWheelCollider,
                                               &car.RearLeftWheelCollider, &car.RearRightWheelCollider};
            eng::GameObject** wheelModels[4] = {&car.FrontLeftWheelTransform, &car.FrontRightWheelTransform,
                                                &car.RearLeftWheelTransform, &car.RearRightWheelTransform};
            for (int i = 0; i < 4; ++i) {
                const eng::Vec3 at{i % 2 == 0 ? -kHalfTrack : kHalfTrack, 0.3f, i < 2 ? 1.3f : -1.2f};
                eng::GameObject& w = e.createObject(kWheelNames[i], &colliders.transform());
                w.transform().setLocalPosition(at);
                auto& physics = w.addComponent<eng::WheelPhysics>();
                physics.radius = 0.3f;
                *wheels[i] = &w.addComponent<Zavor_WheelCollider>();
                eng::GameObject& m = e.createObject(kWheelNames[i], &models.transform());
                m.transform().setLocalPosition(at);
                *wheelModels[i] = &m;
            }
            eng::GameObject& com = e.createObject("COM", &root.transform());
            com.transform().setLocalPosition({0, 0.2f, 0.1f});
            car.COM = &com;
            if (configure) configure(car);
        });
        eng::GameObject& root = engine().instantiate(engine().loadTemplate("TEST/Car"));
        return *root.getComponent<Zavor_CarControllerV3>();
    }

    static Zavor_WheelCollider* wheel(Zavor_CarControllerV3& car, int i) {
        Zavor_WheelCollider* all[4] = {car.FrontLeftWheelCollider, car.FrontRightWheelCollider,
                                       car.RearLeftWheelCollider, car.RearRightWheelCollider};
        return all[i];
    }

    // Step functions called outside a frame read this as their step length.
    void setStepTime(float seconds) { engine().time().deltaTime = seconds; }

private:
    std::unique_ptr<eng::Engine> engine_;
};
