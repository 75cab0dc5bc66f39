#pragma once
// The player's progress: cash, owned cars, the current car and every per-car
// stage, tuning value, paint and rim. The only way the game reads or writes
// it.
//
// Stored form. Each logical entry (key K, value V) is one string entry of
// the preference store (PrefStore::current()) under encode(K) with the text
// encode(V), where encode swaps every character for its partner in a fixed
// 43-character substitution (codeMap; the table is in PlayerValues.cpp and is
// part of the save format). Nothing else is added, so an encoded text has the
// plain text's length. Settings and scene flags ("Volume", "MULT", ...) do
// not come through here: they use plain keys.
//
// Domain. Keys and values may hold only "0"-"9", "A"-"Z" and , - . _ { | };
// anything else (a lower-case letter, a blank, Chinese) raises
// KeyNotFoundError naming that character before the store is touched.
//
// Errors are raised, never caught here: a failed read or write stops the
// calling operation and the engine's hook isolation logs it.
//
// Nothing is cached; every call goes to the store. Main thread only.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/NumberText.h"  // NumberFormatError, OverflowError
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

// A character outside the substitution's domain, in a key or value being
// encoded, or in a stored text being decoded.
class KeyNotFoundError : public std::runtime_error {
public:
    KeyNotFoundError(std::string character, std::string message)
        : runtime_error(std::move(message)), character_(std::move(character)) {}
    // The offending character as UTF-8 (a whole multi-byte character when it
    // is one).
    const std::string& character() const { return character_; }

private:
    std::string character_;
};

class PlayerValues {
public:
    PlayerValues() = default;

    // Encode map (plain -> stored), 43 entries, and its exact inverse. Built
    // on first use, never changed.
    static const std::map<char, char>& codeMap();
    static const std::map<char, char>& decodeMap();

    // The car model shown in the showroom; set by the showroom, read by the
    // paint editor. PlayerValues itself never reads it.
    static inline eng::Ref<eng::GameObject> currentCarObject;

    // The substitution itself, for the factory writers' existence test and
    // for tools. `what` names the text in a KeyNotFoundError.
    static std::string encode(std::string_view text, std::string_view what = "key");
    static std::string decode(std::string_view stored, std::string_view what = "stored value");

    // Decoded value under `key`; "" when none was ever written.
    static std::string getValue(std::string_view key);
    // Both texts are encoded before the store is touched, so a bad character
    // in either leaves the old entry as it was.
    static void setValue(std::string_view key, std::string_view val);

    // carName + "_" + elementName read as a decimal int32: NumberFormatError
    // when absent or not a number, OverflowError outside 32 bits.
    static int32_t elementInDataSet(std::string_view carName, std::string_view elementName);
    // The colour string (or any text) of that element, unchanged; "" if absent.
    static std::string paintInDataSet(std::string_view carName, std::string_view elementName);
    static void replaceElementInDataSet(std::string_view carName, std::string_view elementName,
                                        std::string_view val);

    // Cash balance, in-game currency units; may be negative.
    static int32_t playerMoney();
    // Plain 32-bit arithmetic, unchecked: callers that must not overspend
    // test playerMoney() first; a larger spend stores a negative balance.
    static void spendMoney(int32_t howMuch);
    static void earnMoney(int32_t howMuch);

    static bool isCarBought(std::string_view carName);  // "ISBOUGHT" is exactly "1"
    static void addCar(std::string_view carName);

    void setCurrentCar(std::string_view carName);

    // ---- factory data (FactoryCarData.h) -------------------------------------
    // The 25 defaults for a car with no "ISBOUGHT" entry; a car that has one
    // is left alone whatever else it lacks.
    static void addCarData(std::string_view carName);
    // Factory turbo into "TURBO" then "TURBOMAX" of each turbo car whose
    // "TURBOMAX" is exactly "0".
    static void addTurbo();
    // Factory paint and rims onto each car whose "ISBOUGHT" is exactly "0".
    static void visualUpdate();
    // Both track offsets of all 26 cars to the neutral 10.
    static void AddOffset();
};
