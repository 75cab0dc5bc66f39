// Cost of one physics step with 1, 8 and 64 four-wheeled cars on a
// triangle-mesh ground: our rigid bodies with our wheel physics, against
// Bullet's own raycast vehicle on the same ground in the same binary (the
// peer; the game never uses it). Both sides cast four suspension rays per car
// against the same mesh and step a Bullet world; the cars drive back and
// forth (the torque flips every 2 s) so they stay on the ground and awake.
// Nothing sleeps on either side.
//
// Run: build/physics-rel/bench/physics_bench
// "us_per_car" is the step time divided by the number of cars: flat across
// the three sizes means the cost grows linearly with the car count.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "RaycastVehiclePeer.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

namespace {

constexpr float kStep = 0.02f;
constexpr float kHalf = 300.0f;    // ground: 600 m square
constexpr float kCell = 10.0f;     // two triangles per 10 m cell
constexpr float kRadius = 0.34f;
constexpr float kTravel = 0.2f;
constexpr float kMass = 1500.0f;
const float kWheelSpots[4][3] = {{-0.8f, 0, 1.35f}, {0.8f, 0, 1.35f}, {-0.8f, 0, -1.35f}, {0.8f, 0, -1.35f}};

struct GroundMesh {
    std::vector<float> vertices;
    std::vector<unsigned> indices;
    GroundMesh() {
        const int n = static_cast<int>(2 * kHalf / kCell);
        for (int iz = 0; iz <= n; ++iz)
            for (int ix = 0; ix <= n; ++ix) vertices.insert(vertices.end(), {-kHalf + ix * kCell, 0.0f, -kHalf + iz * kCell});
        for (int iz = 0; iz < n; ++iz)
            for (int ix = 0; ix < n; ++ix) {
                const unsigned a = iz * (n + 1) + ix, b = a + 1, c = a + (n + 1), d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
    }
};

// Cars on a grid 12 m apart around the origin.
btVector3 spot(int i, int count) {
    int side = 1;
    while (side * side < count) ++side;
    return btVector3((i % side - side / 2) * 12.0f, 0.5f, (i / side - side / 2) * 12.0f);
}

// Torque (or engine force) sign for step `s`: forwards for 1 s, then
// backwards and forwards for 2 s each, so the speed swings around zero and
// the cars stay where they started however long the benchmark runs.
float drive(long s) { return ((s + 50) / 100) % 2 == 0 ? 1.0f : -1.0f; }

// --- ours ------------------------------------------------------------------------------

struct OurScene {
    eng::Engine engine;
    std::vector<eng::WheelPhysics*> wheels;
    long steps = 0;
    explicit OurScene(int cars) {
        static const GroundMesh mesh;
        auto& ground = engine.createObject("Ground").addComponent<eng::MeshCollider>();
        for (std::size_t i = 0; i < mesh.vertices.size(); i += 3)
            ground.vertices.push_back({mesh.vertices[i], mesh.vertices[i + 1], mesh.vertices[i + 2]});
        ground.indices.assign(mesh.indices.begin(), mesh.indices.end());
        for (int c = 0; c < cars; ++c) {
            eng::GameObject& root = engine.createObject("Car");
            const btVector3 p = spot(c, cars);
            root.transform().setPosition({p.x(), 0.44f, p.z()});
            auto& body = root.addComponent<eng::RigidBody>();
            body.mass = kMass;
            body.sleepThreshold = 0;
            auto& box = root.addComponent<eng::BoxCollider>();
            box.center = {0, 0.5f, 0};
            box.size = {1.8f, 0.8f, 4.2f};
            for (const auto& w : kWheelSpots) {
                eng::GameObject& wo = engine.createObject("Wheel", &root.transform());
                wo.transform().setLocalPosition({w[0], w[1], w[2]});
                auto& wp = wo.addComponent<eng::WheelPhysics>();
                wp.radius = kRadius;
                wp.mass = kMass / 15;
                wp.suspensionDistance = kTravel;
                wheels.push_back(&wp);
            }
        }
        for (int i = 0; i < 50; ++i) step();  // settle
    }
    void step() {
        const float t = 300.0f * drive(steps++);
        for (eng::WheelPhysics* w : wheels) w->motorTorque = t;
        engine.runFrame(kStep);  // exactly one physics step
    }
};

void BM_OurCarsStep(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    OurScene scene(cars);
    for (auto _ : state) scene.step();
    state.counters["cars"] = cars;
    state.counters["us_per_car"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * cars, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

// --- Bullet's raycast vehicle ----------------------------------------------------------

// Bullet's raycast cars with the same mass, box, springs and wheels as ours.
struct PeerScene {
    RaycastVehiclePeer peer;
    long steps = 0;

    explicit PeerScene(int cars) : peer(groundVertices(), groundIndices()) {
        PeerCarBuild build{kMass, btVector3(0.9f, 0.4f, 2.1f), 35000.0f, 4500.0f, kTravel, kRadius, {}};
        for (int i = 0; i < 4; ++i) build.wheelTops[i] = btVector3(kWheelSpots[i][0], kWheelSpots[i][1], kWheelSpots[i][2]);
        for (int c = 0; c < cars; ++c) peer.addCar(build, spot(c, cars));
        for (int i = 0; i < 50; ++i) step();
    }
    static std::vector<float> groundVertices() { return GroundMesh().vertices; }
    static std::vector<int> groundIndices() {
        const GroundMesh m;
        return {m.indices.begin(), m.indices.end()};
    }
    void step() {
        const float force = 300.0f / kRadius * drive(steps++);
        for (int c = 0; c < peer.carCount(); ++c)
            for (int i = 0; i < 4; ++i) peer.vehicle(c).applyEngineForce(force, i);
        peer.step(kStep);
    }
};

void BM_BulletRaycastVehicleStep(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    PeerScene scene(cars);
    for (auto _ : state) scene.step();
    state.counters["cars"] = cars;
    state.counters["us_per_car"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * cars, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

BENCHMARK(BM_OurCarsStep)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletRaycastVehicleStep)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
