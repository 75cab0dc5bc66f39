// Touch and tilt controls of the race screen, on the real HUD layout, pressed
// through the UI service's pointer dispatch as a finger would.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "content/RaceHud.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Quality.h"
#include "engine/ui/UI.h"
#include "vehicle/PosedCar.h"
#include "vehicle/Zavor_DashboardInputs.h"
#include "vehicle/Zavor_MobileButtons.h"
#include "vehicle/Zavor_UIController.h"
#include "vehicle/Zavor_UIDashboardButton.h"
#include "vehicle/Zavor_UISteeringWheelController.h"
#include "vehicle_support/Zavor_Camera.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

constexpr int kScreenW = 1800, kScreenH = 900;

class TouchControls : public ::testing::Test {
protected:
    void SetUp() override {
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        eng::PrefStore::current().setInt("Gyro", 200);
        Zavor_Settings::resetForTests();
        Zavor_Settings& s = settings();
        s.controllerType = Zavor_Settings::ControllerType::Mobile;
        s.UIButtonSensitivity = 2;
        s.UIButtonGravity = 4;
        s.gyroSensitivity = 2;
        input = &eng::ScriptedInput::install(engine);
        input->setScreenSize(kScreenW, kScreenH);
        engine.runFrames(1, 0.02f);  // the screen size reaches the input state
        ui = &eng::UISystem::of(engine);
        ui->feedFromInput = false;
        car = &engine.createObject("Car").addComponent<PosedCar>();
    }
    void TearDown() override {
        Zavor_Settings::resetForTests();
        eng::PrefStore::setCurrent(nullptr);
    }
    static Zavor_Settings& settings() { return Zavor_Settings::Instance(); }

    void scheme(bool tilt, bool wheel, bool automatic) {
        settings().useAccelerometerForSteering = tilt;
        settings().useSteeringWheelForSteering = wheel;
        settings().useAutomaticGear = automatic;
    }
    // The HUD as a track scene has it, past its first frame (the layout is chosen then).
    void startRace() {
        buildRaceHud(engine);
        mobile = engine.findObjectOfType<Zavor_MobileButtons>(true);
        ASSERT_NE(mobile, nullptr);
        frames(1);
    }
    void frames(int n) { engine.runFrames(n, 0.02f); }

    static eng::Vec2 centre(const eng::GameObject& o) { return o.getComponent<eng::UIRect>()->screenRect().center(); }
    template <class T> static eng::Vec2 centre(const eng::Ref<T>& c) { return centre(c->gameObject()); }
    template <class T> static bool shown(const eng::Ref<T>& c) { return c && c->gameObject().activeSelf(); }
    static bool shown(const eng::Ref<eng::GameObject>& o) { return o && o->activeSelf(); }

    eng::Engine engine;
    eng::ScriptedInput* input = nullptr;
    eng::UISystem* ui = nullptr;
    PosedCar* car = nullptr;
    Zavor_MobileButtons* mobile = nullptr;
};

struct SchemeCase {
    const char* name;
    bool tilt, wheel, automatic;
    // expected visibility
    bool arrows, steeringWheel, handbrakeL, handbrakeR, gearL, gearR;
    bool brakeOnLeftArrow;
    bool tiltAfter;  // the tilt flag once the layout is chosen
};

class TouchSchemes : public TouchControls, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(TouchSchemes, EachSchemeShowsItsControls) {
    const SchemeCase c = GetParam();
    scheme(c.tilt, c.wheel, c.automatic);
    startRace();
    EXPECT_TRUE(mobile->enabled());
    EXPECT_TRUE(shown(mobile->gasButton)) << c.name;
    EXPECT_TRUE(shown(mobile->brakeButton)) << c.name;
    EXPECT_EQ(shown(mobile->leftButton), c.arrows) << c.name;
    EXPECT_EQ(shown(mobile->rightButton), c.arrows) << c.name;
    EXPECT_EQ(shown(mobile->steeringWheel), c.steeringWheel) << c.name;
    EXPECT_EQ(shown(mobile->handbrakeButtonL), c.handbrakeL) << c.name;
    EXPECT_EQ(shown(mobile->handbrakeButtonR), c.handbrakeR) << c.name;
    EXPECT_EQ(shown(mobile->gearButtonL), c.gearL) << c.name;
    EXPECT_EQ(shown(mobile->gearButtonR), c.gearR) << c.name;
    EXPECT_EQ(mobile->handbrakeButton.get(), (c.handbrakeL ? mobile->handbrakeButtonL : mobile->handbrakeButtonR).get());
    const eng::Vec2 brake = centre(mobile->brakeButton);
    const eng::Vec2 where = c.brakeOnLeftArrow ? centre(mobile->leftButton)
                                               : eng::Vec2{mobile->orgBrakeButtonPos.x, mobile->orgBrakeButtonPos.y};
    EXPECT_NEAR(brake.x, where.x, 0.01f) << c.name;
    EXPECT_NEAR(brake.y, where.y, 0.01f) << c.name;
    EXPECT_EQ(settings().useAccelerometerForSteering, c.tiltAfter) << c.name;
    // Every control the scheme shows sits on screen.
    for (const eng::Ref<Zavor_UIController>* b : {&mobile->gasButton, &mobile->brakeButton, &mobile->leftButton,
                                                  &mobile->rightButton, &mobile->handbrakeButton}) {
        if (!shown(*b)) continue;
        const eng::Rect r = (*b)->gameObject().getComponent<eng::UIRect>()->screenRect();
        EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= kScreenW && r.yMax() <= kScreenH)
            << c.name << ": " << (*b)->gameObject().name();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TouchSchemes,
    ::testing::Values(
        //          name                     tilt   wheel  auto   arrows wheel  hbL    hbR    gearL  gearR  brake@L tiltAfter
        SchemeCase{"tilt, automatic",        true,  false, true,  false, false, true,  false, false, false, true,  true},
        SchemeCase{"tilt, manual",           true,  false, false, false, false, true,  false, false, true,  true,  true},
        SchemeCase{"wheel, manual",          false, true,  false, false, true,  false, true,  true,  false, false, false},
        SchemeCase{"wheel, automatic",       false, true,  true,  false, true,  false, true,  false, false, false, false},
        SchemeCase{"buttons, manual",        false, false, false, true,  false, false, true,  true,  false, false, false},
        SchemeCase{"buttons, automatic",     false, false, true,  true,  false, false, true,  false, false, false, false},
        SchemeCase{"both flags: wheel wins", true,  true,  false, false, true,  false, true,  true,  false, false, false}));

// Every image shown, with a manual gearbox (the most controls on screen),
// must lie on the screen and clear of every other: the touch canvas is drawn
// over the dashboard, so a gear button over a dashboard button takes its
// presses, and the rev counter over a button hides it. Checked at the window the game opens with (the
// size the layout is drawn for), at larger screens, and at windows a desktop
// player can resize to: smaller, of 16:9 and other shapes, down to a strip.
TEST(TouchLayout, NoControlCoversAnotherAndEachDashboardButtonGetsItsPress) {
    struct Case {
        const char* name;
        bool tilt, wheel;
    };
    const Case schemes[] = {{"tilt", true, false}, {"wheel", false, true}, {"buttons", false, false}};
    const std::pair<int, int> screens[] = {{1280, 720}, {1800, 900},  {2400, 1080}, {640, 360}, {1024, 768},
                                           {800, 600},  {320, 240},   {3000, 200},  {200, 1000}, {1920, 400}};
    for (const Case& c : schemes)
        for (const auto& [w, h] : screens) {
            const std::string where = std::string(c.name) + " at " + std::to_string(w) + "x" + std::to_string(h);
            eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
            Zavor_Settings::resetForTests();
            {
                eng::Engine engine;
                Zavor_Settings& s = Zavor_Settings::Instance();
                s.controllerType = Zavor_Settings::ControllerType::Mobile;
                s.useAccelerometerForSteering = c.tilt;
                s.useSteeringWheelForSteering = c.wheel;
                s.useAutomaticGear = false;
                eng::ScriptedInput::install(engine).setScreenSize(w, h);
                engine.runFrames(1, 0.02f);
                eng::UISystem& ui = eng::UISystem::of(engine);
                ui.feedFromInput = false;
                auto& car = engine.createObject("Car").addComponent<PosedCar>();
                buildRaceHud(engine);
                engine.runFrames(1, 0.02f);

                std::vector<const eng::GameObject*> drawn;
                for (const eng::Image* image : engine.findObjectsOfType<eng::Image>())
                    if (image->gameObject().activeInHierarchy())
                        drawn.push_back(&image->gameObject());
                for (const eng::GameObject* o : drawn) {
                    const eng::Rect r = o->getComponent<eng::UIRect>()->screenRect();
                    EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= w && r.yMax() <= h)
                        << where << ": '" << o->name() << "' reaches off the screen, x " << r.xMin() << ".."
                        << r.xMax() << " y " << r.yMin() << ".." << r.yMax();
                }
                for (size_t i = 0; i < drawn.size(); ++i)
                    for (size_t j = i + 1; j < drawn.size(); ++j) {
                        const eng::Transform &ta = drawn[i]->transform(), &tb = drawn[j]->transform();
                        if (ta.isChildOf(tb) || tb.isChildOf(ta)) continue;
                        const eng::Rect a = drawn[i]->getComponent<eng::UIRect>()->screenRect();
                        const eng::Rect b = drawn[j]->getComponent<eng::UIRect>()->screenRect();
                        const bool overlap =
                            a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
                        EXPECT_FALSE(overlap) << where << ": '" << drawn[i]->name() << "' and '"
                                              << drawn[j]->name() << "' overlap";
                    }

                // The press a player makes: the middle of the ABS button toggles
                // ABS and shifts nothing.
                car.ABS = false;
                ASSERT_TRUE(ui.click(engine.find("ABS")->getComponent<eng::UIRect>()->screenRect().center())) << where;
                engine.runFrames(30, 0.02f);
                EXPECT_TRUE(car.ABS) << where;
                EXPECT_EQ(car.currentGear, 0) << where << ": the press reached a gear button";
            }
            Zavor_Settings::resetForTests();
            eng::PrefStore::setCurrent(nullptr);
        }
}

// The tilt scheme moves the brake onto the left arrow's place, and a desktop
// window can change size mid-race (the race screen then grows apart or
// shrinks): the brake must stay on that place under the left thumb, on the
// screen and off the gas pedal, at every size the window takes.
TEST_F(TouchControls, TiltBrakeStaysOnTheLeftArrowsPlaceWhenTheWindowChangesSize) {
    scheme(true, false, true);
    startRace();
    struct Size {
        int w, h;  // px
    };
    const Size sizes[] = {{900, 450}, {2400, 1080}, {640, 360}, {3000, 200}, {kScreenW, kScreenH}};
    for (const Size size : sizes) {
        SCOPED_TRACE(::testing::Message() << kScreenW << "x" << kScreenH << " -> " << size.w << "x" << size.h);
        input->setScreenSize(size.w, size.h);
        frames(1);
        const eng::Rect brake = mobile->brakeButton->gameObject().getComponent<eng::UIRect>()->screenRect();
        const eng::Vec2 left = centre(mobile->leftButton);
        EXPECT_NEAR(brake.center().x, left.x, 0.01f);
        EXPECT_NEAR(brake.center().y, left.y, 0.01f);
        EXPECT_TRUE(brake.xMin() >= 0 && brake.yMin() >= 0 && brake.xMax() <= size.w && brake.yMax() <= size.h)
            << "x " << brake.xMin() << ".." << brake.xMax() << " y " << brake.yMin() << ".." << brake.yMax();
        // The press under the left thumb brakes, and nothing else.
        ASSERT_TRUE(ui->pointerDown(1, left));
        frames(5);
        EXPECT_GT(car->brakeInput, 0);
        EXPECT_EQ(car->gasInput, 0);
        ui->pointerUp(1, left);
        frames(20);
    }
}

TEST_F(TouchControls, NothingShowsOrDrivesUnlessTheControllerTypeIsMobile) {
    settings().controllerType = Zavor_Settings::ControllerType::Keyboard;
    scheme(false, false, false);
    startRace();
    EXPECT_FALSE(mobile->enabled());
    for (const auto* b : {&mobile->gasButton, &mobile->brakeButton, &mobile->leftButton, &mobile->rightButton,
                          &mobile->handbrakeButtonL, &mobile->handbrakeButtonR})
        EXPECT_FALSE(shown(*b)) << (*b)->gameObject().name();
    EXPECT_FALSE(shown(mobile->steeringWheel));
    EXPECT_FALSE(shown(mobile->gearButtonL));
    EXPECT_FALSE(shown(mobile->gearButtonR));
    car->steerInput = 0.25f;
    car->gasInput = 0.5f;
    input->setAcceleration({0.4f, 0, -1});
    frames(20);
    EXPECT_EQ(car->steerInput, 0.25f);
    EXPECT_EQ(car->gasInput, 0.5f);
    ASSERT_EQ(mobile->carControllers.size(), 1u) << "the car is still looked up";
}

TEST_F(TouchControls, ArrowRampsAtTheButtonSensitivityAndFallsAtItsGravity) {
    scheme(false, false, true);
    startRace();
    ASSERT_TRUE(ui->pointerDown(1, centre(mobile->rightButton)));
    const double t0 = engine.time().fixedTime;
    frames(10);
    const float held = static_cast<float>(engine.time().fixedTime - t0);
    EXPECT_NEAR(mobile->rightButton->input, held * 2, 1e-4f);
    EXPECT_NEAR(car->steerInput, held * 2, 1e-4f);
    frames(30);
    EXPECT_EQ(car->steerInput, 1) << "clamped at full";

    ui->pointerUp(1, centre(mobile->rightButton));
    frames(5);
    EXPECT_NEAR(car->steerInput, 1 - 5 * 0.02f * 4, 0.02f * 4 + 1e-4f);
    frames(30);
    EXPECT_EQ(car->steerInput, 0);
}

TEST_F(TouchControls, BothArrowsHeldSteerStraight) {
    scheme(false, false, true);
    startRace();
    ui->pointerDown(1, centre(mobile->rightButton));
    ui->pointerDown(2, centre(mobile->leftButton));
    for (int i = 0; i < 30; ++i) {
        frames(1);
        ASSERT_EQ(car->steerInput, 0) << "frame " << i;
    }
    EXPECT_GT(mobile->leftInput, 0.9f);
}

TEST_F(TouchControls, PedalsAndHandbrakeReachTheCarOnlyWhileItIsControllable) {
    scheme(false, false, true);
    startRace();
    ui->pointerDown(1, centre(mobile->gasButton));
    ui->pointerDown(2, centre(mobile->handbrakeButtonR));
    frames(40);
    EXPECT_EQ(car->gasInput, 1);
    EXPECT_EQ(car->handbrakeInput, 1);
    EXPECT_EQ(car->brakeInput, 0);
    ui->pointerUp(1, centre(mobile->gasButton));
    car->canControl = false;
    frames(40);
    EXPECT_EQ(car->gasInput, 1) << "a car that is not controllable gets nothing";
    EXPECT_EQ(mobile->gasInput, 0);
}

TEST_F(TouchControls, TiltSteersByAccelerometerTimesSensitivity) {
    scheme(true, false, true);
    startRace();
    input->setAcceleration({0.3f, 0, -0.95f});
    frames(1);
    EXPECT_FLOAT_EQ(car->steerInput, 0.6f);
    input->setAcceleration({-0.7f, 0, -0.7f});
    frames(1);
    EXPECT_FLOAT_EQ(car->steerInput, -1.4f) << "not clamped here";
}

class WheelControl : public TouchControls {
protected:
    void SetUp() override {
        TouchControls::SetUp();
        scheme(false, true, true);
        startRace();
        wheel = mobile->steeringWheel.get();
        frames(1);  // the wheel sets itself up on its first frame
        wheel->sensOfWheel = 1;
        c = wheel->steeringWheelCenter;
    }
    Zavor_UISteeringWheelController* wheel = nullptr;
    eng::Vec2 c;
};

TEST_F(WheelControl, SensitivityComesFromTheStoredGyroValue) {
    EXPECT_NEAR((200 / 300.0f) * 0.7f + 0.25f, 0.7167f, 1e-4f);
    eng::GameObject& o = engine.createObject("Another Wheel");
    o.addComponent<eng::UIRect>();
    o.addComponent<eng::Image>();
    EXPECT_FLOAT_EQ(o.addComponent<Zavor_UISteeringWheelController>().sensOfWheel, (200 / 300.0f) * 0.7f + 0.25f);
    EXPECT_FLOAT_EQ(wheel->screenWidth, kScreenW);
}

TEST_F(WheelControl, NinthOfTheScreenWidthIsFullLock) {
    const float ninth = kScreenW / 9.0f;
    ASSERT_TRUE(ui->pointerDown(1, c));
    ui->pointerMove(1, {c.x + ninth, c.y});
    frames(1);
    EXPECT_NEAR(wheel->input, 1, 1e-6f);
    frames(1);  // the canvas reads the wheel before the wheel's own frame: one frame later
    EXPECT_NEAR(car->steerInput, 1, 1e-6f);
    ui->pointerMove(1, {c.x + 2 * ninth, c.y + 300});
    frames(1);
    EXPECT_EQ(wheel->input, 1) << "further right stays at full lock";
    ui->pointerMove(1, {c.x - ninth, c.y - 100});
    frames(1);
    EXPECT_NEAR(wheel->input, -1, 1e-6f) << "only the horizontal distance counts";
    ui->pointerMove(1, {c.x - ninth / 2, c.y + 150});
    frames(1);
    EXPECT_NEAR(wheel->input, -0.5f, 1e-5f);
    ui->pointerUp(1, {c.x - ninth / 2, c.y + 150});
    frames(1);
    EXPECT_FALSE(wheel->steeringWheelPressed);
    EXPECT_EQ(wheel->input, 0);
}

// A window made smaller mid-race shrinks the race screen and moves the wheel:
// a touch on the wheel as drawn still steers by its distance from the drawn
// centre, a ninth of the new width off centre being full lock.
TEST_F(WheelControl, AWindowResizedMidRaceSteersFromTheWheelAsDrawn) {
    struct Size {
        int w, h;  // px
    };
    for (const Size size : {Size{900, 450}, Size{640, 360}, Size{kScreenW, kScreenH}}) {
        SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h);
        input->setScreenSize(size.w, size.h);
        frames(2);  // the size reaches the input state, then the wheel
        const eng::Vec2 drawn = centre(*wheel->steeringWheelObject);
        ASSERT_TRUE(ui->pointerDown(1, drawn));
        frames(1);
        EXPECT_NEAR(wheel->input, 0, 1e-4f) << "a touch on the drawn centre";
        ui->pointerMove(1, {drawn.x + size.w / 9.0f, drawn.y});
        frames(1);
        EXPECT_NEAR(wheel->input, 1, 1e-4f) << "a ninth of the screen right";
        ui->pointerMove(1, {drawn.x - size.w / 18.0f, drawn.y});
        frames(1);
        EXPECT_NEAR(wheel->input, -0.5f, 1e-4f) << "an eighteenth left";
        ui->pointerUp(1, {drawn.x - size.w / 18.0f, drawn.y});
        frames(1);
    }
}

// A race screen built on one screen size and first shown on another (built
// before the window's first frame, which reads 1920x1080 until then, or a
// window resized before the first frame): the wheel's first use steers by
// the screen it is used on, the width as well as the centre.
TEST_F(TouchControls, AWheelFirstUsedOnAnotherScreenSizeSteersByThatScreen) {
    struct Size {
        int w, h;  // px
    };
    for (const Size size : {Size{900, 450}, Size{2400, 1080}}) {
        SCOPED_TRACE(::testing::Message() << "built at " << kScreenW << "x" << kScreenH << ", first used at "
                                          << size.w << "x" << size.h);
        scheme(false, true, true);
        input->setScreenSize(kScreenW, kScreenH);
        frames(1);
        buildRaceHud(engine);
        mobile = engine.findObjectOfType<Zavor_MobileButtons>(true);
        ASSERT_NE(mobile, nullptr);
        Zavor_UISteeringWheelController* wheel = mobile->steeringWheel.get();
        ASSERT_NE(wheel, nullptr);
        input->setScreenSize(size.w, size.h);
        frames(1);
        wheel->sensOfWheel = 1;
        EXPECT_EQ(wheel->screenWidth, static_cast<float>(size.w));
        const eng::Vec2 drawn = centre(*wheel->steeringWheelObject);
        ASSERT_TRUE(ui->pointerDown(1, {drawn.x + size.w / 18.0f, drawn.y}));
        frames(1);
        EXPECT_NEAR(wheel->input, 0.5f, 1e-4f) << "an eighteenth of the screen right";
        ui->pointerUp(1, drawn);
        engine.destroy(*engine.find(race_hud::kDashboard));
        engine.destroy(*engine.find(race_hud::kTouchControls));
        frames(1);
    }
}

// A wheel made before the window had a size measures against no width: it
// steers nothing rather than passing NaN (a touch at the centre) or full
// lock (anywhere else) on to the car.
TEST_F(WheelControl, NoScreenWidthSteersNothing) {
    wheel->screenWidth = 0;
    for (float dx : {0.0f, 40.0f, -40.0f}) {
        ui->pointerDown(1, c);
        ui->pointerMove(1, {c.x + dx, c.y});
        frames(2);
        EXPECT_EQ(wheel->input, 0) << "touch " << dx << " px from the centre";
        EXPECT_EQ(car->steerInput, 0) << "touch " << dx << " px from the centre";
        ui->pointerUp(1, {c.x + dx, c.y});
    }
}

// A quick tap never passes the drag threshold, so it has no end of drag;
// lifting the finger must still let go of the wheel, or the car keeps
// steering towards the tapped spot with nothing on the screen.
TEST_F(WheelControl, LiftingTheFingerLetsGoWithOrWithoutADrag) {
    struct Lift {
        const char* name;
        float dragPx;  // how far the finger moves before it lifts; 0 is a tap
    };
    for (const Lift& lift : {Lift{"tap", 0}, Lift{"short drag", 40}}) {
        const eng::Vec2 at{c.x + kScreenW / 36.0f, c.y};
        ASSERT_TRUE(ui->pointerDown(1, at)) << lift.name;
        frames(1);
        EXPECT_NEAR(wheel->input, 0.25f, 1e-5f) << lift.name << ": steers while held";
        const eng::Vec2 end{at.x + lift.dragPx, at.y};
        if (lift.dragPx != 0) ui->pointerMove(1, end);
        ui->pointerUp(1, end);
        frames(2);  // the canvas reads the wheel before the wheel's own frame
        EXPECT_FALSE(wheel->steeringWheelPressed) << lift.name;
        EXPECT_EQ(wheel->input, 0) << lift.name;
        EXPECT_EQ(car->steerInput, 0) << lift.name << ": the car steers straight once the finger is off";
    }
}

TEST_F(WheelControl, GraphicTurnsNineTimesTheAppliedSteerAngle) {
    car->caliperRotationAngle = 10;
    frames(1);
    EXPECT_NEAR(wheel->wheelRect->eulerAngles().z, 360 - 90, 1e-3f);
    car->caliperRotationAngle = -5;
    frames(1);
    EXPECT_NEAR(wheel->wheelRect->eulerAngles().z, 45, 1e-3f);
}

TEST_F(TouchControls, GearLeverSelectsReverseAndBackToFirst) {
    scheme(false, false, false);
    startRace();
    car->gearShiftingDelay = 0.1f;
    car->currentGear = 2;
    eng::GameObject* lever = engine.find("Gear Lever");
    ASSERT_NE(lever, nullptr);
    auto* button = lever->getComponent<Zavor_UIDashboardButton>();
    ASSERT_TRUE(button->gearSlider);
    const eng::Rect bar = button->gearSlider->getComponent<eng::UIRect>()->screenRect();

    ui->pointerDown(1, {bar.center().x, bar.yMax() - 2});
    ui->pointerUp(1, {bar.center().x, bar.yMax() - 2});
    EXPECT_EQ(button->gearSlider->value(), 1);
    EXPECT_TRUE(car->semiAutomaticGear);
    EXPECT_TRUE(car->changingGear);
    frames(10);
    EXPECT_FALSE(car->changingGear);
    EXPECT_EQ(car->currentGear, 0);
    EXPECT_EQ(car->direction, -1);

    ui->pointerDown(1, {bar.center().x, bar.yMin() + 2});
    ui->pointerUp(1, {bar.center().x, bar.yMin() + 2});
    frames(10);
    EXPECT_EQ(car->currentGear, 0);
    EXPECT_EQ(car->direction, 1);

    lever->setActive(false);
    EXPECT_FALSE(car->semiAutomaticGear) << "without the lever the gearbox is its own again";
}

TEST_F(TouchControls, GearButtonsShiftTheDrivenCar) {
    scheme(false, false, false);
    startRace();
    car->gearShiftingDelay = 0.1f;
    ASSERT_TRUE(mobile->gearButton);
    eng::Transform* up = mobile->gearButton->transform().find("Gear Up");
    ASSERT_NE(up, nullptr);
    ASSERT_TRUE(ui->click(centre(up->gameObject())));
    frames(10);
    EXPECT_EQ(car->currentGear, 1);
    mobile->DownGear();
    frames(10);
    mobile->DownGear();
    frames(10);
    EXPECT_EQ(car->direction, -1) << "down from first selects reverse";
}

TEST_F(TouchControls, DashboardButtonsToggleAidsLightsAndIndicators) {
    startRace();
    auto click = [&](const char* name) {
        eng::GameObject* o = engine.find(name);
        ASSERT_NE(o, nullptr) << name;
        ASSERT_TRUE(ui->click(centre(*o))) << name;
    };
    auto tint = [&](const char* name) { return engine.find(name)->getComponent<eng::Image>()->color.r; };

    car->ABS = true;
    click("ABS");
    EXPECT_FALSE(car->ABS);
    EXPECT_FLOAT_EQ(tint("ABS"), 0.25f);
    click("ABS");
    EXPECT_TRUE(car->ABS);
    EXPECT_FLOAT_EQ(tint("ABS"), 1);
    car->ESP = true;
    click("ESP");
    EXPECT_FALSE(car->ESP);
    car->TCS = false;
    click("TCS");
    EXPECT_TRUE(car->TCS);
    car->steeringHelper = true;
    click("Steering Helper");
    EXPECT_FALSE(car->steeringHelper);

    // off -> low -> low and high -> off
    click("Headlights");
    EXPECT_TRUE(car->lowBeamHeadLightsOn);
    EXPECT_FALSE(car->highBeamHeadLightsOn);
    click("Headlights");
    EXPECT_TRUE(car->lowBeamHeadLightsOn && car->highBeamHeadLightsOn);
    EXPECT_FLOAT_EQ(tint("Headlights"), 1);
    click("Headlights");
    EXPECT_FALSE(car->lowBeamHeadLightsOn || car->highBeamHeadLightsOn);
    EXPECT_FLOAT_EQ(tint("Headlights"), 0.25f);

    click("Left Indicator");
    EXPECT_EQ(car->indicatorsOn, Zavor_CarControllerV3::IndicatorsOn::Left);
    click("Right Indicator");
    EXPECT_EQ(car->indicatorsOn, Zavor_CarControllerV3::IndicatorsOn::Right);
    click("Right Indicator");
    EXPECT_EQ(car->indicatorsOn, Zavor_CarControllerV3::IndicatorsOn::Off);

    // Each quality button gives the level it is named after (0 High, 2 Low).
    for (const auto& [button, level] : {std::pair{"Quality Low", 2}, {"Quality High", 0}, {"Quality Med", 1}}) {
        click(button);
        EXPECT_EQ(eng::Quality::level(), level) << button;
        EXPECT_TRUE(eng::Quality::lastApplyExpensiveChanges()) << button;
    }

    car->AIController = true;
    click("ABS");
    EXPECT_TRUE(car->ABS) << "computer-driven cars are left alone";
}

TEST_F(TouchControls, ChangeCameraSwitchesTheChaseCameraMode) {
    startRace();
    auto& camera = engine.createObject("Camera").addComponent<Zavor_Camera>();
    ASSERT_EQ(camera.cameraMode, Zavor_Camera::CameraMode::TPS);
    ASSERT_TRUE(ui->click(centre(*engine.find("Change Camera"))));
    EXPECT_EQ(camera.cameraMode, Zavor_Camera::CameraMode::FPS);

    // The keyboard's (and a gamepad's Y button's) camera key does the same, once a press.
    camera.SetPlayerCar(&engine.createObject("Car"));
    input->pressKey("c");
    engine.runFrames(3, 0.02f);
    EXPECT_EQ(camera.cameraMode, Zavor_Camera::CameraMode::WHEEL);
}

TEST_F(TouchControls, ACarEnabledOnTheTrackIsPickedUpThroughTheRaceHooks) {
    scheme(false, false, true);
    startRace();
    auto& second = engine.createObject("Second Car").addComponent<PosedCar>();
    ASSERT_TRUE(Zavor_CarControllerV3::raceControlHooks().mobileButtons);
    ASSERT_TRUE(Zavor_CarControllerV3::raceControlHooks().dashboard);
    Zavor_CarControllerV3::raceControlHooks().mobileButtons(second);
    EXPECT_EQ(mobile->carControllers.size(), 2u);
    Zavor_CarControllerV3::raceControlHooks().dashboard(second);
    auto* dashboard = engine.findObjectOfType<Zavor_DashboardInputs>();
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->currentCarController.get(), &second);
}

}  // namespace
