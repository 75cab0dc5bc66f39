// Temporary bodies so that code against the headers links; replaced by the
// Bullet implementation in the next commit.
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

namespace eng {
namespace physics_detail {
// Keeps the physics interface callable without simulating: body setters store a value that the
// matching getters read back, and poses come straight from the object's transform. The force, step
// and event calls change no state, so a velocity set here moves nothing. World queries report no
// hit, and the counts stay at zero whatever is added.
struct WorldImpl {};
}  // namespace physics_detail

Collider::Collider() = default;
Collider::~Collider() = default;
// Looked up on each call rather than stored, so the answer follows a re-parented object.
RigidBody* Collider::attachedRigidbody() const { return getComponentInParent<RigidBody>(); }
Bounds Collider::bounds() const { return {transform().position(), transform().position()}; }
void Collider::onEnabled() {}
void Collider::onDisabled() {}

RigidBody::RigidBody() = default;
RigidBody::~RigidBody() = default;
Vec3 RigidBody::velocity() const { return velocity_; }
void RigidBody::setVelocity(Vec3 v) { velocity_ = v; }
Vec3 RigidBody::angularVelocity() const { return angularVelocity_; }
void RigidBody::setAngularVelocity(Vec3 w) { angularVelocity_ = w; }
Vec3 RigidBody::centerOfMass() const { return centerOfMass_; }
// The centre is in the object's local space; the flag marks it as the caller's choice, which the
// sync prefers to the centroid of the colliders.
void RigidBody::setCenterOfMass(Vec3 c) { centerOfMass_ = c; centerOfMassSet_ = true; }
// Clears only the flag: centerOfMass() and worldCenterOfMass() still return the last stored value.
void RigidBody::resetCenterOfMass() { centerOfMassSet_ = false; }
Vec3 RigidBody::worldCenterOfMass() const { return transform().transformPoint(centerOfMass_); }
Vec3 RigidBody::inertiaTensor() const { return inertia_; }
void RigidBody::setInertiaTensor(Vec3 d) { inertia_ = d; inertiaSet_ = true; }
void RigidBody::resetInertiaTensor() { inertiaSet_ = false; }
void RigidBody::addForce(Vec3, ForceMode) {}
void RigidBody::addRelativeForce(Vec3, ForceMode) {}
void RigidBody::addTorque(Vec3, ForceMode) {}
void RigidBody::addRelativeTorque(Vec3, ForceMode) {}
void RigidBody::addForceAtPosition(Vec3, Vec3, ForceMode) {}
Vec3 RigidBody::getPointVelocity(Vec3) const { return velocity_; }
Vec3 RigidBody::getRelativePointVelocity(Vec3) const { return velocity_; }
bool RigidBody::isSleeping() const { return false; }
void RigidBody::sleep() {}
void RigidBody::wakeUp() {}
Vec3 RigidBody::position() const { return transform().position(); }
Quat RigidBody::rotation() const { return transform().rotation(); }
// Written to the transform at once, so position() gives p right after the call and no target waits
// for a step.
void RigidBody::movePosition(Vec3 p) { transform().setPosition(p); }
void RigidBody::moveRotation(Quat q) { transform().setRotation(q); }
// The float has no effect: both outputs receive the current pose.
void RigidBody::interpolatedPose(float, Vec3& p, Quat& q) const { p = position(); q = rotation(); }
void RigidBody::onEnabled() {}
void RigidBody::onDisabled() {}
void RigidBody::touchWorld() const {}

// A hit without a collider gives null, so callers must check before using the object.
GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }

// Every mask starts with all 32 bits set, in line with layersCollide answering true for each pair.
PhysicsWorld::PhysicsWorld() { for (auto& m : layerMatrix_) m = 0xFFFFFFFFu; }
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld& PhysicsWorld::of(Engine& e) { return e.systemOrCreate<PhysicsWorld>(kOrder); }
void PhysicsWorld::setGravity(Vec3 g) { gravity_ = g; }
void PhysicsWorld::setLayersCollide(int, int, bool) {}
bool PhysicsWorld::layersCollide(int, int) const { return true; }
// The hit is left unwritten, so callers must test the result before reading it.
bool PhysicsWorld::raycast(Vec3, Vec3, float, RaycastHit*, QueryOptions) { return false; }
bool PhysicsWorld::linecast(Vec3, Vec3, RaycastHit*, QueryOptions) { return false; }
std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3, Vec3, float, QueryOptions) { return {}; }
std::size_t PhysicsWorld::bodyCount() const { return 0; }
std::size_t PhysicsWorld::colliderCount() const { return 0; }
void PhysicsWorld::onPhysicsAdvance(Engine&, float) {}
void PhysicsWorld::onPhysicsEvents(Engine&) {}
void PhysicsWorld::onObjectDestroyed(GameObject&) {}
void PhysicsWorld::addBody(RigidBody&) {}
void PhysicsWorld::removeBody(RigidBody&) {}
void PhysicsWorld::addCollider(Collider&) {}
void PhysicsWorld::removeCollider(Collider&) {}
void PhysicsWorld::addWheel(WheelPhysics&) {}
void PhysicsWorld::removeWheel(WheelPhysics&) {}
void PhysicsWorld::syncStructure() {}

float FrictionCurve::evaluate(float) const { return 0; }
// The larger of the two values wins, whichever end holds it: 1.0 and 0.75 give 1.0.
float FrictionCurve::peak() const { return extremumValue > asymptoteValue ? extremumValue : asymptoteValue; }
std::shared_ptr<SurfaceMaterial> WheelHit::material() const { return nullptr; }
WheelPhysics::WheelPhysics() = default;
WheelPhysics::~WheelPhysics() = default;
// Radians per second to turns per minute, sign kept: 10 rad/s gives about 95.5.
float WheelPhysics::rpm() const { return omega_ * 60.0f / (2.0f * kPi); }
// The hit is copied even when the wheel is off the ground, so only the return value tells whether
// it counts.
bool WheelPhysics::getGroundHit(WheelHit& hit) const { hit = hit_; return grounded_; }
void WheelPhysics::getWorldPose(Vec3& p, Quat& q) const { p = transform().position(); q = transform().rotation(); }
RigidBody* WheelPhysics::attachedRigidbody() const { return getComponentInParent<RigidBody>(); }
void WheelPhysics::onEnabled() {}
void WheelPhysics::onDisabled() {}
}  // namespace eng
