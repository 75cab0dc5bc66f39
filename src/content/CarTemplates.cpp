#include "content/CarTemplates.h"

#include "content/CarTable.h"
#include "content/GroundSurfaces.h"
#include "content/ProceduralMeshes.h"
#include "content/ProceduralSounds.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/Material.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_Camera.h"

using eng::Vec3;

namespace {

// Springs of this rate (N/m) lean the body by the full Zavor_Chassis angle
// at 1 g; softer cars lean more.
constexpr float kReferenceSpring = 36000;
// m above the contact patch where the tyre forces act: low enough that a hard
// corner does not lever the car over, high enough to keep some body roll.
constexpr float kForceAppPointDistance = 0.2f;
constexpr float kSteerHelperYawDamping = 0.5f;
constexpr float kUnderbodyClearance = 0.1f;  // m between the visible floor and the body collider

struct WheelSlot {
    const char* name;
    float side;   // -1 left, +1 right
    bool front;
};
constexpr WheelSlot kSlots[4] = {{"FL", -1, true}, {"FR", 1, true}, {"RL", -1, false}, {"RR", 1, false}};

Vec3 wheelCentreAtRest(const CarRow& row, const WheelSlot& s) {
    const float track = s.front ? row.wheels.trackFront : row.wheels.trackRear;
    return {s.side * track * 0.5f, row.wheels.radius, (s.front ? 0.5f : -0.5f) * row.wheels.wheelbase};
}

void addBodyColliders(eng::GameObject& root, const CarRow& row) {
    const BodyHeights h = ProceduralMeshes::heightsOf(row);
    const float nose = ProceduralMeshes::noseZ(row), tail = ProceduralMeshes::tailZ(row);
    // The lower box starts a little above the visible floor: at ride height
    // and in a hard roll it then stays clear of the ground's contact margin,
    // so the narrow phase does not test it against the ground every step
    // (that cost a drifting car about 15 % of its step). The wheels hold the
    // car up; the box is for walls, kerbs and roll-overs.
    const float bottom = h.floor + kUnderbodyClearance;
    auto& lower = root.addComponent<eng::BoxCollider>();
    lower.center = {0, (bottom + h.beltLine) * 0.5f, (nose + tail) * 0.5f};
    lower.size = {row.body.width, h.beltLine - bottom, row.body.length};
    lower.material = GroundSurfaces::carBody();
    // The cabin box spans the roof from the windscreen to the rear window.
    const float zFront = nose - row.body.cabinFront * row.body.length;
    const float zRear = nose - row.body.cabinRear * row.body.length;
    auto& cabin = root.addComponent<eng::BoxCollider>();
    cabin.center = {0, (h.beltLine + h.roof) * 0.5f, (zFront + zRear) * 0.5f};
    cabin.size = {row.body.width * 0.8f, h.roof - h.beltLine, (zFront - zRear) * 0.8f};
    cabin.material = GroundSurfaces::carBody();
}

void setControllerFields(Zavor_CarControllerV3& c, const CarRow& row) {
    c.carName = row.id;
    c.massOfCar = row.drive.massKg;
    c.menu_maxTorque = row.drive.baseTorque;
    c.menu_brakeTorque = row.drive.brakeTorque;
    c.menu_maxEngineRPM = row.drive.revLimit;
    c.minEngineRPM = row.drive.idleRpm;
    c.menu_maxSpeed = row.drive.topSpeed;
    c.menu_gearShiftingDelay = row.drive.shiftTime;
    c.totalGears = row.drive.gears;
    c._wheelTypeChoise = row.drive.drive;
    c.steerAngle = row.chassis.steerLock;
    c.highspeedsteerAngle = row.chassis.highSpeedSteerLock;
    c.antiRollFrontHorizontal = row.chassis.antiRollFront;
    c.antiRollRearHorizontal = row.chassis.antiRollRear;
    c.antiRollVertical = row.chassis.antiRollVertical;
    // The steering helper's yaw damping at half strength: enough that a
    // rear-driven car spinning its tyres at full throttle still runs straight,
    // little enough that a handbrake or power slide still swings the tail out.
    c.steerHelperAngularVelStrength = kSteerHelperYawDamping;
    c.chassisVerticalLean = kReferenceSpring / row.wheels.spring;
    c.chassisHorizontalLean = kReferenceSpring / row.wheels.spring;
    c.useNOS = true;  // every car carries a bottle: the boost key (keyboard) fires it
    c.useDamage = true;
    const CarEngineClips& clips = ProceduralSounds::engineClips(row);
    c.engineStartClip = clips.start;
    c.engineClipOn = clips.on;
    c.engineClipOff = clips.off;
    c.engineClipIdle = clips.idle;
}

Zavor_WheelCollider& addWheelCollider(eng::GameObject& holder, const CarRow& row, const WheelSlot& s) {
    eng::GameObject& o = holder.engine().createObject(s.name, &holder.transform());
    // The wheel's centre at full compression sits half the travel above its
    // rest position, so at rest (half travel) the tyre touches y = 0.
    o.transform().setLocalPosition(wheelCentreAtRest(row, s) + Vec3{0, row.wheels.suspensionDistance * 0.5f, 0});
    auto& w = o.addComponent<eng::WheelPhysics>();
    w.center = {};
    w.radius = row.wheels.radius;
    w.suspensionDistance = row.wheels.suspensionDistance;
    w.forceAppPointDistance = kForceAppPointDistance;
    w.wheelDampingRate = 1.0f;
    w.suspensionSpring = {row.wheels.spring, row.wheels.damper, 0.5f};
    return o.addComponent<Zavor_WheelCollider>();
}

eng::GameObject& addWheelModel(eng::GameObject& holder, const CarRow& row, const WheelSlot& s) {
    eng::GameObject& o = holder.engine().createObject(s.name, &holder.transform());
    o.transform().setLocalPosition(wheelCentreAtRest(row, s));
    ProceduralMeshes::buildWheelModel(o, row, s.side > 0);
    return o;
}

}  // namespace

void CarTemplates::build(eng::GameObject& root, const CarRow& row) {
    eng::Engine& engine = root.engine();
    root.setName(row.id);
    root.setLayer(0);
    auto& body = root.addComponent<eng::RigidBody>();
    body.mass = row.drive.massKg;
    body.interpolation = true;
    addBodyColliders(root, row);
    auto& controller = root.addComponent<Zavor_CarControllerV3>();
    setControllerFields(controller, row);

    eng::GameObject& chassis = engine.createObject("Chassis", &root.transform());
    // Each car gets its own paint, so repainting one never repaints another.
    ProceduralMeshes::buildCarBody(chassis, row,
                                   eng::Material::create("Body Paint", eng::Color(0.75f, 0.75f, 0.78f)));
    controller.chassis = &chassis;

    eng::GameObject& com = engine.createObject("COM", &root.transform());
    com.transform().setLocalPosition({0, row.chassis.comHeight, row.chassis.comForward});
    controller.COM = &com;

    eng::GameObject& colliders = engine.createObject("Wheel Colliders", &root.transform());
    eng::GameObject& models = engine.createObject("Wheel Models", &root.transform());
    Zavor_WheelCollider* wheels[4];
    eng::GameObject* wheelModels[4];
    for (int i = 0; i < 4; ++i) {
        wheels[i] = &addWheelCollider(colliders, row, kSlots[i]);
        wheelModels[i] = &addWheelModel(models, row, kSlots[i]);
    }
    controller.FrontLeftWheelCollider = wheels[0];
    controller.FrontRightWheelCollider = wheels[1];
    controller.RearLeftWheelCollider = wheels[2];
    controller.RearRightWheelCollider = wheels[3];
    controller.FrontLeftWheelTransform = wheelModels[0];
    controller.FrontRightWheelTransform = wheelModels[1];
    controller.RearLeftWheelTransform = wheelModels[2];
    controller.RearRightWheelTransform = wheelModels[3];

    // The chase camera's driver's view looks out from here.
    eng::GameObject& eye = engine.createObject(Zavor_Camera::kDriverEyeName, &root.transform());
    eye.transform().setLocalPosition(ProceduralMeshes::driverEye(row));
}

void CarTemplates::registerAll(eng::Engine& engine) {
    for (const CarRow& row : CarTable::rows())
        engine.registerTemplate(pathOf(row.id), [&row](eng::GameObject& root) { build(root, row); });
}
