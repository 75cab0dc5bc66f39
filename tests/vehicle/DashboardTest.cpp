// The race dashboard: what the labels show for the car's values, when they
// refresh, the rpm needle, hiding, and the stored master volume.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "engine/ui/UI.h"
#include "vehicle/PosedCar.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_DashboardInputs.h"
#include "vehicle/Zavor_UIDashboardButton.h"
#include "vehicle/Zavor_UIDashboardDisplay.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

// Drives the race dashboard end to end: a test sets values on a posed car, runs frames, and reads
// the label texts and the needle's rotation. Data goes from the car to Zavor_DashboardInputs,
// which copies it and turns the needle, and from there to Zavor_UIDashboardDisplay, which writes
// the labels on its own slower timer. Tests therefore run two frames before reading a label, while
// one is enough for the needle. Settings, preferences and master volume are shared beyond a single
// test, so SetUp gives each test a known start, and values read on enabling must be set before
// buildDashboard.
class Dashboard : public ::testing::Test {
protected:
    // The preference store is in memory, so no volume saved on the machine leaks in. The master
    // volume is put back to 1 because the display overwrites it from the store whenever a
    // dashboard is enabled.
    void SetUp() override {
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        eng::Audio::setMasterVolume(1);
        car = &engine.createObject("Car").addComponent<PosedCar>();
    }
    // Undoes the settings some tests change, such as units or uiType, so that later tests in the
    // same process do not inherit them.
    void TearDown() override {
        Zavor_Settings::resetForTests();
        eng::PrefStore::setCurrent(nullptr);
    }

    // Returns a plain pointer; the label object itself belongs to the engine and stays valid only
    // as long as the engine and that object do.
    eng::Text* label(eng::GameObject& parent, const char* name) {
        eng::GameObject& o = engine.createObject(name, &parent.transform());
        o.addComponent<eng::UIRect>();
        return &o.addComponent<eng::Text>();
    }
    // The dashboard as a track scene holds it: collector, display, labels, needle.
    void buildDashboard() {
        board = &engine.createObject("Dashboard");
        board->addComponent<eng::Canvas>();
        kmh = label(*board, "KMH");
        gear = label(*board, "Gear");
        drift = label(*board, "Drift");
        combo = label(*board, "Combo");
        total = label(*board, "Total");
        needle = &engine.createObject("Needle", &board->transform());
        needle->addComponent<eng::UIRect>();
        // The collector is added while the board is active, unlike the display, and gets its car
        // only at the end through GetVehicle.
        inputs = &board->addComponent<Zavor_DashboardInputs>();
        inputs->RPMNeedle.reset(needle);
        board->setActive(false);  // labels are assigned before the display's first enable
        display = &board->addComponent<Zavor_UIDashboardDisplay>();
        display->KMHLabel.reset(kmh);
        display->GearLabel.reset(gear);
        display->DriftPoints.reset(drift);
        display->Combo.reset(combo);
        display->Total.reset(total);
        // Activating the board gives the display its first enable, which also applies the stored
        // volume.
        board->setActive(true);
        inputs->GetVehicle(car);
    }
    // Frames of 0.02 s: one label refresh every second frame.
    void frames(int n) { engine.runFrames(n, 0.02f); }

    // Owns the objects that the pointers below refer to. They are all null until SetUp or
    // buildDashboard fills them, so a test that reads a label has to build the dashboard first.
    eng::Engine engine;
    Zavor_CarControllerV3* car = nullptr;
    eng::GameObject* board = nullptr;
    eng::GameObject* needle = nullptr;
    Zavor_DashboardInputs* inputs = nullptr;
    Zavor_UIDashboardDisplay* display = nullptr;
    eng::Text *kmh = nullptr, *gear = nullptr, *drift = nullptr, *combo = nullptr, *total = nullptr;
};

// 12.5 is the telling case: rounding halves to even would print 12, while 13.5 gives 14 under
// either rule.
TEST(DashboardFormat, WholeNumbersRoundHalvesAwayFromZero) {
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(12.5f), "13");
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(13.5f), "14");
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(99.4f), "99");
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(99.6f), "100");
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(-2.5f), "-3");
    // A small negative value must lose its sign; plain "%.0f" would print "-0" here.
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(-0.4f), "0");
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(0), "0");
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(3.0e9f), "3000000000") << "no separators, no int overflow";
    // Both sides of the whole-number printer's range print as "%.0f" does.
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(-999999986991104.0f), "-999999986991104");
    // A float cannot hold 1e15 exactly; the nearest one is 999999986991104, so the text shows the
    // stored value and not the literal.
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(1.0e15f), "999999986991104");
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(1.0e20f), "100000002004087734272");
    // Close to the largest float: 39 digits and a sign, so a fixed text buffer needs at least 41
    // characters with the terminator.
    EXPECT_EQ(Zavor_UIDashboardDisplay::formatWhole(-3.0e38f), "-300000000549775575777803994281145270272");
}

struct DriftLabelCase {
    float points;
    int walltapQ;
    const char* driftText;
    bool showsCombo;
};

class DashboardDriftLabels : public Dashboard, public ::testing::WithParamInterface<DriftLabelCase> {};

// Combo has no condition of its own: it shows ComboText exactly when the drift label shows points,
// and is empty otherwise.
TEST_P(DashboardDriftLabels, PrefixAndPointsShowOnlyAboveOnePoint) {
    const DriftLabelCase c = GetParam();
    buildDashboard();
    car->DriftPoints = c.points;
    car->walltapQ = c.walltapQ;
    car->ComboText = "X3";
    frames(2);
    EXPECT_EQ(drift->text, c.driftText);
    EXPECT_EQ(combo->text, c.showsCombo ? "X3" : "");
}

// The limit is strict: 1.0 shows nothing, while 1.5 shows and is rounded to 2. walltapQ picks the
// prefix: 1 gives 飘移 (drift), while both 20 and 0 give 撞墙 (hitting a wall), so the wall text is
// not tied to one value.
INSTANTIATE_TEST_SUITE_P(Table, DashboardDriftLabels,
                         ::testing::Values(DriftLabelCase{1.0f, 1, "", false},
                                           DriftLabelCase{0.0f, 1, "", false},
                                           DriftLabelCase{1.5f, 1, "飘移: 2", true},
                                           DriftLabelCase{12.5f, 1, "飘移: 13", true},
                                           DriftLabelCase{300.0f, 20, "撞墙: 300", true},
                                           DriftLabelCase{99.4f, 0, "撞墙: 99", true}));

// The gear field is an index from 0, so 2 is expected to read "3". The name only labels a failing
// row.
struct SpeedGearCase {
    const char* name;
    Zavor_Settings::Units units;
    float kmh;
    int gear;
    int direction;
    bool changing;
    const char* speedText;
    const char* gearText;
};

class DashboardSpeedGear : public Dashboard, public ::testing::WithParamInterface<SpeedGearCase> {};

TEST_P(DashboardSpeedGear, SpeedInChosenUnitsAndGearLetter) {
    const SpeedGearCase c = GetParam();
    Zavor_Settings::Instance().units = c.units;
    buildDashboard();
    car->speed = c.kmh;
    car->currentGear = c.gear;
    car->direction = c.direction;
    car->changingGear = c.changing;
    frames(2);
    EXPECT_EQ(kmh->text, c.speedText) << c.name;
    EXPECT_EQ(gear->text, c.gearText) << c.name;
}

// 100 km/h is about 62.1 mph, shown as "62 MPH"; km/h carries no unit. For the gear letter a
// running change comes first: direction -1 gives "R", but "N" while changingGear is set.
INSTANTIATE_TEST_SUITE_P(
    Table, DashboardSpeedGear,
    ::testing::Values(
        SpeedGearCase{"MPH", Zavor_Settings::Units::MPH, 100, 2, 1, false, "62 MPH", "3"},
        SpeedGearCase{"km/h rounds up", Zavor_Settings::Units::KMH, 99.6f, 0, 1, false, "100", "1"},
        SpeedGearCase{"reverse", Zavor_Settings::Units::KMH, 12.4f, 0, -1, false, "12", "R"},
        SpeedGearCase{"shifting out of reverse", Zavor_Settings::Units::KMH, 3, 0, -1, true, "3", "N"},
        SpeedGearCase{"shifting forward", Zavor_Settings::Units::KMH, 80, 3, 1, true, "80", "N"}));

TEST_F(Dashboard, LabelsRefreshEvery004sOfGameTimeAndFreezeWhenPaused) {
    buildDashboard();
    car->TotalPoints = 12.5f;
    frames(1);
    EXPECT_EQ(total->text, "") << "first refresh after 0.04 s";
    frames(1);
    EXPECT_EQ(total->text, "合计: 13");
    car->TotalPoints = 40;
    // Ten frames of 0.02 s would normally hold five refreshes. With the time scale at 0 none may
    // happen, so the label keeps 13 although the car already has 40.
    engine.time().timeScale = 0;
    frames(10);
    EXPECT_EQ(total->text, "合计: 13") << "no game time passes while paused";
    engine.time().timeScale = 1;
    frames(2);
    EXPECT_EQ(total->text, "合计: 40");
    // Pausing and resuming must carry on with the same loop; a second one would refresh the labels
    // twice as often.
    EXPECT_EQ(display->runningRoutineCount("LateDisplay"), 1);
}

// Labels are written only when their text changes: a value going back and
// forth, a drift label hidden and shown again with the same text, and a label
// overwritten by someone else while the value stays must each show the
// display's text after the next refresh.
TEST_F(Dashboard, EveryRefreshShowsTheCurrentTextWhateverWasShownBefore) {
    buildDashboard();
    struct Step { float kmh; float total; float drift; const char* comboText; };
    struct Shown { const char* kmh; const char* total; const char* drift; const char* combo; };
    // Step 1 sets drift to 0, which must blank the combo too although ComboText is still "X2".
    // Step 2 returns to the values of step 0, so a display that skipped writing because it had
    // shown them before would leave the labels empty. The last two steps change only the combo.
    const Step steps[] = {{12, 5, 20, "X2"}, {40, 9, 0, "X2"}, {12, 5, 20, "X2"}, {12, 5, 20, "X3"}, {12, 5, 20, "X2"}};
    const Shown shown[] = {{"12", "合计: 5", "飘移: 20", "X2"},
                           {"40", "合计: 9", "", ""},
                           {"12", "合计: 5", "飘移: 20", "X2"},
                           {"12", "合计: 5", "飘移: 20", "X3"},
                           {"12", "合计: 5", "飘移: 20", "X2"}};
    for (int i = 0; i < 5; ++i) {
        car->speed = steps[i].kmh;
        car->TotalPoints = steps[i].total;
        car->DriftPoints = steps[i].drift;
        car->ComboText = steps[i].comboText;
        frames(2);
        EXPECT_EQ(kmh->text, shown[i].kmh) << "step " << i;
        EXPECT_EQ(total->text, shown[i].total) << "step " << i;
        EXPECT_EQ(drift->text, shown[i].drift) << "step " << i;
        EXPECT_EQ(combo->text, shown[i].combo) << "step " << i;
    }

    // The car's values stay as they were, so a display that compared only values with its last
    // ones would leave the foreign text. It has to check what the label really holds.
    kmh->text = "overwritten";
    total->text.clear();
    gear->text = "5";
    frames(2);
    EXPECT_EQ(kmh->text, "12");
    EXPECT_EQ(total->text, "合计: 5");
    EXPECT_EQ(gear->text, "1");
}

TEST_F(Dashboard, CollectorCopiesOnlyFromAControllablePlayerCar) {
    buildDashboard();
    car->speed = 50;
    car->engineRPM = 7000;
    frames(1);
    EXPECT_EQ(inputs->KMH, 50);
    // The angle is rpm / 50, so 7000 gives 140. The needle turns by the negative angle, which
    // reads back as 360 - 140 = 220.
    EXPECT_FLOAT_EQ(inputs->RPMNeedleRotation, 140);
    EXPECT_NEAR(needle->transform().eulerAngles().z, 360 - 140, 1e-3f);

    car->canControl = false;
    car->speed = 90;
    car->DriftPoints = 33;
    // The label is first written during these frames. It shows the collector's kept 50 and not the
    // car's 90, so the display reads the collector and not the car.
    frames(2);
    EXPECT_EQ(inputs->KMH, 50) << "the last values stay on screen";
    EXPECT_EQ(kmh->text, "50");
    // Control is given back so that AIController alone is what blocks the copy in the second half.
    car->canControl = true;
    car->AIController = true;
    frames(2);
    EXPECT_EQ(inputs->KMH, 50);
}

// The needle keeps the pitch and yaw it has (a dashboard tilted in its
// scene) and takes the rpm's angle as its roll: the very rotation that
// setting the Euler angles read back, roll replaced, gives. The kept sines of
// the tilt must follow a tilt changed between frames, and hold over frames
// where it stays.
TEST_F(Dashboard, NeedleKeepsItsTiltBitForBitAndTakesUpAChangedOne) {
    buildDashboard();
    board->transform().setEulerAngles({0, 0, 7});  // the needle's rotation is kept in the board's frame
    eng::GameObject& reference = engine.createObject("Reference", &board->transform());
    struct Step {
        bool tilt;        // give the needle a new rotation before the frame
        eng::Vec3 euler;  // degrees
        float rpm;
    };
    // Rows without a tilt keep the previous one while the rpm changes. The row that returns to
    // (12, -30, 40) keeps the rpm at 4321, so an update skipped because the rpm had not changed
    // would be caught.
    const Step steps[] = {{true, {0, 0, 0}, 900},       {false, {}, 3100.5f}, {false, {}, 7000},
                          {true, {12, -30, 40}, 7000},  {false, {}, 6500},    {false, {}, 2},
                          {true, {350, 95, 0}, 4321},   {true, {12, -30, 40}, 4321},
                          {true, {0, 0, 180}, 0},       {false, {}, 8000}};
    for (const Step& step : steps) {
        if (step.tilt) needle->transform().setEulerAngles(step.euler);
        car->engineRPM = step.rpm;
        // Read before the frame, while the needle still has its old roll. The reference takes this
        // pitch and yaw with a roll of -rpm / 50, for example -62.01 at 3100.5 rpm.
        const eng::Vec3 e = needle->transform().eulerAngles();
        reference.transform().setEulerAngles({e.x, e.y, -step.rpm / 50});
        frames(1);
        // Compares bits instead of using a tolerance, so a shortcut in the needle's maths must
        // give exactly the result of the full Euler path.
        EXPECT_TRUE(eng::sameBits(needle->transform().rotation(), reference.transform().rotation()))
            << step.euler.x << " " << step.euler.y << " rpm " << step.rpm;
    }
}

TEST_F(Dashboard, ReEnablingClearsDriftLabelsAndRunsOneLoop) {
    buildDashboard();
    car->DriftPoints = 20;
    car->ComboText = "X2";
    frames(2);
    ASSERT_EQ(drift->text, "飘移: 20");
    // No frame runs before the checks, so the labels must be cleared by enabling itself and not by
    // the next refresh.
    display->setEnabled(false);
    display->setEnabled(true);
    EXPECT_EQ(drift->text, "");
    EXPECT_EQ(combo->text, "");
    // A second round of switching off and on would pile up loops if each enable started one while
    // an old one was still running.
    display->setEnabled(false);
    display->setEnabled(true);
    EXPECT_EQ(display->runningRoutineCount("LateDisplay"), 1);
}

TEST_F(Dashboard, UiTypeNoneHidesTheDashboardOnItsFirstFrame) {
    Zavor_Settings::Instance().uiType = Zavor_Settings::UIType::None;
    buildDashboard();
    // Hiding waits for the first frame: building the dashboard alone leaves it active.
    EXPECT_TRUE(board->activeSelf());
    frames(1);
    EXPECT_FALSE(board->activeSelf());
    EXPECT_FALSE(inputs->enabled());
    // The speed is raised only after hiding, so KMH staying at 0 shows that the disabled collector
    // no longer copies from the car.
    car->speed = 70;
    frames(5);
    EXPECT_EQ(inputs->KMH, 0);
}

TEST_F(Dashboard, StoredVolumeSetsTheMasterVolumeWhenEnabled) {
    // Stored as a whole percentage, 35 for 0.35, and written before the dashboard is built because
    // the volume is read when the display is enabled.
    eng::PrefStore::current().setInt("Volume", 35);
    buildDashboard();
    EXPECT_FLOAT_EQ(eng::Audio::masterVolume(), 0.35f);
    eng::PrefStore::current().deleteKey("Volume");
    display->UpdateVolume();
    EXPECT_FLOAT_EQ(eng::Audio::masterVolume(), 0) << "absent reads as 0 here";
}

TEST_F(Dashboard, RegisteringACarRefreshesTheDashboardButtons) {
    eng::GameObject& b = engine.createObject("ABS button");
    b.addComponent<eng::UIRect>();
    eng::Image& image = b.addComponent<eng::Image>();
    // The button is added to an inactive object so that its type is set before it is first
    // enabled, the same order buildDashboard uses for the display.
    b.setActive(false);
    auto& button = b.addComponent<Zavor_UIDashboardButton>();
    button._buttonType = Zavor_UIDashboardButton::ButtonType::ABS;
    b.setActive(true);
    car->ABS = false;
    buildDashboard();  // GetVehicle
    EXPECT_FLOAT_EQ(image.color.r, 0.25f);
    car->ABS = true;
    // No frame runs between the change and the check, so the button's new look must come from
    // GetVehicle itself.
    inputs->GetVehicle(car);
    EXPECT_FLOAT_EQ(image.color.r, 1);
}

}  // namespace
