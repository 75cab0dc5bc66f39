// What the player sees and hears of the car rather than drives with: the
// permanent sound emitters, the three layered engine loops, wind and brake
// sounds, the crash sound, sparks at the contact point, body dents and the
// slow repair.
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/ParticleSystem.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_Camera.h"
#include "vehicle_support/Zavor_CreateAudioSource.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

// Tracks put props the car may brush without a bang (cones, bushes, fences
// drawn as sprites) on this engine layer.
constexpr int kSilentCollisionLayer = 9;

// Engine loop pitches span minEngineSoundPitch..maxEngineSoundPitch over
// 0..10000 rev/min, whatever the car's rev limit, so cars sound alike at
// equal revs.
constexpr float kEnginePitchFullRpm = 10000.0f;
// Rate at which the loops' pitch chases its target (per second).
constexpr float kEnginePitchRate = 50.0f;
// Below this pitch a dying engine loop is inaudible and is stopped.
constexpr float kEngineSilentPitch = 0.1f;

// Sounds only choose clips and pitches at random (from the car's own
// generator, see soundRandom_); nothing physical does.
float randomRange(std::minstd_rand& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

eng::WheelPhysics* physicsOf(Zavor_WheelCollider* wheel) { return wheel ? wheel->wheelCollider() : nullptr; }

// Pitch that follows `target` at kEnginePitchRate.
void chasePitch(eng::AudioSource& source, float target, float dt) {
    source.setPitch(eng::lerp(source.pitch(), target, kEnginePitchRate * dt));
}

}  // namespace

// ---------------------------------------------------------------------------
// Sound

void Zavor_CarControllerV3::SoundsInitialize() {
    eng::GameObject& car = gameObject();
    // Engine loops start playing silent so that raising a volume is all it
    // takes to hear them, with no start click mid-drive.
    engineSoundOn = Zavor_CreateAudioSource::NewAudioSource(car, "Engine Sound On AudioSource", 5, 100, 0,
                                                            engineClipOn, true, true, false);
    engineSoundOff = Zavor_CreateAudioSource::NewAudioSource(car, "Engine Sound Off AudioSource", 5, 100, 0,
                                                             engineClipOff, true, true, false);
    engineSoundIdle = Zavor_CreateAudioSource::NewAudioSource(car, "Engine Sound Idle AudioSource", 5, 100, 0,
                                                              engineClipIdle, true, true, false);
    reversingSound = Zavor_CreateAudioSource::NewAudioSource(car, "Reverse Sound AudioSource", 1, 10, 0,
                                                             reversingClip(), true, false, false);
    windSound = Zavor_CreateAudioSource::NewAudioSource(car, "Wind Sound AudioSource", 1, 10, 0, windClip(), true,
                                                        true, false);
    brakeSound = Zavor_CreateAudioSource::NewAudioSource(car, "Brake Sound AudioSource", 1, 10, 0, brakeClip(), true,
                                                         true, false);
    if (useNOS)
        NOSSound = Zavor_CreateAudioSource::NewAudioSource(car, "NOS Sound AudioSource", 5, 10, 1, NOSClip(), true,
                                                           false, false);
    if (useNOS || useTurbo)
        blowSound = Zavor_CreateAudioSource::NewAudioSource(car, "NOS Blow", 1, 10, 1, nullptr, false, false, false);
    if (useTurbo) {
        // A whistle heard only close by, with its low end cut so it sits above
        // the engine note.
        turboSound = Zavor_CreateAudioSource::NewAudioSource(car, "Turbo Sound AudioSource", 0.1f, 0.5f, 0,
                                                             turboClip(), true, true, false);
        Zavor_CreateAudioSource::NewHighPassFilter(*turboSound, 10000, 10);
    }
}

void Zavor_CarControllerV3::Sounds() {
    if (windSound) {
        windSound->setVolume(0);
        windSound->setPitch(randomRange(soundRandom_, 0.9f, 1.0f));
    }
    if (!brakeSound) return;
    if (direction != 1) {
        brakeSound->setVolume(0);
        return;
    }
    eng::WheelPhysics* fl = physicsOf(FrontLeftWheelCollider);
    eng::WheelPhysics* fr = physicsOf(FrontRightWheelCollider);
    const float frontBrake = (fl ? fl->brakeTorque : 0.0f) + (fr ? fr->brakeTorque : 0.0f);
    const float fullBrake = 2.0f * brakeTorque;
    // Without brakes (pressure tuned to 0) there is nothing to squeal.
    const float pressed = fullBrake != 0.0f ? eng::clamp01(frontBrake / fullBrake) : 0.0f;
    // The squeal needs the front wheels turning: it fades in up to 50 rev/min.
    const float rolling = eng::lerp(0.0f, 1.0f, (FrontLeftWheelCollider ? FrontLeftWheelCollider->rpm : 0.0f) / 50.0f);
    brakeSound->setVolume(eng::lerp(0.0f, ZavorSettings().maxBrakeSoundVolume, pressed * rolling));
}

void Zavor_CarControllerV3::ApplyEngineSound(float /*input*/) { engineSound(_gasInput()); }

void Zavor_CarControllerV3::engineSound(float gas) {
    if (!engineSoundOn || !engineSoundOff || !engineSoundIdle) return;
    eng::AudioSource& on = *engineSoundOn;
    eng::AudioSource& off = *engineSoundOff;
    eng::AudioSource& idle = *engineSoundIdle;
    const float dt = eng::Time::fixedDeltaTime();  // runs once per physics step per driven wheel

    if (engineRunning) {
        if (!on.isPlaying()) on.play();
        if (!off.isPlaying()) off.play();
        if (!idle.isPlaying()) idle.play();
    } else {
        // A stopped engine winds down in pitch before the loops go quiet.
        chasePitch(on, 0, dt);
        chasePitch(off, 0, dt);
        chasePitch(idle, 0, dt);
        if (on.pitch() <= kEngineSilentPitch && off.pitch() <= kEngineSilentPitch &&
            idle.pitch() <= kEngineSilentPitch) {
            on.stop();
            off.stop();
            idle.stop();
            return;
        }
    }

    const float target = eng::lerp(minEngineSoundPitch, maxEngineSoundPitch, engineRPM / kEnginePitchFullRpm);
    // On and off loops cross-fade with the throttle; the idle loop fades out
    // by half the rev limit. The off loop yields to idle using idle's volume
    // from the previous step, which smooths the hand-over by one step.
    on.setVolume(gas);
    chasePitch(on, target, dt);
    off.setVolume(0.8f - gas - idle.volume());
    chasePitch(off, target, dt);
    idle.setVolume(eng::lerp(1.0f, 0.0f, engineRPM / (0.5f * maxEngineRPM)));
    chasePitch(idle, target, dt);
}

// ---------------------------------------------------------------------------
// Damage

void Zavor_CarControllerV3::DamageInit() {
    if (deformableMeshFilters.empty()) {
        // The body is every mesh of the car except the wheels, which must
        // stay round to roll.
        const eng::GameObject* wheels[] = {FrontLeftWheelTransform, FrontRightWheelTransform,
                                           RearLeftWheelTransform, RearRightWheelTransform};
        for (eng::MeshFilter* filter : gameObject().getComponentsInChildren<eng::MeshFilter>()) {
            bool onWheel = false;
            for (const eng::GameObject* wheel : wheels)
                if (wheel && filter->transform().isChildOf(wheel->transform())) onWheel = true;
            if (!onWheel) deformableMeshFilters.push_back(filter);
        }
    }

    LoadOriginalMeshData();

    const eng::Template& spark = ZavorSettings().contactParticles;
    if (!spark || maximumContactSparkle <= 0) return;
    eng::Engine& engine = gameObject().engine();
    if (!allContactParticles) allContactParticles = &engine.createObject("All Contact Particles", &transform());
    for (int i = 0; i < maximumContactSparkle; ++i) {
        eng::GameObject& sparks = engine.instantiate(spark, transform().position(), eng::Quat::identity());
        sparks.transform().setParent(&allContactParticles->transform(), true);
        eng::ParticleSystem* system = sparks.getComponentInChildren<eng::ParticleSystem>(true);
        if (!system)
            throw std::logic_error("spark template '" + spark.path +
                                   "' has no eng::ParticleSystem; add one to the template's root object");
        contactSparkeList.push_back(system);
        system->emissionEnabled = false;
    }
}

void Zavor_CarControllerV3::LoadOriginalMeshData() {
    originalMeshData.clear();
    originalMeshData.reserve(deformableMeshFilters.size());
    for (eng::MeshFilter* filter : deformableMeshFilters) originalMeshData.push_back({filter->mesh().vertices()});
}

void Zavor_CarControllerV3::Damage() {
    if (repaired || !repairNow) return;
    repaired = true;
    if (originalMeshData.size() != deformableMeshFilters.size()) LoadOriginalMeshData();
    // Each frame closes 2 x frame time of the remaining gap: an exponential
    // settle that looks like the panel being pulled out, never overshooting.
    const float step = 2.0f * eng::Time::deltaTime();
    for (size_t k = 0; k < deformableMeshFilters.size(); ++k) {
        eng::Mesh& mesh = deformableMeshFilters[k]->mesh();
        const std::vector<eng::Vec3>& original = originalMeshData[k].meshVerts;
        std::vector<eng::Vec3> vertices = mesh.vertices();
        const size_t n = std::min(vertices.size(), original.size());
        for (size_t i = 0; i < n; ++i) {
            vertices[i] += (original[i] - vertices[i]) * step;
            if (eng::distance(original[i], vertices[i]) >= minimumVertDistanceForDamagedMesh) repaired = false;
        }
        mesh.setVertices(std::move(vertices));
        mesh.recalculateNormals();
        mesh.recalculateBounds();
    }
    if (repaired) repairNow = false;
}

void Zavor_CarControllerV3::DeformMesh(eng::MeshFilter& mesh, const originalMeshVerts& originalMesh,
                                       const eng::Collision& collision, float cos, eng::GameObject& meshTransform,
                                       eng::Quat rot) {
    eng::Mesh& body = mesh.mesh();
    std::vector<eng::Vec3> vertices = body.vertices();
    const std::vector<eng::Vec3>& original = originalMesh.meshVerts;
    for (const eng::ContactPoint& contact : collision.contacts) {
        const eng::Vec3 p = meshTransform.transform().inverseTransformPoint(contact.point);
        for (size_t i = 0; i < vertices.size(); ++i) {
            eng::Vec3& x = vertices[i];
            const float d = eng::distance(p, x);
            if (!(d < damageRadius)) continue;
            // The dent is deepest at the contact and fades to nothing at
            // damageRadius; the position-seeded noise crumples the panel so it
            // does not dent as one smooth dish.
            const eng::Vec3 noise =
                eng::normalized(eng::Vec3{std::sin(1000.0f * x.y), std::sin(1000.0f * x.z), std::sin(100.0f * x.x)});
            x += rot * (localVector * ((damageRadius - d) / damageRadius) * cos + noise * (randomizeVertices / 500.0f));
            if (maximumDamage > 0.0f && i < original.size()) {
                const eng::Vec3 o = original[i];
                if (eng::distance(x, o) > maximumDamage) x = o + eng::normalized(x - o) * maximumDamage;
            }
        }
    }
    body.setVertices(std::move(vertices));
    body.recalculateNormals();
    body.recalculateBounds();
}

void Zavor_CarControllerV3::CollisionParticles(eng::Vec3 contactPoint) {
    for (eng::ParticleSystem* spark : contactSparkeList) {
        if (!spark) continue;
        if (spark->isPlaying()) break;
        spark->transform().setPosition(contactPoint);
        spark->emissionEnabled = true;
        spark->play();
    }
}

// ---------------------------------------------------------------------------
// Collision entry

void Zavor_CarControllerV3::onCollisionBegun(const eng::Collision& collision) {
    if (collision.contacts.empty()) return;
    const float relativeSpeed = eng::length(collision.relativeVelocity);
    if (relativeSpeed < minimumCollisionForce) return;
    const eng::ContactPoint& first = collision.contacts.front();

    const auto& clips = crashClips();
    const eng::GameObject* other = collision.gameObject;
    if (!clips.empty() && !(other && other->layer() == kSilentCollisionLayer)) {
        if (relativeSpeed > maximumTapForce) DriftCollision();
        const eng::Collider* own = first.thisCollider;
        if (!own || &own->gameObject().transform() != transform().parent()) {
            const auto pick = std::uniform_int_distribution<size_t>(0, clips.size() - 1)(soundRandom_);
            crashSound = Zavor_CreateAudioSource::NewAudioSource(gameObject(), "Crash Sound AudioSource", 5, 20,
                                                                 ZavorSettings().maxCrashSoundVolume, clips[pick],
                                                                 false, true, true);
            if (!crashSound->isPlaying()) crashSound->play();
        }
    }

    if (useDamage) {
        CollisionParticles(first.point);
        // The dent goes the way the other object came at the car. The engine
        // reports the car's velocity minus the other's, so that is its
        // negation: a car driven into a wall pushes its panel in, not out.
        const eng::Vec3 impact = -collision.relativeVelocity;
        // A hit straight along the car's up axis (landing flat, a kerb under
        // the floor) counts for nothing; only the part across the body dents.
        const eng::Vec3 v = impact * (1.0f - std::fabs(eng::dot(transform().up(), first.normal)));
        const float cos = std::fabs(eng::dot(first.normal, eng::normalized(v)));
        if (eng::length(v) * cos >= minimumCollisionForce) {
            repaired = false;
            localVector = transform().inverseTransformDirection(v) * (damageMultiplier / 50.0f);
            if (originalMeshData.size() != deformableMeshFilters.size()) LoadOriginalMeshData();
            for (size_t k = 0; k < deformableMeshFilters.size(); ++k)
                DeformMesh(*deformableMeshFilters[k], originalMeshData[k], collision, cos,
                           deformableMeshFilters[k]->gameObject(), rot);
        }
    }

    if (!AIController) {
        Zavor_Camera* camera = carCamera.get();
        if (!camera) camera = gameObject().engine().findObjectOfType<Zavor_Camera>();
        if (camera && camera->playerCar.get() == &gameObject()) camera->Collision(collision);
    }
}
