#pragma once
// The 26 drivable cars, "CARS/" + car id, each built from its row of the
// car table. Layout of one car (the controller and the wheels rely on it):
//
//   <id>                root, layer 0: RigidBody, body BoxColliders, Zavor_CarControllerV3
//     Chassis           the body that leans; pieces Body, Cabin, Wing (painted,
//                       dentable), Glass, Head Lights, Tail Lights
//     COM               centre-of-mass marker
//     Wheel Colliders   FL, FR, RL, RR: WheelPhysics + Zavor_WheelCollider,
//                       the physics wheel centre at the object's origin
//     Wheel Models      FL, FR, RL, RR: tyre, with a child Rim
#include <string>

namespace eng {
class Engine;
class GameObject;
}  // namespace eng
struct CarRow;

struct CarTemplates {
    static constexpr const char* kPrefix = "CARS/";
    static std::string pathOf(const std::string& carId) { return kPrefix + carId; }
    static void registerAll(eng::Engine& engine);
    // Builds one car under `root` (the template builder of "CARS/" + id).
    static void build(eng::GameObject& root, const CarRow& row);
};
