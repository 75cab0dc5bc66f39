// Player data store: the substitution, stored form, integer reads, money
// arithmetic and the errors that leave the store untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/PlayerValues.h"
#include "engine/core/PrefStore.h"

namespace {

using eng::PrefStore;

// Reads the store without decoding, so a test sees the keys and values exactly as saved. The
// sorted map lets two snapshots be compared with == whatever order keys() returns.
std::map<std::string, std::string> rawEntries(const PrefStore& store) {
    std::map<std::string, std::string> out;
    for (const std::string& k : store.keys()) out[k] = store.getString(k);
    return out;
}

// GoogleTest builds a new fixture for each TEST_F, so each test starts on its own in-memory store
// and no entry carries over. The PlayerValues calls take no store argument; installing one as
// current is how a test controls what they read and write. The substitution tests need no store
// and use plain TEST.
class PlayerValuesTest : public ::testing::Test {
protected:
    PlayerValuesTest() { PrefStore::setCurrent(PrefStore::openInMemory()); }
    ~PlayerValuesTest() override { PrefStore::setCurrent(nullptr); }
    PrefStore& store() { return PrefStore::current(); }
};

// ---- the substitution ------------------------------------------------------

TEST(PlayerValuesSubstitution, IsAOneToOneMapOfTheDomainOntoDistinctPrintableCharacters) {
    // 10 digits, 26 capitals and 7 punctuation marks make the 43 expected below.
    const std::string domain = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ,-._{|}";
    const auto& code = PlayerValues::codeMap();
    const auto& decode = PlayerValues::decodeMap();
    // Together with the count() check in the loop, the exact size shows that the map has no entry
    // outside the domain.
    ASSERT_EQ(code.size(), 43u);
    ASSERT_EQ(decode.size(), 43u);
    std::set<char> images;
    for (char c : domain) {
        ASSERT_EQ(code.count(c), 1u) << c;
        const char e = code.at(c);
        // With the next check this limits images to 0x21 through 0x7E. A byte with the high bit
        // set fails one of the two, whether char is signed or unsigned.
        EXPECT_GT(e, ' ') << "printable, not blank: " << c;
        EXPECT_LT(e, 0x7F) << c;
        EXPECT_NE(e, c) << "a fixed point would let a plain key through";
        EXPECT_EQ(decode.at(e), c) << "decode is the inverse";
        images.insert(e);
    }
    EXPECT_EQ(images.size(), 43u);
}

TEST(PlayerValuesSubstitution, NoEncodedKeyEqualsItsPlainKeyOrAPlainSettingsKey) {
    const std::vector<std::string> settings = {"Volume", "Graphics", "Gyro", "havefile", "controls",
                                               "gearbox", "Version", "MULT", "TestDrive", "TestCar"};
    for (const char* key : {"PLAYERMONEY", "CURRENTCAR", "AE86_ISBOUGHT", "GT500_FRONTOFFSET", "M1_RIMSCOLOR"}) {
        const std::string stored = PlayerValues::encode(key);
        EXPECT_NE(stored, key);
        // One character goes in and one comes out, so encoding keeps the length.
        EXPECT_EQ(stored.size(), std::string(key).size());
        for (const std::string& s : settings) EXPECT_NE(stored, s);
    }
    // Settings keys cannot even be decoded, so none is the stored form of
    // any player key.
    for (const std::string& s : settings) EXPECT_THROW(PlayerValues::decode(s), KeyNotFoundError) << s;
}

// The save format: these stored forms were written by every earlier build;
// a changed table would make every existing save unreadable.
TEST(PlayerValuesSubstitution, StoredFormIsPinned) {
    // Position plays no part in the substitution: both Y's here become w, and the three zeros of
    // 25000 become qqq. The digits and the punctuation are pinned in full by the lines below.
    EXPECT_EQ(PlayerValues::encode("PLAYERMONEY"), "tx;w*vp[(*w");
    EXPECT_EQ(PlayerValues::encode("25000"), "+&qqq");
    EXPECT_EQ(PlayerValues::encode("0123456789"), "q<+zn&=]cr");
    EXPECT_EQ(PlayerValues::encode(",-._{|}"), "!f)$h@s");
    EXPECT_EQ(PlayerValues::encode(""), "");
}

// ---- stored form -------------------------------------------------------------

TEST_F(PlayerValuesTest, PlayerMoneyIsOneEncodedEntry) {
    PlayerValues::setValue("PLAYERMONEY", "25000");
    EXPECT_EQ(PlayerValues::playerMoney(), 25000);
    const auto entries = rawEntries(store());
    // ASSERT rather than EXPECT, because it leaves the test on failure; dereferencing begin() of
    // an empty map would be undefined.
    ASSERT_EQ(entries.size(), 1u);
    const auto& [key, value] = *entries.begin();
    EXPECT_EQ(key.size(), 11u);
    EXPECT_EQ(value.size(), 5u);
    EXPECT_EQ(key, PlayerValues::encode("PLAYERMONEY"));
    EXPECT_EQ(value, PlayerValues::encode("25000"));
    // The store keeps keys as given, so the encoding happens in PlayerValues and the plain name
    // must not turn up beside the encoded one.
    EXPECT_FALSE(store().hasKey("PLAYERMONEY"));
}

// A missing entry reads as empty text, and the other results follow from that: empty is not "1",
// so the car is not bought, and empty is not a number, so integer reads throw instead of returning
// 0.
TEST_F(PlayerValuesTest, NeverWrittenKeysReadEmptyAndAsNoNumber) {
    EXPECT_EQ(PlayerValues::getValue("CURRENTCAR"), "");
    EXPECT_EQ(PlayerValues::paintInDataSet("AE86", "BODYCOLOR"), "");
    EXPECT_FALSE(PlayerValues::isCarBought("AE86"));
    EXPECT_THROW(PlayerValues::elementInDataSet("AE86", "ENGINE"), NumberFormatError);
    EXPECT_THROW(PlayerValues::playerMoney(), NumberFormatError);
}

TEST_F(PlayerValuesTest, ElementsAreCarIdUnderscoreElement) {
    PlayerValues::replaceElementInDataSet("AE86", "BODYCOLOR", "0.45.100");
    EXPECT_EQ(PlayerValues::paintInDataSet("AE86", "BODYCOLOR"), "0.45.100");
    // The same entry read by its full key, which pins the underscore as the separator.
    EXPECT_EQ(PlayerValues::getValue("AE86_BODYCOLOR"), "0.45.100");
    PlayerValues::replaceElementInDataSet("AE86", "ENGINE", "3");
    EXPECT_EQ(PlayerValues::elementInDataSet("AE86", "ENGINE"), 3);
    PlayerValues::replaceElementInDataSet("AE86", "ENGINE", "2");
    EXPECT_EQ(PlayerValues::elementInDataSet("AE86", "ENGINE"), 2) << "replaced, not appended";
    // Called on a temporary object, yet the static read below sees the value, because it lives in
    // the current store and not in the object.
    PlayerValues().setCurrentCar("S15");
    EXPECT_EQ(PlayerValues::getValue("CURRENTCAR"), "S15");
}

TEST_F(PlayerValuesTest, OnlyExactlyOneMeansBought) {
    EXPECT_FALSE(PlayerValues::isCarBought("S14"));
    // The flag is compared as text, not as a number: "01" would parse to 1 and "11" starts with 1,
    // yet neither counts as bought.
    for (const char* flag : {"0", "", "11", "01", "2"}) {
        PlayerValues::replaceElementInDataSet("S14", "ISBOUGHT", flag);
        EXPECT_FALSE(PlayerValues::isCarBought("S14")) << flag;
    }
    PlayerValues::addCar("S14");
    EXPECT_TRUE(PlayerValues::isCarBought("S14"));
    EXPECT_EQ(PlayerValues::getValue("S14_ISBOUGHT"), "1");
}

// ---- integer reads ------------------------------------------------------------------

struct ReadCase {
    const char* stored;
    enum { Value, Format, Overflow } outcome;
    // Compared only for Value rows; the 0 in the other rows is filler.
    int32_t value;
};

TEST_F(PlayerValuesTest, IntegerReadsAreDecimal32BitWithDistinctErrors) {
    // Each text uses only characters of the domain, so the write succeeds and the error comes from
    // the number parse. The row of nines is too large for 64 bits as well, so it must still be
    // told apart from bad format.
    const ReadCase table[] = {
        {"0", ReadCase::Value, 0},
        {"17", ReadCase::Value, 17},
        {"-150", ReadCase::Value, -150},
        {"007", ReadCase::Value, 7},
        {"2147483647", ReadCase::Value, INT32_MAX},
        {"-2147483648", ReadCase::Value, INT32_MIN},
        {"2147483648", ReadCase::Overflow, 0},
        {"-2147483649", ReadCase::Overflow, 0},
        {"99999999999999999999999", ReadCase::Overflow, 0},
        {"", ReadCase::Format, 0},
        {"-", ReadCase::Format, 0},
        {"1.5", ReadCase::Format, 0},
        {"1,000", ReadCase::Format, 0},
        {"12-3", ReadCase::Format, 0},
        {"AE86", ReadCase::Format, 0},
    };
    for (const ReadCase& row : table) {
        // Both integer readers get the same text, which holds them to the same parsing rules.
        PlayerValues::replaceElementInDataSet("E30", "ENGINE", row.stored);
        PlayerValues::setValue("PLAYERMONEY", row.stored);
        switch (row.outcome) {
        case ReadCase::Value:
            EXPECT_EQ(PlayerValues::elementInDataSet("E30", "ENGINE"), row.value) << row.stored;
            EXPECT_EQ(PlayerValues::playerMoney(), row.value) << row.stored;
            break;
        case ReadCase::Format:
            EXPECT_THROW(PlayerValues::elementInDataSet("E30", "ENGINE"), NumberFormatError) << row.stored;
            EXPECT_THROW(PlayerValues::playerMoney(), NumberFormatError) << row.stored;
            break;
        case ReadCase::Overflow:
            EXPECT_THROW(PlayerValues::elementInDataSet("E30", "ENGINE"), OverflowError) << row.stored;
            EXPECT_THROW(PlayerValues::playerMoney(), OverflowError) << row.stored;
            break;
        }
    }
}

TEST_F(PlayerValuesTest, NumberErrorsNameTheKey) {
    try {
        // Nothing was written under this key, so the empty text raises the error. The message must
        // carry the plain key, not its encoded form.
        PlayerValues::elementInDataSet("RX7", "TURBO");
        FAIL();
    } catch (const NumberFormatError& e) {
        EXPECT_NE(std::string(e.what()).find("RX7_TURBO"), std::string::npos) << e.what();
    }
}

// ---- money ---------------------------------------------------------------------------

struct MoneyCase {
    const char* start;
    bool spend;
    int32_t amount;
    // The expected balance as decoded text, so the sign and the digits are checked exactly.
    const char* stored;
};

TEST_F(PlayerValuesTest, MoneyIsPlainUncheckedArithmetic) {
    // Amounts are not checked for sign: spending -5 from 0 gives 0 - (-5) = 5. The two wrap rows
    // cannot rest on plain int32_t arithmetic, whose overflow is undefined in C++.
    const MoneyCase table[] = {
        {"25000", true, 1000, "24000"},
        {"100", true, 250, "-150"},       // overspending stores a negative balance
        {"-150", true, 50, "-200"},
        {"-150", false, 3000, "2850"},
        {"25000", false, 0, "25000"},
        {"0", true, -5, "5"},
        {"2147483647", false, 1, "-2147483648"},  // 32-bit wrap, as the balance always had
        {"-2147483648", true, 1, "2147483647"},
    };
    for (const MoneyCase& row : table) {
        // Resets the balance for each row, so no row depends on the one before.
        PlayerValues::setValue("PLAYERMONEY", row.start);
        if (row.spend) {
            PlayerValues::spendMoney(row.amount);
        } else {
            PlayerValues::earnMoney(row.amount);
        }
        EXPECT_EQ(PlayerValues::getValue("PLAYERMONEY"), row.stored) << row.start << (row.spend ? " - " : " + ")
                                                                     << row.amount;
    }
}

TEST_F(PlayerValuesTest, EarningZeroRewritesTheBalance) {
    PlayerValues::setValue("PLAYERMONEY", "25000");
    std::vector<std::string> writes;
    // The hook receives the key in its stored form. It is copied into a string because a
    // string_view does not own its text.
    store().beforeWrite = [&](std::string_view key) { writes.emplace_back(key); };
    PlayerValues::earnMoney(0);
    // The lambda refers to the local vector, while the store outlives the test body, so the hook
    // is taken off here.
    store().beforeWrite = nullptr;
    EXPECT_EQ(writes, (std::vector<std::string>{PlayerValues::encode("PLAYERMONEY")}));
    EXPECT_EQ(PlayerValues::playerMoney(), 25000);
}

// The balance is parsed before anything is written, so a missing one stops the call and is not
// taken as 0.
TEST_F(PlayerValuesTest, MoneyWithoutABalanceWritesNothing) {
    EXPECT_THROW(PlayerValues::spendMoney(10), NumberFormatError);
    EXPECT_THROW(PlayerValues::earnMoney(10), NumberFormatError);
    EXPECT_TRUE(store().keys().empty());
}

// ---- characters outside the domain ---------------------------------------------------

struct BadWrite {
    const char* key;
    const char* value;
    // A string and not a char, since a character such as 红 takes several bytes in UTF-8 and is
    // reported whole.
    const char* offender;
};

TEST_F(PlayerValuesTest, OutOfDomainWritesRaiseKeyNotFoundAndChangeNothing) {
    PlayerValues::setValue("PLAYERMONEY", "25000");
    PlayerValues::setValue("AE86_BODYCOLOR", "1.1.1");
    const auto before = rawEntries(store());
    // The first bad character is the one reported: in "Café" the C is in the domain, so the error
    // names a and not é. Rows with a good key and a bad value show that the value too is checked
    // before the write.
    const BadWrite table[] = {
        {"playermoney", "1", "p"},
        {"PLAYERMONEy", "1", "y"},
        {"PLAYER MONEY", "1", " "},
        {"PLAYERMONEY", "25000 ", " "},
        {"PLAYERMONEY", "1e5", "e"},
        {"AE86_BODYCOLOR", "1.1.1;", ";"},
        {"AE86_BODYCOLOR", "红", "红"},
        {"CURRENTCAR", "AE86\n", "\n"},
        {"Café", "1", "a"},
    };
    int writes = 0;
    // Counts write attempts, since rewriting an entry with the value it already has would not show
    // in the snapshot comparison.
    store().beforeWrite = [&](std::string_view) { ++writes; };
    for (const BadWrite& row : table) {
        try {
            PlayerValues::setValue(row.key, row.value);
            // ADD_FAILURE records the miss and lets the remaining rows run, where FAIL would end
            // the test.
            ADD_FAILURE() << "no error for " << row.key << " = " << row.value;
        } catch (const KeyNotFoundError& e) {
            EXPECT_EQ(e.character(), row.offender) << row.key << " = " << row.value;
        }
    }
    store().beforeWrite = nullptr;
    EXPECT_EQ(writes, 0) << "the store is never touched";
    EXPECT_EQ(rawEntries(store()), before);
}

// A bad key must not look like a missing one: without the error, getValue would return empty text
// and isCarBought would return false.
TEST_F(PlayerValuesTest, OutOfDomainReadsRaiseBeforeTheStore) {
    EXPECT_THROW(PlayerValues::getValue("PlayerMoney"), KeyNotFoundError);
    EXPECT_THROW(PlayerValues::elementInDataSet("ae86", "ENGINE"), KeyNotFoundError);
    EXPECT_THROW(PlayerValues::isCarBought("Ae86"), KeyNotFoundError);
}

TEST_F(PlayerValuesTest, AForeignStoredValueFailsToDecodeNamingTheCharacter) {
    // Goes around PlayerValues: the key is encoded so the read finds the entry, but the value is
    // not. Decoding stops at its first character, 2, which is no image in the table.
    store().setString(PlayerValues::encode("PLAYERMONEY"), "25000");  // written by something else, in plain text
    try {
        PlayerValues::getValue("PLAYERMONEY");
        FAIL();
    } catch (const KeyNotFoundError& e) {
        EXPECT_EQ(e.character(), "2");
        EXPECT_NE(std::string(e.what()).find("PLAYERMONEY"), std::string::npos) << e.what();
    }
}

}  // namespace
