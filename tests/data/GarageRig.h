#pragma once
// Test support: the garage start-up in a fresh engine over the current
// preference store, and readable views of what the store holds.
#include <map>
#include <string>
#include <vector>

#include "data/Cars.h"
#include "data/FactoryCarData.h"
#include "data/General.h"
#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "vehicle_support/Zavor_Settings.h"

inline std::vector<std::string> allCarIds() { return {kCarIds.begin(), kCarIds.end()}; }

// Runs the whole start-up once, as loading "Garage_scene" does: a showroom
// holding `carNames` and a General pointing at it start in the first frame.
// Errors escaping the sequence are logged by the engine, as in the game.
inline void runStartUp(const std::vector<std::string>& carNames = allCarIds()) {
    eng::Engine engine;
    eng::GameObject& garage = engine.createObject("Garage");
    Cars& cars = garage.addComponent<Cars>();
    cars.carNames = carNames;
    cars.carPrices.assign(carNames.size(), 10000);
    General& general = garage.addComponent<General>();
    general.cars = &cars;
    engine.runFrame(0.02f);
}

// Every entry with player keys and values decoded and plain keys as they
// are: the whole state a later start-up or screen can see.
inline std::map<std::string, std::string> readableEntries(const eng::PrefStore& store) {
    std::map<std::string, std::string> out;
    for (const std::string& key : store.keys()) {
        std::string plain;
        try {
            plain = PlayerValues::decode(key);
        } catch (const KeyNotFoundError&) {
            out[key] = store.getString(key);
            continue;
        }
        out[plain] = PlayerValues::decode(store.getString(key));
    }
    return out;
}

inline std::string carValue(const std::map<std::string, std::string>& entries, std::string_view car,
                            std::string_view element) {
    auto it = entries.find(std::string(car) + "_" + std::string(element));
    return it == entries.end() ? std::string("<absent>") : it->second;
}
