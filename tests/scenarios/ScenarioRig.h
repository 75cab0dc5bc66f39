#pragma once
// A headless drive on the test pad: a fresh engine with the game's content,
// an in-memory player store holding every car's factory data set (without
// the factory turbos: see FreshGame), scripted keyboard input, and one car
// spawned through the pad's spawn point.
//
// Clock: frames of exactly 0.02 s with a 0.02 s physics step, so every frame
// runs one physics step and a run is reproducible to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "content/CarTable.h"
#include "content/GameContent.h"
#include "content/TestPad.h"
#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/RigidBody.h"
#include "race/SpawnPoint.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"

#include "support/FreshGame.h"

class ScenarioRig {
public:
    static constexpr float kStep = 0.02f;  // s, frame and physics step

    explicit ScenarioRig(bool engineAtStart = true) : game_(true), engine_(&game_.engine()) {
        PlayerValues::setValue("PLAYERMONEY", "0");  // drift payouts are added to it
        eng::PrefStore::current().setInt("MULT", 1);
        Zavor_Settings& s = Zavor_Settings::Instance();
        s.runEngineAtAwake = engineAtStart;
        s.useAutomaticGear = true;
        s.fixedTimeStep = kStep;
        engine_->time().fixedDeltaTime = kStep;
        input_ = &eng::ScriptedInput::install(*engine_);
        engine_->loadSceneNow(TestPad::kSceneName);
    }

    // Every stage of `id` at `stage`, as the garage would store them.
    void setStages(const std::string& id, int stage) {
        for (const char* part : {"ENGINE", "TURBO", "TRANSMISSION", "BRAKES", "WEIGHT"})
            PlayerValues::replaceElementInDataSet(id, part, std::to_string(stage));
    }

    // Spawns `id` through the pad's spawn point at `position`, heading
    // `yawDeg` (0 = +z), and runs the first frame.
    Zavor_CarControllerV3& spawn(const std::string& id, eng::Vec3 position = TestPad::kSpawn, float yawDeg = 0) {
        PlayerValues::setValue("CURRENTCAR", id);
        eng::GameObject* point = engine_->find("Spawn Point");
        point->transform().setPositionAndRotation(position, eng::Quat::fromEuler(0, yawDeg, 0));
        run(kStep);
        car_ = point->getComponent<SpawnPoint>()->spawnedCar();
        if (!car_) throw std::runtime_error("the spawn point made no car " + id);
        return *car_->getComponent<Zavor_CarControllerV3>();
    }

    void run(float seconds) { engine_->runFor(seconds, kStep); }
    // Runs until `done` or `limit` seconds; returns the time taken (limit if never).
    float runUntil(const std::function<bool()>& done, float limit) {
        float t = 0;
        while (t < limit && !done()) {
            engine_->runFrame(kStep);
            t += kStep;
        }
        return t;
    }

    eng::Engine& engine() { return *engine_; }
    eng::ScriptedInput& input() { return *input_; }
    eng::GameObject& car() { return *car_; }
    Zavor_CarControllerV3& controller() { return *car_->getComponent<Zavor_CarControllerV3>(); }
    eng::RigidBody& body() { return *car_->getComponent<eng::RigidBody>(); }
    float speedKmh() { return body().velocity().magnitude() * 3.6f; }
    // Forward speed in the car's frame, km/h (negative backwards).
    float forwardKmh() { return car_->transform().inverseTransformDirection(body().velocity()).z * 3.6f; }

    // Full throttle (the keyboard's vertical axis) until released.
    void throttle(float v) { input_->setAxis("Vertical", v); }
    void steer(float v) { input_->setAxis("Horizontal", v); }

private:
    FreshGame game_;
    eng::Engine* engine_;
    eng::ScriptedInput* input_ = nullptr;
    eng::GameObject* car_ = nullptr;
};
