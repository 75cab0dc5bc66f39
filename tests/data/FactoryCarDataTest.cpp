// Factory car data and its four writers: what each writes, in which order,
// and what it leaves alone.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GarageRig.h"
#include "engine/core/Log.h"

namespace {

using eng::PrefStore;

// Runs the factory-data writers against an empty in-memory store and checks which keys they write,
// in which order, and what the store holds afterwards. writesOf hooks the current store during one
// call and returns the decoded keys, while readableEntries gives the decoded end state. addTurbo
// and visualUpdate change only cars that already have data, so their tests call addCarData first.
// Store and log are process-wide, so the fixture replaces the one and clears the other before each
// test. The table test uses no store and compares the constant tables with each other.
class FactoryDataTest : public ::testing::Test {
protected:
    FactoryDataTest() {
        PrefStore::setCurrent(PrefStore::openInMemory());
        eng::log::clearLines();
    }
    ~FactoryDataTest() override { PrefStore::setCurrent(nullptr); }
    PrefStore& store() { return PrefStore::current(); }

    // Plain keys of every write the call makes, in order.
    template <class F> std::vector<std::string> writesOf(F&& call) {
        std::vector<std::string> keys;
        // decode throws KeyNotFoundError for a key outside the substitution, so this helper suits
        // only calls that write player keys; plain settings keys would need the catch that
        // readableEntries has.
        store().beforeWrite = [&](std::string_view k) { keys.push_back(PlayerValues::decode(k)); };
        call();
        // The hook refers to the local key list, so it has to go before the list does.
        store().beforeWrite = nullptr;
        return keys;
    }
};

TEST(FactoryTables, IdsAndRowsAreConsistent) {
    // A set counts a repeated id once, so 26 is the number of distinct cars.
    const std::set<std::string_view> ids(kCarIds.begin(), kCarIds.end());
    EXPECT_EQ(ids.size(), 26u);
    std::set<std::string_view> turbo;
    for (const FactoryTurbo& t : kFactoryTurbos) {
        EXPECT_TRUE(ids.count(t.carId)) << t.carId;
        EXPECT_GE(t.stage, 1);
        EXPECT_LE(t.stage, 3);
        turbo.insert(t.carId);
    }
    EXPECT_EQ(turbo.size(), 14u);
    // visualUpdate walks the id list with RX7 moved before S2000.
    std::vector<std::string_view> lookOrder;
    for (const FactoryLook& l : kFactoryLooks) lookOrder.push_back(l.carId);
    std::vector<std::string_view> expected(kCarIds.begin(), kCarIds.end());
    std::swap(expected[10], expected[11]);
    // After the swap index 10 must hold RX7, which means kCarIds has it at 11. If the ids are ever
    // reordered, the test stops here instead of reporting a confusing list difference.
    ASSERT_EQ(expected[10], "RX7");
    EXPECT_EQ(lookOrder, expected);
    // Every text the tables write lies in the substitution's domain.
    for (std::string_view id : kCarIds) EXPECT_NO_THROW(PlayerValues::encode(std::string(id) + "_TURBOMAX"));
    for (const FactoryLook& l : kFactoryLooks) {
        EXPECT_NO_THROW(PlayerValues::encode(l.bodyColor));
        EXPECT_NO_THROW(PlayerValues::encode(l.rimsColor));
        EXPECT_LE(l.currentRims, 15);
    }
}

TEST_F(FactoryDataTest, AddCarDataWritesTheTwentyFiveDefaultsInOrder) {
    const auto keys = writesOf([] { PlayerValues::addCarData("GT86"); });
    std::vector<std::string> expected;
    for (const CarElementDefault& d : kCarDataDefaults) expected.push_back("GT86_" + std::string(d.element));
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "New car GT86"), 1u);
    const auto entries = readableEntries(store());
    // The key list proves names and order only, so a few values are checked against literals; 25
    // entries also shows that nothing else was stored.
    EXPECT_EQ(entries.size(), 25u);
    EXPECT_EQ(carValue(entries, "GT86", "FRONTCAMBER"), "15");
    EXPECT_EQ(carValue(entries, "GT86", "REARCAMBER"), "11");
    EXPECT_EQ(carValue(entries, "GT86", "FRONTOFFSET"), "50");
    EXPECT_EQ(carValue(entries, "GT86", "RIMSCOLOR"), "95.95.95");
    EXPECT_EQ(carValue(entries, "GT86", "CURRENTRIMS"), "2");
}

TEST_F(FactoryDataTest, AddCarDataLeavesACarWithAnOwnershipEntryAloneEvenIfItLacksTheRest) {
    PlayerValues::addCar("S15");
    // The store now holds two entries, ownership and ENGINE. The final count of 2 shows that none
    // of the missing elements was filled in.
    PlayerValues::replaceElementInDataSet("S15", "ENGINE", "3");
    const auto keys = writesOf([] { PlayerValues::addCarData("S15"); });
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "Its car from older version S15"), 1u);
    EXPECT_EQ(readableEntries(store()).size(), 2u);
}

TEST_F(FactoryDataTest, AddCarDataWithAnIdOutsideTheDomainWritesNothing) {
    // Lower-case letters cannot be encoded, and the exception has to come before the first write,
    // or a car with part of its data would remain.
    EXPECT_THROW(PlayerValues::addCarData("ae86"), KeyNotFoundError);
    EXPECT_TRUE(store().keys().empty());
}

TEST_F(FactoryDataTest, AddTurboFitsFactoryTurbosOnlyWhereNoneWasBought) {
    for (std::string_view id : kCarIds) PlayerValues::addCarData(std::string(id));
    PlayerValues::replaceElementInDataSet("M1", "TURBOMAX", "1");  // bought stage 1; factory is 2
    PlayerValues::replaceElementInDataSet("M1", "TURBO", "1");
    PlayerValues::replaceElementInDataSet("S14", "TURBOMAX", "");  // not exactly "0"
    const auto keys = writesOf([] { PlayerValues::addTurbo(); });
    // 14 turbo cars, minus M1 and S14, two writes each, TURBO first.
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys[0], "RX7_TURBO");
    EXPECT_EQ(keys[1], "RX7_TURBOMAX");
    const auto entries = readableEntries(store());
    EXPECT_EQ(carValue(entries, "EVO", "TURBO"), "2");
    EXPECT_EQ(carValue(entries, "EVO", "TURBOMAX"), "2");
    EXPECT_EQ(carValue(entries, "CLA45", "TURBOMAX"), "3");
    EXPECT_EQ(carValue(entries, "AE86", "TURBO"), "0");
    EXPECT_EQ(carValue(entries, "M1", "TURBO"), "1");
    EXPECT_EQ(carValue(entries, "M1", "TURBOMAX"), "1");
    // Still the "0" from addCarData: a skipped car gets neither of the two writes.
    EXPECT_EQ(carValue(entries, "S14", "TURBO"), "0");
}

// A write here would create a car that has only a few of its 25 elements.
TEST_F(FactoryDataTest, AddTurboAndVisualUpdateCreateNothingForCarsWithoutData) {
    PlayerValues::addTurbo();
    PlayerValues::visualUpdate();
    EXPECT_TRUE(store().keys().empty());
}

TEST_F(FactoryDataTest, VisualUpdatePaintsOnlyCarsThatExistAndAreNotOwned) {
    PlayerValues::addCarData("S14");
    PlayerValues::addCarData("S15");
    PlayerValues::addCar("S14");
    PlayerValues::replaceElementInDataSet("S14", "BODYCOLOR", "3.4.5");
    const auto keys = writesOf([] { PlayerValues::visualUpdate(); });
    // S14 is owned and the other 24 cars have no data, so S15 alone is painted, with five writes.
    EXPECT_EQ(keys, (std::vector<std::string>{"S15_PAINTTYPE", "S15_RIMSPAINTTYPE", "S15_BODYCOLOR", "S15_RIMSCOLOR",
                                              "S15_CURRENTRIMS"}));
    const auto entries = readableEntries(store());
    EXPECT_EQ(carValue(entries, "S14", "BODYCOLOR"), "3.4.5");
    EXPECT_EQ(carValue(entries, "S15", "PAINTTYPE"), "1");
    EXPECT_EQ(carValue(entries, "S15", "RIMSPAINTTYPE"), "2");
    EXPECT_EQ(carValue(entries, "S15", "BODYCOLOR"), "97.87.0");
    EXPECT_EQ(carValue(entries, "S15", "RIMSCOLOR"), "18.18.18");
    EXPECT_EQ(carValue(entries, "S15", "CURRENTRIMS"), "9");
}

TEST_F(FactoryDataTest, AddOffsetSetsBothOffsetsOfAllTwentySixCarsWhateverTheyHeld) {
    PlayerValues::replaceElementInDataSet("GT500", "FRONTOFFSET", "37");
    const auto keys = writesOf([] { PlayerValues::AddOffset(); });
    // Unlike addTurbo and visualUpdate, AddOffset also writes to cars without data: the store held
    // a single entry, yet 26 cars times 2 offsets gives 52 writes.
    ASSERT_EQ(keys.size(), 52u);
    EXPECT_EQ(keys[0], "AE86_FRONTOFFSET");
    EXPECT_EQ(keys[1], "AE86_REAROFFSET");
    EXPECT_EQ(keys[51], "RWB_REAROFFSET");
    const auto entries = readableEntries(store());
    for (std::string_view id : kCarIds) {
        EXPECT_EQ(carValue(entries, id, "FRONTOFFSET"), "10") << id;
        EXPECT_EQ(carValue(entries, id, "REAROFFSET"), "10") << id;
    }
}

}  // namespace
