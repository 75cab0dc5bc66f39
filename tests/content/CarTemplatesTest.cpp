// The 26 drivable templates: each instantiates with the layout the
// controller and the wheels rely on, with its table row's values in place,
// and the registered assets are the game's.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "content/CarTable.h"
#include "content/CarTemplates.h"
#include "content/GameContent.h"
#include "content/GroundSurfaces.h"
#include "content/TestPad.h"
#include "data/PlayerValues.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/ParticleSystem.h"
#include "race/SpawnPoint.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_Camera.h"
#include "vehicle_support/Zavor_Chassis.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"

#include "support/FreshGame.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test gets its own FreshGame and engine.
// SetUp runs after the members are built and before the test body, so both values it writes are in
// place before the first car is spawned. A test that needs another value has to change it before
// its own spawn.
class CarTemplates_ : public ::testing::Test {
protected:
    void SetUp() override {
        eng::PrefStore::current().setInt("MULT", 1);
        Zavor_Settings::Instance().runEngineAtAwake = false;
    }
    // Spawns by row id at one fixed spot, 0.05 above the origin. The loops that go over many cars
    // have to destroy each one before they spawn the next, or the cars would overlap.
    eng::GameObject& spawn(const std::string& id) {
        return engine_->instantiate(engine_->loadTemplate(CarTemplates::pathOf(id)), {0, 0.05f, 0}, {});
    }
    // Has to stay declared before engine_, whose initialiser calls game_.engine(). Members are
    // initialised in declaration order, so swapping the two would read a game that is not built
    // yet.
    FreshGame game_{true};
    eng::Engine* engine_ = &game_.engine();
};

// Finds a descendant by a slash-separated path such as "Wheel Colliders/FL". A wrong path throws
// with the path and the object's name in the message, so the test fails there and not on a null
// dereference later.
eng::GameObject& child(eng::GameObject& o, const char* path) {
    eng::Transform* t = o.transform().find(path);
    if (!t) throw std::runtime_error(std::string("missing child ") + path + " under " + o.name());
    return t->gameObject();
}

TEST_F(CarTemplates_, EveryCarInstantiatesWithTheSharedLayoutAndItsRow) {
    // The order is shared with colliders[] and models[] below: index 2 has to mean rear left in
    // all three. Reordering one alone pairs a wheel with another wheel's object.
    const char* wheels[4] = {"FL", "FR", "RL", "RR"};
    for (const CarRow& row : CarTable::rows()) {
        SCOPED_TRACE(row.id);
        eng::GameObject& car = spawn(row.id);
        EXPECT_EQ(car.name(), row.id);
        EXPECT_EQ(car.layer(), 0);
        // A failed ASSERT returns from the whole test, so the remaining rows are not checked. It
        // is used where later lines dereference the result, while the EXPECT checks let the loop
        // go on.
        ASSERT_TRUE(car.getComponent<eng::RigidBody>());
        EXPECT_GE(car.getComponents<eng::BoxCollider>().size(), 2u);
        auto* c = car.getComponent<Zavor_CarControllerV3>();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->carName, row.id);
        EXPECT_EQ(c->menu_maxTorque, row.drive.baseTorque);
        EXPECT_EQ(c->totalGears, row.drive.gears);
        // Drift behaviour keeps the table's layout: none of the cars is front-driven.
        EXPECT_EQ(c->_wheelTypeChoise, row.drive.drive);
        // Compares addresses, not names: the controller's reference has to point at this
        // instance's own child. A reference left on the template's object, or on another car's,
        // would fail here.
        EXPECT_EQ(c->COM, &child(car, "COM"));
        EXPECT_EQ(c->chassis, &child(car, "Chassis"));
        EXPECT_TRUE(child(car, "Chassis").getComponent<Zavor_Chassis>());
        EXPECT_TRUE(c->engineClipOn && c->engineClipOff && c->engineClipIdle && c->engineStartClip);

        Zavor_WheelCollider* colliders[4] = {c->FrontLeftWheelCollider, c->FrontRightWheelCollider,
                                            c->RearLeftWheelCollider, c->RearRightWheelCollider};
        eng::GameObject* models[4] = {c->FrontLeftWheelTransform, c->FrontRightWheelTransform,
                                      c->RearLeftWheelTransform, c->RearRightWheelTransform};
        EXPECT_EQ(c->allWheelColliders.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            eng::GameObject& wc = child(car, (std::string("Wheel Colliders/") + wheels[i]).c_str());
            // Pointer identity again. For i = 2 the controller's RearLeftWheelCollider has to be
            // the very component on "Wheel Colliders/RL", so a left-right or front-rear swap shows
            // up even though all four components have the same type.
            ASSERT_EQ(colliders[i], wc.getComponent<Zavor_WheelCollider>());
            auto* physics = wc.getComponent<eng::WheelPhysics>();
            ASSERT_TRUE(physics);
            // With a zero centre the wheel has no offset from its own object, so the position of
            // that child alone says where the wheel sits.
            EXPECT_EQ(physics->center, eng::Vec3{});
            EXPECT_FLOAT_EQ(physics->radius, row.wheels.radius);
            EXPECT_EQ(models[i], &child(car, (std::string("Wheel Models/") + wheels[i]).c_str()));
            EXPECT_EQ(colliders[i]->wheelModel, models[i]);
            EXPECT_TRUE(models[i]->getComponent<eng::MeshFilter>());
        }
        // Left wheels on the left, fronts at the front.
        EXPECT_LT(c->FrontLeftWheelTransform->transform().localPosition().x, 0);
        EXPECT_GT(c->FrontRightWheelTransform->transform().localPosition().z,
                  c->RearRightWheelTransform->transform().localPosition().z);
        engine_->destroy(car);
        // A frame of zero length gives the engine a pass between this car's destruction and the
        // next spawn at the same spot, without advancing time.
        engine_->runFrame(0);
    }
}

// What dents is what the paint covers: the body pieces under Chassis, never a wheel.
TEST_F(CarTemplates_, DeformableMeshesAreTheBodyPiecesOnly) {
    for (const char* id : {"AE86", "EVO", "RWB"}) {
        SCOPED_TRACE(id);
        eng::GameObject& car = spawn(id);
        auto* c = car.getComponent<Zavor_CarControllerV3>();
        // The loop below passes trivially when the controller lists no meshes at all. Collecting
        // the names and then requiring both "Body" and "Cabin" rules that out.
        std::set<std::string> names;
        for (eng::MeshFilter* f : c->deformableMeshFilters) {
            EXPECT_TRUE(f->transform().isChildOf(child(car, "Chassis").transform()));
            names.insert(f->gameObject().name());
        }
        EXPECT_TRUE(names.count("Body") && names.count("Cabin"));
        // No frame is run after spawn, so the stored original meshes, one per deformable filter,
        // and the full set of contact sparks have to exist as soon as instantiate returns.
        EXPECT_EQ(c->originalMeshData.size(), c->deformableMeshFilters.size());
        EXPECT_EQ(static_cast<int>(c->contactSparkeList.size()), c->maximumContactSparkle);
    }
}

// The chase camera's driver's view looks forward from inside the cabin of
// every car, under its roof. One eye point for all cars put the M1's driver
// (its cabin ahead of the wheelbase's middle) behind the rear window, on
// the engine cover.
TEST_F(CarTemplates_, TheDriversViewLooksOutFromInsideEveryCabin) {
    // One camera object serves all the cars and is only given a new target, so the test also
    // covers moving the driver's view from one car to the next.
    eng::GameObject& view = engine_->createObject("Chase Camera");
    auto& chase = view.addComponent<Zavor_Camera>();
    chase.cameraMode = Zavor_Camera::CameraMode::FPS;
    for (const CarRow& row : CarTable::rows()) {
        SCOPED_TRACE(row.id);
        eng::GameObject& car = spawn(row.id);
        chase.SetPlayerCar(&car);
        // The eye is read only after this frame, which lets the camera follow its new target.
        // Without it the position would still be the one from before the switch.
        engine_->runFrame(0.02f);
        const eng::Transform& frame = car.transform();
        const eng::Transform& cabin = child(car, "Chassis/Cabin").transform();
        // The box starts inverted, lo at +1e9 and hi at -1e9, so the first vertex sets both
        // corners. Vertices go through world space into the car's frame, so the result does not
        // depend on where the car moved or tilted during the frame.
        eng::Vec3 lo{1e9f, 1e9f, 1e9f}, hi = -lo;  // m, the cabin's box in the car's frame
        for (eng::Vec3 v : cabin.gameObject().getComponent<eng::MeshFilter>()->mesh().vertices()) {
            const eng::Vec3 p = frame.inverseTransformPoint(cabin.transformPoint(v));
            lo = eng::componentMin(lo, p);
            hi = eng::componentMax(hi, p);
        }
        const eng::Vec3 eye = frame.inverseTransformPoint(view.transform().position());
        EXPECT_LT(eye.x, -0.2f) << "the left seat";
        // Together with the check above this leaves a band for the eye: with a cabin side at x =
        // -0.7 it has to lie between -0.5 and -0.2.
        EXPECT_GT(eye.x, lo.x + 0.2f);
        EXPECT_GT(eye.y, lo.y + 0.2f) << "above the belt line";
        EXPECT_LT(eye.y, hi.y - 0.15f) << "under the roof";
        EXPECT_GT(eye.z, lo.z + 0.3f) << "ahead of the rear window (cabin z " << lo.z << ".." << hi.z << ")";
        EXPECT_LT(eye.z, hi.z - 0.3f) << "behind the windscreen";
        // A dot product of 0.9999 between unit vectors is an angle of about 0.8 degrees, so the
        // view has to be practically parallel to the car's forward axis.
        EXPECT_GT(eng::dot(view.transform().forward(), frame.forward()), 0.9999f);
        engine_->destroy(car);
        engine_->runFrame(0);
    }
}

// From the driver's seat the whole windscreen and the side windows in view
// lie beyond the near plane: the view clipped the glass above about eye
// height, and the tint stopped in a line across the road ahead. Leaving the
// seat gives the camera its own near plane back. Wide phone screens (up to
// 2.4:1) and the widest chase lens are allowed for.
TEST_F(CarTemplates_, TheDriversViewSeesAllTheGlassBeforeIt) {
    eng::GameObject& view = engine_->createObject("Chase Camera");
    auto& lens = view.addComponent<eng::Camera>();
    // Read before the chase camera is added and before the driver's view is chosen, since that
    // view changes the near plane. It is the value each pass has to find restored at its end.
    const float ownNear = lens.nearClip;
    auto& chase = view.addComponent<Zavor_Camera>();
    // Slopes of the view's edges: a point at depth z is in view when |y| <= z * tanUp and |x| <= z
    // * tanAcross. A 60 degree lens, for example, gives about 0.58 up and 1.39 across.
    const float tanUp = std::tan(chase.TPSMaximumFOV * 0.5f * eng::kDeg2Rad), tanAcross = tanUp * 2.4f;
    for (const CarRow& row : CarTable::rows()) {
        SCOPED_TRACE(row.id);
        eng::GameObject& car = spawn(row.id);
        chase.SetPlayerCar(&car);
        // Has to be set again for each car, because the previous pass ended in TPS.
        chase.cameraMode = Zavor_Camera::CameraMode::FPS;
        engine_->runFrame(0.02f);
        const eng::Transform& glass = child(car, "Chassis/Glass").transform();
        const eng::Mesh& mesh = glass.gameObject().getComponent<eng::MeshFilter>()->mesh();
        const std::vector<eng::Vec3>& v = mesh.vertices();
        const std::vector<int>& t = mesh.triangles();
        float nearest = 1e9f;  // m along the view, of the glass inside the view
        for (std::size_t k = 0; k + 2 < t.size(); k += 3)
            for (int i = 0; i <= 8; ++i)
                for (int j = 0; i + j <= 8; ++j) {
                    // Barycentric weights on a grid of eighths: 45 points per triangle, corners
                    // and edges included. For i = 2, j = 4 the weights are 0.25 and 0.5, leaving
                    // 0.25 for the first corner. Testing corners alone would miss a large pane
                    // whose corners lie outside the view while its middle crosses it.
                    const float a = static_cast<float>(i) / 8, b = static_cast<float>(j) / 8;
                    const eng::Vec3 local = v[static_cast<std::size_t>(t[k])] * (1 - a - b) +
                                            v[static_cast<std::size_t>(t[k + 1])] * a + v[static_cast<std::size_t>(t[k + 2])] * b;
                    const eng::Vec3 p = view.transform().inverseTransformPoint(glass.transformPoint(local));
                    // The z > 0 test drops glass behind the eye. The depth p.z is what counts, not
                    // the distance to the point, because the near plane cuts at a constant depth.
                    if (p.z > 0 && std::fabs(p.x) <= p.z * tanAcross && std::fabs(p.y) <= p.z * tanUp)
                        nearest = std::fmin(nearest, p.z);
                }
        // If no sample falls in view, nearest is still 1e9 and the near plane check below would
        // pass for nothing. This upper bound makes that case fail.
        EXPECT_LT(nearest, 1.5f) << "no windscreen before the driver";
        // Leaves a fifth of the depth as margin: with glass 0.5 m ahead the near plane has to be
        // closer than 0.4 m.
        EXPECT_LT(lens.nearClip, nearest * 0.8f) << "the near plane cuts the glass " << nearest << " m before the eye";
        chase.cameraMode = Zavor_Camera::CameraMode::TPS;
        engine_->runFrame(0.02f);
        // Exact equality is meant: the camera has to put back the same stored value, not one
        // computed anew. Since every pass checks it, drift from car to car would show too.
        EXPECT_EQ(lens.nearClip, ownNear) << "the chase view keeps the cabin's near plane";
        engine_->destroy(car);
        engine_->runFrame(0);
    }
}

TEST_F(CarTemplates_, SettingsAndGroundTableAreTheGamesConfiguration) {
    Zavor_Settings& s = Zavor_Settings::Instance();
    EXPECT_EQ(s.behaviorType, Zavor_Settings::BehaviorType::Drift);
    EXPECT_EQ(s.controllerType, Zavor_Settings::ControllerType::Keyboard);
    EXPECT_EQ(s.verticalInput, "Vertical");
    EXPECT_EQ(s.handbrakeKB, "space");
    EXPECT_EQ(s.gearShiftingClips.size(), 3u);
    EXPECT_EQ(s.crashClips.size(), 4u);
    EXPECT_FALSE(s.blowoutClip.empty());
    // Each clip is tested for null before its samples are read, so a missing clip fails the check
    // and does not crash the test.
    for (auto clip : {s.reversingClip, s.windClip, s.brakeClip, s.NOSClip, s.turboClip})
        EXPECT_TRUE(clip && !clip->samples.empty());
    EXPECT_TRUE(s.skidmarksManager);
    ASSERT_TRUE(s.contactParticles);

    const Zavor_GroundMaterials& g = Zavor_GroundMaterials::Instance();
    // An ASSERT, because the lines below index the table. The order matters as well: entry 0 is
    // asphalt, the baseline the looser surfaces are compared with.
    ASSERT_EQ(g.frictions.size(), 4u);
    EXPECT_EQ(g.frictions[0].groundMaterial, GroundSurfaces::asphalt());
    EXPECT_EQ(g.frictions[1].groundMaterial, GroundSurfaces::grass());
    for (size_t i = 0; i < g.frictions.size(); ++i) {
        SCOPED_TRACE(i);
        const GroundMaterialFrictions& e = g.frictions[i];
        EXPECT_TRUE(e.groundSound && !e.groundSound->samples.empty());
        eng::GameObject& particles = engine_->instantiate(e.groundParticles);
        EXPECT_TRUE(particles.getComponent<eng::ParticleSystem>());
        if (i > 0) {  // loose ground grips less and drags the wheels more than asphalt
            EXPECT_LT(e.sidewaysStiffness, g.frictions[0].sidewaysStiffness);
            EXPECT_GT(e.damp, g.frictions[0].damp);
        }
    }
}

TEST_F(CarTemplates_, TestPadSpawnsTheCurrentCarOrThePendingTestCar) {
    // The save has to be written before the scene is loaded, because the car is chosen from it
    // during the load and the frame after it.
    PlayerValues::setValue("CURRENTCAR", "S15");
    engine_->loadSceneNow(TestPad::kSceneName);
    engine_->runFrame(0.02f);
    auto* point = engine_->findObjectOfType<SpawnPoint>();
    ASSERT_TRUE(point && point->spawnedCar());
    EXPECT_EQ(point->spawnedCar()->name(), "S15");
    EXPECT_EQ(engine_->findObjectOfType<Zavor_Camera>()->playerCar.get(), point->spawnedCar());

    // CURRENTCAR still holds S15 here, so getting a GT500 shows that a pending test drive takes
    // precedence over the current car.
    eng::PrefStore::current().setInt("TestDrive", SpawnPoint::kTestDrivePending);
    eng::PrefStore::current().setString("TestCar", "GT500");
    engine_->loadSceneNow(TestPad::kSceneName);
    engine_->runFrame(0.02f);
    // Looked up again because the scene was loaded a second time; the earlier pointer belongs to
    // the previous load and must not be used.
    point = engine_->findObjectOfType<SpawnPoint>();
    ASSERT_TRUE(point && point->spawnedCar());
    EXPECT_EQ(point->spawnedCar()->name(), "GT500");
    // A successful spawn uses up the pending mark.
    EXPECT_EQ(eng::PrefStore::current().getInt("TestDrive"), 0);

    // The scene name is checked one frame after the request, so the change to the garage has to be
    // complete by then.
    point->ToMenu();
    engine_->runFrame(0.02f);
    EXPECT_EQ(engine_->activeSceneName(), "Garage_scene");
}

// The id to spawn comes from the save, so when it names no car the error
// says which entry holds it and what a player does about it; nothing is
// spawned and a pending test drive stays pending.
TEST_F(CarTemplates_, SpawnWithoutACarNamesTheSaveEntryAndTheFix) {
    // One broken save and the message it has to produce. The strings entry and fix are fragments
    // of the logged text, not whole lines, which is why one of them stops inside an open bracket.
    struct Case {
        const char* what;
        const char* currentCar;  // nullptr: absent
        const char* testCar;     // nullptr: no test drive pending
        const char* entry;
        const char* fix;
    };
    // The last case has a valid current car, S15, and still must spawn nothing: an empty test car
    // does not fall back to CURRENTCAR.
    const Case cases[] = {
        {"a save never written", nullptr, nullptr, "\"CURRENTCAR\" holds no car id", "run the game once without --scene"},
        {"an unknown current car", "ZZZ", nullptr, "\"CURRENTCAR\" holds 'ZZZ'", "choose a car in the garage"},
        {"an empty test car", "S15", "", "\"TestCar\" (a test drive is pending", "store 0 under \"TestDrive\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty store, so nothing leaks from the one before. This also
        // removes the MULT entry, which SetUp writes once per test and not once per case.
        eng::PrefStore::current().deleteAll();
        if (c.currentCar) PlayerValues::setValue("CURRENTCAR", c.currentCar);
        // Tests the pointer, not the text: the empty string of the last case is non-null, so it
        // does store a pending test drive, while nullptr stores none.
        if (c.testCar) {
            eng::PrefStore::current().setInt("TestDrive", SpawnPoint::kTestDrivePending);
            eng::PrefStore::current().setString("TestCar", c.testCar);
        }
        // Cleared before the load so that the counts below cover this case alone; otherwise
        // messages from an earlier case could be counted again.
        eng::log::clearLines();
        engine_->loadSceneNow(TestPad::kSceneName);
        engine_->runFrame(0.02f);
        auto* point = engine_->findObjectOfType<SpawnPoint>();
        ASSERT_TRUE(point);
        EXPECT_FALSE(point->spawnedCar());
        // Exactly one match is required, so an error repeated on a later attempt in the same frame
        // fails as surely as a missing one.
        EXPECT_EQ(eng::log::count(eng::LogLevel::Error, c.entry), 1u);
        EXPECT_EQ(eng::log::count(eng::LogLevel::Error, std::string("fix: ") + c.fix), 1u);
        EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "registerTemplate"), 0u) << "a save problem, not a missing template";
        if (c.testCar) {
            EXPECT_EQ(eng::PrefStore::current().getInt("TestDrive"), SpawnPoint::kTestDrivePending);
        }
    }
}

}  // namespace
