// Drift payout end to end on the test pad: a scripted driver (throttle,
// steering and handbrake over time) slides a car through direction changes,
// and the cash in the store, the race total and the dashboard follow every
// banked drift. Frames of exactly 0.02 s with a 0.02 s physics step, so each
// run is reproducible to the bit and two races with the same script see the
// same slides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "content/CarTable.h"
#include "content/GameContent.h"
#include "content/RaceHud.h"
#include "content/TestPad.h"
#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/input/ScriptedInput.h"
#include "engine/math/Mathf.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/Graphic.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"

#include "support/FreshGame.h"

namespace {

constexpr float kStep = 0.02f;       // s, frame and physics step
constexpr const char* kCar = "S15";  // rear-driven, lively enough at full stages to hold a slide

// One stretch of the script: hold these inputs for `seconds`.
struct Segment {
    float seconds;
    float throttle;  // "Vertical" axis
    float steer;     // "Horizontal" axis, + right
    bool handbrake;
    // Steer back to the runway's heading (+z) instead of holding `steer`, as
    // a driver straightens up after a slide so the next one stays on the pad.
    bool straighten = false;
};

// Two slides, each left to settle long enough to bank: a handbrake turn-in
// with a counter-steer, then a longer run that swings from side to side.
const std::vector<Segment> kScript = {
    {5, 1, 0, false, true},  {0.4f, 1, 1, true},      {1.5f, 1, -0.7f, false}, {3, 0, 0, false, true},
    {4, 1, 0, false, true},  {0.5f, 1, 1, true},      {1.5f, 1, -0.7f, false}, {1.5f, 1, 0.7f, false},
    {1.5f, 1, -0.7f, false}, {4, 0, 0, false, true},  {3, 1, 0, false, true},  {0.5f, 1, -1, true},
    {1.2f, 1, 0.7f, false},  {1.2f, 1, -0.7f, false}, {6, 0, 0, false, true},
};

struct Banking {
    long frame;
    float points;       // unrounded points of the drift
    int paid;           // cash the store gained
    bool atStepStart;   // by the scoring step (a finished drift), not by an impact
};

class DriftRace {
public:
    // `spawnAt` moves the pad's spawn point before the car is made there;
    // `car` drives with every upgrade at `stage`.
    explicit DriftRace(int mult, const eng::Vec3* spawnAt = nullptr, const std::string& car = kCar, int stage = 3)
        : game_(true), engine_(&game_.engine()) {
        for (const char* part : {"ENGINE", "TURBO", "TRANSMISSION", "BRAKES", "WEIGHT"})
            PlayerValues::replaceElementInDataSet(car, part, std::to_string(stage));
        PlayerValues::setValue("CURRENTCAR", car);
        PlayerValues::setValue("PLAYERMONEY", "500");
        eng::PrefStore::current().setInt("MULT", mult);
        Zavor_Settings& s = Zavor_Settings::Instance();
        s.controllerType = Zavor_Settings::ControllerType::Keyboard;
        s.runEngineAtAwake = true;
        s.useAutomaticGear = true;
        s.fixedTimeStep = kStep;
        engine_->time().fixedDeltaTime = kStep;
        input_ = &eng::ScriptedInput::install(*engine_);
        engine_->loadSceneNow(TestPad::kSceneName);
        if (spawnAt) engine_->find("Spawn Point")->transform().setPosition(*spawnAt);
        frame();
        car_ = engine_->findObjectOfType<Zavor_CarControllerV3>();
        dashboard_ = engine_->find(race_hud::kDashboard);
    }

    Zavor_CarControllerV3& car() const { return *car_; }
    eng::Engine& engine() const { return *engine_; }
    static int cash() { return PlayerValues::playerMoney(); }
    const std::vector<Banking>& bankings() const { return bankings_; }
    int maxCombo() const { return maxCombo_; }
    int labelChecks() const { return labelChecks_; }
    bool sawPointsLabel() const { return sawPoints_; }
    bool sawComboLabel() const { return sawCombo_; }

    std::string label(const char* name) const {
        eng::Transform* t = dashboard_->transform().find(name);
        return t ? t->gameObject().getComponent<eng::Text>()->text : "<no label " + std::string(name) + ">";
    }

    // One frame; records a banking when the race total moved.
    void frame() {
        const float pointsBefore = car_ ? car_->DriftPoints : 0;
        const float totalBefore = car_ ? car_->TotalPoints : 0;
        const int cashBefore = cash();
        engine_->runFrame(kStep);
        if (!car_) return;
        maxCombo_ = std::max(maxCombo_, car_->comboCountValue());
        if (car_->TotalPoints != totalBefore) {
            // A finished drift banks in the scoring step at the start of this
            // frame's physics step, before anything was gained: exactly the
            // points of the frame before. An impact banks later in the step.
            const bool atStepStart = car_->TotalPoints == totalBefore + pointsBefore;
            const float points = atStepStart ? pointsBefore : car_->TotalPoints - totalBefore;
            bankings_.push_back({engine_->time().frameCount, points, cash() - cashBefore, atStepStart});
        } else {
            EXPECT_EQ(cash(), cashBefore) << "cash moves only when a drift banks";
        }
        checkLabels();
    }

    void drive(const std::vector<Segment>& script) {
        for (const Segment& s : script) {
            input_->setAxis("Vertical", s.throttle);
            input_->setAxis("Horizontal", s.steer);
            if (s.handbrake)
                input_->pressKey("space");
            else
                input_->releaseKey("space");
            for (int i = 0, n = static_cast<int>(std::lround(s.seconds / kStep)); i < n; ++i) {
                if (s.straighten) input_->setAxis("Horizontal", steerToRunway());
                frame();
            }
        }
        input_->setAxis("Vertical", 0);
        input_->setAxis("Horizontal", 0);
        input_->releaseKey("space");
    }

private:
    // Full lock at 20 degrees off the runway's heading, less nearer it.
    float steerToRunway() const {
        const eng::Vec3 f = car_->transform().forward();
        const float yaw = std::atan2(f.x, f.z) * eng::kRad2Deg;  // + heading to the right (+x)
        return eng::clamp(-yaw / 20.0f, -1.0f, 1.0f);
    }

    // The labels refresh every 0.04 s of game time, so they show what the car
    // had at one of the last few frames.
    void checkLabels() {
        if (!dashboard_) return;
        const float points = car_->DriftPoints;
        Shown now;
        if (points > 1)
            now.drift = (car_->walltapQ == 1 ? "飘移: " : "撞墙: ") + std::to_string(std::lround(points));
        now.combo = points > 1 ? car_->ComboText : "";
        now.total = "合计: " + std::to_string(std::lround(car_->TotalPoints));
        recent_.push_front(now);
        if (recent_.size() > 3) recent_.pop_back();
        if (recent_.size() < 3) return;
        const std::string drift = label("Drift Points"), combo = label("Combo"), total = label("Total");
        auto seen = [&](auto field, const std::string& text) {
            for (const Shown& s : recent_)
                if (s.*field == text) return true;
            return false;
        };
        EXPECT_TRUE(seen(&Shown::drift, drift)) << "drift label '" << drift << "' at frame " << engine_->time().frameCount;
        EXPECT_TRUE(seen(&Shown::combo, combo)) << "combo label '" << combo << "' at frame " << engine_->time().frameCount;
        EXPECT_TRUE(seen(&Shown::total, total)) << "total label '" << total << "' at frame " << engine_->time().frameCount;
        sawPoints_ = sawPoints_ || !drift.empty();
        sawCombo_ = sawCombo_ || !combo.empty();
        ++labelChecks_;
    }

    struct Shown {
        std::string drift, combo, total;
    };
    FreshGame game_;
    eng::Engine* engine_;
    eng::ScriptedInput* input_ = nullptr;
    Zavor_CarControllerV3* car_ = nullptr;
    eng::GameObject* dashboard_ = nullptr;
    std::vector<Banking> bankings_;
    std::deque<Shown> recent_;
    int maxCombo_ = 0;
    int labelChecks_ = 0;
    bool sawPoints_ = false, sawCombo_ = false;
};

TEST(DriftPayoutScenario, EveryBankedDriftPaysItsRoundedPointsAndTheDashboardFollows) {
    DriftRace race(1);
    ASSERT_NE(&race.car(), nullptr);
    race.drive(kScript);

    ASSERT_GE(race.bankings().size(), 2u) << "the script slides twice, with a pause to bank after each";
    double points = 0;
    int paid = 0;
    for (const Banking& b : race.bankings()) {
        EXPECT_TRUE(b.atStepStart) << "frame " << b.frame << ": the script hits nothing";
        EXPECT_GT(b.points, 1) << "frame " << b.frame;
        // Halves to even, as every stored integer.
        EXPECT_EQ(b.paid, static_cast<int>(std::nearbyint(b.points))) << "frame " << b.frame;
        points += b.points;
        paid += b.paid;
    }
    EXPECT_EQ(DriftRace::cash(), 500 + paid);
    EXPECT_NEAR(race.car().TotalPoints, points, 1e-3);
    EXPECT_GT(race.labelChecks(), 1000);
    EXPECT_TRUE(race.sawPointsLabel());
    EXPECT_TRUE(race.sawComboLabel());
    EXPECT_EQ(race.label("Total"), "合计: " + std::to_string(std::lround(race.car().TotalPoints)));
    EXPECT_EQ(race.label("Drift Points"), "");
}

// "MULT" 2 starts the combo at 2 and raises it by 2, so every gain is exactly
// twice the normal race's (a factor of 2 is exact in binary floats) and each
// quota (50 x combo) is twice as large, so it is met on the same step. The
// slides themselves do not depend on the score, so both races bank on the
// same frames. Exceptions the rules make: the first quota is 50 in both races,
// which the doubled race meets at half the points and so may take combos the
// normal race cannot yet; and combos stop above 15, which the doubled race
// passes once the normal race's combo is above 7. Payouts round each drift on
// its own: round(2p) is within 1 of 2 x round(p).
TEST(DriftPayoutScenario, DoubledRaceScoresAndPaysTwiceFromTheFirstBankingOn) {
    std::vector<Banking> normal, doubled;
    int normalMaxCombo = 0;
    {
        DriftRace race(1);
        race.drive(kScript);
        normal = race.bankings();
        normalMaxCombo = race.maxCombo();
    }
    {
        DriftRace race(2);
        EXPECT_EQ(race.car().multValue(), 2);
        EXPECT_EQ(race.car().comboCountValue(), 2);
        race.drive(kScript);
        doubled = race.bankings();
    }
    ASSERT_GE(normal.size(), 2u);
    ASSERT_EQ(doubled.size(), normal.size());
    ASSERT_LE(normalMaxCombo, 7) << "the doubled race must not reach the combo limit for the exact relation";
    EXPECT_GE(doubled[0].points, 2 * normal[0].points) << "first drift: at least twice";
    EXPECT_LE(doubled[0].points, 4 * normal[0].points) << "first drift: about twice";
    for (size_t i = 0; i < normal.size(); ++i) {
        EXPECT_EQ(doubled[i].frame, normal[i].frame) << "drift " << i;
        if (i > 0) {
            EXPECT_EQ(doubled[i].points, 2 * normal[i].points) << "drift " << i;
        }
        EXPECT_NEAR(doubled[i].paid, 2 * normal[i].paid, 1) << "drift " << i;
        EXPECT_EQ(doubled[i].paid, static_cast<int>(std::nearbyint(doubled[i].points))) << "drift " << i;
    }
}

// Every car can earn: the same throttle, handbrake flick and counter-steer
// slides each of them, stock and fully upgraded, into one drift that banks
// after the slide and pays its rounded points. Similar drifts earn similar
// points whatever the car: 32 to 49 on the pad, held within 27 to 54 (a
// factor of two, so no car earns twice what another does), and a car whose
// slide no longer reads, a missing or swapped rear-right wheel for one
// (23 points off the front-right), falls out. A doubled race pays each car
// at least twice (more if the lower first quota lets it take a combo the
// normal race cannot). One test per car, so the 156 races run side by side
// (about 60 s one after another in the sanitizer build).
constexpr float kLeastFlickPoints = 27;

class EveryCarDrift : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryCarDrift, StockAndUpgradedScoresAComparableDrift) {
    const std::vector<Segment> flick = {
        {4, 1, 0, false}, {0.5f, 1, 1, true}, {1.5f, 1, -0.7f, false}, {1.5f, 1, 0.7f, false}, {4, 0, 0, false}};
    const std::string& car = GetParam();
    for (const int stage : {0, 3}) {
        SCOPED_TRACE(car + " at stage " + std::to_string(stage));
        float points[2] = {0, 0};
        for (const int mult : {1, 2}) {
            DriftRace race(mult, nullptr, car, stage);
            ASSERT_EQ(race.car().multValue(), mult);
            race.drive(flick);
            ASSERT_EQ(race.bankings().size(), 1u) << "MULT " << mult << ": one slide, banked once";
            const Banking& b = race.bankings()[0];
            EXPECT_TRUE(b.atStepStart);
            EXPECT_EQ(b.paid, static_cast<int>(std::nearbyint(b.points)));
            EXPECT_EQ(DriftRace::cash(), 500 + b.paid);
            EXPECT_EQ(race.car().DriftPoints, 0);
            points[mult - 1] = b.points;
        }
        EXPECT_GE(points[1], 2 * points[0]);
        EXPECT_LE(points[1], 4 * points[0]);
        EXPECT_GT(points[0], kLeastFlickPoints) << "hardly scores";
        EXPECT_LT(points[0], 2 * kLeastFlickPoints) << "earns twice what the least car may for the same drift";

        // The flick's points come mostly from its first slide, one way round
        // (the counter-steer adds none at all for some cars), so a car that
        // scored nothing sliding the other way would pass the checks above.
        // The mirrored flick earns 0.97 to 1.27 of the flick's points, over
        // one to three drifts; held within a factor of 1.5 either way.
        std::vector<Segment> mirrored = flick;
        for (Segment& segment : mirrored) segment.steer = -segment.steer;
        DriftRace race(1, nullptr, car, stage);
        race.drive(mirrored);
        float mirroredPoints = 0;
        for (const Banking& b : race.bankings()) mirroredPoints += b.points;
        EXPECT_GT(mirroredPoints, points[0] / 1.5f) << "the flick turned the other way earns " << mirroredPoints;
        EXPECT_LT(mirroredPoints, points[0] * 1.5f) << "the flick turned the other way earns " << mirroredPoints;
    }
}

std::vector<std::string> carIds() {
    std::vector<std::string> ids;
    for (const CarRow& row : CarTable::rows()) ids.push_back(row.id);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(DriftPayoutScenario, EveryCarDrift, ::testing::ValuesIn(carIds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A car spawned 10 m short of a barrier's face, nose along +z; it arrives
// about 10 m to the left of where it starts.
eng::Vec3 shortOf(eng::Vec3 face) { return {face.x + 8, TestPad::kSpawn.y, face.z - 10}; }

// Lets it settle on its springs with the engine running, then sets it sliding
// at 15 m/s, 45 degrees to the left of its nose: the rear tyres start at about
// 0.8 rad of slip and still slide when the car reaches the barrier.
void slideInto(DriftRace& race) {
    race.drive({{1.5f, 0, 0, false}});
    eng::RigidBody* body = race.car().rigidBody();
    const float a = 45 * eng::kDeg2Rad;
    body->setVelocity({-15 * std::sin(a), 0, 15 * std::cos(a)});
    body->setAngularVelocity({0, 0, 0});
}

// Runs frames until the car's speed drops by more than 10 km/h in one frame
// (it hit something: the frame after the hit, as speed is read at the start
// of a step) or `limit` frames pass; returns whether it hit.
template <class EachFrame> bool runUntilImpact(DriftRace& race, int limit, EachFrame each) {
    for (int i = 0; i < limit; ++i) {
        const float before = race.car().speed;
        each();
        if (before - race.car().speed > 10) return true;
    }
    return false;
}

TEST(DriftPayoutScenario, HardWallHitWhileDriftingBanksAtOnce) {
    const eng::Vec3 spawn = shortOf(TestPad::kCrashWallFace);
    DriftRace race(1, &spawn);
    const int cashBefore = DriftRace::cash();
    slideInto(race);
    float pointsBefore = 0, speedBefore = 0;
    bool driftingBefore = false;
    for (int i = 0; i < 100 && race.bankings().empty(); ++i) {
        pointsBefore = race.car().DriftPoints;
        driftingBefore = race.car().driftingNow;
        speedBefore = race.car().speed;
        race.frame();
    }
    ASSERT_FALSE(race.bankings().empty()) << "the car reached the crash wall";
    EXPECT_TRUE(driftingBefore) << "it slid into it: banked at once, not after the 60-step grace";
    EXPECT_GT(pointsBefore, 1);
    EXPECT_EQ(race.car().DriftPoints, 0);
    race.frame();  // speed is read at the start of a step, so the hit shows one frame later
    EXPECT_GT(speedBefore - race.car().speed, 10) << "it was the hit that banked";
    ASSERT_EQ(race.bankings().size(), 1u);
    const Banking& b = race.bankings()[0];
    EXPECT_FALSE(b.atStepStart) << "banked by the impact";
    EXPECT_GE(b.points, pointsBefore) << "with the points of the impact step";
    EXPECT_EQ(b.paid, static_cast<int>(std::nearbyint(b.points)));
    EXPECT_EQ(DriftRace::cash(), cashBefore + b.paid);
    EXPECT_EQ(race.car().comboCountValue(), 1);
    EXPECT_EQ(race.car().walltapQ, 1);
}

TEST(DriftPayoutScenario, HitOnTheQuietLayerNeverBanks) {
    const eng::Vec3 spawn = shortOf(TestPad::kFoamBarrierFace);
    DriftRace race(1, &spawn);
    slideInto(race);
    ASSERT_TRUE(runUntilImpact(race, 100, [&] { race.frame(); })) << "the car reached the foam barrier";
    EXPECT_GT(race.car().DriftPoints + race.car().TotalPoints, 1) << "it slid into it";
    EXPECT_TRUE(race.bankings().empty()) << "a layer-9 hit is no crash";
    for (int i = 0; i < 55; ++i) race.frame();
    EXPECT_TRUE(race.bankings().empty()) << "the drift is still in its grace";
}

TEST(DriftPayoutScenario, LeavingTheSceneMidDriftPaysNothing) {
    DriftRace race(1);
    // Into the second slide of the script, stopped while it is scoring.
    std::vector<Segment> partial(kScript.begin(), kScript.begin() + 4);
    race.drive(partial);
    const std::vector<Segment> intoSlide = {{4, 1, 0, false}, {0.5f, 1, 1, true}, {1.0f, 1, -0.7f, false}};
    race.drive(intoSlide);
    const size_t banked = race.bankings().size();
    ASSERT_GT(race.car().DriftPoints, 1) << "a drift is in progress";
    const int cashBefore = DriftRace::cash();

    race.engine().loadScene(TestPad::kSceneName);
    race.engine().runFrame(kStep);  // the old scene goes at the end of this frame
    race.engine().runFrame(kStep);  // the new car spawns
    auto* fresh = race.engine().findObjectOfType<Zavor_CarControllerV3>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->TotalPoints, 0);
    race.engine().runFrames(200, kStep);
    EXPECT_EQ(DriftRace::cash(), cashBefore) << "the unbanked points are lost";
    EXPECT_EQ(race.bankings().size(), banked);
}

// A save that refuses writes (the disk filled up) from its making until
// `full` is cleared, the way SQLite's "database or disk is full" reaches the
// game: through the store's write hook.
struct RefusingSave {
    bool full = true;
    RefusingSave() {
        eng::PrefStore::current().beforeWrite = [this](std::string_view) {
            if (full) throw eng::PrefStoreError("writing failed: database or disk is full");
        };
    }
    ~RefusingSave() { eng::PrefStore::current().beforeWrite = nullptr; }
};

// Drifts that end while the save refuses writes mid-race: the car must still
// answer its driver, and each drift ends, banks and restarts its combo on
// the step it would with a working save (its total on the dashboard, the
// next slide a drift of its own, scored from the combo's start); only the
// cash waits, and it is paid whole and once at the first step the save takes
// writes again.
TEST(DriftPayoutScenario, PayoutRefusedBySaveEndsTheDriftsOnTimeAndPaysTheirCashOnceWhenItTakesWritesAgain) {
    const std::vector<Segment> twoSlides(kScript.begin(), kScript.begin() + 10);
    std::vector<Banking> expected;
    {
        DriftRace race(1);
        race.drive(twoSlides);
        expected = race.bankings();
    }
    ASSERT_EQ(expected.size(), 2u) << "two slides, each left to bank";

    DriftRace race(1);
    eng::log::clearLines();
    RefusingSave save;
    const int cashBefore = DriftRace::cash();
    race.drive(twoSlides);
    ASSERT_EQ(race.bankings().size(), expected.size()) << "each drift ended on its own";
    int owed = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(race.bankings()[i].frame, expected[i].frame) << "drift " << i;
        EXPECT_EQ(race.bankings()[i].points, expected[i].points) << "drift " << i;
        EXPECT_EQ(race.bankings()[i].paid, 0) << "drift " << i << ": the save took nothing";
        owed += expected[i].paid;
    }
    EXPECT_EQ(race.car().DriftPoints, 0);
    EXPECT_EQ(race.car().comboCountValue(), 1);
    EXPECT_EQ(race.label("Drift Points"), "") << "the finished drift leaves the dashboard";
    EXPECT_EQ(race.label("Total"), "合计: " + std::to_string(std::lround(race.car().TotalPoints)));

    // Steering and brakes still work while the cash waits. Speeds from the
    // body (km/h): the controller's own reading is part of what would stop.
    const auto bodyKmh = [&] { return eng::length(race.car().rigidBody()->velocity()) * 3.6f; };
    eng::WheelPhysics* frontLeft = race.car().FrontLeftWheelCollider->wheelCollider();
    race.drive({{2.0f, 1, 0, false, true}});
    const float kmhBefore = bodyKmh();
    race.drive({{1.0f, -1, 0, false}});
    EXPECT_LT(bodyKmh(), kmhBefore - 20) << "the brakes answer (" << kmhBefore << " km/h before)";
    race.drive({{0.1f, 0, 1, false}});  // too short a turn to start a slide
    EXPECT_GT(frontLeft->steerAngle, 5) << "the front wheels turn to the right";
    EXPECT_EQ(DriftRace::cash(), cashBefore);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "drift payout not saved yet"), 1u)
        << "said once for the run of refusals";

    save.full = false;
    const size_t banked = race.bankings().size();
    race.engine().runFrame(kStep);  // not race.frame(): the cash moves with no drift banking in this frame
    EXPECT_EQ(DriftRace::cash(), cashBefore + owed) << "paid at the first step the save took it";
    EXPECT_TRUE(eng::log::contains("drift payout saved after the save refused it"));
    race.drive({{1.0f, 0, 0, false}});  // checks that the cash stays put
    EXPECT_EQ(DriftRace::cash(), cashBefore + owed) << "paid once";
    EXPECT_EQ(race.bankings().size(), banked);
}

// A hard hit while the save refuses writes banks the drift at once and
// restarts its combo all the same; its cash waits for the save.
TEST(DriftPayoutScenario, HardWallHitWhileTheSaveRefusesWritesStillBanksAtOnce) {
    const eng::Vec3 spawn = shortOf(TestPad::kCrashWallFace);
    DriftRace race(1, &spawn);
    RefusingSave save;
    const int cashBefore = DriftRace::cash();
    slideInto(race);
    float pointsBefore = 0;
    for (int i = 0; i < 100 && race.bankings().empty(); ++i) {
        pointsBefore = race.car().DriftPoints;
        race.frame();
    }
    ASSERT_EQ(race.bankings().size(), 1u) << "the hit banked the drift";
    EXPECT_FALSE(race.bankings()[0].atStepStart) << "banked by the impact";
    EXPECT_GT(pointsBefore, 1);
    EXPECT_EQ(race.car().DriftPoints, 0);
    EXPECT_EQ(race.car().comboCountValue(), 1);
    EXPECT_EQ(DriftRace::cash(), cashBefore);
    save.full = false;
    race.engine().runFrame(kStep);
    EXPECT_EQ(DriftRace::cash(), cashBefore + static_cast<int>(std::nearbyint(race.bankings()[0].points)));
}

}  // namespace
