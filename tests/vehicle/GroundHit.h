#pragma once
// A flat ground contact under a wheel, as the last physics step would have
// reported it: for the rigs that pose a wheel's contact by hand.
#include "engine/physics/WheelPhysics.h"

// `point` where the tyre meets the ground (world, m); slips as WheelHit's;
// a 3 kN load on level ground, rolling along +z.
inline eng::WheelHit groundHitAt(eng::Vec3 point, float forwardSlip, float sidewaysSlip, eng::Collider* on = nullptr) {
    eng::WheelHit hit;
    hit.point = point;
    hit.normal = eng::Vec3::up();
    hit.forwardDir = eng::Vec3::forward();
    hit.sidewaysDir = eng::Vec3::right();
    hit.force = 3000;
    hit.forwardSlip = forwardSlip;
    hit.sidewaysSlip = sidewaysSlip;
    hit.collider = on;
    return hit;
}
