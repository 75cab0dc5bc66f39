#pragma once
// A fresh game for tests that need the whole content: an in-memory save, the
// vehicle settings and ground table as shipped, and an engine with every
// template and scene registered. With `withCarData`, every car's data set and
// track offsets as a first install writes them, but not the factory turbos
// and paint it lays down after them (PlayerValues::addTurbo, visualUpdate):
// every car drives at turbo stage 0, the fourteen that ship with a turbo
// included. The engine goes first on the way out, then the settings, then the
// save, so nothing outlives what it reads.
#include <memory>

#include "content/CarTable.h"
#include "content/GameContent.h"
#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"

class FreshGame {
public:
    explicit FreshGame(bool withCarData) {
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
        engine_ = std::make_unique<eng::Engine>();
        registerGameContent(*engine_);
        if (!withCarData) return;
        for (const CarRow& r : CarTable::rows()) PlayerValues::addCarData(r.id);
        PlayerValues::AddOffset();
    }
    ~FreshGame() {
        engine_.reset();
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
        eng::PrefStore::setCurrent(nullptr);
    }
    FreshGame(const FreshGame&) = delete;
    FreshGame& operator=(const FreshGame&) = delete;

    eng::Engine& engine() const { return *engine_; }

private:
    std::unique_ptr<eng::Engine> engine_;
};
