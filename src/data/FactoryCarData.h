#pragma once
// The 26 cars the game ships and the data each starts with. PlayerValues'
// factory writers (addCarData, addTurbo, visualUpdate, AddOffset) lay these
// down; the tables are kept in the exact order those writers walk them,
// because a save is written in that order and tests compare against it.
#include <array>
#include <cstdint>
#include <string_view>

struct CarElementDefault {
    std::string_view element;
    std::string_view value;  // stored text
};

struct FactoryTurbo {
    std::string_view carId;
    int32_t stage;  // 1..3, installed and "bought" at once
};

struct FactoryLook {
    std::string_view carId;
    int32_t paintType;      // body finish 0 matte, 1 gloss, 2 metallic, 3 chrome
    int32_t rimsPaintType;  // rim finish, same scale
    std::string_view bodyColor;  // colour string, percent "r.g.b"
    std::string_view rimsColor;
    int32_t currentRims;    // index into the rim model list, 0..15
};

// Every car id, in the order AddOffset walks them.
inline constexpr std::array<std::string_view, 26> kCarIds = {
    "AE86", "240SX", "FRLD", "E30", "E36", "E46", "EVO",   "WRX", "S14",  "S15", "S2000", "RX7", "GT86",
    "GT500", "SPR", "M1",   "M4",  "G35", "CLA45", "FRS", "Z370", "R34", "GS",  "SXT",   "R35", "RWB",
};

// What addCarData writes for a car that has no data yet, in write order.
// The offsets' 50 never survives a start-up: AddOffset sets 10 right after.
inline constexpr std::array<CarElementDefault, 25> kCarDataDefaults = {{
    {"ISBOUGHT", "0"},        {"ENGINE", "0"},         {"ENGINEMAX", "0"},      {"TURBO", "0"},
    {"TURBOMAX", "0"},        {"TRANSMISSION", "0"},   {"TRANSMISSIONMAX", "0"}, {"WEIGHT", "0"},
    {"WEIGHTMAX", "0"},       {"BRAKES", "0"},         {"BRAKESMAX", "0"},      {"TURBOPSI", "100"},
    {"BRAKEBIAS", "70"},      {"FRONTSUSPENSION", "17"}, {"REARSUSPENSION", "17"}, {"FRONTCAMBER", "15"},
    {"REARCAMBER", "11"},     {"BRAKEPRESSURE", "100"}, {"FRONTOFFSET", "50"},   {"REAROFFSET", "50"},
    {"PAINTTYPE", "1"},       {"RIMSPAINTTYPE", "3"},  {"BODYCOLOR", "1.1.1"},  {"RIMSCOLOR", "95.95.95"},
    {"CURRENTRIMS", "2"},
}};

// The 14 cars with a factory turbo, in the order addTurbo walks them.
inline constexpr std::array<FactoryTurbo, 14> kFactoryTurbos = {{
    {"RX7", 1}, {"FRS", 1}, {"RWB", 2}, {"GT86", 1}, {"R34", 1}, {"M1", 2},  {"M4", 2},
    {"CLA45", 3}, {"EVO", 2}, {"R35", 2}, {"SPR", 1}, {"WRX", 2}, {"S14", 1}, {"S15", 1},
}};

// Factory paint and rims, in the order visualUpdate walks them: the id list
// with "RX7" moved before "S2000".
inline constexpr std::array<FactoryLook, 26> kFactoryLooks = {{
    {"AE86", 1, 1, "100.100.100", "1.1.1", 6},
    {"240SX", 2, 3, "0.12.13", "90.90.90", 1},
    {"FRLD", 2, 1, "88.10.10", "1.1.1", 6},
    {"E30", 2, 2, "90.0.0", "2.2.2", 6},
    {"E36", 2, 3, "5.5.5", "95.95.95", 15},
    {"E46", 3, 3, "7.7.7", "95.95.95", 2},
    {"EVO", 3, 1, "25.25.25", "5.5.5", 2},
    {"WRX", 2, 2, "3.30.68", "22.22.22", 9},
    {"S14", 2, 3, "90.90.90", "40.40.40", 14},
    {"S15", 1, 2, "97.87.0", "18.18.18", 9},
    {"RX7", 2, 2, "97.97.97", "12.12.12", 1},
    {"S2000", 2, 3, "0.45.100", "90.90.90", 1},
    {"GT86", 2, 3, "98.0.0", "99.99.99", 7},
    {"GT500", 2, 3, "90.1.1", "95.95.95", 1},
    {"SPR", 1, 2, "2.2.2", "95.95.95", 2},
    {"M1", 2, 3, "0.53.100", "99.99.99", 1},
    {"M4", 2, 3, "10.10.10", "99.99.99", 5},
    {"G35", 3, 3, "28.28.28", "99.99.99", 14},
    {"CLA45", 2, 3, "0.0.0", "97.97.97", 5},
    {"FRS", 1, 1, "18.18.18", "52.99.0", 8},
    {"Z370", 1, 1, "13.13.13", "16.16.16", 14},
    {"R34", 2, 3, "0.31.88", "99.99.99", 2},
    {"GS", 2, 3, "5.5.5", "97.97.97", 5},
    {"SXT", 3, 1, "31.31.31", "9.9.9", 15},
    {"R35", 2, 1, "78.78.78", "15.15.15", 2},
    {"RWB", 1, 2, "100.54.0", "13.13.13", 13},
}};

// The neutral track offset that the save-data migration sets on every car.
inline constexpr std::string_view kNeutralTrackOffset = "10";
