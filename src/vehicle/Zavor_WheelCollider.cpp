// The tyre model's frame and physics-step work: the wheel model, camber,
// skid marks, the friction pass with the drift model, the skid sound and the
// track offset. Its creation is in Zavor_WheelCollider_Setup.cpp.
#include "vehicle/Zavor_WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/ParticleSystem.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"
#include "vehicle_support/Zavor_Skidmarks.h"

namespace {

using BehaviorType = Zavor_Settings::BehaviorType;

// Texture-layer weights of the terrain under a world point. The game's
// tracks are built from meshes, not from a painted terrain, so there is never
// a terrain to ask: the terrain rows of the ground table never apply.
std::vector<float> terrainTextureWeights(eng::Vec3 /*worldPosition*/) { return {}; }

bool isZero(eng::Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// `sum` degrees as the same turn within -180..180. Both ways of wrapping are
// exact, so the model's turn loses nothing to the wrap: a sum within
// 180..540 (or the mirror) is at most twice 360, so taking 360 off is exact
// (Sterbenz); beyond that remainder is. The spin kept is within -180..180,
// so a sum past 540 takes a frame that turns the wheel more than a whole
// turn (over 360 degrees): the quick way serves every other frame and is a
// fraction of remainder's cost.
inline float spinWithinOneTurn(float sum) {
    if (sum >= -180.0f && sum <= 180.0f) return sum;
    if (sum > 180.0f && sum <= 540.0f) return sum - 360.0f;
    if (sum < -180.0f && sum >= -540.0f) return sum + 360.0f;
    return std::remainder(sum, 360.0f);  // NaN too
}

}  // namespace

// ---- lookups ----------------------------------------------------------------------------

eng::WheelPhysics* Zavor_WheelCollider::findWheelCollider() {
    _wheelCollider = getComponent<eng::WheelPhysics>();
    return _wheelCollider;
}

bool Zavor_WheelCollider::isFrontWheel() const {
    if (!carController || !_wheelCollider) return false;
    // Left first: a right wheel is looked up only when the left does not match.
    Zavor_WheelCollider* const left = carController->FrontLeftWheelCollider;
    if (left && left->wheelCollider() == _wheelCollider) return true;
    Zavor_WheelCollider* const right = carController->FrontRightWheelCollider;
    return right && right->wheelCollider() == _wheelCollider;
}

// ---- every frame: the visible wheel ------------------------------------------------------

void Zavor_WheelCollider::onFrame() {
    if (!carController || !carController->enabled() || carController->sleepingRigid) return;
    WheelAlign();
    if (!enabled()) return;  // no wheel model: the component has switched itself off
    WheelCamber();
}

void Zavor_WheelCollider::WheelAlign() { placeModel(true); }

void Zavor_WheelCollider::realignAfterSteer() { placeModel(false); }

void Zavor_WheelCollider::placeModel(bool spin) {
    if (!wheelModel) {
        eng::log::error(gameObject().name() + " wheel of the " + carController->gameObject().name() +
                        " is missing wheel model. This wheel is disabled");
        setEnabled(false);
        return;
    }
    eng::WheelPhysics* wc = wheelCollider();
    eng::Transform& wheel = wc->transform();
    const float scaleY = wheel.localScale().y;
    const eng::Quat wheelWorld = wheel.rotation();  // nothing below moves the wheel itself
    const WheelFrame& frame = wheelFrame(*wc, wheel, wheelWorld);
    const eng::Vec3 up = frame.up;
    const eng::Vec3 origin = frame.origin;

    eng::RaycastHit hit;
    eng::QueryOptions options;
    options.hitTriggers = false;
    options.ignoreBody = rigid;  // the car's own body and everything below it
    // As a line from the centre to the ray's end, worked out the way the
    // physics wheel works out its own suspension ray: at an unchanged pose
    // the two are the same query, and the world answers the second from its
    // query cache (see PhysicsWorld::linecast).
    const float length = (wc->suspensionDistance + wc->radius) * scaleY;
    const bool onGround =
        eng::PhysicsWorld::of(gameObject().engine()).linecast(origin, origin - up * length, &hit, options);
    const bool ownOrTrigger =
        hit.collider && (hit.collider->isTrigger || hit.collider->transform().isChildOf(carController->transform()));
    eng::Transform& model = wheelModel->transform();
    const float dt = eng::Time::deltaTime();
    if (onGround && !ownOrTrigger) {
        model.setPosition(hit.point + up * (wc->radius * scaleY));
    } else {
        // In the air the model eases down to full extension instead of
        // snapping, so a wheel leaving a kerb does not flicker.
        const eng::Vec3 hanging = origin - up * (wc->suspensionDistance * scaleY);
        model.setPosition(eng::lerp(model.position(), hanging, dt * 10.0f));
    }

    // Degrees: rev/min x 360 / 60. wheelRotation sums it unwrapped; the model
    // turns by the same sum kept within one turn (modelSpin_ says why).
    if (spin) {
        const float turn = wc->rpm() * 6.0f * dt;
        wheelRotation += turn;
        modelSpin_ = spinWithinOneTurn(modelSpin_ + turn);
    }
    // fromEuler(modelSpin_, steer, wheelWorld.z) with the half-angle sines
    // and cosines kept while their angles keep their bits.
    steerHalf_.update(wc->steerAngle);
    spinHalf_.update(modelSpin_);
    model.setRotation(wheelWorld * eng::Quat::fromEulerHalfSines(spinHalf_.sin, spinHalf_.cos, steerHalf_.sin,
                                                                 steerHalf_.cos, frame.sinZ, frame.cosZ));
}

inline const Zavor_WheelCollider::WheelFrame& Zavor_WheelCollider::wheelFrame(const eng::WheelPhysics& wc,
                                                                             const eng::Transform& wheel,
                                                                             eng::Quat wheelWorld) {
    // The origin reads the local pose of the wheel and of every object above
    // it, the up and the roll the wheel's world rotation, and every write of
    // one of those drops the wheel's cached world position and rotation. With
    // both fresh when the stamp is taken (the caller has just read the
    // rotation, transformPoint reads the position), an unmoved stamp means
    // none of them was written since: the frame is the one worked out then,
    // bit for bit. The front wheels are placed again in the physics step from
    // the pose the last frame left (see ApplySteering), and the anti-roll bars
    // read the same position in that step, so keeping it fresh costs nothing
    // extra.
    if (frameKept_ && &wheel == frameWheel_ && wheel.poseStamp() == frameStamp_ &&
        eng::sameBits(wc.center.x, frameCenter_.x) && eng::sameBits(wc.center.y, frameCenter_.y) &&
        eng::sameBits(wc.center.z, frameCenter_.z))
        return frame_;
    return newWheelFrame(wc, wheel, wheelWorld);
}

const Zavor_WheelCollider::WheelFrame& Zavor_WheelCollider::newWheelFrame(const eng::WheelPhysics& wc,
                                                                         const eng::Transform& wheel,
                                                                         eng::Quat wheelWorld) {
    frame_.up = wheelWorld * eng::Vec3::up();
    // The z of the quaternion taken as degrees: a barely visible extra roll
    // kept because the tuned look of every car was set with it.
    const float hz = wheelWorld.z * eng::kDeg2Rad * 0.5f;
    frame_.sinZ = std::sin(hz);
    frame_.cosZ = std::cos(hz);
    frame_.origin = wheel.transformPoint(wc.center);
    (void)wheel.position();
    frameStamp_ = wheel.poseStamp();
    frameWheel_ = &wheel;
    frameCenter_ = wc.center;
    frameKept_ = true;
    return frame_;
}

eng::Vec3 Zavor_WheelCollider::worldUp() const {
    // The kept up came from a rotation read fresh before the stamp was taken
    // (see wheelFrame); the centre does not enter it.
    const eng::Transform& t = transform();
    if (frameKept_ && &t == frameWheel_ && t.poseStamp() == frameStamp_) return frame_.up;
    return t.up();
}

void Zavor_WheelCollider::WheelCamber() {
    eng::Transform& wheel = wheelCollider()->transform();
    // A positive `camber` (degrees; stored above the neutral 10, which the
    // tuning screen shows as negative camber) rolls the left side (negative
    // local x) to -z and the right to +z: both tops lean in towards the car.
    // A negative one leans them out.
    const float roll = wheel.localPosition().x < 0.0f ? -camber : camber;
    // Once the camber is set the wheel holds the same rotation frame after
    // frame: its angles are then the ones found from that very rotation last
    // time, not taken apart again (two atan2 and an asin a wheel a frame).
    const eng::Quat q = wheel.localRotation();
    // Settled (the last write left the very rotation its angles were taken
    // from): a wheel still holding it with the same roll passes both tests
    // below, so they are not made one by one.
    if (camberSettled_ && eng::sameBits(q, camberResult_) && eng::sameBits(roll, camberRoll_)) return;
    if (!camberKept_ || q.x != camberFrom_.x || q.y != camberFrom_.y || q.z != camberFrom_.z || q.w != camberFrom_.w) {
        camberFrom_ = q;
        camberEuler_ = wheel.localEulerAngles();
        camberKept_ = true;
        camberWritten_ = false;
        camberSettled_ = false;
    }
    // With the same angles and roll as the last write, and the wheel still
    // holding exactly what that write left, writing again would store the
    // same bits: the sines and cosines are not worked out again. Compared bit
    // for bit, so a roll of -0 after +0 is still written.
    if (camberWritten_ && eng::sameBits(roll, camberRoll_) && eng::sameBits(q, camberResult_)) return;
    wheel.setLocalEulerAngles({camberEuler_.x, camberEuler_.y, roll});
    camberResult_ = wheel.localRotation();
    camberRoll_ = roll;
    camberWritten_ = true;
    // Compared as floats, as the test above compares: equal values are
    // never NaN, so a rotation with the result's bits then also equals the
    // angles' source.
    camberSettled_ = camberResult_.x == camberFrom_.x && camberResult_.y == camberFrom_.y &&
                     camberResult_.z == camberFrom_.z && camberResult_.w == camberFrom_.w;
}

// ---- every physics step ------------------------------------------------------------------

void Zavor_WheelCollider::onPhysicsStep() {
    if (!carController || !carController->enabled()) {
        endStrip();  // paused with its controller: see endStrip
        return;
    }
    eng::WheelPhysics* wc = wheelCollider();
    eng::WheelHit hit;
    isGrounded = wc->getGroundHit(hit);
    steerAngle = wc->steerAngle;
    rpm = wc->rpm();
    // The drive train's wheel-speed figure, about km/h: rpm x radius / 2.8 is
    // the surface speed (rpm x radius x 2 pi x 60 / 1000) 5 % low, whatever
    // the wheel size; the gear speeds and curves were tuned on it. Taken down
    // by up to a quarter as the tyre spins (forward slip 0..1) so wheel spin
    // does not read as road speed.
    wheelRPMToSpeed = (rpm * wc->radius / 2.8f) * eng::lerp(1.0f, 0.75f, hit.forwardSlip) *
                      rigid->transform().lossyScale().y;
    const bool front = isFrontWheel();
    camber = front ? carController->frontCamber : carController->rearCamber;

    // Nothing below moves the car or steps the wheel: the same hit serves all.
    if (counterSkids == 5) {
        SkidMarks(hit);
        counterSkids = 0;
    } else {
        counterSkids += 1;
    }
    Frictions(hit, front);
    Audio();
}

void Zavor_WheelCollider::onDisabled() { endStrip(); }

// A wheel that stops laying marks for a while (its car or its controller
// switched off) ends its strip there. The ring is shared by every wheel of
// every car, so by the time it lays again its last section may hold another
// strip's mark, and the car has moved on unmarked (slid on, or been put
// elsewhere): going on from that index would draw one quad from there to
// the wheel, a band across the track.
void Zavor_WheelCollider::endStrip() { lastSkidmark = -1; }

void Zavor_WheelCollider::SkidMarks() {
    eng::WheelHit hit;
    wheelCollider()->getGroundHit(hit);
    SkidMarks(hit);
}

void Zavor_WheelCollider::SkidMarks(const eng::WheelHit& hit) {
    wheelSlipAmountSideways = std::fabs(hit.sidewaysSlip);
    wheelSlipAmountForward = std::fabs(hit.forwardSlip);
    totalSlip = wheelSlipAmountSideways + 0.5f * wheelSlipAmountForward;
    if (!skidmarks) return;

    // Slips in either direction mark the road: a slide to the left is as much
    // a slide as one to the right, a locked wheel as much as a spinning one.
    const bool sliding = wheelSlipAmountSideways > startSlipValue || wheelSlipAmountForward > 2.0f * startSlipValue;
    const eng::Vec3 velocity = rigid->velocity();
    if (sliding && eng::length(velocity) > 1.0f) {
        // Laid two steps ahead: the mark is drawn from the next frame on, by
        // which time the tyre has moved there.
        const eng::Vec3 at = hit.point + velocity * (2.0f * eng::Time::deltaTime());
        lastSkidmark = skidmarks->AddSkidMark(
            at, hit.normal, 0.5f * wheelSlipAmountSideways + 0.5f * wheelSlipAmountForward, lastSkidmark);
    } else {
        lastSkidmark = -1;
    }
}

void Zavor_WheelCollider::Frictions() {
    eng::WheelHit hit;
    wheelCollider()->getGroundHit(hit);
    Frictions(hit, isFrontWheel());
}

void Zavor_WheelCollider::Frictions(const eng::WheelHit& hit, bool front) {
    const Zavor_GroundMaterials& table = Zavor_GroundMaterials::Instance();
    const GripPass pass{Zavor_Settings::Instance().behaviorType == BehaviorType::Drift, front};
    const bool contact = !isZero(hit.point);
    // Compared by address only, as shared_ptr's == does; no reference taken.
    const eng::SurfaceMaterial* ground = hit.collider ? hit.collider->material.get() : nullptr;
    const float sidewaysHelp = tractionHelpedSidewaysStiffness;
    bool matched = false;
    // Bit i: row i applied in this pass (see lastGroundsApplied_). Rows past
    // 63 share a bit with a lower row, which then merely stays as before.
    std::uint64_t applied = 0;
    auto row = [](std::size_t i) { return std::uint64_t{1} << (i & 63u); };

    // In the air, or on a collider without a material, no row can match.
    // applyGround writes the wheel, never the table, so the rows stay put
    // while they are walked.
    if (contact && ground) {
        const GroundMaterialFrictions* const rows = table.frictions.data();
        const std::size_t count = table.frictions.size();
        // No early exit: when two rows name the same material the later one wins.
        for (std::size_t i = 0; i < count; ++i) {
            const GroundMaterialFrictions& entry = rows[i];
            if (ground != entry.groundMaterial.get()) continue;
            applyGround(pass, static_cast<int>(i), entry, entry.forwardStiffness,
                        entry.sidewaysStiffness * sidewaysHelp);
            applied |= row(i);
            matched = true;
        }
    }
    if (!matched && table.useTerrainSplatMapForGroundFrictions && contact && ground &&
        ground == table.terrainPhysicMaterial.get())
        matched = applyTerrainRows(pass, sidewaysHelp, applied);
    // Unknown ground: the behaviour's own grip, with the default ground's
    // damping, sound and particles.
    if (!matched) {
        applyGround(pass, 0, table.frictions.at(0), orgForwardStiffness, orgSidewaysStiffness * sidewaysHelp);
        applied |= row(0);
    }

    // Every particle system goes quiet once the tyre grips again. While it
    // still slides, those of the grounds the last pass applied and this one
    // did not go quiet too: a wheel carried from grass onto asphalt would
    // otherwise keep throwing clippings there until the slide ends, however
    // long it runs. Most passes need neither.
    if (!allWheelParticles.empty()) {
        const bool gripping = wheelSlipAmountSideways <= startSlipValue && wheelSlipAmountForward <= startSlipValue;
        const std::uint64_t left = lastGroundsApplied_ & ~applied;
        if (gripping || left) quietParticles(gripping, left);
    }
    lastGroundsApplied_ = applied;
}

bool Zavor_WheelCollider::applyTerrainRows(const GripPass& pass, float sidewaysHelp, std::uint64_t& applied) {
    const Zavor_GroundMaterials& table = Zavor_GroundMaterials::Instance();
    const std::vector<float> weights = terrainTextureWeights(transform().position());
    bool matched = false;
    for (std::size_t i = 0; i < table.terrainSplatMapIndex.size() && i < weights.size(); ++i) {
        if (weights[i] <= 0.5f) continue;
        const int index = table.terrainSplatMapIndex[i];
        if (index < 0 || index >= static_cast<int>(table.frictions.size())) {
            throw std::out_of_range("Zavor_GroundMaterials: terrainSplatMapIndex[" + std::to_string(i) + "] is " +
                                    std::to_string(index) + ", past the " + std::to_string(table.frictions.size()) +
                                    " ground entries; fix the row in src/content");
        }
        const GroundMaterialFrictions& entry = table.frictions[static_cast<std::size_t>(index)];
        applyGround(pass, index, entry, entry.forwardStiffness, entry.sidewaysStiffness * sidewaysHelp);
        applied |= std::uint64_t{1} << (static_cast<std::size_t>(index) & 63u);
        matched = true;
    }
    return matched;
}

void Zavor_WheelCollider::quietParticles(bool all, std::uint64_t rows) {
    for (std::size_t i = 0; i < allWheelParticles.size(); ++i) {
        eng::ParticleSystem* particles = allWheelParticles[i];
        if (particles && (all || ((rows >> (i & 63u)) & 1u))) particles->emissionEnabled = false;
    }
}

void Zavor_WheelCollider::applyGround(const GripPass& pass, int index, const GroundMaterialFrictions& entry,
                                      float forwardStiffness, float sidewaysStiffness) {
    forwardFrictionCurve.stiffness = forwardStiffness;
    sidewaysFrictionCurve.stiffness = sidewaysStiffness;
    if (pass.driftModel) driftGrip(pass.front);
    eng::WheelPhysics* wc = wheelCollider();
    wc->forwardFriction = forwardFrictionCurve;
    wc->sidewaysFriction = sidewaysFrictionCurve;
    wc->wheelDampingRate = entry.damp;
    if (!allWheelParticles.empty() && index < static_cast<int>(allWheelParticles.size()))
        emission = allWheelParticles[static_cast<std::size_t>(index)];
    // Most steps keep the clip they had: no reference counting then.
    const bool sameClip = audioClip == entry.groundSound && !audioClip.owner_before(entry.groundSound) &&
                          !entry.groundSound.owner_before(audioClip);
    if (!sameClip) audioClip = entry.groundSound;
    if (emission)
        emission->emissionEnabled = wheelSlipAmountSideways > entry.slip || wheelSlipAmountForward > entry.slip;
}

// ---- the drift friction model ------------------------------------------------------------

void Zavor_WheelCollider::Drift(float /*forwardSlip*/) { driftGrip(isFrontWheel()); }

void Zavor_WheelCollider::driftGrip(bool front) {
    // Grip falls with the square of the body's sideways speed: its centre of
    // mass velocity along this wheel's right axis, so every wheel reads about
    // the same and the yaw rate does not enter. The raw extremum figure
    // reaches zero at 15 (m/s)^2 (3.9 m/s sideways), the asymptote's at 22.5.
    const eng::Vec3 local = transform().inverseTransformDirection(rigid->velocity());
    const float s = (local.x * local.x) / 15.0f;
    // eng::clamp tests the lower bound first. The asymptote's upper bounds
    // (minForwardStiffness, minSidewaysStiffness) may lie below the lower
    // bounds: then a barely sliding tyre (value still above the lower bound)
    // gets the small upper bound, a loose grip that lets a drift start
    // easily, and a fast slide (value below the lower bound) gets the lower
    // bound, the grip that holds the car in the drift.
    if (front) {
        forwardFrictionCurve.extremumValue = eng::clamp(1.0f - s, 0.3f, maxForwardStiffness);
        forwardFrictionCurve.asymptoteValue = eng::clamp(0.75f - s / 2.0f, 0.3f, minForwardStiffness);
        sidewaysFrictionCurve.extremumValue = eng::clamp(1.0f - s, 0.7f, maxSidewaysStiffness);
        sidewaysFrictionCurve.asymptoteValue = eng::clamp(0.75f - s / 2.0f, 0.7f, minSidewaysStiffness);
    } else {
        forwardFrictionCurve.extremumValue = eng::clamp(1.0f - s, 0.75f, maxForwardStiffness);
        forwardFrictionCurve.asymptoteValue = eng::clamp(0.75f - s / 2.0f, 0.75f, minForwardStiffness);
        sidewaysFrictionCurve.extremumValue = eng::clamp(1.0f - s, 0.5f, maxSidewaysStiffness);
        sidewaysFrictionCurve.asymptoteValue = eng::clamp(0.75f - s / 2.0f, 0.3f, minSidewaysStiffness);
    }
}

// ---- skid sound ----------------------------------------------------------------------------

void Zavor_WheelCollider::Audio() {
    if (!audioSource) return;
    // A shared emitter follows only the wheel that slides most.
    if (Zavor_Settings::Instance().useSharedAudioSources && isSkidding()) return;
    const float step = eng::Time::deltaTime();
    if (totalSlip > startSlipValue) {
        if (audioSource->clip() != audioClip) audioSource->setClip(audioClip);
        if (!audioSource->isPlaying()) audioSource->play();
        if (eng::length(rigid->velocity()) > 1.0f) {
            const float target = eng::lerp(0.0f, 1.0f, totalSlip - startSlipValue);
            audioSource->setVolume(eng::lerp(audioSource->volume(), target, 5.0f * step));
            audioSource->setPitch(eng::lerp(1.0f, 0.8f, audioSource->volume()));
        } else {
            audioSource->setVolume(eng::lerp(audioSource->volume(), 0.0f, 5.0f * step));
        }
    } else {
        audioSource->setVolume(eng::lerp(audioSource->volume(), 0.0f, 5.0f * step));
        if (audioSource->volume() <= 0.05f && audioSource->isPlaying()) audioSource->stop();
    }
}

bool Zavor_WheelCollider::isSkidding() const {
    for (const Zavor_WheelCollider* other : allWheelColliders)
        if (other && other->totalSlip > totalSlip) return true;
    return false;
}

// ---- track offset --------------------------------------------------------------------------

void Zavor_WheelCollider::startWheelPosition() { startPosition = transform().localPosition(); }

void Zavor_WheelCollider::Offset(float inputOffset) {
    // Always from the captured start, so loading the tuning again moves the
    // wheel to the same place instead of adding to the last offset.
    const eng::Vec3 current = transform().localPosition();
    transform().setLocalPosition({startPosition.x + inputOffset, current.y, current.z});
}
