#include "data/PlayerValues.h"

#include "data/FactoryCarData.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/math/WrapInt.h"

namespace {

// The substitution. Character i of kPlain is stored as character i of
// kStored. This pair IS the save format: every install's progress was
// written with it, so it must never change. It was drawn once at random
// under three constraints:
//  - no character maps to itself, so no stored key equals its plain key;
//  - the stored side uses neither digits nor upper-case letters, so a stored
//    value never reads as a number and a stored key can never collide with a
//    plain settings key ("Volume", "MULT", "TestCar", ...: all hold an
//    upper-case letter);
//  - it has no 'e' or 'o', which rules out the all-lower-case plain keys
//    ("havefile", "controls", "gearbox"), and no quotes or backslash, so
//    stored texts paste cleanly into a shell or a log search.
constexpr std::string_view kPlain = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ,-._{|}";
constexpr std::string_view kStored = "q<+zn&=]cr;l:d*u%ybi^xp([t#va~mk>gwj!f)$h@s";
static_assert(kPlain.size() == 43 && kStored.size() == 43);

// Carves the whole UTF-8 character starting at byte `at` out of `text`, so
// an error names "é" rather than half of it.
std::string characterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    return std::string(text.substr(at, length));
}

std::string describeCharacter(const std::string& c) {
    if (c.size() == 1 && static_cast<unsigned char>(c[0]) < 0x20) {
        return "control character " + std::to_string(static_cast<int>(c[0]));
    }
    return "'" + c + "'";
}

std::string mapped(const std::map<char, char>& map, std::string_view text, std::string_view what,
                   bool encoding) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto it = map.find(text[i]);
        if (it != map.end()) {
            out.push_back(it->second);
            continue;
        }
        const std::string c = characterAt(text, i);
        const std::string shown = describeCharacter(c);
        if (encoding) {
            throw KeyNotFoundError(c, std::string(what) + " \"" + std::string(text) + "\" holds " + shown +
                                          " at position " + std::to_string(i) +
                                          ", outside the player data alphabet (0-9 A-Z , - . _ { | }); fix: "
                                          "use upper-case car ids, element names and decimal numbers");
        }
        throw KeyNotFoundError(c, std::string(what) + " holds " + shown + " at position " + std::to_string(i) +
                                      ", which no PlayerValues write produces: the entry was written by "
                                      "something else; fix: rewrite it with PlayerValues::setValue");
    }
    return out;
}

std::string carKey(std::string_view carName, std::string_view element) {
    std::string key(carName);
    key += '_';
    key += element;
    return key;
}

eng::PrefStore& store() { return eng::PrefStore::current(); }

}  // namespace

const std::map<char, char>& PlayerValues::codeMap() {
    static const std::map<char, char> map = [] {
        std::map<char, char> m;
        for (std::size_t i = 0; i < kPlain.size(); ++i) m.emplace(kPlain[i], kStored[i]);
        return m;
    }();
    return map;
}

const std::map<char, char>& PlayerValues::decodeMap() {
    static const std::map<char, char> map = [] {
        std::map<char, char> m;
        for (const auto& [plain, stored] : codeMap()) m.emplace(stored, plain);
        return m;
    }();
    return map;
}

std::string PlayerValues::encode(std::string_view text, std::string_view what) {
    return mapped(codeMap(), text, what, true);
}

std::string PlayerValues::decode(std::string_view stored, std::string_view what) {
    return mapped(decodeMap(), stored, what, false);
}

std::string PlayerValues::getValue(std::string_view key) {
    const std::string storedKey = encode(key);
    return decode(store().getString(storedKey), "stored value of \"" + std::string(key) + "\"");
}

void PlayerValues::setValue(std::string_view key, std::string_view val) {
    const std::string storedKey = encode(key);
    const std::string storedValue = encode(val, "value for \"" + std::string(key) + "\"");
    store().setString(storedKey, storedValue);
}

int32_t PlayerValues::elementInDataSet(std::string_view carName, std::string_view elementName) {
    const std::string key = carKey(carName, elementName);
    return parseDecimalInt32(getValue(key), key);
}

std::string PlayerValues::paintInDataSet(std::string_view carName, std::string_view elementName) {
    return getValue(carKey(carName, elementName));
}

void PlayerValues::replaceElementInDataSet(std::string_view carName, std::string_view elementName,
                                           std::string_view val) {
    setValue(carKey(carName, elementName), val);
}

int32_t PlayerValues::playerMoney() { return parseDecimalInt32(getValue("PLAYERMONEY"), "PLAYERMONEY"); }

// Two's-complement wrap, the arithmetic the balance has always used.
void PlayerValues::spendMoney(int32_t howMuch) {
    setValue("PLAYERMONEY", decimalText(eng::wrapSub(playerMoney(), howMuch)));
}

void PlayerValues::earnMoney(int32_t howMuch) {
    setValue("PLAYERMONEY", decimalText(eng::wrapAdd(howMuch, playerMoney())));
}

bool PlayerValues::isCarBought(std::string_view carName) { return getValue(carKey(carName, "ISBOUGHT")) == "1"; }

void PlayerValues::addCar(std::string_view carName) { setValue(carKey(carName, "ISBOUGHT"), "1"); }

void PlayerValues::setCurrentCar(std::string_view carName) { setValue("CURRENTCAR", carName); }

// ---- factory data ------------------------------------------------------------

void PlayerValues::addCarData(std::string_view carName) {
    const std::string name(carName);
    if (store().hasKey(encode(carKey(carName, "ISBOUGHT")))) {
        eng::log::info("Its car from older version " + name);
        return;
    }
    eng::log::info("New car " + name);
    for (const CarElementDefault& d : kCarDataDefaults) setValue(carKey(carName, d.element), d.value);
}

void PlayerValues::addTurbo() {
    for (const FactoryTurbo& t : kFactoryTurbos) {
        if (getValue(carKey(t.carId, "TURBOMAX")) != "0") continue;
        const std::string stage = decimalText(t.stage);
        setValue(carKey(t.carId, "TURBO"), stage);
        setValue(carKey(t.carId, "TURBOMAX"), stage);
    }
}

void PlayerValues::visualUpdate() {
    for (const FactoryLook& look : kFactoryLooks) {
        if (getValue(carKey(look.carId, "ISBOUGHT")) != "0") continue;
        setValue(carKey(look.carId, "PAINTTYPE"), decimalText(look.paintType));
        setValue(carKey(look.carId, "RIMSPAINTTYPE"), decimalText(look.rimsPaintType));
        setValue(carKey(look.carId, "BODYCOLOR"), look.bodyColor);
        setValue(carKey(look.carId, "RIMSCOLOR"), look.rimsColor);
        setValue(carKey(look.carId, "CURRENTRIMS"), decimalText(look.currentRims));
    }
}

void PlayerValues::AddOffset() {
    for (std::string_view id : kCarIds) {
        setValue(carKey(id, "FRONTOFFSET"), kNeutralTrackOffset);
        setValue(carKey(id, "REAROFFSET"), kNeutralTrackOffset);
    }
}
