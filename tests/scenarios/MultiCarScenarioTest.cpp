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
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/ParticleSystem.h"
#include "race/SpawnPoint.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_Camera.h"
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
    Zavor_Camera& camera() { return *engine_->findObjectOfType<Zavor_Camera>(); }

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

eng::RigidBody& bodyOf(Zavor_CarControllerV3& car) { return *car.rigidBody(); }
eng::Vec3 positionOf(Zavor_CarControllerV3& car) { return car.transform().position(); }

// How far the car's body panels have been pushed from their original shape,
// summed over the vertices that moved (m): towards a point in the middle of
// the car (inward) and away from it.
struct Dents {
    float inward = 0, outward = 0;
};
Dents dentsOf(Zavor_CarControllerV3& car) {
    Dents d;
    for (std::size_t k = 0; k < car.deformableMeshFilters.size(); ++k) {
        const std::vector<eng::Vec3>& now = car.deformableMeshFilters[k]->mesh().vertices();
        const std::vector<eng::Vec3>& original = car.originalMeshData[k].meshVerts;
        const eng::Transform& mesh = car.deformableMeshFilters[k]->transform();
        const eng::Vec3 middle = mesh.inverseTransformPoint(car.transform().transformPoint({0, 0.6f, 0}));
        for (std::size_t i = 0; i < now.size() && i < original.size(); ++i) {
            const float along = eng::dot(now[i] - original[i], eng::normalized(middle - original[i]));
            (along > 0 ? d.inward : d.outward) += std::fabs(along);
        }
    }
    return d;
}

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

// A car standing by while another drifts round near it keeps still and
// quiet and scores nothing, whether it is another car of the same model or
// a different one.
TEST(MultiCar, AParkedCarBesideADriftingOneStaysParkedAndSilent) {
    for (const char* parked : {"S15", "AE86"}) {
        SCOPED_TRACE(parked);
        MultiCarPad pad;
        Zavor_CarControllerV3& drifter = pad.player();
        // To the right of the drifter's donuts, which swing to the left.
        Zavor_CarControllerV3& car = pad.add(parked, {15, 0.05f, 10}, 30);
        pad.frames(100);  // settled on its springs, engine idling
        const eng::Vec3 p0 = positionOf(car);
        const eng::Vec3 forward0 = car.transform().forward(), up0 = car.transform().up();
        float loudestSkid = 0, loudestEngine = 0;
        int emittingWheelSteps = 0;
        const auto watch = [&] {
            for (Zavor_WheelCollider* w : car.allWheelColliders) {
                if (eng::AudioSource* skid = w->skidAudioSource()) loudestSkid = std::max(loudestSkid, skid->volume());
                for (eng::ParticleSystem* p : w->wheelParticles())
                    if (p && p->emissionEnabled) ++emittingWheelSteps;
            }
            loudestEngine = std::max(loudestEngine, car.engineSoundOn->volume());
        };
        for (const Leg& leg : std::vector<Leg>{{2, 1, 0, 0}, {0.5f, 1, -1, 1}, {20, 1, -1, 0}, {5, 0, 0, 0}}) {
            drifter.gasInput = leg.gas;
            drifter.steerInput = leg.steer;
            drifter.handbrakeInput = leg.handbrake;
            for (int i = 0; i < static_cast<int>(std::lround(leg.seconds / kStep)); ++i) {
                pad.frame();
                watch();
            }
        }
        ASSERT_GT(drifter.TotalPoints, 20.0f) << "the other car should have drifted";
        EXPECT_EQ(PlayerValues::playerMoney(), static_cast<int>(std::lround(drifter.TotalPoints)))
            << "only the drifter's banked points are paid (one drift banked, so one rounding)";
        EXPECT_LT(eng::distance(positionOf(car), p0), 0.001f);
        // 1e-4 of a unit vector: well under a hundredth of a degree.
        EXPECT_LT(eng::distance(car.transform().forward(), forward0), 1e-4f);
        EXPECT_LT(eng::distance(car.transform().up(), up0), 1e-4f);
        EXPECT_EQ(car.DriftPoints, 0.0f);
        EXPECT_EQ(car.TotalPoints, 0.0f);
        EXPECT_EQ(car.comboCountValue(), 1);
        EXPECT_EQ(car.ComboText, "");
        EXPECT_EQ(car.currentGear, 0);
        EXPECT_EQ(loudestSkid, 0.0f);
        EXPECT_EQ(loudestEngine, 0.0f) << "its throttle loop stays silent";
        EXPECT_EQ(emittingWheelSteps, 0);
        EXPECT_TRUE(car.repaired);
        EXPECT_EQ(car.crashSound, nullptr);
    }
}

// One car driven broadside into another standing across its path: each
// sounds one crash and dents inwards, the hit restarts both combos when it
// is hard enough to count for the drift (above 10 m/s), nothing turns to NaN
// and the two come apart again. (Both go on to slide after the hit, which
// scores as any slide does, so the combos are read in the frame of the hit.)
TEST(MultiCar, CarsThatCollideDentInwardsSoundOnceEachAndRestartTheirCombos) {
    struct Case {
        float kmh;         // the driven car's speed at the hit
        bool bankedByHit;  // relative speed above the drift's tap limit (10 m/s = 36 km/h)
    };
    for (const Case c : {Case{30, false}, Case{60, true}, Case{90, true}}) {
        SCOPED_TRACE(c.kmh);
        MultiCarPad pad;
        Zavor_CarControllerV3& driven = pad.player();
        Zavor_CarControllerV3& struck = pad.add("AE86", {0, 0.05f, 80}, 90);
        pad.frames(100);
        // Both in the middle of a combo, with nothing left to bank.
        driven.setDriftState(3, 10, 0, 0);
        struck.setDriftState(3, 10, 0, 0);
        int crashesDriven = 0, crashesStruck = 0;
        const eng::AudioSource* lastDriven = nullptr;
        const eng::AudioSource* lastStruck = nullptr;
        int comboDriven = 0, comboStruck = 0;  // in the frame of the hit
        bool finite = true;
        for (int i = 0; i < 1500 && positionOf(driven).z < 80; ++i) {
            driven.gasInput = driven.speed < c.kmh ? 1.0f : 0.0f;
            pad.frame();
            if (driven.crashSound != lastDriven) {
                if (crashesDriven++ == 0) {
                    comboDriven = driven.comboCountValue();
                    comboStruck = struck.comboCountValue();
                    EXPECT_EQ(driven.TotalPoints + struck.TotalPoints, 0.0f) << "nothing to bank but the combos";
                }
                lastDriven = driven.crashSound;
            }
            if (struck.crashSound != lastStruck) ++crashesStruck, lastStruck = struck.crashSound;
            for (Zavor_CarControllerV3* car : {&driven, &struck}) {
                const eng::Vec3 p = positionOf(*car), v = bodyOf(*car).velocity();
                finite = finite && std::isfinite(p.x + p.y + p.z + v.x + v.y + v.z);
            }
        }
        driven.gasInput = 0;
        driven.brakeInput = 1;
        pad.frames(200);
        EXPECT_TRUE(finite);
        EXPECT_EQ(crashesDriven, 1);
        EXPECT_EQ(crashesStruck, 1);
        EXPECT_EQ(comboDriven, c.bankedByHit ? 1 : 3);
        EXPECT_EQ(comboStruck, c.bankedByHit ? 1 : 3);
        for (Zavor_CarControllerV3* car : {&driven, &struck}) {
            SCOPED_TRACE(car->gameObject().name());
            EXPECT_FALSE(car->repaired);
            const Dents d = dentsOf(*car);
            EXPECT_GT(d.inward, 1.0f);
            EXPECT_LT(d.outward, 0.01f * d.inward);
        }
        EXPECT_GT(eng::distance(positionOf(driven), positionOf(struck)), 10.0f) << "the cars stay together";
    }
}

// The chase camera follows whichever car its playerCar holds; a car taken
// away, the followed one or the player's, leaves the other driving on; a
// second car made from the player's template starts with its own state.
TEST(MultiCar, TheCameraFollowsItsCarAsCarsComeAndGo) {
    MultiCarPad pad;
    Zavor_Camera& camera = pad.camera();
    Zavor_CarControllerV3& player = pad.player();
    Zavor_CarControllerV3& other = pad.add("AE86", {-40, 0.05f, 0});
    ASSERT_EQ(camera.playerCar.get(), &player.gameObject());
    // The chase view sits TPSDistance behind and TPSHeight above its car.
    const float chase = std::hypot(camera.TPSDistance, camera.TPSHeight);
    auto cameraTo = [&](Zavor_CarControllerV3& car) { return eng::distance(camera.transform().position(), positionOf(car)); };

    pad.drive(player, {{2, 1, 0, 0}});
    EXPECT_NEAR(cameraTo(player), chase, 0.5f);
    camera.playerCar.reset(&other.gameObject());
    pad.frame();
    EXPECT_NEAR(cameraTo(other), chase, 0.01f) << "a new car is taken up at once, from behind";
    pad.drive(other, {{2, 1, 0, 0}});
    EXPECT_NEAR(cameraTo(other), chase, 0.5f);

    // The followed car goes: the camera stays put, the player's car drives on.
    pad.engine().destroy(other.gameObject());
    pad.frame();  // the car goes at the end of the frame, after the camera's last look
    const eng::Vec3 left = camera.transform().position();
    const float speedBefore = player.speed;
    pad.drive(player, {{1, 1, 0, 0}});
    EXPECT_EQ(camera.playerCar.get(), nullptr);
    EXPECT_LT(eng::distance(camera.transform().position(), left), 0.01f);
    EXPECT_GT(player.speed, speedBefore);

    // A second car of the player's model, made while the player's runs.
    player.gasInput = 0;
    pad.drive(player, {{0.5f, 0, 0, 0}});
    const float totalBefore = player.TotalPoints;
    Zavor_CarControllerV3& twin = pad.add("S15", {-60, 0.05f, 0});
    EXPECT_EQ(twin.TotalPoints, 0.0f);
    EXPECT_EQ(twin.DriftPoints, 0.0f);
    EXPECT_EQ(twin.comboCountValue(), 1);
    EXPECT_EQ(twin.currentGear, 0);
    EXPECT_TRUE(twin.repaired);
    ASSERT_EQ(twin.deformableMeshFilters.size(), player.deformableMeshFilters.size());
    for (std::size_t k = 0; k < twin.deformableMeshFilters.size(); ++k)
        EXPECT_NE(&twin.deformableMeshFilters[k]->mesh(), &player.deformableMeshFilters[k]->mesh()) << "mesh " << k;
    EXPECT_GT(player.speed, 20.0f) << "the player's car rolls on";
    EXPECT_EQ(player.TotalPoints, totalBefore);

    // The player's car goes while the twin lives.
    camera.playerCar.reset(&player.gameObject());
    pad.frame();
    pad.engine().destroy(player.gameObject());
    pad.drive(twin, {{3, 1, 0, 0}});
    EXPECT_GT(twin.speed, 20.0f);
    EXPECT_EQ(camera.playerCar.get(), nullptr);
}

}  // namespace
