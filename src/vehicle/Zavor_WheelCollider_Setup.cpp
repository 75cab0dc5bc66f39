// Creation of the game's tyre model: the friction curves of the settings'
// behaviour, the skid-mark manager, the skid sound and the ground particles
// of each wheel. The frame and physics-step work is in Zavor_WheelCollider.cpp.
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/math/Mathf.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/ParticleSystem.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_CreateAudioSource.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"
#include "vehicle_support/Zavor_Skidmarks.h"

namespace {

using BehaviorType = Zavor_Settings::BehaviorType;

constexpr const char* kSkidSoundName = "Skid Sound AudioSource";
constexpr const char* kSharedAudioHolder = "All Audio Sources";

// Slip/value pairs of one behaviour: (extremum slip, extremum value,
// asymptote slip, asymptote value) of each curve, and the range the force
// application point distance (m above the contact patch) is held in. A low
// application point keeps the body from rolling over under hard cornering;
// the arcade behaviours raise it for a livelier body.
struct BehaviourCurves {
    float forward[4];
    float sideways[4];
    float minForceAppPoint;
    float maxForceAppPoint;
};

// Custom has no row: it keeps the template's curves as they are.
const BehaviourCurves* behaviourCurves(BehaviorType type) {
    static const BehaviourCurves kSimulator{{0.2f, 1, 0.8f, 0.75f}, {0.25f, 1, 0.5f, 0.75f}, 0.1f, 1};
    static const BehaviourCurves kRacing{{0.2f, 1, 0.8f, 0.75f}, {0.3f, 1, 0.25f, 0.75f}, 0.25f, 1};
    static const BehaviourCurves kSemiArcade{{0.2f, 2, 2, 2}, {0.25f, 2, 2, 2}, 0.35f, 1};
    // Drift: the sideways asymptote slip lies below the extremum slip, so the
    // curve is flat at the asymptote value past 0.9 rad. The values here hold
    // only until the first physics step: the drift model (driftGrip) then
    // rewrites both every step, and the asymptote becomes 0.02 for a tyre
    // sliding slowly sideways and 0.3 (rear) or 0.7 (front) in a fast slide.
    static const BehaviourCurves kDrift{{0.2f, 1, 0.8f, 0.75f}, {0.9f, 1, 0.7f, 2}, 0.15f, 1};
    static const BehaviourCurves kFun{{0.2f, 2, 2, 2}, {0.25f, 2, 2, 2}, 0.75f, 2};
    switch (type) {
        case BehaviorType::Simulator: return &kSimulator;
        case BehaviorType::Racing: return &kRacing;
        case BehaviorType::SemiArcade: return &kSemiArcade;
        case BehaviorType::Drift: return &kDrift;
        case BehaviorType::Fun: return &kFun;
        case BehaviorType::Custom: return nullptr;
    }
    return nullptr;
}

}  // namespace

eng::FrictionCurve Zavor_WheelCollider::SetFrictionCurves(eng::FrictionCurve curve, float extremumSlip,
                                                          float extremumValue, float asymptoteSlip,
                                                          float asymptoteValue) {
    curve.extremumSlip = extremumSlip;
    curve.extremumValue = extremumValue;
    curve.asymptoteSlip = asymptoteSlip;
    curve.asymptoteValue = asymptoteValue;
    return curve;
}

// ---- creation ---------------------------------------------------------------------------

void Zavor_WheelCollider::onCreated() {
    carController = getComponentInParent<Zavor_CarControllerV3>();
    if (!carController) {
        throw std::runtime_error("Zavor_WheelCollider on '" + gameObject().path() +
                                 "' has no Zavor_CarControllerV3 on itself or a parent; put the wheel object "
                                 "below the car root that carries the controller");
    }
    rigid = carController->gameObject().getComponent<eng::RigidBody>();
    if (!rigid) {
        throw std::runtime_error("Zavor_WheelCollider on '" + gameObject().path() + "': the car root '" +
                                 carController->gameObject().name() +
                                 "' has no RigidBody; add one next to the Zavor_CarControllerV3");
    }
    if (!wheelCollider()) {
        throw std::runtime_error("Zavor_WheelCollider on '" + gameObject().path() +
                                 "' has no WheelPhysics on its object; add one before the Zavor_WheelCollider");
    }
    Zavor_Settings& settings = Zavor_Settings::Instance();
    if (!settings.dontUseSkidmarks) findOrMakeSkidmarks();

    // One fifteenth of the body: heavy enough that the spin does not flicker
    // between steps, light enough that the engine can spin it up.
    _wheelCollider->mass = rigid->mass / 15.0f;
    forwardFrictionCurve = _wheelCollider->forwardFriction;
    sidewaysFrictionCurve = _wheelCollider->sidewaysFriction;
    applyBehaviourCurves();
    orgForwardStiffness = forwardFrictionCurve.stiffness;
    orgSidewaysStiffness = sidewaysFrictionCurve.stiffness;
    _wheelCollider->forwardFriction = forwardFrictionCurve;
    _wheelCollider->sidewaysFriction = sidewaysFrictionCurve;

    makeSkidSound(settings.useSharedAudioSources);
    if (!settings.dontUseAnyParticleEffects) makeGroundParticles();
}

void Zavor_WheelCollider::findOrMakeSkidmarks() {
    eng::Engine& engine = gameObject().engine();
    skidmarks = engine.findObjectOfType<Zavor_Skidmarks>();
    if (skidmarks) return;
    const eng::Template& manager = Zavor_Settings::Instance().skidmarksManager;
    if (!manager) {
        // The car still drives without marks; the slip figures keep updating.
        eng::log::error("Zavor_WheelCollider: the vehicle settings have no skid-mark template (skidmarksManager); "
                        "register one in src/content, or set dontUseSkidmarks to drive without marks");
        return;
    }
    eng::GameObject& made = engine.instantiate(manager, eng::Vec3::zero(), eng::Quat::identity());
    skidmarks = made.getComponentInChildren<Zavor_Skidmarks>();
    if (!skidmarks) {
        eng::log::error("Zavor_WheelCollider: the skid-mark template '" + manager.path +
                        "' carries no Zavor_Skidmarks; add the component to its root in src/content");
    }
}

void Zavor_WheelCollider::applyBehaviourCurves() {
    const BehaviorType behavior = Zavor_Settings::Instance().behaviorType;
    const BehaviourCurves* row = behaviourCurves(behavior);
    if (!row) return;
    forwardFrictionCurve = SetFrictionCurves(forwardFrictionCurve, row->forward[0], row->forward[1],
                                             row->forward[2], row->forward[3]);
    sidewaysFrictionCurve = SetFrictionCurves(sidewaysFrictionCurve, row->sideways[0], row->sideways[1],
                                              row->sideways[2], row->sideways[3]);
    _wheelCollider->forceAppPointDistance =
        eng::clamp(_wheelCollider->forceAppPointDistance, row->minForceAppPoint, row->maxForceAppPoint);

    // A front-driven car cannot be kicked sideways with the throttle. Every
    // wheel checks; after the first one the car is already rear-driven.
    if (behavior == BehaviorType::Drift &&
        carController->_wheelTypeChoise == Zavor_CarControllerV3::WheelType::FWD) {
        eng::log::error("Current behavior mode is ''Drift'', but your vehicle named " +
                        carController->gameObject().name() +
                        " was FWD. You have to use RWD, AWD, or BIASED to rear wheels. Setting it to *RWD* now. ");
        carController->_wheelTypeChoise = Zavor_CarControllerV3::WheelType::RWD;
    }
}

void Zavor_WheelCollider::makeSkidSound(bool shared) {
    eng::GameObject& car = carController->gameObject();
    if (!shared) {
        audioSource = Zavor_CreateAudioSource::NewAudioSource(car, kSkidSoundName, 5, 50, 0, audioClip, true, true,
                                                              false);
        audioSource->transform().setPosition(transform().position());
        return;
    }
    const std::string path = std::string(kSharedAudioHolder) + "/" + kSkidSoundName;
    if (eng::Transform* found = car.transform().find(path)) {
        audioSource = found->gameObject().getComponent<eng::AudioSource>();
        if (audioSource) return;
    }
    // The first wheel makes the shared emitter under the holder, at the car's
    // centre, where the next three wheels find it by path.
    eng::Transform* holder = car.transform().find(kSharedAudioHolder);
    if (!holder) holder = &car.engine().createObject(kSharedAudioHolder, &car.transform()).transform();
    audioSource = Zavor_CreateAudioSource::NewAudioSource(holder->gameObject(), kSkidSoundName, 5, 50, 0, audioClip,
                                                          true, true, false);
}

void Zavor_WheelCollider::makeGroundParticles() {
    eng::Engine& engine = gameObject().engine();
    for (const GroundMaterialFrictions& entry : Zavor_GroundMaterials::Instance().frictions) {
        // A ground without particles keeps its slot (nullptr) so that entry
        // i and particle system i stay the same ground.
        eng::ParticleSystem* particles = nullptr;
        if (entry.groundParticles) {
            eng::GameObject& made = engine.instantiate(entry.groundParticles, transform().position(),
                                                       transform().rotation());
            particles = made.getComponentInChildren<eng::ParticleSystem>();
            if (particles) particles->emissionEnabled = false;
            made.transform().setParent(&transform(), false);
            made.transform().setLocalPosition(eng::Vec3::zero());
            made.transform().setLocalRotation(eng::Quat::identity());
        }
        allWheelParticles.push_back(particles);
    }
}

void Zavor_WheelCollider::onStarted() {
    allWheelColliders.clear();
    if (!carController) return;
    for (Zavor_WheelCollider* wheel : carController->allWheelColliders)
        if (wheel && wheel != this) allWheelColliders.push_back(wheel);
}
