// Cost of one physics step of one car on the test pad's asphalt, three ways:
//
//   BM_FullCarStep         the game's car: S15 from its template with the
//                          controller, four game wheels, sounds, damage,
//                          skid marks and particles, in the whole TestPad
//                          scene (walls, trigger, cones), driving a scripted
//                          drift: flat out in a left-hand circle with a
//                          handbrake stab every 3 s. One frame of 0.02 s per
//                          iteration = one physics step plus the frame work
//                          the car does around it (gearbox, sounds, wheel
//                          models), which is what a race pays per step.
//   BM_BareCarStep         the physics layer's own car (as in physics_bench):
//                          rigid body, one box, four WheelPhysics with the
//                          same mass, wheels and springs, on the same ground
//                          mesh, torque and steering scripted the same way.
//   BM_BulletRaycastVehicleStep  Bullet's raycast vehicle (the peer of
//                          physics_bench) on the same ground mesh.
//
// Goal: the full car at most 1.5 x the bare car step. "ratio_to_bare" is
// reported by BM_FullCarStep and BM_BulletRaycastVehicleStep against a bare
// run made in the same process.
//
// Where the full car's step goes: see the latest figures in the README's
// benchmark notes. The visible wheels cast the same suspension rays as the
// physics wheels (four after each step for the wheel models, two for the
// steered front wheels before the next); the world answers the repeats from
// its ray cache, so the car pays for four Bullet rays a step like the bare
// car. `--trace` also prints how many rays a step the cache answered.
// Every frame here is exactly one physics step; in a race drawn at 60 Hz
// over 50 Hz physics the frame work (wheel models, sound, particles, camera)
// runs more often than the step, so none of it is counted too often here.
//
// Run: cmake -S . -B build/bench-rel -G Ninja -DCMAKE_BUILD_TYPE=Release &&
//      cmake --build build/bench-rel --target vehicle_bench && build/bench-rel/bench/vehicle_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "RaycastVehiclePeer.h"
#include "content/CarTable.h"
#include "content/GameContent.h"
#include "content/TestPad.h"
#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "race/SpawnPoint.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

constexpr float kStep = 0.02f;           // s
constexpr const char* kCar = "S15";
constexpr long kHandbrakeEvery = 150;    // steps (3 s)
constexpr long kHandbrakeFor = 10;       // steps (0.2 s)

// The test pad's asphalt as a plain triangle list.
struct PadGround {
    std::vector<eng::Vec3> vertices;
    std::vector<std::uint32_t> indices;
    PadGround() {
        eng::log::setEchoToStderr(false);
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());  // the pad's race HUD reads the store
        eng::Engine engine;
        TestPad::build(engine);
        const auto* mesh = engine.find("Ground")->getComponent<eng::MeshCollider>();
        vertices = mesh->vertices;
        indices = mesh->indices;
    }
    static const PadGround& get() {
        static const PadGround ground;
        return ground;
    }
};

bool handbrakeAt(long step) { return step % kHandbrakeEvery < kHandbrakeFor; }

// --- the game's car -----------------------------------------------------------------

struct FullCarScene {
    std::unique_ptr<eng::Engine> engine;
    eng::ScriptedInput* input = nullptr;
    long steps = 0;
    FullCarScene() {
        eng::log::setEchoToStderr(false);
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
        engine = std::make_unique<eng::Engine>();
        registerGameContent(*engine);
        PlayerValues::addCarData(kCar);
        PlayerValues::AddOffset();
        PlayerValues::setValue("PLAYERMONEY", "0");
        PlayerValues::setValue("CURRENTCAR", kCar);
        eng::PrefStore::current().setInt("MULT", 1);
        engine->time().fixedDeltaTime = kStep;
        input = &eng::ScriptedInput::install(*engine);
        engine->loadSceneNow(TestPad::kSceneName);
        engine->runFor(2.5f, kStep);  // spawn, settle, engine start
        input->setAxis("Vertical", 1);
        input->setAxis("Horizontal", -1);
        for (int i = 0; i < 250; ++i) step();  // into the circle
    }
    ~FullCarScene() {
        engine.reset();
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
    }
    // Out of line so that a profiler can count exactly the steps:
    // valgrind --tool=callgrind --toggle-collect='*FullCarScene::step*' ...
    [[gnu::noinline]] void step() {
        if (handbrakeAt(steps)) input->pressKey("space");
        else input->releaseKey("space");
        ++steps;
        engine->runFrame(kStep);  // one frame, exactly one physics step
    }
};

// --- the physics layer's bare car -----------------------------------------------------

struct BareCarScene {
    // Taken before the scene's engine is made: the first use builds the pad
    // in an engine of its own, and an engine made while this one lived would
    // have left the process with no current engine once it died.
    const PadGround& pad = PadGround::get();
    eng::Engine engine;
    std::vector<eng::WheelPhysics*> wheels;  // FL, FR, RL, RR
    long steps = 0;
    BareCarScene() {
        const CarRow& row = CarTable::at(kCar);
        auto& ground = engine.createObject("Ground").addComponent<eng::MeshCollider>();
        ground.vertices = pad.vertices;
        ground.indices = pad.indices;
        eng::GameObject& root = engine.createObject("Car");
        root.transform().setPosition(TestPad::kSpawn);
        auto& body = root.addComponent<eng::RigidBody>();
        body.mass = row.drive.massKg * 0.8f;  // the stage-0 working mass
        body.sleepThreshold = 0;
        auto& box = root.addComponent<eng::BoxCollider>();
        box.center = {0, 0.5f, 0};
        box.size = {row.body.width, 0.6f, row.body.length};
        const float side[4] = {-1, 1, -1, 1}, front[4] = {1, 1, -1, -1};
        for (int i = 0; i < 4; ++i) {
            eng::GameObject& wo = engine.createObject("Wheel", &root.transform());
            const float track = front[i] > 0 ? row.wheels.trackFront : row.wheels.trackRear;
            wo.transform().setLocalPosition({side[i] * track * 0.5f,
                                             row.wheels.radius + row.wheels.suspensionDistance * 0.5f,
                                             front[i] * row.wheels.wheelbase * 0.5f});
            auto& wp = wo.addComponent<eng::WheelPhysics>();
            wp.radius = row.wheels.radius;
            wp.mass = body.mass / 15;
            wp.suspensionDistance = row.wheels.suspensionDistance;
            wp.suspensionSpring = {row.wheels.spring, row.wheels.damper, 0.5f};
            wheels.push_back(&wp);
        }
        for (int i = 0; i < 250; ++i) step();
    }
    [[gnu::noinline]] void step() {  // out of line for profilers, as FullCarScene::step
        const bool handbrake = handbrakeAt(steps++);
        for (int i = 0; i < 4; ++i) {
            wheels[i]->steerAngle = i < 2 ? -20.0f : 0.0f;
            wheels[i]->motorTorque = i >= 2 && !handbrake ? 1500.0f : 0.0f;
            wheels[i]->brakeTorque = i >= 2 && handbrake ? 2500.0f : 0.0f;
        }
        engine.runFrame(kStep);
    }
};

// --- Bullet's raycast vehicle ---------------------------------------------------------

struct PeerScene {
    RaycastVehiclePeer peer;
    btRaycastVehicle* vehicle = nullptr;
    long steps = 0;

    PeerScene() : peer(groundVertices(), groundIndices()) {
        const CarRow& row = CarTable::at(kCar);
        PeerCarBuild build{row.drive.massKg * 0.8f,
                         btVector3(row.body.width * 0.5f, 0.3f, row.body.length * 0.5f),
                         row.wheels.spring,
                         row.wheels.damper,
                         row.wheels.suspensionDistance,
                         row.wheels.radius,
                         {}};
        const float side[4] = {-1, 1, -1, 1}, front[4] = {1, 1, -1, -1};
        for (int i = 0; i < 4; ++i) {
            const float track = front[i] > 0 ? row.wheels.trackFront : row.wheels.trackRear;
            build.wheelTops[i] = btVector3(side[i] * track * 0.5f, row.wheels.radius + row.wheels.suspensionDistance,
                                          front[i] * row.wheels.wheelbase * 0.5f);
        }
        vehicle = &peer.addCar(build, btVector3(0, 0.5f, 0));
        for (int i = 0; i < 250; ++i) step();
    }
    static std::vector<float> groundVertices() {
        std::vector<float> out;
        for (const eng::Vec3& v : PadGround::get().vertices) out.insert(out.end(), {v.x, v.y, v.z});
        return out;
    }
    static std::vector<int> groundIndices() {
        return {PadGround::get().indices.begin(), PadGround::get().indices.end()};
    }
    void step() {
        const bool handbrake = handbrakeAt(steps++);
        const float radius = CarTable::at(kCar).wheels.radius;
        for (int i = 0; i < 4; ++i) {
            vehicle->setSteeringValue(i < 2 ? -20.0f * eng::kDeg2Rad : 0.0f, i);
            vehicle->applyEngineForce(i >= 2 && !handbrake ? 1500.0f / radius : 0.0f, i);
            vehicle->setBrake(i >= 2 && handbrake ? 2500.0f / radius : 0.0f, i);
        }
        peer.step(kStep);
    }
};

// Mean wall time of one bare step (s), measured once per process so the other
// two can report their ratio to it.
double bareStepSeconds() {
    static const double seconds = [] {
        BareCarScene scene;
        constexpr int kSteps = 3000;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) scene.step();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kSteps;
    }();
    return seconds;
}

void BM_BareCarStep(benchmark::State& state) {
    BareCarScene scene;
    for (auto _ : state) scene.step();
}

// Times `Scene`'s step and reports it against the bare step.
template <class Scene> void stepAgainstBare(benchmark::State& state) {
    const double bare = bareStepSeconds();  // before the scene: one engine at a time
    Scene scene;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) scene.step();
    const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    state.counters["ratio_to_bare"] = per / bare;
}

void BM_FullCarStep(benchmark::State& state) { stepAgainstBare<FullCarScene>(state); }
void BM_BulletRaycastVehicleStep(benchmark::State& state) { stepAgainstBare<PeerScene>(state); }

BENCHMARK(BM_BareCarStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullCarStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletRaycastVehicleStep)->Unit(benchmark::kMicrosecond);

void printPose(const eng::Transform& t) {
    const eng::Vec3 p = t.position();
    const eng::Quat q = t.rotation();
    std::printf("position %a %a %a\nrotation %a %a %a %a\n", p.x, p.y, p.z, q.x, q.y, q.z, q.w);
}

// `vehicle_bench --trace` drives the full car's scripted drift for 3000 steps
// and prints its pose and wheel spins as exact hex floats: a quick check that
// a speed change kept every result bit for bit (compare the output before and
// after). `--trace-bare` does the same for the bare car. Both make a fixed
// number of steps, so a profiler counts the same work in two builds:
//   valgrind --tool=callgrind --toggle-collect='*FullCarScene::step*' vehicle_bench --trace
// counts 3250 steps (250 of them in the scene's set-up);
//   valgrind --tool=callgrind --toggle-collect='*BareCarScene::step*'
//            --toggle-collect='*BareCarScene::BareCarScene*' vehicle_bench --trace-bare
// leaves out the bare scene's set-up steps (the first builds the ground's
// tree): divide the cost of the steps called from printBareTrace by 3000.
int printTrace() {
    FullCarScene scene;
    const std::uint64_t hitsBefore = eng::PhysicsWorld::of(*scene.engine).rayCacheHits();
    for (int i = 0; i < 3000; ++i) scene.step();
    const std::uint64_t cached = eng::PhysicsWorld::of(*scene.engine).rayCacheHits() - hitsBefore;
    const eng::GameObject* car = scene.engine->find(kCar);
    if (!car) {
        std::fprintf(stderr, "no car object named %s on the test pad: check SpawnPoint's car name\n", kCar);
        return 1;
    }
    printPose(car->transform());
    for (const eng::WheelPhysics* w : car->getComponentsInChildren<eng::WheelPhysics>())
        std::printf("wheel rpm %a\n", w->rpm());
    std::printf("rays answered from the cache per step %.3f\n", static_cast<double>(cached) / 3000);
    return 0;
}

int printBareTrace() {
    BareCarScene scene;
    for (int i = 0; i < 3000; ++i) scene.step();
    printPose(scene.engine.find("Car")->transform());
    for (const eng::WheelPhysics* w : scene.wheels) std::printf("wheel rpm %a\n", w->rpm());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--trace") == 0) return printTrace();
    if (argc == 2 && std::strcmp(argv[1], "--trace-bare") == 0) return printBareTrace();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
