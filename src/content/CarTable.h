#pragma once
// The one table every drivable car is built from: one row per car id, in the
// order of the factory car list. The templates "CARS/" + id, the procedural
// body and wheel meshes and the engine sound of each car all read their row.
//
// Frame of a row: car-local, x right, y up, z forward, metres; the car's root
// sits on the ground plane (y 0) below the middle of the wheelbase.
#include <string>
#include <string_view>
#include <vector>

#include "vehicle/Zavor_CarControllerV3.h"

// Engine families the sound synthesis shapes its loops by.
enum class EngineFamily { Inline4, Flat4, Inline6, Flat6, V6, V8, Rotary };

// How a car's engine sounds; the three loops, the idle and the start clip of
// the car are synthesised from it.
struct EngineSoundCharacter {
    EngineFamily family = EngineFamily::Inline4;
    float brightness = 0.5f;  // 0..1: share of upper harmonics (a high-revving, raspy engine is bright)
    float roughness = 0.3f;   // 0..1: cycle-to-cycle unevenness and intake noise
    float lumpiness = 0.2f;   // 0..1: how much the idle hunts and burbles
};

struct CarDriveTrain {
    float massKg;        // kg, base mass before the weight stage (> 0)
    float baseTorque;    // menu_maxTorque: torque figure before the engine stage (x 10 gives N·m per driven wheel)
    float brakeTorque;   // N·m, menu_brakeTorque, per braked wheel at full pedal
    float revLimit;      // rev/min, menu_maxEngineRPM
    float idleRpm;       // rev/min, minEngineRPM
    float topSpeed;      // km/h, menu_maxSpeed
    float shiftTime;     // s, menu_gearShiftingDelay
    int gears;           // forward gears, >= 1
    Zavor_CarControllerV3::WheelType drive;
};

struct CarChassis {
    float steerLock;           // degrees, low-speed steering lock
    float highSpeedSteerLock;  // degrees, lock at and above 100 km/h
    float antiRollFront;       // anti-roll stiffness, front axle
    float antiRollRear;        // anti-roll stiffness, rear axle
    float antiRollVertical;    // resistance to pitch (nose dive, squat)
    float comHeight;           // m above the ground, centre of mass
    float comForward;          // m, + ahead of the wheelbase middle (front engine), - behind it
};

struct CarWheels {
    float radius;              // m, tyre outer radius
    float tyreWidth;           // m
    float wheelbase;           // m, front to rear axle
    float trackFront;          // m, between the front wheel centres
    float trackRear;           // m, between the rear wheel centres
    float suspensionDistance;  // m, travel (the ride-height tuning overrides it)
    float spring;              // N/m per wheel
    float damper;              // N·s/m per wheel
};

struct CarBody {
    float length;         // m, bumper to bumper
    float width;          // m, without mirrors
    float height;         // m, ground to roof
    float overhangFront;  // m, front axle to front bumper
    float cabinFront;     // 0..1 of the length from the nose: foot of the windscreen
    float cabinRear;      // 0..1 of the length from the nose: foot of the rear window
    bool wing;            // rear wing on the boot lid
};

struct CarRow {
    std::string id;  // car id, as in the factory car list
    CarDriveTrain drive;
    CarChassis chassis;
    CarWheels wheels;
    CarBody body;
    bool turbo;      // turbocharged engine: the sound set gets a whistle and a blow-off
    EngineSoundCharacter sound;
};

class CarTable {
public:
    // All 26 rows, in the order of the factory car list.
    static const std::vector<CarRow>& rows();
    // The row of `id`, or nullptr for an id that is not a car.
    static const CarRow* find(std::string_view id);
    // Like find, but a missing id throws std::out_of_range naming it.
    static const CarRow& at(std::string_view id);
};
