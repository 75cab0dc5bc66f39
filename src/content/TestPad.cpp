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

// --- paint on the asphalt ------------------------------------------------------------------
// Road marks only: flat quads just above the ground with no collider, drawn
// as marks over the asphalt, so no wheel ray, body or scenario ever meets them.
constexpr float kPaintLift = 0.005f;      // m above the asphalt
constexpr float kLaneHalfWidth = 6;       // m, the runway lane the spawn point sits in the middle of
constexpr float kLine = 0.25f;            // m, width of a painted line
constexpr float kStartLineZ = 3;          // m, ahead of the longest nose at the spawn
constexpr float kQuarterMile = 402.34f;   // m, the drag distance from the start line

void addMarks(eng::Engine& engine, const char* name, const std::vector<Rect>& rects, const char* look) {
    eng::GameObject& o = engine.createObject(name);
    ProceduralMeshes::addVisual(o, ProceduralMeshes::groundMarks(rects, kPaintLift),
                                ProceduralMeshes::sharedMaterial(look));
}

// The runway: solid edge lines, a dashed centre line whose dashes flick past
// under the car, side bars every 100 m, a chequered start line with the
// spawn's grid box behind it, a quarter-mile line and launch rubber.
void addRunwayMarks(eng::Engine& engine) {
    using P = TestPad;
    const float from = P::kMinZ + 10, to = P::kMaxZ - 10, w = kLaneHalfWidth;
    std::vector<Rect> white = {{-w - kLine, from, -w, to}, {w, from, w + kLine, to}};
    for (float z = from; z + 3 < to; z += 9) white.push_back({-0.1f, z, 0.1f, z + 3});
    for (float z = 100; z < to; z += 100) {
        white.push_back({-4.5f, z, -2.5f, z + 1.5f});
        white.push_back({2.5f, z, 4.5f, z + 1.5f});
    }
    for (int row = 0; row < 2; ++row)  // two rows of half-metre squares
        for (int col = row; col < 2 * static_cast<int>(w * 2); col += 2)
            white.push_back({-w + 0.5f * col, kStartLineZ + 0.5f * row, -w + 0.5f * (col + 1),
                             kStartLineZ + 0.5f * (row + 1)});
    const float gx = 1.5f, g0 = -3.2f, g1 = 2.6f, t = 0.12f;  // grid box round the spawned car
    white.insert(white.end(), {{-gx - t, g0, -gx, g1}, {gx, g0, gx + t, g1}, {-gx - t, g0 - t, gx + t, g0}});
    addMarks(engine, "Runway Lines", white, "Line White");

    const float quarter = kStartLineZ + 1 + kQuarterMile;
    addMarks(engine, "Quarter Mile Line", {{-w, quarter, w, quarter + 0.6f}}, "Line Yellow");
    addMarks(engine, "Launch Rubber", {{-0.9f, -1, -0.5f, 40}, {0.5f, -1, 0.9f, 40}}, "Rubber");
}

// Two skid pads off the runway (a painted circle with laid-down rubber
// inside), yellow stop lines before the two barriers, and red-and-white
// kerbs round the grass patch.
void addPadMarks(eng::Engine& engine) {
    using P = TestPad;
    for (const eng::Vec2 centre : {eng::Vec2{-90, 230}, eng::Vec2{90, 180}}) {
        eng::GameObject& ring = engine.createObject("Skid Pad");
        ProceduralMeshes::addVisual(ring, ProceduralMeshes::groundRing(centre, 22, 22.3f, kPaintLift),
                                    ProceduralMeshes::sharedMaterial("Line Yellow"));
        eng::GameObject& inner = engine.createObject("Skid Pad Centre");
        ProceduralMeshes::addVisual(inner, ProceduralMeshes::groundRing(centre, 6, 6.2f, kPaintLift, 48, true),
                                    ProceduralMeshes::sharedMaterial("Line White"));
        eng::GameObject& rubber = engine.createObject("Skid Pad Rubber");
        ProceduralMeshes::addVisual(rubber, ProceduralMeshes::groundRing(centre, 14, 20.5f, kPaintLift),
                                    ProceduralMeshes::sharedMaterial("Rubber"));
    }
    const float b = P::kBarrierHalfWidth, stop = P::kCrashWallFace.z - 3;
    addMarks(engine, "Barrier Stop Lines",
             {{P::kCrashWallFace.x - b, stop - 0.3f, P::kCrashWallFace.x + b, stop},
              {P::kFoamBarrierFace.x - b, stop - 0.3f, P::kFoamBarrierFace.x + b, stop}},
             "Line Yellow");

    // Kerbs just outside the grass, 2 m blocks alternating round it.
    constexpr float kKerb = 0.9f, kBlock = 2;
    std::vector<Rect> red, white;
    auto blocks = [&](bool alongZ, float fixed0, float fixed1, float from, float to) {
        int k = 0;
        for (float a = from; a < to; a += kBlock, ++k) {
            const float e = std::min(a + kBlock, to);
            (k % 2 ? white : red).push_back(alongZ ? Rect{fixed0, a, fixed1, e} : Rect{a, fixed0, e, fixed1});
        }
    };
    const float x0 = P::kGrassMinX, x1 = P::kGrassMaxX, z0 = P::kGrassMinZ, z1 = P::kGrassMaxZ;
    blocks(true, x0 - kKerb, x0, z0 - kKerb, z1 + kKerb);
    blocks(true, x1, x1 + kKerb, z0 - kKerb, z1 + kKerb);
    blocks(false, z0 - kKerb, z0, x0, x1);
    blocks(false, z1, z1 + kKerb, x0, x1);
    addMarks(engine, "Kerbs Red", red, "Kerb Red");
    addMarks(engine, "Kerbs White", white, "Kerb White");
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
    addRunwayMarks(engine);
    addPadMarks(engine);
    addCones(engine);
    Zavor_Camera& camera = addCameraAndLight(engine);

    eng::GameObject& spawn = engine.createObject("Spawn Point");
    spawn.transform().setPosition(kSpawn);
    auto& point = spawn.addComponent<SpawnPoint>();
    point.camera.reset(&camera);
    GarageScene::addBridge(engine);  // every track carries the host bridge

    buildRaceHud(engine);  // dashboard, dashboard buttons and touch controls
}
