#pragma once
// The start of every track: spawns the player's car (the current car, or the
// car of a pending test drive) at this object's pose and hands it to the
// chase camera. ToMenu is the race menu's way back to the garage.
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

class Zavor_Camera;

class SpawnPoint : public eng::Component {
public:
    std::string typeName() const override { return "SpawnPoint"; }

    static constexpr int kTestDrivePending = 43;  // "TestDrive" value of a test drive granted by a video

    eng::Ref<Zavor_Camera> camera;  // the race chase camera (scene set-up)

    void onStarted() override;
    void ToMenu();

    // The car this spawn point made (tests, the race HUD).
    eng::GameObject* spawnedCar() const { return spawned_.get(); }

private:
    eng::Ref<eng::GameObject> spawned_;
};
