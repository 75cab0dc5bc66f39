#include "content/TestPad.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/GarageScene.h"
#include "content/GroundSurfaces.h"
#include "content/ProceduralMeshes.h"
#include "content/RaceHud.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "race/SpawnPoint.h"
#include "vehicle_support/Zavor_Camera.h"

using eng::Vec3;
using Rect = ProceduralMeshes::Rect;

namespace {

// Ground tiles are at most this big: long thin triangles make poor contacts.
constexpr float kTile = 50;
constexpr float kWallHeight = 3, kWallThickness = 2;  // m

void tileInto(std::vector<Rect>& out, Rect r) {
    for (float x = r.x0; x < r.x1; x += kTile)
        for (float z = r.z0; z < r.z1; z += kTile) out.push_back({x, z, std::min(x + kTile, r.x1), std::min(z + kTile, r.z1)});
}

// A flat ground piece: mesh collider with its surface material, and its look.
void addGround(eng::Engine& engine, const char* name, const std::vector<Rect>& rects,
               std::shared_ptr<eng::SurfaceMaterial> surface, const char* look) {
    std::vector<Rect> tiles;
    for (const Rect& r : rects) tileInto(tiles, r);
    const auto mesh = ProceduralMeshes::flatTiles(tiles);
    eng::GameObject& o = engine.createObject(name);
    auto& collider = o.addComponent<eng::MeshCollider>();
    ProceduralMeshes::copyTriangles(*mesh, collider.vertices, collider.indices);
    collider.material = std::move(surface);
    ProceduralMeshes::addVisual(o, mesh, ProceduralMeshes::sharedMaterial(look));
}

// A static box standing on the ground, `centre` at its middle.
eng::GameObject& addBlock(eng::Engine& engine, const std::string& name, Vec3 centre, Vec3 size, const char* look,
                          int layer = 0) {
    eng::GameObject& o = engine.createObject(name);
    o.setLayer(layer);
    o.transform().setPosition(centre);
    auto& box = o.addComponent<eng::BoxCollider>();
    box.size = size;
    box.material = GroundSurfaces::barrier();
    ProceduralMeshes::addVisual(o, ProceduralMeshes::box(size), ProceduralMeshes::sharedMaterial(look));
    return o;
}

void addGrounds(eng::Engine& engine) {
    using P = TestPad;
    addGround(engine, "Ground",
              {{P::kMinX, P::kMinZ, P::kGrassMinX, P::kMaxZ},
               {P::kGrassMaxX, P::kMinZ, P::kMaxX, P::kMaxZ},
               {P::kGrassMinX, P::kMinZ, P::kGrassMaxX, P::kGrassMinZ},
               {P::kGrassMinX, P::kGrassMaxZ, P::kGrassMaxX, P::kMaxZ}},
              GroundSurfaces::asphalt(), "Asphalt");
    addGround(engine, "Grass Patch", {{P::kGrassMinX, P::kGrassMinZ, P::kGrassMaxX, P::kGrassMaxZ}},
              GroundSurfaces::grass(), "Grass");
}

void addWalls(eng::Engine& engine) {
    using P = TestPad;
    const float midZ = (P::kMinZ + P::kMaxZ) * 0.5f, lenZ = P::kMaxZ - P::kMinZ + 2 * kWallThickness;
    const float lenX = P::kMaxX - P::kMinX, h = kWallHeight * 0.5f, t = kWallThickness * 0.5f;
    addBlock(engine, "Wall West", {P::kMinX - t, h, midZ}, {kWallThickness, kWallHeight, lenZ}, "Wall");
    addBlock(engine, "Wall East", {P::kMaxX + t, h, midZ}, {kWallThickness, kWallHeight, lenZ}, "Wall");
    addBlock(engine, "Wall South", {0, h, P::kMinZ - t}, {lenX, kWallHeight, kWallThickness}, "Wall");
    addBlock(engine, "Wall North", {0, h, P::kMaxZ + t}, {lenX, kWallHeight, kWallThickness}, "Wall");

    // A strip just inside the west wall: a car sliding along it is "at the wall".
    eng::GameObject& zone = engine.createObject("Wall Trigger");
    zone.transform().setPosition({P::kMinX + 2, 1, 150});
    auto& trigger = zone.addComponent<eng::BoxCollider>();
    trigger.isTrigger = true;
    trigger.size = {4, 2, 600};

    const float w = 2 * P::kBarrierHalfWidth;
    addBlock(engine, "Crash Wall", P::kCrashWallFace + Vec3{0, 1.5f, 0.5f}, {w, 3, 1}, "Wall");
    addBlock(engine, "Foam Barrier", P::kFoamBarrierFace + Vec3{0, 1.0f, 0.5f}, {w, 2, 1}, "Foam",
             TestPad::kQuietLayer);
}

void addCones(eng::Engine& engine) {
    for (int i = 0; i < 6; ++i) {
        eng::GameObject& cone = engine.createObject("Cone " + std::to_string(i + 1));
        cone.setLayer(TestPad::kQuietLayer);
        cone.transform().setPosition({-20, 0, 30 + 10.0f * static_cast<float>(i)});
        auto& body = cone.addComponent<eng::RigidBody>();
        body.mass = 4;  // kg: a road cone a car shoves aside
        auto& box = cone.addComponent<eng::BoxCollider>();
        box.center = {0, 0.35f, 0};
        box.size = {0.4f, 0.7f, 0.4f};
        ProceduralMeshes::addVisual(cone, ProceduralMeshes::cone(0.2f, 0.7f), ProceduralMeshes::sharedMaterial("Cone"));
    }
}

Zavor_Camera& addCameraAndLight(eng::Engine& engine) {
    eng::GameObject& sun = engine.createObject("Sun");
    sun.transform().setEulerAngles({50, -30, 0});
    auto& light = sun.addComponent<eng::Light>();
    light.type = eng::LightType::Directional;
    light.intensity = 1.1f;

    eng::GameObject& cam = engine.createObject("Main Camera");
    cam.transform().setPosition(TestPad::kSpawn + Vec3{0, 2, -6});
    auto& camera = cam.addComponent<eng::Camera>();
    camera.farClip = 2000;
    cam.addComponent<eng::AudioListener>();
    return cam.addComponent<Zavor_Camera>();
}

}  // namespace

void TestPad::registerScene(eng::Engine& engine) { engine.registerScene(kSceneName, build); }

void TestPad::build(eng::Engine& engine) {
    addGrounds(engine);
    addWalls(engine);
    addCones(engine);
    Zavor_Camera& camera = addCameraAndLight(engine);

    eng::GameObject& spawn = engine.createObject("Spawn Point");
    spawn.transform().setPosition(kSpawn);
    auto& point = spawn.addComponent<SpawnPoint>();
    point.camera.reset(&camera);
    GarageScene::addBridge(engine);  // every track carries the host bridge

    buildRaceHud(engine);  // dashboard, dashboard buttons and touch controls
}
