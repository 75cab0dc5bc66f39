// Drift scoring, combos, banking and payout of the vehicle controller, driven
// step by step through DriftFunc with the detection values posed directly, so
// each case pins the exact 32-bit arithmetic of one rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "engine/physics/Collider.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

// Poses a detection result on a car, runs one scoring step and checks points, combo, quota, grace
// and the stored balance against hand-worked numbers. A step sets driftingNow, driftAngle and
// speed, then calls DriftFunc, which in turn leaves its results on the car for the next step to
// build on. Points gathered while sliding are held back until a banking, through lost grace or
// DriftCollision, pays them into PlayerValues and restarts the combo from MULT. SetUp gives each
// test a fresh in-memory store with 1000 in it, so earnings are read as the difference from 1000.
// The detection table is the exception: it drives DriftVariables and checks the values the other
// tests pose.
class DriftScoring : public ::testing::Test {
protected:
    void SetUp() override {
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        PlayerValues::setValue("PLAYERMONEY", "1000");
        // An inactive object runs no hooks: only the scoring code under test acts.
        eng::GameObject& object = engine.createObject("Car");
        object.setActive(false);
        car = &object.addComponent<Zavor_CarControllerV3>();
        eng::GameObject& zone = engine.createObject("Wall zone");
        zone.setActive(false);
        wall = &zone.addComponent<eng::BoxCollider>();
        wall->isTrigger = true;
    }
    void TearDown() override {
        Zavor_Settings::resetForTests();
        // The fixture's engine member is destroyed only after TearDown returns, so the car goes
        // away with no store set.
        eng::PrefStore::setCurrent(nullptr);
    }

    // One physics step of scoring with the previous step's detection posed.
    void slide(float angle, float speedKmh) {
        car->driftingNow = true;
        car->driftAngle = angle;
        car->speed = speedKmh;
        // DriftVariables is left out on purpose: this car has no rear-right wheel, so that call
        // would clear the posed flag and angle before they were scored.
        car->DriftFunc();
    }
    void noSlide() {
        // Speed keeps its last value; only the flag and angle change, and a step without a slide
        // earns nothing.
        car->driftingNow = false;
        car->driftAngle = 0;
        car->DriftFunc();
    }
    int cashEarned() const { return PlayerValues::playerMoney() - 1000; }

    eng::Engine engine;
    // Borrowed pointers into objects created in the engine above; SetUp sets them anew for each
    // test.
    Zavor_CarControllerV3* car = nullptr;
    eng::Collider* wall = nullptr;
};

// The first four values are input, the last two the expected result. The angle is 0.75 x slip, so
// 0.4 gives 0.3, but only if the step before was already drifting and the speed is above 1 km/h.
// The new flag depends on this step's slip alone: its magnitude must exceed 0.25.
struct DetectionCase {
    const char* name;
    bool wasDrifting;  // detection of the step before
    bool grounded;
    float slip;        // rear-right sideways slip
    float speedKmh;
    float driftAngle;
    bool driftingNow;
};

class DriftDetection : public DriftScoring, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(DriftDetection, RearRightSlipDecidesTheDrift) {
    const DetectionCase c = GetParam();
    // The rear-right wheel, posed through its contact report; the car's other
    // wheels play no part in detection.
    eng::GameObject& rr = engine.createObject("RR", &car->transform());
    auto& physics = rr.addComponent<eng::WheelPhysics>();
    car->RearRightWheelCollider = &rr.addComponent<Zavor_WheelCollider>();
    eng::WheelHit hit{};
    hit.sidewaysSlip = c.slip;
    // Well above the 0.25 limit in every case, so reading the forward slip by mistake would turn
    // the "0.25 is no drift" row into a drift.
    hit.forwardSlip = 0.9f;
    // With grounded false the report still carries its slip of 0.8; the airborne row passes only
    // if that slip is ignored.
    physics.setGroundHitForTests(hit, c.grounded);

    // DriftVariables uses the old flag for the angle before replacing it, which is why a slide's
    // first step has angle 0 and its last one still has an angle.
    car->driftingNow = c.wasDrifting;
    car->speed = c.speedKmh;
    car->DriftVariables();
    EXPECT_FLOAT_EQ(car->driftAngle, c.driftAngle) << c.name;
    EXPECT_EQ(car->driftingNow, c.driftingNow) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DriftDetection,
    ::testing::Values(
        DetectionCase{"slide starts: angle waits a step", false, true, 0.4f, 60, 0, true},
        DetectionCase{"slide goes on", true, true, 0.4f, 60, 0.75f * 0.4f, true},
        DetectionCase{"to the left", true, true, -0.6f, 60, 0.75f * -0.6f, true},
        DetectionCase{"slide ends: last angle still counts", true, true, 0.1f, 60, 0.75f * 0.1f, false},
        DetectionCase{"0.25 is no drift", false, true, 0.25f, 60, 0, false},
        DetectionCase{"-0.26 is one", false, true, -0.26f, 60, 0, true},
        DetectionCase{"1 km/h scores no angle", true, true, 0.5f, 1, 0, true},
        DetectionCase{"wheel in the air", true, false, 0.8f, 60, 0, false}));

TEST_F(DriftScoring, CarWithoutRearRightWheelNeverDrifts) {
    // Starts from true so that the test proves the flag is cleared, not merely left at its
    // default.
    car->driftingNow = true;
    car->speed = 80;
    car->DriftVariables();
    EXPECT_EQ(car->driftAngle, 0);
    EXPECT_FALSE(car->driftingNow);
}

TEST_F(DriftScoring, SteadySlideMeetsTheFirstQuotaAfter139Steps) {
    // 0.6 x 60 x 1 x 1 x 0.01 in float is 0.359999985 a step; 139 steps leave
    // the quota of 50 at about -0.04, 138 leave it positive.
    std::vector<std::string> texts;
    int steps = 0;
    while (car->pointsToNextComboValue() > 0) {
        slide(0.6f, 60);
        texts.push_back(car->ComboText);
        ++steps;
        // Ends the test if points stop accruing, since the loop would otherwise never finish.
        ASSERT_LT(steps, 1000);
    }
    EXPECT_EQ(steps, 139);
    EXPECT_NEAR(car->DriftPoints, 139 * 0.36f, 1e-3f);
    EXPECT_NEAR(car->DriftPoints / steps, 0.36f, 1e-6f);
    EXPECT_NEAR(car->pointsToNextComboValue(), -0.04f, 1e-3f);

    // Text uses the points before the step: nothing until they pass 1 (after
    // three steps, 1.08), then the multiplier.
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[2], "");
    EXPECT_EQ(texts[3], "X1");
    EXPECT_EQ(texts[138], "X1");
    // Step 139 met the quota only after its text had been chosen, so the call for a combo first
    // shows on step 140.
    slide(0.6f, 60);
    EXPECT_EQ(car->ComboText, "Ready For Combo!");
    // The sampled angle is on the same side, 0.6 / 0.6 = 1, and a combo needs a quotient below
    // -0.5.
    EXPECT_EQ(car->comboCountValue(), 1);  // no swing, no combo
    EXPECT_EQ(car->continueDriftTimeValue(), 60);
}

// The quotient is prevAngle / angle, so 0.6 to -0.5 gives -1.2. A combo also needs a quota of 0 or
// less and a count below 16; it then adds mult to the count.
struct SwingCase {
    const char* name;
    float prevAngle;
    float angle;
    int mult;
    int comboBefore;
    float quotaBefore;
    int comboAfter;  // comboBefore when the step is no direction change
};

class DriftSwing : public DriftScoring, public ::testing::WithParamInterface<SwingCase> {};

TEST_P(DriftSwing, ComboIsTakenOnlyOnAQuotientBelowMinusHalf) {
    const SwingCase& c = GetParam();
    car->setMult(c.mult);
    car->setDriftState(c.comboBefore, c.quotaBefore, c.prevAngle, 0);
    slide(c.angle, 60);
    EXPECT_EQ(car->comboCountValue(), c.comboAfter) << c.name;
    // Rows that keep their count are checked for the count alone. For 0.6 to -0.5 at mult 1 the
    // combo becomes 2 before the step is scored: the gain is 0.5 x 60 x 1 x 2 x 0.01 = 0.6 and the
    // quota 100 - 0.6 = 99.4.
    if (c.comboAfter != c.comboBefore) {
        // New quota 50 x combo, less what this very step earned at the new combo.
        const float gain = std::fabs(c.angle) * 60.0f * 1.0f * static_cast<float>(c.comboAfter) * 0.01f;
        EXPECT_FLOAT_EQ(car->DriftPoints, gain) << c.name;
        EXPECT_FLOAT_EQ(car->pointsToNextComboValue(), static_cast<float>(c.comboAfter * 50) - gain) << c.name;
    }
}

// The zero rows rely on IEEE division: the signs of both operands decide between -inf, which is
// below -0.5, and +inf, which is not. NaN compares false with everything, so 0 over 0 takes no
// combo. A guard against division by zero would change these results.
INSTANTIATE_TEST_SUITE_P(
    QuotientTable, DriftSwing,
    ::testing::Values(
        SwingCase{"swing 0.6 to -0.5 (-1.2)", 0.6f, -0.5f, 1, 1, 0, 2},
        SwingCase{"doubled race: 2 to 4", 0.6f, -0.5f, 2, 2, 0, 4},
        SwingCase{"swing 0.6 to -1.5 (-0.4) more than doubles", 0.6f, -1.5f, 1, 1, 0, 1},
        SwingCase{"exactly -0.5 is no swing", 0.5f, -1.0f, 1, 1, 0, 1},
        SwingCase{"quota still open", 0.6f, -0.5f, 1, 1, 0.01f, 1},
        SwingCase{"same side", 0.6f, 0.5f, 1, 1, 0, 1},
        SwingCase{"-0.6 over +0 is -inf", -0.6f, +0.0f, 1, 1, 0, 2},
        SwingCase{"+0.6 over +0 is +inf", 0.6f, +0.0f, 1, 1, 0, 1},
        SwingCase{"+0.6 over -0 is -inf", 0.6f, -0.0f, 1, 1, -3, 2},
        SwingCase{"-0.6 over -0 is +inf", -0.6f, -0.0f, 1, 1, 0, 1},
        SwingCase{"0 over 0 is NaN", 0.0f, 0.0f, 1, 1, 0, 1},
        SwingCase{"0 over -0 is NaN", 0.0f, -0.0f, 1, 1, 0, 1},
        SwingCase{"combo 15 still takes one", 0.6f, -0.5f, 1, 15, 0, 16},
        SwingCase{"doubled combo 14 tops out at 16", 0.6f, -0.5f, 2, 14, 0, 16},
        SwingCase{"combo 16 takes no more", 0.6f, -0.5f, 1, 16, 0, 16},
        SwingCase{"MULT absent adds nothing", 0.6f, -0.5f, 0, 0, 0, 0}));

TEST_F(DriftScoring, PreviousAngleIsSampledEveryThirdDriftingStep) {
    // Against the stale 0.2 a swing to -1.0 is only -0.2; against a fresh
    // sample of 0.9 it is -0.9. So the combo shows when the sample was taken.
    car->setDriftState(1, 0, 0.2f, 0);
    slide(0.9f, 60);
    slide(0.9f, 60);
    slide(-1.0f, 60);  // third step: compared with 0.2, then -1.0 is sampled
    EXPECT_EQ(car->comboCountValue(), 1);

    // Poses 0.2 and a met quota again, because the third step above replaced the sample with -1.0.
    car->setDriftState(1, 0, 0.2f, 0);
    slide(0.9f, 60);
    slide(0.9f, 60);
    slide(0.9f, 60);   // 0.9 sampled here
    slide(-1.0f, 60);
    EXPECT_EQ(car->comboCountValue(), 2);
}

TEST_F(DriftScoring, DriftBanksOnThe61stStepWithoutSlide) {
    for (int i = 0; i < 10; ++i) slide(0.6f, 60);
    const float points = car->DriftPoints;
    for (int i = 0; i < 60; ++i) noSlide();
    EXPECT_EQ(car->DriftPoints, points) << "grace of 60 steps (1.2 s at 0.02 s)";
    // The last slide refilled the grace to 60 and each idle step took one off. Reaching 0 does not
    // bank yet; the next idle step finds 0 and does.
    EXPECT_EQ(car->continueDriftTimeValue(), 0);
    EXPECT_EQ(cashEarned(), 0);
    noSlide();
    EXPECT_EQ(car->DriftPoints, 0);
    EXPECT_EQ(cashEarned(), 4);  // 3.6 rounds to 4
    EXPECT_FLOAT_EQ(car->TotalPoints, points);
    EXPECT_EQ(car->continueDriftTimeValue(), 60);
    noSlide();
    EXPECT_EQ(cashEarned(), 4) << "nothing more to bank";
}

TEST_F(DriftScoring, SlideResumedOnThe60thGraceStepContinuesTheDrift) {
    car->setDriftState(3, 20, 0, 0);
    // Ten steps at combo 3 earn 10.8, less than the quota of 20, so no combo can be taken and the
    // count stays 3.
    for (int i = 0; i < 10; ++i) slide(0.6f, 60);
    for (int i = 0; i < 59; ++i) noSlide();
    EXPECT_EQ(car->continueDriftTimeValue(), 1);
    slide(0.6f, 60);
    EXPECT_EQ(car->continueDriftTimeValue(), 60);
    EXPECT_EQ(car->comboCountValue(), 3) << "combo kept through the grace";
    EXPECT_NEAR(car->DriftPoints, 11 * 0.36f * 3, 1e-3f);
    for (int i = 0; i < 60; ++i) noSlide();
    EXPECT_EQ(cashEarned(), 0);
    noSlide();
    EXPECT_EQ(cashEarned(), 12);  // 11.88
    EXPECT_EQ(car->comboCountValue(), 1);
}

struct PayoutCase {
    float points;
    int paid;
};

class DriftPayout : public DriftScoring, public ::testing::WithParamInterface<PayoutCase> {};

// The balance gets whole numbers while TotalPoints keeps the fraction: 12.5 pays 12 but raises the
// total from 100 to 112.5. Negative points are taken off the balance, so -2.5 pays -2. Rounding
// halves up would fail the 12.5 and 2.5 rows.
TEST_P(DriftPayout, BankingPaysRoundedHalvesToEvenAndTotalsUnrounded) {
    const PayoutCase c = GetParam();
    car->setMult(2);
    car->setDriftState(6, -10, 0.5f, 2);
    car->DriftPoints = c.points;
    car->TotalPoints = 100;
    car->ComboText = "X6";
    noSlide();  // no grace left at the start: banks at once
    EXPECT_EQ(cashEarned(), c.paid);
    EXPECT_FLOAT_EQ(car->TotalPoints, 100 + c.points);
    EXPECT_EQ(car->DriftPoints, 0);
    EXPECT_EQ(car->ComboText, "");
    EXPECT_EQ(car->comboCountValue(), 2);
    EXPECT_FLOAT_EQ(car->pointsToNextComboValue(), 100);
    EXPECT_EQ(car->continueDriftTimeValue(), 60);
}

INSTANTIATE_TEST_SUITE_P(HalvesToEven, DriftPayout,
                         ::testing::Values(PayoutCase{12.5f, 12}, PayoutCase{13.5f, 14}, PayoutCase{2.5f, 2},
                                           PayoutCase{3.5f, 4}, PayoutCase{0.4f, 0}, PayoutCase{0.6f, 1},
                                           PayoutCase{12.49f, 12}, PayoutCase{-2.5f, -2}));

// Each banking is rounded by itself: 10.8 pays 11 and 18.0 pays 18, 29 in all, while the unrounded
// total is 28.8.
TEST_F(DriftScoring, EachBankingPaysAtOnceIntoTheStoredBalance) {
    for (int i = 0; i < 30; ++i) slide(0.6f, 60);  // 10.8
    for (int i = 0; i < 61; ++i) noSlide();
    EXPECT_EQ(PlayerValues::playerMoney(), 1011);
    for (int i = 0; i < 50; ++i) slide(0.6f, 60);  // 18.0
    for (int i = 0; i < 61; ++i) noSlide();
    EXPECT_EQ(PlayerValues::playerMoney(), 1029);
    EXPECT_NEAR(car->TotalPoints, 28.8f, 1e-3f);
}

TEST_F(DriftScoring, FirstQuotaIs50EvenInADoubledRaceThen100AfterBanking) {
    car->setMult(2);
    car->setDriftState(2, 50, 0, 0);
    slide(0.6f, 60);
    EXPECT_FLOAT_EQ(car->DriftPoints, 0.72f);
    EXPECT_FLOAT_EQ(car->pointsToNextComboValue(), 50 - 0.72f);
    // Banking restarts the quota at 50 x MULT, here 100, whatever was left of the posed 50.
    for (int i = 0; i < 61; ++i) noSlide();
    EXPECT_EQ(car->comboCountValue(), 2);
    EXPECT_FLOAT_EQ(car->pointsToNextComboValue(), 100);
}

TEST_F(DriftScoring, MultAbsentEarnsNothing) {
    car->setMult(0);
    car->setDriftState(0, 50, 0, 0);
    // Changes side every ten steps. With a combo of 0 the gain is 0.8 x 80 x 1 x 0 x 0.01 = 0, so
    // the quota stays at 50 and the swings count for nothing.
    for (int i = 0; i < 200; ++i) slide(i % 20 < 10 ? 0.8f : -0.8f, 80);
    EXPECT_EQ(car->DriftPoints, 0);
    EXPECT_EQ(car->comboCountValue(), 0);
    EXPECT_EQ(car->ComboText, "");
    for (int i = 0; i < 61; ++i) noSlide();
    EXPECT_EQ(cashEarned(), 0);
    EXPECT_EQ(car->TotalPoints, 0);
}

// "MULT" from a damaged save can be any 32-bit value: banking and a combo
// step work their counts in wrapping 32-bit arithmetic, like the game's
// other stored integers, never overflowing.
TEST_F(DriftScoring, DamagedMultWrapsTheComboCountsInsteadOfOverflowing) {
    // Works in 64 bits and keeps the low 32. For example, 50 x 50000000 = 2500000000 becomes
    // -1794967296, and -5 plus the smallest int becomes 2147483643.
    auto wrapped = [](long long v) { return static_cast<int>(static_cast<std::uint32_t>(v)); };
    for (const int mult : {50000000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), -1}) {
        SCOPED_TRACE(mult);
        car->setMult(mult);
        // From the second value on, this also banks the points left by the previous pass's swing.
        car->DriftCollision();  // banks and restarts the combo from MULT
        EXPECT_EQ(car->comboCountValue(), mult);
        EXPECT_FLOAT_EQ(car->pointsToNextComboValue(), static_cast<float>(wrapped(50LL * mult)));

        // A swing with the quota met takes the combo (a count at or below
        // the limit) and adds MULT again.
        car->setDriftState(-5, 0, 0.6f, 0);
        slide(-0.5f, 60);
        const int combo = wrapped(-5LL + mult);
        EXPECT_EQ(car->comboCountValue(), combo);
        EXPECT_TRUE(std::isfinite(car->DriftPoints));
    }
}

TEST_F(DriftScoring, ComboTextStates) {
    car->setMult(2);
    car->setDriftState(2, 50, 0, 0);
    slide(0.6f, 60);
    slide(0.6f, 60);
    EXPECT_EQ(car->ComboText, "") << "0.72 before the step: not above 1 yet";
    slide(0.6f, 60);
    EXPECT_EQ(car->ComboText, "X2") << "1.44 before the step";
    // A met quota outranks the multiplier in the text. The sampled angle of 0 makes the quotient
    // 0, so no combo is taken and the quota stays met.
    car->setDriftState(2, 0, 0, 0);
    slide(0.6f, 60);
    EXPECT_EQ(car->ComboText, "Ready For Combo!");
    car->setDriftState(16, 0, 0, 0);
    slide(0.6f, 60);
    EXPECT_EQ(car->ComboText, "X16") << "no combo above 15, so no call for one";
}

TEST_F(DriftScoring, WallTapMultipliesAfter034sAbove40Kmh) {
    car->onTriggerEntered(*wall);
    EXPECT_TRUE(car->walltappingNow());
    std::vector<int> q;
    for (int i = 0; i < 19; ++i) {
        slide(0.5f, 60);
        q.push_back(car->walltapQ);
    }
    // 17 steps of 0.02 s sum to 0.34 exactly in float, which is not above 0.34.
    EXPECT_EQ(q[16], 1);
    // Step 18 brings the clock to 0.36 s, and the factor applies within that same step.
    EXPECT_EQ(q[17], 20);
    EXPECT_EQ(q[18], 20);
    // setDriftState leaves DriftPoints alone, so the difference below is one step's gain: 0.5 x 60
    // x 20 x 1 x 0.01 = 6.
    const float before = car->DriftPoints;
    car->setDriftState(1, 10, 0, 0);
    slide(0.5f, 60);
    EXPECT_EQ(car->ComboText, "X20");
    EXPECT_FLOAT_EQ(car->DriftPoints - before, 0.5f * 60 * 20 * 1 * 0.01f);

    slide(0.5f, 40);  // not above 40 km/h
    EXPECT_EQ(car->walltapQ, 1);
    // The slow step dropped the factor but not the clock, so the multiplier is back at once
    // without another 0.34 s.
    slide(0.5f, 40.5f);
    EXPECT_EQ(car->walltapQ, 20);

    car->onTriggerLeft(*wall);
    EXPECT_FALSE(car->walltappingNow());
    EXPECT_EQ(car->walltapQ, 1);
    EXPECT_EQ(car->walltappingTimeValue(), 0);
}

TEST_F(DriftScoring, WallTapClockRunsOnlyWhileDrifting) {
    car->onTriggerEntered(*wall);
    for (int i = 0; i < 10; ++i) slide(0.5f, 60);
    // Idle steps neither advance nor clear the clock, which stays at 0.2 s.
    for (int i = 0; i < 50; ++i) noSlide();
    EXPECT_FLOAT_EQ(car->walltappingTimeValue(), 10 * 0.02f);
}

TEST_F(DriftScoring, WallTapWithQuotaMetShowsMultiplierAndStillTakesCombo) {
    car->onTriggerEntered(*wall);
    for (int i = 0; i < 20; ++i) slide(0.5f, 60);
    ASSERT_EQ(car->walltapQ, 20);
    car->setDriftState(1, 0, 0.6f, 0);
    slide(-0.5f, 60);
    EXPECT_EQ(car->ComboText, "X20") << "not Ready For Combo! while wall-tapping";
    EXPECT_EQ(car->comboCountValue(), 2);
}

// The tap is a flag, not a count of zones entered: two entries followed by one exit leave it off,
// and sliding on does not bring it back.
TEST_F(DriftScoring, LeavingEitherOfTwoOverlappingZonesEndsTheTap) {
    car->onTriggerEntered(*wall);
    car->onTriggerEntered(*wall);
    for (int i = 0; i < 20; ++i) slide(0.5f, 60);
    car->onTriggerLeft(*wall);
    slide(0.5f, 60);
    EXPECT_EQ(car->walltapQ, 1);
    EXPECT_FALSE(car->walltappingNow());
}

TEST_F(DriftScoring, DriftCollisionBanksAtOnceAndResetsTheCombo) {
    car->setMult(2);
    car->onTriggerEntered(*wall);
    for (int i = 0; i < 25; ++i) slide(0.5f, 60);
    ASSERT_EQ(car->walltapQ, 20);
    car->setDriftState(8, 10, 0, 0);
    const float points = car->DriftPoints;
    car->DriftCollision();
    // The expected pay is taken from the points held just before the hit; nearbyint rounds halves
    // to even in the default mode, as banking does. No grace has to run out first.
    EXPECT_EQ(cashEarned(), static_cast<int>(std::nearbyint(points)));
    EXPECT_EQ(car->DriftPoints, 0);
    // The car has not left the wall zone, so it is the hit itself that resets the factor.
    EXPECT_EQ(car->walltapQ, 1);
    EXPECT_EQ(car->comboCountValue(), 2);
    EXPECT_FLOAT_EQ(car->pointsToNextComboValue(), 100);

    // Even with nothing to bank, a hit restarts the combo.
    car->setDriftState(6, -5, 0, 0);
    car->DriftCollision();
    EXPECT_EQ(car->comboCountValue(), 2);
    // Unchanged from the first hit, because DriftPoints was already 0.
    EXPECT_EQ(cashEarned(), static_cast<int>(std::nearbyint(points)));
}

}  // namespace
