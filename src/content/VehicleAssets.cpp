#include "content/VehicleAssets.h"

#include <string>

#include "content/GroundSurfaces.h"
#include "content/ProceduralSounds.h"
#include "engine/core/Engine.h"
#include "engine/render/ParticleSystem.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"
#include "vehicle_support/Zavor_Skidmarks.h"

namespace {

struct ParticleLook {
    eng::Color color;
    float rate;      // per s while the wheel slides
    float size;      // m
    float lifetime;  // s
    float speed;     // m/s out of the emitter
    float gravity;   // m/s^2 along y: smoke rises a little, grit falls
    int maxParticles;
};

void buildParticles(eng::GameObject& root, const ParticleLook& look) {
    auto& p = root.addComponent<eng::ParticleSystem>();
    p.startColor = look.color;
    p.emissionRate = look.rate;
    p.startSize = look.size;
    p.startLifetime = look.lifetime;
    p.startSpeed = look.speed;
    p.gravity = {0, look.gravity, 0};
    p.maxParticles = look.maxParticles;
    p.looping = true;
    p.duration = 1;
    p.playOnAwake = true;  // the wheel switches the emission, the system keeps running
}


// Sparks fire as a short burst wherever the body touches something.
void buildSparks(eng::GameObject& root) {
    auto& p = root.addComponent<eng::ParticleSystem>();
    p.startColor = eng::Color(1.0f, 0.75f, 0.25f);
    p.emissionRate = 80;
    p.bursts = {{0.0f, 12}};
    p.startSize = 0.04f;
    p.startLifetime = 0.35f;
    p.startSpeed = 6;
    p.gravity = {0, -9.81f, 0};
    p.duration = 0.25f;
    p.looping = false;
    p.playOnAwake = false;
    p.maxParticles = 60;
}

GroundMaterialFrictions entry(std::shared_ptr<eng::SurfaceMaterial> ground, float forward, float sideways,
                              float slip, float damp, eng::Template particles, SkidGround sound) {
    GroundMaterialFrictions e;
    e.groundMaterial = std::move(ground);
    e.forwardStiffness = forward;
    e.sidewaysStiffness = sideways;
    e.slip = slip;
    e.damp = damp;
    e.groundParticles = std::move(particles);
    e.groundSound = ProceduralSounds::skid(sound);
    return e;
}

// Smoke billows and rises from asphalt; grass throws clippings, dirt and
// sand throw dust that hangs and grit that falls.
const ParticleLook kAsphaltSmoke{{0.85f, 0.85f, 0.85f, 0.5f}, 30, 0.9f, 2.0f, 0.6f, 0.3f, 200};
const ParticleLook kGrassClippings{{0.25f, 0.5f, 0.15f, 1.0f}, 25, 0.08f, 0.8f, 2.5f, -9.81f, 120};
const ParticleLook kDirtDust{{0.45f, 0.33f, 0.2f, 0.6f}, 35, 1.0f, 1.6f, 1.2f, 0.1f, 200};
const ParticleLook kSandDust{{0.85f, 0.75f, 0.55f, 0.6f}, 40, 0.8f, 1.3f, 1.5f, -0.5f, 200};

}  // namespace

eng::Template VehicleAssets::templateOf(const char* path) {
    const std::string p = path;
    auto particles = [p](const ParticleLook& look) {
        return eng::Template{p, [look](eng::GameObject& root) { buildParticles(root, look); }};
    };
    if (p == kSkidmarksTemplate)
        return {p, [](eng::GameObject& root) { root.addComponent<Zavor_Skidmarks>(); }};
    if (p == kContactSparksTemplate) return {p, buildSparks};
    if (p == kAsphaltSmokeTemplate) return particles(kAsphaltSmoke);
    if (p == kGrassTemplate) return particles(kGrassClippings);
    if (p == kDirtTemplate) return particles(kDirtDust);
    if (p == kSandTemplate) return particles(kSandDust);
    return {p, {}};
}

void VehicleAssets::registerAll(eng::Engine& engine) {
    for (const char* path : {kSkidmarksTemplate, kContactSparksTemplate, kAsphaltSmokeTemplate, kGrassTemplate,
                             kDirtTemplate, kSandTemplate})
        engine.registerTemplate(path, templateOf(path).build);
    engine.registerAsset<Zavor_GroundMaterials>(Zavor_GroundMaterials::kAssetPath, [] { return makeGroundMaterials(); });
}

void VehicleAssets::configureSettings(Zavor_Settings& s) {
    s.gearShiftingClips = ProceduralSounds::gearShiftClips();
    s.crashClips = ProceduralSounds::crashClips();
    s.blowoutClip = ProceduralSounds::blowOffClips();
    s.reversingClip = ProceduralSounds::reversingBeep();
    s.windClip = ProceduralSounds::wind();
    s.brakeClip = ProceduralSounds::brake();
    s.NOSClip = ProceduralSounds::nitrous();
    s.turboClip = ProceduralSounds::turboWhistle();
    s.skidmarksManager = templateOf(kSkidmarksTemplate);
    s.contactParticles = templateOf(kContactSparksTemplate);
}

// Stiffness multiplies the tyre curves. Sideways, asphalt is the reference 1
// and loose grounds hold less. Forwards every ground grips half as much again
// as sideways: with the drift curves a spinning tyre falls to 0.75 of its
// peak, and at 1.0 the rear-driven cars spin their tyres through every gear
// (traction-bound, slow, and an upgrade adds nothing); at 1.5 they hook up
// above first gear. Slip is where the ground starts to fly, though nothing
// flies before the wheel's own start slip (0.2, sideways or forward): the
// wheel quiets every particle system while both slips stay under it, so the
// loose grounds' 0.15 and 0.10 throw material from 0.2, asphalt's smoke from
// 0.25. Damp is the wheel's spin damping, N·m·s/rad: the
// rolling drag of soft ground (on asphalt 0.25 costs a car about 0.4 m/s^2 at
// 100 km/h; sand eight times that).
std::shared_ptr<Zavor_GroundMaterials> VehicleAssets::makeGroundMaterials() {
    auto table = std::make_shared<Zavor_GroundMaterials>();
    table->frictions = {
        entry(GroundSurfaces::asphalt(), 1.50f, 1.00f, 0.25f, 0.25f, templateOf(kAsphaltSmokeTemplate),
              SkidGround::Asphalt),
        entry(GroundSurfaces::grass(), 1.00f, 0.60f, 0.15f, 1.0f, templateOf(kGrassTemplate),
              SkidGround::Grass),
        entry(GroundSurfaces::dirt(), 1.20f, 0.75f, 0.15f, 0.6f, templateOf(kDirtTemplate),
              SkidGround::Dirt),
        entry(GroundSurfaces::sand(), 0.80f, 0.50f, 0.10f, 2.0f, templateOf(kSandTemplate),
              SkidGround::Sand),
    };
    return table;
}
