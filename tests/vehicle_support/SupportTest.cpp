// Vehicle support pieces the wheels and the controller stand on: the ground
// table's loading, the skid-mark ring, the audio-emitter factory and the
// chase camera's heading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quat.h"
#include "engine/physics/Collision.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "vehicle_support/Zavor_Camera.h"
#include "vehicle_support/Zavor_CreateAudioSource.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Skidmarks.h"

namespace {

class SupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        Zavor_GroundMaterials::resetForTests();
        engine_ = std::make_unique<eng::Engine>();
    }
    void TearDown() override {
        engine_.reset();
        Zavor_GroundMaterials::resetForTests();
    }
    eng::Engine& engine() { return *engine_; }
    void restartEngine() {
        engine_.reset();
        engine_ = std::make_unique<eng::Engine>();
    }

    Zavor_Skidmarks& skidmarks(int maxMarks) {
        engine().registerTemplate("TEST/Skidmarks", [maxMarks](eng::GameObject& root) {
            root.addComponent<Zavor_Skidmarks>().maxMarks = maxMarks;
        });
        return *engine().instantiate(engine().loadTemplate("TEST/Skidmarks")).getComponent<Zavor_Skidmarks>();
    }

private:
    std::unique_ptr<eng::Engine> engine_;
};

// ---- ground table ---------------------------------------------------------------------------

TEST_F(SupportTest, GroundTableWithoutAnAssetNamesTheFix) {
    try {
        Zavor_GroundMaterials::Instance();
        FAIL() << "no table is registered";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("ZavorAssets/Zavor_GroundMaterials"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("src/content"), std::string::npos) << e.what();
    }
    // An empty table would only fail later, in a wheel's physics step.
    engine().registerAsset<Zavor_GroundMaterials>(Zavor_GroundMaterials::kAssetPath,
                                                  [] { return std::make_shared<Zavor_GroundMaterials>(); });
    EXPECT_THROW(Zavor_GroundMaterials::Instance(), std::runtime_error);
}

TEST_F(SupportTest, GroundTableIsLoadedOnceAndKept) {
    int made = 0;
    engine().registerAsset<Zavor_GroundMaterials>(Zavor_GroundMaterials::kAssetPath, [&made] {
        ++made;
        auto table = std::make_shared<Zavor_GroundMaterials>();
        table->frictions.resize(3);
        table->frictions[1].damp = 2.5f;
        return table;
    });
    Zavor_GroundMaterials& first = Zavor_GroundMaterials::Instance();
    EXPECT_EQ(&Zavor_GroundMaterials::Instance(), &first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first.frictions.size(), 3u);
    EXPECT_FLOAT_EQ(first.frictions[1].damp, 2.5f);
    // A later engine in the same process keeps the loaded table.
    restartEngine();
    EXPECT_EQ(&Zavor_GroundMaterials::Instance(), &first);
}

// ---- skid marks ---------------------------------------------------------------------------------

TEST_F(SupportTest, SkidmarksDrawOneDarkSeeThroughMeshOnTheirObject) {
    Zavor_Skidmarks& marks = skidmarks(16);
    auto* filter = marks.gameObject().getComponent<eng::MeshFilter>();
    auto* renderer = marks.gameObject().getComponent<eng::MeshRenderer>();
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(filter->sharedMesh.get(), marks.mesh());
    ASSERT_NE(renderer->material(), nullptr);
    const eng::Color c = renderer->material()->color;
    EXPECT_LT(c.a, 1.0f);
    EXPECT_GT(c.a, 0.0f);
    EXPECT_LT(c.r + c.g + c.b, 0.5f);
    EXPECT_EQ(marks.mesh()->vertexCount(), 16 * 4);
    EXPECT_EQ(marks.mesh()->triangles().size(), 16u * 6);
}

TEST_F(SupportTest, SkidStripRingWrapsWithoutGrowingTheMesh) {
    Zavor_Skidmarks& marks = skidmarks(8);
    eng::Mesh& mesh = *marks.mesh();
    const int vertexCount = mesh.vertexCount();
    const std::size_t indexCount = mesh.triangles().size();
    int last = -1;
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        const long version = mesh.version();
        last = marks.AddSkidMark({0, 0, 0.5f * static_cast<float>(i)}, eng::Vec3::up(), 0.8f, last);
        EXPECT_EQ(last, i % 8);
        EXPECT_GT(mesh.version(), version);  // the drawing backend sees the change
        EXPECT_EQ(mesh.vertexCount(), vertexCount);
        EXPECT_EQ(mesh.triangles().size(), indexCount);
        EXPECT_EQ(marks.sectionCount(), std::min(i + 1, 8));
    }
    // Section 20 sits in ring slot 4: its quad joins the section laid at
    // z = 9.5 to the one at z = 10, one strip width wide, lifted off the road.
    const float half = marks.markWidth * 0.5f;
    const float lift = marks.groundOffset;
    const eng::Vec3 expected[4] = {{-half, lift, 9.5f}, {half, lift, 9.5f}, {-half, lift, 10}, {half, lift, 10}};
    for (int k = 0; k < 4; ++k) {
        const eng::Vec3 v = mesh.vertices()[static_cast<std::size_t>(4 * 4 + k)];
        EXPECT_LT(eng::distance(v, expected[k]), 1e-5f) << k;
        EXPECT_FLOAT_EQ(mesh.uv()[static_cast<std::size_t>(4 * 4 + k)].y, 0.8f);
    }
    // Its triangles face up (clockwise seen from above in our left-handed axes).
    const auto& t = mesh.triangles();
    const eng::Vec3 a = mesh.vertices()[static_cast<std::size_t>(t[4 * 6])];
    const eng::Vec3 b = mesh.vertices()[static_cast<std::size_t>(t[4 * 6 + 1])];
    const eng::Vec3 c = mesh.vertices()[static_cast<std::size_t>(t[4 * 6 + 2])];
    EXPECT_GT(eng::cross(b - a, c - a).y, 0.0f);
    // Bounds cover the strip's whole length.
    EXPECT_TRUE(mesh.bounds().contains({0, lift, 0}));
    EXPECT_TRUE(mesh.bounds().contains({half, lift, 10}));
    EXPECT_FALSE(mesh.bounds().contains({0, lift, 10.5f}));
}

TEST_F(SupportTest, SkidStripStartsAndShortStepsDrawNothingNew) {
    Zavor_Skidmarks& marks = skidmarks(8);
    eng::Mesh& mesh = *marks.mesh();
    const int start = marks.AddSkidMark({1, 0, 1}, eng::Vec3::up(), 1, -1);
    EXPECT_EQ(start, 0);
    // A strip's first section has no area until the next one gives it a direction.
    for (int k = 0; k < 4; ++k) EXPECT_LT(eng::distance(mesh.vertices()[static_cast<std::size_t>(k)],
                                                        mesh.vertices()[0]), 1e-6f);
    const long version = mesh.version();
    EXPECT_EQ(marks.AddSkidMark({1, 0, 1.05f}, eng::Vec3::up(), 1, start), start);  // < minDistance
    EXPECT_EQ(mesh.version(), version);
    EXPECT_EQ(marks.sectionCount(), 1);
    // Two wheels' strips interleave in the ring without joining each other.
    const int a = marks.AddSkidMark({1, 0, 2}, eng::Vec3::up(), 1, start);
    const int b = marks.AddSkidMark({-1, 0, 2}, eng::Vec3::up(), 1, -1);
    const int a2 = marks.AddSkidMark({1, 0, 3}, eng::Vec3::up(), 1, a);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(a2, 3);
    for (int k = 0; k < 4; ++k) EXPECT_GT(mesh.vertices()[static_cast<std::size_t>(4 * a2 + k)].x, 0.5f);
}

// ---- audio emitters ---------------------------------------------------------------------------------

TEST_F(SupportTest, NewAudioSourceIsAChildEmitterSetUpWithTheValues) {
    eng::GameObject& car = engine().createObject("Car");
    car.transform().setPosition({3, 1, -2});
    auto clip = eng::AudioClip::silence("engine", 2);
    eng::AudioSource* looping =
        Zavor_CreateAudioSource::NewAudioSource(car, "Engine Sound On", 10, 250, 0.4f, clip, true, true, false);
    ASSERT_NE(looping, nullptr);
    EXPECT_EQ(looping->gameObject().name(), "Engine Sound On");
    EXPECT_EQ(looping->transform().parent(), &car.transform());
    EXPECT_LT(eng::distance(looping->transform().position(), car.transform().position()), 1e-6f);
    EXPECT_FLOAT_EQ(looping->minDistance, 10);
    EXPECT_FLOAT_EQ(looping->maxDistance, 250);
    EXPECT_FLOAT_EQ(looping->volume(), 0.4f);
    EXPECT_EQ(looping->clip(), clip);
    EXPECT_TRUE(looping->loop);
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_FALSE(looping->destroyWhenFinished);

    eng::AudioSource* quiet =
        Zavor_CreateAudioSource::NewAudioSource(car, "Brake Sound", 5, 50, 0, clip, false, false, false);
    EXPECT_FALSE(quiet->isPlaying());
    EXPECT_FALSE(quiet->loop);
}

TEST_F(SupportTest, OneShotEmitterRemovesItselfOnceItsClipHasPlayed) {
    eng::GameObject& car = engine().createObject("Car");
    auto crash = eng::AudioClip::silence("crash", 0.1f);
    eng::AudioSource* once =
        Zavor_CreateAudioSource::NewAudioSource(car, "Crash Sound", 5, 20, 1, crash, false, true, true);
    eng::AudioSource* kept =
        Zavor_CreateAudioSource::NewAudioSource(car, "Gear Sound", 5, 20, 1, crash, false, true, false);
    eng::Ref<eng::AudioSource> onceRef(once), keptRef(kept);
    engine().runFor(0.05f);
    EXPECT_TRUE(onceRef);
    engine().runFor(0.2f);
    EXPECT_FALSE(onceRef);
    EXPECT_EQ(car.transform().find("Crash Sound"), nullptr);
    EXPECT_TRUE(keptRef);  // finished but told to stay
    EXPECT_NE(car.transform().find("Gear Sound"), nullptr);
}

TEST_F(SupportTest, HighPassFilterSitsOnTheEmittersObjectOncePerEmitter) {
    eng::GameObject& car = engine().createObject("Car");
    eng::AudioSource* turbo = Zavor_CreateAudioSource::NewAudioSource(
        car, "Turbo Sound", 0.1f, 2, 0, eng::AudioClip::silence("turbo", 1), true, true, false);
    eng::HighPassFilter* filter = Zavor_CreateAudioSource::NewHighPassFilter(*turbo, 10000, 1);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(&filter->gameObject(), &turbo->gameObject());
    EXPECT_FLOAT_EQ(filter->cutoffFrequency, 10000);
    EXPECT_FLOAT_EQ(filter->resonanceQ, 1);
    EXPECT_EQ(Zavor_CreateAudioSource::NewHighPassFilter(*turbo, 5000, 2), filter);
    EXPECT_FLOAT_EQ(filter->cutoffFrequency, 5000);
    EXPECT_EQ(turbo->gameObject().getComponents<eng::HighPassFilter>().size(), 1u);
}

// ---- chase camera ---------------------------------------------------------------------------------

// A car turning the same way for a long time (an hour of donuts turns it some
// 3000 times) leaves the chase view right behind it, to the bit the float
// pose gives. Here the car turns 170 degrees a frame for 20000 frames (3.4e6
// degrees, about as far as 3 hours of donuts) and the view is told to follow
// its heading at once, so every frame's eye is known exactly: 6 m behind the
// car, 2 m above it.
TEST_F(SupportTest, ChaseViewStaysBehindACarThatKeepsTurningOneWay) {
    eng::GameObject& car = engine().createObject("Car");
    eng::GameObject& view = engine().createObject("Chase Camera");
    auto& chase = view.addComponent<Zavor_Camera>();
    chase.TPSRotationDamping = 1e6f;  // 1/s: the heading is taken whole every frame
    chase.TPSHeightDamping = 1e6f;
    chase.SetPlayerCar(&car);
    float worst = 0;  // m
    float yaw = 0;    // degrees, the car's heading, 0..360
    for (int frame = 0; frame < 20000; ++frame) {
        yaw = eng::wrapAngle360(yaw + 170);
        car.transform().setRotation(eng::Quat::fromEuler(0, yaw, 0));
        engine().runFrame(0.02f);
        const eng::Vec3 eye = car.transform().position() - car.transform().forward() * chase.TPSDistance +
                              eng::Vec3{0, chase.TPSHeight, 0};
        worst = std::max(worst, eng::distance(view.transform().position(), eye));
    }
    EXPECT_LT(worst, 1e-4f);
}

// Back in the chase view after another mode, the view starts right behind
// the car as it stands now, however far it turned and moved meanwhile. The
// heading is not followed in the other modes: picked up where it was left,
// it swung the view round the car from the side it was last chased from.
TEST_F(SupportTest, ChaseViewTakenUpAgainStartsBehindTheCar) {
    struct Case {
        int presses;  // ChangeCamera presses away from TPS: 1 FPS, 2 WHEEL, 3 FIXED
        float turn;   // degrees the car turns meanwhile
    };
    const Case cases[] = {{1, 120}, {2, -90}, {3, 179}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("presses " + std::to_string(c.presses) + ", turn " + std::to_string(c.turn));
        restartEngine();
        eng::GameObject& car = engine().createObject("Car");
        eng::GameObject& view = engine().createObject("Chase Camera");
        auto& chase = view.addComponent<Zavor_Camera>();
        chase.SetPlayerCar(&car);
        for (int i = 0; i < 50; ++i) engine().runFrame(0.02f);
        for (int i = 0; i < c.presses; ++i) chase.ChangeCamera();
        for (int i = 0; i < 50; ++i) {
            car.transform().setPositionAndRotation({0.4f * i, 0, 0.3f * i}, eng::Quat::fromEuler(0, c.turn * i / 49, 0));
            engine().runFrame(0.02f);
        }
        for (int i = c.presses; i < 4; ++i) chase.ChangeCamera();
        ASSERT_EQ(chase.cameraMode, Zavor_Camera::CameraMode::TPS);
        engine().runFrame(0.02f);
        const eng::Vec3 behind = car.transform().position() - car.transform().forward() * chase.TPSDistance +
                                 eng::Vec3{0, chase.TPSHeight, 0};
        EXPECT_LT(eng::distance(view.transform().position(), behind), 1e-3f);
        EXPECT_GT(eng::dot(view.transform().forward(), car.transform().forward()), 0.95f) << "looking along the car";
    }
}

// A crash shake wobbles the chase view by at most its strength, whatever the
// frame rate, and the view settles back behind the car once it is over. The
// TPS height eases from the last frame's height; when that was read back with
// the last frame's wobble in it, the wobbles summed up: at 2000 frames a
// second the view rose and fell by metres.
TEST_F(SupportTest, CrashShakeStaysWithinItsStrengthAtEveryFrameRate) {
    const float frames[] = {0.02f, 1.0f / 144, 1.0f / 500, 1.0f / 2000, 1.0f / 15, 1.0f / 3};  // s
    for (float dt : frames) {
        SCOPED_TRACE(dt);
        restartEngine();
        eng::GameObject& car = engine().createObject("Car");
        eng::GameObject& view = engine().createObject("Chase Camera");
        auto& chase = view.addComponent<Zavor_Camera>();
        chase.SetPlayerCar(&car);
        engine().runFrame(dt);
        const float rest = car.transform().position().y + chase.TPSHeight;  // m
        eng::Collision hit;
        hit.relativeVelocity = {0, 0, 40};  // m/s: the strongest shake, 0.4 m
        chase.Collision(hit);
        float worst = 0;  // m
        for (float t = 0; t < chase.shakeDuration + dt; t += dt) {
            engine().runFrame(dt);
            worst = std::max(worst, std::fabs(view.transform().position().y - rest));
        }
        EXPECT_EQ(chase.shakeRemaining(), 0.0f);
        EXPECT_LE(worst, 0.4f + 1e-4f);
        EXPECT_GT(worst, 0.01f) << "the view did shake";
        for (float t = 0; t < 1.0f; t += dt) engine().runFrame(dt);
        EXPECT_NEAR(view.transform().position().y, rest, 0.01f);
    }
}

}  // namespace
