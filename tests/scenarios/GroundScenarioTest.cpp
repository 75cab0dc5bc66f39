// Driving on each of the game's grounds, headless on the test pad with its
// whole surface (the asphalt and the grass patch) paved with the ground under
// test, at a fixed 0.02 s step: the light rear-driven AE86 and the heavy
// all-wheel-drive R35. What a driver expects of a ground: the car stands
// still on it, grips as much as the ground table says relative to the other
// grounds, and throws that ground's particles and sounds its skid, no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/GroundSurfaces.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/ParticleSystem.h"
#include "scenarios/ScenarioRig.h"

namespace {

using eng::Vec3;

struct Ground {
    const char* name;
    std::shared_ptr<eng::SurfaceMaterial> (*material)();
};
const Ground kGrounds[] = {{"asphalt", &GroundSurfaces::asphalt},
                           {"grass", &GroundSurfaces::grass},
                           {"dirt", &GroundSurfaces::dirt},
                           {"sand", &GroundSurfaces::sand}};

// The ground table's row of `material` (the wheel matches rows by identity).
const GroundMaterialFrictions& rowOf(const std::shared_ptr<eng::SurfaceMaterial>& material, std::size_t* index) {
    const auto& rows = Zavor_GroundMaterials::Instance().frictions;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].groundMaterial == material) {
            *index = i;
            return rows[i];
        }
    throw std::runtime_error("no ground-table row for " + material->name);
}

void pave(ScenarioRig& rig, const std::shared_ptr<eng::SurfaceMaterial>& material) {
    for (const char* piece : {"Ground", "Grass Patch"})
        rig.engine().find(piece)->getComponent<eng::MeshCollider>()->material = material;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Figures {
    // The ground's row of the table and its values.
    std::size_t row = 0;
    float forwardStiffness = 0, sidewaysStiffness = 0, damp = 0;
    float restMove = 0;      // m, idling without input for 3 s once settled
    float restSpeed = 0;     // m/s, the most within those 3 s
    float heldMove = 0;      // m, 2 s on the handbrake at full throttle
    float timeTo60 = 0;      // s, full throttle from rest
    float brakeDistance = 0;  // m, full brake from 60 km/h to a stop
    float slideDecel = 0;    // m/s^2, pushed sideways at 30 km/h, over 0.3 s
    // Over a handbrake slide at 50 km/h: the particle systems (by table row)
    // any wheel switched on, and whether the skid emitter, while audible,
    // only ever held this ground's clip.
    std::vector<std::size_t> emitted;
    bool audible = false;
    bool onlyOwnSound = true;
    bool allFinite = true;
};

void restAndHold(ScenarioRig& rig, Figures& f) {
    rig.run(2.5f);  // drop from the spawn point and engine start
    const Vec3 p0 = rig.car().transform().position();
    for (int i = 0; i < 150; ++i) {
        rig.engine().runFrame(ScenarioRig::kStep);
        f.restSpeed = std::max(f.restSpeed, rig.body().velocity().magnitude());
        f.allFinite = f.allFinite && finite(rig.car().transform().position());
    }
    f.restMove = eng::distance(rig.car().transform().position(), p0);
    const Vec3 p1 = rig.car().transform().position();
    rig.input().pressKey("space");
    rig.throttle(1);
    rig.run(2);
    f.heldMove = eng::distance(rig.car().transform().position(), p1);
    rig.input().releaseKey("space");
    rig.throttle(0);
}

void slide(ScenarioRig& rig, const GroundMaterialFrictions& own, Figures& f) {
    Zavor_CarControllerV3& c = rig.controller();
    eng::AudioSource* skid = c.RearRightWheelCollider->skidAudioSource();
    rig.throttle(1);
    rig.runUntil([&] { return c.speed >= 50; }, 30);
    rig.throttle(0.5f);
    rig.steer(-1);
    rig.input().pressKey("space");
    for (int i = 0; i < 75; ++i) {
        if (i == 20) {
            rig.input().releaseKey("space");
            rig.steer(0);
        }
        rig.engine().runFrame(ScenarioRig::kStep);
        for (Zavor_WheelCollider* w : c.allWheelColliders) {
            const auto& systems = w->wheelParticles();
            for (std::size_t j = 0; j < systems.size(); ++j)
                if (systems[j] && systems[j]->emissionEnabled &&
                    std::find(f.emitted.begin(), f.emitted.end(), j) == f.emitted.end())
                    f.emitted.push_back(j);
        }
        if (skid->isPlaying() && skid->volume() > 0.05f) {
            f.audible = true;
            f.onlyOwnSound = f.onlyOwnSound && skid->clip() == own.groundSound;
        }
        f.allFinite = f.allFinite && finite(rig.car().transform().position());
    }
}

Figures drive(const char* car, const Ground& ground) {
    Figures f;
    {
        ScenarioRig rig;
        const GroundMaterialFrictions& own = rowOf(ground.material(), &f.row);
        f.forwardStiffness = own.forwardStiffness;
        f.sidewaysStiffness = own.sidewaysStiffness;
        f.damp = own.damp;
        pave(rig, ground.material());
        Zavor_CarControllerV3& c = rig.spawn(car);
        restAndHold(rig, f);
        rig.throttle(1);
        f.timeTo60 = rig.runUntil([&] { return c.speed >= 60; }, 30);
        rig.throttle(-1);
        const Vec3 from = rig.car().transform().position();
        rig.runUntil([&] { return rig.speedKmh() < 1; }, 20);
        f.brakeDistance = eng::distance(rig.car().transform().position(), from);
        slide(rig, own, f);
    }
    {
        ScenarioRig rig(/*engineAtStart=*/false);
        pave(rig, ground.material());
        rig.spawn(car);
        rig.run(2);
        rig.body().setVelocity(rig.car().transform().right() * (30 / 3.6f));
        const float v0 = rig.body().velocity().magnitude();
        rig.run(0.3f);
        f.slideDecel = (v0 - rig.body().velocity().magnitude()) / 0.3f;
    }
    return f;
}

class GroundScenario : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { eng::log::setEchoToStderr(false); }
};

TEST_P(GroundScenario, EachGroundHoldsTheCarGripsAsItsValuesSayAndShowsItself) {
    const char* car = GetParam();
    std::vector<Figures> figures;
    for (const Ground& g : kGrounds) {
        SCOPED_TRACE(g.name);
        figures.push_back(drive(car, g));
        const Figures& f = figures.back();
        EXPECT_TRUE(f.allFinite);
        EXPECT_LT(f.restMove, 0.001f) << "m: standing still, idling";
        EXPECT_LT(f.restSpeed, 0.01f) << "m/s: no jitter at rest";
        EXPECT_LT(f.heldMove, 0.01f) << "m: held by the handbrake at full throttle";
        EXPECT_LT(f.timeTo60, 30.0f) << "never reached 60 km/h";
        EXPECT_GT(f.brakeDistance, 5.0f);
        EXPECT_LT(f.brakeDistance, 60.0f) << "m from 60 km/h";
        EXPECT_EQ(f.emitted, std::vector<std::size_t>{f.row}) << "particle systems (by row) the slide switched on";
        EXPECT_TRUE(f.audible) << "the slide sounds";
        EXPECT_TRUE(f.onlyOwnSound) << "and only with this ground's skid sound";
    }
    // Ordered as the table: a ground gripping more forwards (its forward
    // stiffness; the softer grounds also drag the wheels more) reaches 60
    // sooner and stops shorter; one gripping more sideways stops a sideways
    // slide harder, by a share that follows its sideways stiffness: the
    // wheels slide across at right angles, where the curve's grip times the
    // stiffness is what holds the car. At least half the stiffness ratio's
    // gain must show. The grounds' wheel drag falls in the same order and
    // moves the slide by a thousandth at most: with every ground given
    // asphalt's sideways stiffness, the slides still came out in this order.
    for (const Figures& a : figures)
        for (const Figures& b : figures) {
            SCOPED_TRACE(std::string(kGrounds[&a - figures.data()].name) + " against " +
                         kGrounds[&b - figures.data()].name);
            if (a.forwardStiffness > b.forwardStiffness && a.damp <= b.damp) {
                EXPECT_LT(a.timeTo60, b.timeTo60);
                EXPECT_LT(a.brakeDistance, b.brakeDistance);
            }
            if (a.sidewaysStiffness > b.sidewaysStiffness) {
                EXPECT_GT(a.slideDecel / b.slideDecel - 1, 0.5f * (a.sidewaysStiffness / b.sidewaysStiffness - 1))
                    << a.slideDecel << " against " << b.slideDecel << " m/s^2";
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Cars, GroundScenario, ::testing::Values("AE86", "R35"));

}  // namespace
