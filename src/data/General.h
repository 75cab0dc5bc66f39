#pragma once
// Garage start-up: brings the game into a consistent state each time
// "Garage_scene" starts (launch, and every return from a track). Applies the
// stored settings to the engine and to Zavor_Settings, creates the save on the
// first run, upgrades saves of older versions and resets the payout
// multiplier.
//
// Settings live under plain preference keys (not PlayerValues' substitution):
//   "Volume"   0..100, master volume = value / 100        default 100
//   "Graphics" quality level 0 high, 1 medium, 2 low      default 0
//   "Gyro"     tilt sensitivity in hundredths             default 200
//   "controls" 0 tilt, 1 on-screen buttons, 2 wheel       default 0
//   "gearbox"  0 automatic, 1 manual                      default 0
//   "havefile" "true" once the save exists; "Version" "3" once migrated;
//   "MULT"     race payout multiplier, 1 after every start-up.
// Stored settings are applied as they are, without range checks.
//
// Save creation and migration are each one store transaction: a first run
// that is killed or fails half way leaves no "havefile" (so the next start
// creates the save again from scratch), and "Version" = "3" is never stored
// without the migrated data it stands for.
#include <string>

#include "data/Cars.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class General : public eng::Component {
public:
    std::string typeName() const override { return "General"; }

    // The showroom of the scene; its carNames are the cars the save holds.
    eng::Ref<Cars> cars;

    // Factory data for every car of cars->carNames, in list order; cars that
    // already have data keep it.
    void CreateSaveFile();

    // The whole start-up sequence, when the component starts.
    void onStarted() override;

private:
    void applyVolume();
    void applyGraphics();
    void applyGyro();
    void createSaveOnFirstRun();
    void applyControls();
    void applyGearbox();
    void migrateOldSave();
};
