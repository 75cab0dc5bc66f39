// Several cars on the test pad at once, each driven by its own script: the
// pad's spawn point makes the player's car (the one the chase camera
// follows), the others come from their templates as a race would place
// them. Frames of exactly 0.02 s with a 0.02 s physics step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/TestPad.h"
#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Mesh.h"
#include "race/SpawnPoint.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_Settings.h"
#include "vehicle_support/Zavor_Skidmarks.h"

#include "support/FreshGame.h"

namespace {

constexpr float kStep = 0.02f;  // s, frame and physics step

// One stretch of a car's script: these raw inputs for `seconds`.
struct Leg {
    float seconds;
    float gas;        // 0..1
    float steer;      // -1 left .. +1 right
    float handbrake;  // 0..1
};

// A run-up, then a handbrake flick to the right caught with opposite lock:
// the car is sliding at about 40 km/h when the script ends.
const std::vector<Leg> kIntoASlide = {{4, 1, 0, 0}, {0.4f, 1, 1, 1}, {0.3f, 1, -0.7f, 0}};

class MultiCarPad {
public:
    MultiCarPad() : game_(true), engine_(&game_.engine()) {
        eng::log::setEchoToStderr(false);
        for (const char* part : {"ENGINE", "TURBO", "TRANSMISSION", "BRAKES", "WEIGHT"})
            for (const char* id : {"S15", "AE86"}) PlayerValues::replaceElementInDataSet(id, part, "3");
        PlayerValues::setValue("PLAYERMONEY", "0");
        PlayerValues::setValue("CURRENTCAR", "S15");
        eng::PrefStore::current().setInt("MULT", 1);
        Zavor_Settings& s = Zavor_Settings::Instance();
        // Neither the keyboard (every car would read it) nor the touch layer
        // (it writes the first car every frame) touches the inputs: each car
        // holds what its script gave it.
        s.controllerType = Zavor_Settings::ControllerType::Custom;
        s.runEngineAtAwake = true;
        s.useAutomaticGear = true;
        s.fixedTimeStep = kStep;
        engine_->time().fixedDeltaTime = kStep;
        eng::ScriptedInput::install(*engine_);
        engine_->loadSceneNow(TestPad::kSceneName);
        frame();
        player_ = engine_->find("Spawn Point")->getComponent<SpawnPoint>()->spawnedCar();
        if (!player_) throw std::runtime_error("the pad's spawn point made no car");
    }

    eng::Engine& engine() { return *engine_; }
    Zavor_CarControllerV3& player() { return *player_->getComponent<Zavor_CarControllerV3>(); }
    Zavor_CarControllerV3& add(const std::string& id, eng::Vec3 at, float yawDeg = 0) {
        eng::GameObject& car =
            engine_->instantiate(engine_->loadTemplate("CARS/" + id), at, eng::Quat::fromEuler(0, yawDeg, 0));
        return *car.getComponent<Zavor_CarControllerV3>();
    }
    Zavor_Skidmarks& skidmarks() { return *engine_->findObjectOfType<Zavor_Skidmarks>(); }

    void frame() { engine_->runFrame(kStep); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Plays `legs` on `car`; the other cars keep the inputs they hold.
    void drive(Zavor_CarControllerV3& car, const std::vector<Leg>& legs) {
        for (const Leg& leg : legs) {
            car.gasInput = leg.gas;
            car.steerInput = leg.steer;
            car.handbrakeInput = leg.handbrake;
            frames(static_cast<int>(std::lround(leg.seconds / kStep)));
        }
    }

private:
    FreshGame game_;
    eng::Engine* engine_;
    eng::GameObject* player_ = nullptr;
};

// The longest quad of the skid-mark ring along its strip (m): from the left
// edge of the section it continues to its own.
float longestMarkStep(const Zavor_Skidmarks& marks) {
    const std::vector<eng::Vec3>& v = marks.mesh()->vertices();
    float longest = 0;
    for (int i = 0; i < marks.sectionCount(); ++i)
        longest = std::max(longest, eng::distance(v[static_cast<std::size_t>(i) * 4 + 0],
                                                  v[static_cast<std::size_t>(i) * 4 + 2]));
    return longest;
}

// A wheel lays a section every sixth step (0.12 s): below 240 km/h the
// step along a strip stays under 8 m.
constexpr float kLongestStripStep = 8;

// A car taken out of the race mid-slide (its object switched off, or only
// its controller) and brought back still sliding: meanwhile the other car
// laps the shared ring, which hands the car's last section to another
// strip, or the car is put somewhere else. Either way its first new mark
// must start a strip of its own, not bridge from where its slide stopped.
TEST(MultiCarSkidMarks, ACarBackFromAPauseStartsANewStripMidSlide) {
    struct Case {
        const char* name;
        bool wholeCar;      // the car's object is switched off (else only its controller)
        bool ringLapped;    // the other car donuts until the ring has come round
        float movedMetres;  // the car is put this far up the pad while away
    };
    const Case cases[] = {
        {"car off, ring lapped", true, true, 0},
        {"controller off, ring lapped", false, true, 0},
        {"car off, put elsewhere", true, false, 30},
        {"controller off, put elsewhere", false, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultiCarPad pad;
        Zavor_CarControllerV3& other = pad.player();
        Zavor_CarControllerV3& car = pad.add("S15", {-60, 0.05f, 0});
        Zavor_Skidmarks& marks = pad.skidmarks();
        pad.drive(car, kIntoASlide);
        ASSERT_NE(car.RearRightWheelCollider->lastSkidmark, -1) << "the car should be marking the road";

        if (c.wholeCar) car.gameObject().setActive(false);
        else car.setEnabled(false);
        // Donuts lay some 30 sections a second: 80 s fill the 2048-section
        // ring and come round to the car's section.
        pad.drive(other, {{2, 1, 0, 0}, {0.5f, 1, 1, 1}, {c.ringLapped ? 80.0f : 2.0f, 1, 1, 0}});
        if (c.ringLapped) {
            ASSERT_EQ(marks.sectionCount(), marks.maxMarks);
        }
        ASSERT_LT(longestMarkStep(marks), kLongestStripStep) << "the marks laid so far join up";
        if (c.movedMetres != 0) {
            eng::Transform& t = car.transform();
            t.setPosition(t.position() + eng::Vec3{0, 0, c.movedMetres});
        }
        if (c.wholeCar) car.gameObject().setActive(true);
        else car.setEnabled(true);

        int strips = 0;  // sections the car's rear-right wheel laid after coming back
        for (int i = 0; i < 30; ++i) {
            const int before = car.RearRightWheelCollider->lastSkidmark;
            pad.frame();
            if (car.RearRightWheelCollider->lastSkidmark != before && car.RearRightWheelCollider->lastSkidmark != -1)
                ++strips;
        }
        ASSERT_GT(strips, 0) << "the car should slide on after coming back";
        EXPECT_LT(longestMarkStep(marks), kLongestStripStep);
    }
}

}  // namespace
