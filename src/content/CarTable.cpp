#include "content/CarTable.h"

#include <stdexcept>

namespace {

using WT = Zavor_CarControllerV3::WheelType;
using EF = EngineFamily;

// How the figures were chosen. The torque figure is the controller's base
// torque: x 10 it is the N·m each driven wheel gets in first gear, so even the
// weakest car (AE86: 1250 N·m a wheel on 0.29 m tyres against ~175 kg on each
// rear wheel: 760 kg at stage 0, 46 % of it on the rear axle) can break
// traction, which is what makes every car drift.
// All-wheel-drive cars split that over four wheels and so need the bigger
// figures they carry (their first-gear drive force still beats the rear
// tyres' grip by a third). Anti-roll is softer at the rear than at the front on
// the rear-driven cars, so they rotate on the throttle; the brake torque per
// wheel is sized so that full pedal locks up just past the tyres' grip (the
// ABS of the drift set-up is off). Suspension travel 0.17 m is the neutral
// ride height the tuning screen starts from.
const std::vector<CarRow> kRows = {
    // id
    //   drive:   mass, torque, brake, rev limit, idle, top km/h, shift s, gears, layout
    //   chassis: steer, steer >100, anti-roll F, R, vertical, COM height, COM forward
    //   wheels:  radius, tyre width, wheelbase, track F, R, travel, spring, damper
    //   body:    length, width, height, front overhang, cabin front, cabin rear, wing
    //   turbo, sound: family, brightness, roughness, lumpiness
    {"AE86",
     {950, 125, 1800, 7600, 900, 190, 0.35f, 5, WT::RWD},
     {42, 16, 4000, 3000, 4000, 0.45f, 0.10f},
     {0.29f, 0.19f, 2.40f, 1.36f, 1.35f, 0.17f, 28000, 2600},
     {4.20f, 1.63f, 1.34f, 0.85f, 0.40f, 0.78f, false},
     false, {EF::Inline4, 0.70f, 0.35f, 0.25f}},
    {"240SX",
     {1200, 165, 2200, 7000, 850, 215, 0.35f, 5, WT::RWD},
     {42, 15, 4500, 3500, 4500, 0.48f, 0.12f},
     {0.31f, 0.21f, 2.47f, 1.46f, 1.46f, 0.17f, 32000, 3000},
     {4.52f, 1.69f, 1.29f, 0.95f, 0.40f, 0.72f, false},
     false, {EF::Inline4, 0.50f, 0.40f, 0.30f}},
    {"FRLD",
     {1400, 210, 2500, 7000, 800, 240, 0.32f, 6, WT::RWD},
     {40, 15, 5000, 4000, 5000, 0.50f, 0.15f},
     {0.33f, 0.24f, 2.72f, 1.58f, 1.60f, 0.17f, 36000, 3400},
     {4.78f, 1.88f, 1.38f, 0.98f, 0.38f, 0.76f, false},
     false, {EF::V8, 0.45f, 0.70f, 0.60f}},
    {"E30",
     {1150, 160, 2200, 7300, 900, 215, 0.35f, 5, WT::RWD},
     {42, 16, 4200, 3400, 4200, 0.46f, 0.10f},
     {0.30f, 0.20f, 2.56f, 1.41f, 1.42f, 0.17f, 30000, 2800},
     {4.35f, 1.68f, 1.37f, 0.80f, 0.40f, 0.74f, false},
     false, {EF::Inline4, 0.75f, 0.45f, 0.30f}},
    {"E36",
     {1350, 195, 2500, 7200, 850, 240, 0.33f, 5, WT::RWD},
     {41, 15, 4800, 3800, 4800, 0.48f, 0.12f},
     {0.32f, 0.22f, 2.70f, 1.42f, 1.44f, 0.17f, 33000, 3100},
     {4.43f, 1.71f, 1.34f, 0.82f, 0.40f, 0.74f, false},
     false, {EF::Inline6, 0.60f, 0.30f, 0.20f}},
    {"E46",
     {1450, 235, 2700, 8000, 850, 255, 0.30f, 6, WT::RWD},
     {40, 15, 5200, 4200, 5200, 0.48f, 0.12f},
     {0.33f, 0.24f, 2.73f, 1.51f, 1.52f, 0.17f, 36000, 3400},
     {4.49f, 1.78f, 1.37f, 0.83f, 0.40f, 0.74f, false},
     false, {EF::Inline6, 0.80f, 0.35f, 0.20f}},
    {"EVO",
     {1400, 290, 2800, 7500, 900, 250, 0.30f, 5, WT::AWD},
     {40, 15, 5500, 4500, 5500, 0.48f, 0.12f},
     {0.32f, 0.23f, 2.63f, 1.52f, 1.52f, 0.17f, 38000, 3600},
     {4.49f, 1.77f, 1.45f, 0.92f, 0.38f, 0.74f, true},
     true, {EF::Inline4, 0.55f, 0.60f, 0.35f}},
    {"WRX",
     {1450, 290, 2800, 7200, 850, 250, 0.30f, 6, WT::AWD},
     {40, 15, 5500, 4500, 5500, 0.47f, 0.10f},
     {0.32f, 0.23f, 2.62f, 1.53f, 1.54f, 0.17f, 38000, 3600},
     {4.59f, 1.80f, 1.47f, 0.93f, 0.38f, 0.73f, true},
     true, {EF::Flat4, 0.40f, 0.75f, 0.60f}},
    {"S14",
     {1250, 195, 2400, 7400, 850, 240, 0.33f, 5, WT::RWD},
     {43, 16, 4600, 3400, 4600, 0.47f, 0.12f},
     {0.32f, 0.22f, 2.52f, 1.48f, 1.47f, 0.17f, 33000, 3100},
     {4.50f, 1.73f, 1.29f, 0.94f, 0.40f, 0.73f, false},
     true, {EF::Inline4, 0.55f, 0.50f, 0.30f}},
    {"S15",
     {1250, 210, 2500, 7600, 850, 245, 0.32f, 6, WT::RWD},
     {43, 16, 4800, 3500, 4800, 0.47f, 0.12f},
     {0.32f, 0.23f, 2.52f, 1.48f, 1.48f, 0.17f, 34000, 3200},
     {4.45f, 1.70f, 1.29f, 0.93f, 0.40f, 0.73f, true},
     true, {EF::Inline4, 0.60f, 0.50f, 0.30f}},
    {"S2000",
     {1250, 185, 2500, 9000, 950, 240, 0.30f, 6, WT::RWD},
     {40, 15, 5000, 4000, 5000, 0.45f, 0.05f},
     {0.32f, 0.23f, 2.40f, 1.47f, 1.51f, 0.17f, 36000, 3300},
     {4.14f, 1.75f, 1.29f, 0.82f, 0.44f, 0.70f, false},
     false, {EF::Inline4, 0.95f, 0.30f, 0.20f}},
    {"RX7",
     {1280, 210, 2600, 8500, 1000, 255, 0.30f, 5, WT::RWD},
     {42, 16, 4800, 3600, 4800, 0.44f, 0.08f},
     {0.32f, 0.24f, 2.43f, 1.48f, 1.46f, 0.17f, 35000, 3300},
     {4.29f, 1.76f, 1.23f, 0.95f, 0.40f, 0.74f, true},
     true, {EF::Rotary, 0.90f, 0.55f, 0.70f}},
    {"GT86",
     {1250, 175, 2400, 7400, 850, 230, 0.32f, 6, WT::RWD},
     {42, 16, 4600, 3400, 4600, 0.44f, 0.08f},
     {0.31f, 0.22f, 2.57f, 1.52f, 1.54f, 0.17f, 33000, 3100},
     {4.24f, 1.78f, 1.29f, 0.86f, 0.40f, 0.74f, false},
     false, {EF::Flat4, 0.50f, 0.55f, 0.40f}},
    {"GT500",
     {1750, 380, 3400, 7500, 750, 290, 0.28f, 6, WT::RWD},
     {38, 14, 6000, 4800, 6000, 0.52f, 0.18f},
     {0.35f, 0.28f, 2.72f, 1.60f, 1.62f, 0.17f, 42000, 4000},
     {4.80f, 1.92f, 1.38f, 0.98f, 0.38f, 0.76f, true},
     false, {EF::V8, 0.50f, 0.80f, 0.70f}},
    {"SPR",
     {1500, 280, 3000, 7000, 800, 270, 0.30f, 6, WT::RWD},
     {40, 15, 5200, 4200, 5200, 0.47f, 0.12f},
     {0.33f, 0.25f, 2.55f, 1.52f, 1.52f, 0.17f, 38000, 3600},
     {4.52f, 1.81f, 1.27f, 0.95f, 0.40f, 0.74f, true},
     true, {EF::Inline6, 0.60f, 0.40f, 0.25f}},
    {"M1",
     {1300, 230, 2700, 7800, 900, 260, 0.30f, 5, WT::RWD},
     {40, 15, 5000, 4000, 5000, 0.44f, -0.25f},
     {0.33f, 0.24f, 2.56f, 1.55f, 1.58f, 0.17f, 36000, 3400},
     {4.36f, 1.82f, 1.14f, 1.00f, 0.30f, 0.55f, false},
     false, {EF::Inline6, 0.85f, 0.45f, 0.30f}},
    {"M4",
     {1600, 310, 3100, 7600, 800, 280, 0.26f, 7, WT::RWD},
     {40, 15, 5500, 4500, 5500, 0.48f, 0.12f},
     {0.34f, 0.26f, 2.81f, 1.58f, 1.60f, 0.17f, 40000, 3800},
     {4.67f, 1.87f, 1.38f, 0.85f, 0.40f, 0.74f, false},
     true, {EF::Inline6, 0.70f, 0.50f, 0.30f}},
    {"G35",
     {1550, 250, 2800, 7000, 750, 250, 0.32f, 6, WT::RWD},
     {40, 15, 5000, 4200, 5000, 0.49f, 0.12f},
     {0.33f, 0.24f, 2.85f, 1.53f, 1.54f, 0.17f, 36000, 3400},
     {4.63f, 1.82f, 1.39f, 0.85f, 0.40f, 0.76f, false},
     false, {EF::V6, 0.50f, 0.45f, 0.35f}},
    {"CLA45",
     {1550, 330, 3100, 7200, 800, 270, 0.24f, 7, WT::AWD},
     {39, 15, 5500, 4500, 5500, 0.48f, 0.15f},
     {0.33f, 0.25f, 2.70f, 1.56f, 1.55f, 0.17f, 40000, 3800},
     {4.69f, 1.78f, 1.43f, 0.90f, 0.38f, 0.74f, false},
     true, {EF::Inline4, 0.65f, 0.60f, 0.30f}},
    {"FRS",
     {1250, 180, 2400, 7400, 850, 230, 0.32f, 6, WT::RWD},
     {42, 16, 4600, 3400, 4600, 0.44f, 0.08f},
     {0.31f, 0.22f, 2.57f, 1.52f, 1.54f, 0.17f, 33000, 3100},
     {4.24f, 1.78f, 1.29f, 0.86f, 0.40f, 0.74f, true},
     false, {EF::Flat4, 0.45f, 0.60f, 0.45f}},
    {"Z370",
     {1500, 260, 2900, 7500, 750, 260, 0.30f, 6, WT::RWD},
     {40, 15, 5200, 4200, 5200, 0.47f, 0.10f},
     {0.33f, 0.25f, 2.55f, 1.55f, 1.56f, 0.17f, 38000, 3600},
     {4.25f, 1.85f, 1.32f, 0.92f, 0.40f, 0.70f, false},
     false, {EF::V6, 0.65f, 0.50f, 0.35f}},
    {"R34",
     {1550, 320, 3100, 8000, 900, 280, 0.30f, 6, WT::AWD},
     {40, 15, 5600, 4600, 5600, 0.49f, 0.14f},
     {0.33f, 0.25f, 2.67f, 1.48f, 1.49f, 0.17f, 40000, 3800},
     {4.60f, 1.79f, 1.36f, 0.95f, 0.38f, 0.74f, true},
     true, {EF::Inline6, 0.75f, 0.45f, 0.25f}},
    {"GS",
     {1650, 280, 3000, 7000, 700, 260, 0.32f, 6, WT::RWD},
     {39, 14, 5200, 4200, 5200, 0.50f, 0.12f},
     {0.33f, 0.24f, 2.85f, 1.56f, 1.58f, 0.17f, 38000, 3600},
     {4.85f, 1.84f, 1.45f, 0.90f, 0.38f, 0.76f, false},
     false, {EF::V8, 0.55f, 0.30f, 0.25f}},
    {"SXT",
     {1700, 290, 3100, 6500, 700, 250, 0.32f, 5, WT::RWD},
     {38, 14, 5500, 4400, 5500, 0.52f, 0.14f},
     {0.34f, 0.25f, 3.05f, 1.60f, 1.62f, 0.17f, 40000, 3800},
     {5.04f, 1.90f, 1.48f, 0.95f, 0.38f, 0.76f, false},
     false, {EF::V8, 0.35f, 0.75f, 0.65f}},
    {"R35",
     {1750, 420, 3600, 7100, 800, 310, 0.22f, 6, WT::AWD},
     {38, 14, 6000, 5000, 6000, 0.47f, 0.10f},
     {0.35f, 0.28f, 2.78f, 1.60f, 1.60f, 0.17f, 45000, 4200},
     {4.71f, 1.90f, 1.37f, 0.95f, 0.38f, 0.74f, true},
     true, {EF::V6, 0.70f, 0.50f, 0.30f}},
    {"RWB",
     {1350, 320, 3200, 8200, 900, 290, 0.26f, 6, WT::RWD},
     {40, 15, 5000, 4500, 5000, 0.45f, -0.55f},
     {0.33f, 0.30f, 2.35f, 1.46f, 1.60f, 0.17f, 38000, 3600},
     {4.30f, 1.95f, 1.28f, 0.85f, 0.34f, 0.70f, true},
     true, {EF::Flat6, 0.80f, 0.60f, 0.40f}},
};

}  // namespace

const std::vector<CarRow>& CarTable::rows() { return kRows; }

const CarRow* CarTable::find(std::string_view id) {
    for (const CarRow& r : kRows)
        if (r.id == id) return &r;
    return nullptr;
}

const CarRow& CarTable::at(std::string_view id) {
    if (const CarRow* r = find(id)) return *r;
    throw std::out_of_range("no car row for id '" + std::string(id) +
                            "': add a row to kRows in src/content/CarTable.cpp");
}
