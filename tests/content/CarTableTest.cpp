// The car table: one row per shipped car, each drivable and with the
// character the game promises (a light modest AE86, heavy strong R35 and
// GT500, the all-wheel-drive five, the rest rear-driven).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "content/CarTable.h"

namespace {

using WT = Zavor_CarControllerV3::WheelType;

const std::vector<std::string> kFactoryIds = {"AE86", "240SX", "FRLD", "E30",  "E36",  "E46", "EVO", "WRX", "S14",
                                              "S15",  "S2000", "RX7",  "GT86", "GT500", "SPR", "M1",  "M4",  "G35",
                                              "CLA45", "FRS",  "Z370", "R34",  "GS",   "SXT", "R35", "RWB"};

TEST(CarTable, HasOneRowPerFactoryCarInListOrder) {
    std::vector<std::string> ids;
    for (const CarRow& r : CarTable::rows()) ids.push_back(r.id);
    EXPECT_EQ(ids, kFactoryIds);
    EXPECT_EQ(CarTable::find("AE86"), &CarTable::rows().front());
    EXPECT_EQ(CarTable::find("ae86"), nullptr);
    EXPECT_THROW(CarTable::at("NOPE"), std::out_of_range);
}

TEST(CarTable, DriveLayoutsAreAwdForTheFiveAndRwdForTheRest) {
    const std::set<std::string> awd = {"EVO", "WRX", "R34", "R35", "CLA45"};
    for (const CarRow& r : CarTable::rows()) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(r.drive.drive, awd.count(r.id) ? WT::AWD : WT::RWD);
    }
}

TEST(CarTable, Ae86IsTheLightestAndWeakestR35AndGt500TheHeaviestAndStrongest) {
    const auto& rows = CarTable::rows();
    auto byMass = rows;
    std::sort(byMass.begin(), byMass.end(), [](auto& a, auto& b) { return a.drive.massKg < b.drive.massKg; });
    auto byTorque = rows;
    std::sort(byTorque.begin(), byTorque.end(), [](auto& a, auto& b) { return a.drive.baseTorque < b.drive.baseTorque; });
    EXPECT_EQ(byMass.front().id, "AE86");
    EXPECT_EQ(byTorque.front().id, "AE86");
    const std::set<std::string> heaviest = {byMass[24].id, byMass[25].id};
    const std::set<std::string> strongest = {byTorque[24].id, byTorque[25].id};
    EXPECT_EQ(heaviest, (std::set<std::string>{"R35", "GT500"}));
    EXPECT_EQ(strongest, (std::set<std::string>{"R35", "GT500"}));
    // "Modest": the AE86 is also the slowest car.
    for (const CarRow& r : rows)
        if (r.id != "AE86") {
            EXPECT_GT(r.drive.topSpeed, CarTable::at("AE86").drive.topSpeed) << r.id;
        }
}

// Drift capability, estimated the way the controller drives: first gear
// puts baseTorque x 10 N·m on each driven wheel (half of that on each of the
// four with AWD). The rear tyres can only hold what their share of the
// weight (half the working mass, 0.8 x massKg at stage 0) times a grip of
// about 1.2 allows; more drive force than that at the rear spins them up,
// which is what starts a power slide.
TEST(CarTable, EveryCarCanSpinItsRearTyresInFirstGear) {
    for (const CarRow& r : CarTable::rows()) {
        SCOPED_TRACE(r.id);
        const float perRearWheel = r.drive.baseTorque * 10 * (r.drive.drive == WT::AWD ? 0.5f : 1.0f);
        const float rearDriveForce = 2 * perRearWheel / r.wheels.radius;  // N
        const float rearGripLimit = 1.2f * 0.5f * 0.8f * r.drive.massKg * 9.81f;  // N
        EXPECT_GT(rearDriveForce, 1.3f * rearGripLimit);
    }
}

TEST(CarTable, RowsAreConsistentCars) {
    for (const CarRow& r : CarTable::rows()) {
        SCOPED_TRACE(r.id);
        EXPECT_GE(r.drive.gears, 4);
        EXPECT_GT(r.drive.revLimit, 4 * r.drive.idleRpm);
        EXPECT_GT(r.drive.topSpeed, 150);
        EXPECT_GT(r.drive.shiftTime, 0);
        EXPECT_GT(r.chassis.steerLock, r.chassis.highSpeedSteerLock);
        // The wheels fit inside the body, and the centre of mass lies between the axles.
        EXPECT_LT(r.wheels.wheelbase + r.body.overhangFront, r.body.length - 0.5f);
        EXPECT_LE(std::max(r.wheels.trackFront, r.wheels.trackRear) + r.wheels.tyreWidth, r.body.width + 0.05f);
        EXPECT_LT(std::abs(r.chassis.comForward), r.wheels.wheelbase * 0.5f);
        EXPECT_GT(r.chassis.comHeight, r.wheels.radius);
        EXPECT_LT(r.chassis.comHeight, r.body.height * 0.5f);
        EXPECT_LT(r.body.cabinFront, r.body.cabinRear);
        EXPECT_GT(r.body.height, 1.0f);
    }
}

}  // namespace
