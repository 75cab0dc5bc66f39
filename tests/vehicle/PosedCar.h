#pragma once
// A vehicle controller whose own hooks do nothing, for tests of the
// components that read or drive a car (dashboard, touch controls): the test
// poses the car's fields by hand, and scene look-ups still find it as a
// Zavor_CarControllerV3.
#include "vehicle/Zavor_CarControllerV3.h"

class PosedCar : public Zavor_CarControllerV3 {
public:
    void onCreated() override {}
    void onEnabled() override {}
    void onDisabled() override {}
    void onFrame() override {}
    void onPhysicsStep() override {}
};
