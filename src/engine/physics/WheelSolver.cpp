// The tyre and suspension step of the wheels of one body (see WheelPhysics.h).
//
// Per wheel: a suspension ray, a spring-damper load, and two friction
// directions in the ground plane. The friction of all wheels of the body is
// solved together by sequential impulses on a copy of the body's velocity
// predicted to the end of the step (gravity, gathered forces, suspension):
//   - each direction's impulse is bounded by the friction curve's force
//     (factor x stiffness x load, the two directions combined through their
//     normalised slips so the total stays inside a friction ellipse whose
//     largest radius is the larger grip), and the pair is clamped to that
//     larger grip;
//   - within the bound the impulse is what stops the contact patch sliding
//     by the end of the step, never more: at speed the bound decides (the
//     curve), near standstill the patch is simply held, so a parked car does
//     not creep, jitter or oscillate around zero slip;
//   - the wheel spin takes part in the longitudinal solve exactly (motor,
//     spin damping, brake and tyre impulse together), so the spin is stable
//     at any step and a brake stops the wheel but never turns it backwards.
// Slip denominators are floored at kSlipSpeedFloor, and below kStaticSpeed
// the bound rises to the full grip (static friction at walking pace).
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

namespace eng {

namespace physics_detail {

// The wheel's last-step state lives in the component; only this file writes it.
struct WheelOps {
    static float& omega(WheelPhysics& w) { return w.omega_; }
    static float& spinAngle(WheelPhysics& w) { return w.spinAngle_; }
    static float& extension(WheelPhysics& w) { return w.extension_; }
    static float& sprungMass(WheelPhysics& w) { return w.sprungMass_; }
    static bool& grounded(WheelPhysics& w) { return w.grounded_; }
    static WheelHit& hit(WheelPhysics& w) { return w.hit_; }
    static float& solvedBrake(WheelPhysics& w) { return w.solvedBrake_; }
    static BodyProxy* proxy(const RigidBody& b) { return b.proxy_; }
};

namespace {

constexpr float kSlipSpeedFloor = 1.0f;  // m/s: slip denominators never go below this
constexpr float kStaticSpeed = 1.0f;     // m/s: below this the tyre holds with its full grip
constexpr float kBumpStopFactor = 10.0f; // spring multiplier once the travel is used up

struct Mat3 {
    Vec3 r0, r1, r2;
    Vec3 operator*(Vec3 v) const { return {dot(r0, v), dot(r1, v), dot(r2, v)}; }
};

Mat3 fromBt(const btMatrix3x3& m) {
    return {physics_detail::fromBt(m.getRow(0)), physics_detail::fromBt(m.getRow(1)),
            physics_detail::fromBt(m.getRow(2))};
}

struct Contact {
    WheelPhysics* wheel = nullptr;
    bool grounded = false;
    Quat rot;        // the wheel object's world rotation this step
    Vec3 point;      // world, m: where the ray met the ground
    Vec3 normal;     // world, unit: ground normal
    Vec3 fwd, side;  // world, unit, in the ground plane: rolling direction and its right
    Vec3 top;        // world, m: wheel centre at full compression (the ray's start)
    Vec3 up;         // world, unit: the suspension axis
    Vec3 arm;        // m: force application point - centre of mass (the solver's lever)
    Vec3 contactArm; // m: contact point - centre of mass (the slip readings)
    Vec3 appPoint;   // world, m: where the forces act
    float load = 0;  // N, >= 0: suspension force along the normal
    float extension = 0;  // m from the top of the travel (< 0: past the bump stop)
    float radius = 0;      // m, >= 0.001
    float invInertia = 0;  // 1/(kg m^2): of the wheel's spin
    float omega0 = 0;     // rad/s, + rolling forward: spin after motor and damping, before tyre and brake
    float omega = 0;      // rad/s: spin after the solve
    float brakeSpin = 0;  // rad/s, >= 0: what the brake can take off the spin this step
    btRigidBody* ground = nullptr;  // dynamic ground body, gets the reaction
    Vec3 groundVel;  // m/s, world: the ground's velocity at the contact point
    Collider* collider = nullptr;
    Vec3 crossX, crossY;  // m: arm x fwd, arm x side
    Vec3 angX, angY;      // rad/s per N s: the body's spin change per unit impulse along fwd, side
    float kBodyX = 0;     // 1/kg: the body's velocity change along fwd at the arm per unit impulse
    float massY = 0;      // kg: effective mass of the body along side at the arm
    float boundX = 0, boundY = 0;  // N s, >= 0: impulse bounds along fwd, side from the curves
    float boundAll = 0;   // N s, >= 0: bound of the pair (the larger grip)
    float lamX = 0, lamY = 0;  // N s: the impulses solved along fwd, side
};

// The spin a brake leaves: it takes up to `brakeSpin` off towards zero and
// never through it.
float braked(float omega, float brakeSpin) {
    if (omega > brakeSpin) return omega - brakeSpin;
    if (omega < -brakeSpin) return omega + brakeSpin;
    return 0;
}

// Static load of each wheel: the least-squares split of the mass whose
// moments about the centre of mass vanish in the body's ground plane (for
// four equal springs this is exactly how a rigid body settles on them).
void computeSprungMasses(const std::vector<Contact>& cs, const RigidBody& body, Vec3 com, Vec3 right, Vec3 fwd) {
    const std::size_t n = cs.size();
    const float total = body.mass;
    // Kept between steps: three allocations a step otherwise.
    static thread_local std::vector<float> a, b, m;
    a.assign(n, 0.0f);
    b.assign(n, 0.0f);
    m.assign(n, 0.0f);
    double s1 = 0, sa = 0, sb = 0, saa = 0, sab = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const WheelPhysics& w = *cs[i].wheel;
        const float rest = w.suspensionSpring.targetPosition * w.suspensionDistance + w.radius;
        const Vec3 d = cs[i].top - cs[i].up * rest - com;
        a[i] = dot(d, right);
        b[i] = dot(d, fwd);
        s1 += 1;
        sa += a[i];
        sb += b[i];
        saa += a[i] * a[i];
        sab += a[i] * b[i];
        sbb += b[i] * b[i];
    }
    // Solve G l = (M, 0, 0) with G = A A^T, A's rows (1, a_i, b_i).
    const double det = s1 * (saa * sbb - sab * sab) - sa * (sa * sbb - sab * sb) + sb * (sa * sab - saa * sb);
    const double scale = std::max(1.0, s1 * saa * sbb);
    bool solved = false;
    if (n >= 3 && std::fabs(det) > 1e-9 * scale) {
        const double l0 = total * (saa * sbb - sab * sab) / det;
        const double l1 = -total * (sa * sbb - sab * sb) / det;
        const double l2 = total * (sa * sab - saa * sb) / det;
        for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<float>(l0 + l1 * a[i] + l2 * b[i]);
        solved = true;
    } else if (n >= 2) {
        // Wheels on one line: balance along the longer spread only.
        const bool useA = (saa - sa * sa / s1) >= (sbb - sb * sb / s1);
        const double sc = useA ? sa : sb, scc = useA ? saa : sbb;
        const double d2 = s1 * scc - sc * sc;
        if (std::fabs(d2) > 1e-9 * std::max(1.0, s1 * scc)) {
            const double l0 = total * scc / d2, l1 = -total * sc / d2;
            for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<float>(l0 + l1 * (useA ? a[i] : b[i]));
            solved = true;
        }
    }
    if (!solved)
        for (float& v : m) v = total / static_cast<float>(n);
    float sum = 0;
    for (float& v : m) sum += (v = std::max(v, 0.0f));
    for (std::size_t i = 0; i < n; ++i) WheelOps::sprungMass(*cs[i].wheel) = sum > 0 ? m[i] * total / sum : 0;
}

// Ray, load and friction frame of one wheel. Velocities are the body's at
// the start of the step.
void probeWheel(WorldImpl& impl, Contact& c, const RigidBody& body, Vec3 com, Vec3 v, Vec3 w, float gravityMag) {
    WheelPhysics& wh = *c.wheel;
    const Quat rot = c.rot;  // c.up and c.top were read with it (solveWheels)
    c.radius = std::max(wh.radius, 1e-3f);
    c.invInertia = 1.0f / (0.5f * std::max(wh.mass, 1e-3f) * c.radius * c.radius);
    const float travel = std::max(wh.suspensionDistance, 0.0f);
    QueryOptions opts;
    opts.ignoreBody = &body;
    RaycastHit hit;
    c.grounded = rayClosest(impl, c.top, c.top - c.up * (travel + c.radius), opts, &hit);
    if (!c.grounded) return;
    c.point = hit.point;
    c.normal = hit.normal;
    c.collider = hit.collider;
    const Vec3 steered = rot * (Quat::angleAxis(wh.steerAngle, Vec3::up()) * Vec3::forward());
    c.fwd = normalized(projectOnPlane(steered, c.normal));
    if (c.fwd == Vec3::zero()) c.fwd = normalized(projectOnPlane(rot * Vec3::forward(), c.normal));
    c.side = normalized(cross(c.normal, c.fwd));
    c.contactArm = c.point - com;
    if (hit.rigidbody && WheelOps::proxy(*hit.rigidbody) && WheelOps::proxy(*hit.rigidbody)->rb) {
        btRigidBody* g = WheelOps::proxy(*hit.rigidbody)->rb.get();
        const Vec3 gc = physics_detail::fromBt(g->getCenterOfMassPosition());
        c.groundVel = physics_detail::fromBt(g->getLinearVelocity()) +
                      cross(physics_detail::fromBt(g->getAngularVelocity()), c.point - gc);
        if (!hit.rigidbody->isKinematic) c.ground = g;
    }
    c.extension = hit.distance - c.radius;
    const float rest = wh.suspensionSpring.targetPosition * travel;
    const Vec3 topVel = v + cross(w, c.top - com) - c.groundVel;
    // Rate at which the ray's hit distance shrinks: the approach of the
    // wheel top to the ground plane, along the suspension axis. (The body's
    // velocity along its own up axis is not it: a pitched car driving over
    // flat ground would read a steady compression.)
    const float compressionRate = -dot(topVel, c.normal) / std::max(dot(c.up, c.normal), 0.1f);
    // The spring's free length lies where the sprung mass rests at the
    // target position: spring x compression = sprung mass x g there.
    float spring = wh.sprungMass() * gravityMag + wh.suspensionSpring.spring * (rest - c.extension);
    if (c.extension < 0) spring += wh.suspensionSpring.spring * kBumpStopFactor * -c.extension;
    const float force = spring + wh.suspensionSpring.damper * compressionRate;
    c.load = std::max(force, 0.0f);  // the spring pushes, never pulls
    c.appPoint = c.top - c.up * (rest + c.radius) + c.up * wh.forceAppPointDistance;
    // The tyre forces act at the application point, so the solver holds
    // that point: its prediction of the body's motion is then exactly what
    // the forces do.
    c.arm = c.appPoint - com;
}

// Bounds of the tyre impulses from the curves at the predicted slip.
void frictionBounds(Contact& c, Vec3 vPred, Vec3 wPred, float dt) {
    const WheelPhysics& wh = *c.wheel;
    const Vec3 vp = vPred + cross(wPred, c.arm) - c.groundVel;
    const float vx = dot(vp, c.fwd), vy = dot(vp, c.side);
    const float denom = std::max(std::fabs(vx), kSlipSpeedFloor);
    const float kappa = (c.omega0 * c.radius - vx) / denom;
    const float alpha = std::atan2(vy, denom);
    const FrictionCurve& fc = wh.forwardFriction;
    const FrictionCurve& sc = wh.sidewaysFriction;
    const float exF = std::max(fc.extremumSlip, 1e-3f), exS = std::max(sc.extremumSlip, 1e-3f);
    const float nx = kappa / exF, ny = alpha / exS;
    const float n = std::sqrt(nx * nx + ny * ny);
    const float stiffF = std::max(fc.stiffness, 0.0f), stiffS = std::max(sc.stiffness, 0.0f);
    float fx = 0, fy = 0;
    if (n > 1e-6f) {
        fx = fc.evaluate(n * exF) * stiffF * c.load * std::fabs(nx) / n;
        fy = sc.evaluate(n * exS) * stiffS * c.load * std::fabs(ny) / n;
    }
    const float gripX = fc.peak() * stiffF * c.load, gripY = sc.peak() * stiffS * c.load;
    const float patch = std::max(std::hypot(vx - c.omega0 * c.radius, vy), std::fabs(vx));
    const float hold = clamp01(1.0f - patch / kStaticSpeed);
    fx = std::max(fx, gripX * hold);
    fy = std::max(fy, gripY * hold);
    c.boundX = fx * dt;
    c.boundY = fy * dt;
    c.boundAll = std::max(gripX, gripY) * dt;
}

// Longitudinal impulse of one wheel with its spin and brake solved exactly:
// the root of g(l) = patch speed(l) - radius x spin(l), where spin(l) is the
// free spin minus the tyre's impulse, then braked; clamped to the bound.
float solveLongitudinal(const Contact& c, float vxNow) {
    const float r = c.radius, iw = c.invInertia;
    const float kb = c.kBodyX, kw = r * r * iw;
    const float c0 = vxNow - c.lamX * kb;
    const float bw = c.brakeSpin;
    const float l1 = (c.omega0 - bw) / (r * iw), l2 = (c.omega0 + bw) / (r * iw);
    const float g1 = c0 + l1 * kb;  // g at the start of the locked band (spin exactly zero there)
    const float g2 = c0 + l2 * kb;
    float lam;
    if (g1 > 0) lam = -(c0 - r * (c.omega0 - bw)) / (kb + kw);
    else if (g2 >= 0) lam = kb > 0 ? -c0 / kb : l1;
    else lam = -(c0 - r * (c.omega0 + bw)) / (kb + kw);
    return clamp(lam, -c.boundX, c.boundX);
}

void applyImpulse(Vec3& v, Vec3& w, Vec3 dir, Vec3 ang, float invMass, float d) {
    v += dir * (d * invMass);
    w += ang * d;
}

void solve(std::vector<Contact>& cs, Vec3& v, Vec3& w, float invMass, int iterations) {
    for (int it = 0; it < iterations; ++it) {
        for (Contact& c : cs) {
            if (!c.grounded) continue;
            float vx = dot(v + cross(w, c.arm) - c.groundVel, c.fwd);
            const float lx = solveLongitudinal(c, vx);
            applyImpulse(v, w, c.fwd, c.angX, invMass, lx - c.lamX);
            c.lamX = lx;
            const float vy = dot(v + cross(w, c.arm) - c.groundVel, c.side);
            const float ly = clamp(c.lamY - vy * c.massY, -c.boundY, c.boundY);
            applyImpulse(v, w, c.side, c.angY, invMass, ly - c.lamY);
            c.lamY = ly;
            const float mag2 = c.lamX * c.lamX + c.lamY * c.lamY;
            if (mag2 > c.boundAll * c.boundAll) {
                const float s = c.boundAll / std::sqrt(mag2);
                applyImpulse(v, w, c.fwd, c.angX, invMass, c.lamX * s - c.lamX);
                applyImpulse(v, w, c.side, c.angY, invMass, c.lamY * s - c.lamY);
                c.lamX *= s;
                c.lamY *= s;
            }
        }
    }
    for (Contact& c : cs)
        c.omega = c.grounded ? braked(c.omega0 - c.lamX * c.radius * c.invInertia, c.brakeSpin)
                             : braked(c.omega0, c.brakeSpin);
}

void publish(Contact& c, Vec3 v, Vec3 w, float dt) {
    WheelPhysics& wh = *c.wheel;
    WheelOps::omega(wh) = c.omega;
    WheelOps::spinAngle(wh) = wrapAngle360(WheelOps::spinAngle(wh) + c.omega * dt * kRad2Deg);
    WheelOps::grounded(wh) = c.grounded;
    const float travel = std::max(wh.suspensionDistance, 0.0f);
    if (!c.grounded) {
        WheelOps::hit(wh) = {};
        WheelOps::extension(wh) = 1;
        return;
    }
    WheelOps::extension(wh) = travel > 0 ? clamp01(c.extension / travel) : 0;
    const Vec3 vp = v + cross(w, c.contactArm) - c.groundVel;
    const float vx = dot(vp, c.fwd), vy = dot(vp, c.side);
    const float denom = std::max(std::fabs(vx), kSlipSpeedFloor);
    WheelHit& h = WheelOps::hit(wh);
    h.point = c.point;
    h.normal = c.normal;
    h.forwardDir = c.fwd;
    h.sidewaysDir = c.side;
    h.force = c.load;
    h.forwardSlip = (c.omega * c.radius - vx) / denom;
    h.sidewaysSlip = std::atan2(vy, denom);
    h.collider = c.collider;
}

// The reaction a dynamic body under the wheel is given (N, world), from the
// whole tyre and spring force `push` on it. That body's own contacts are
// not part of this solve, so it is given at most its own weight (its
// effective mass at the contact along the push, times `gravityMag`, m/s^2):
// a deck heavier than the car takes the whole force and trades momentum
// with it, while a light prop under a wheel (a cone lying on the road, a
// crate) was given hundreds of times its weight in one step and shot
// through the ground or out at hundreds of metres a second. The rest of
// the force is what the ground under the prop would hold.
Vec3 groundReaction(const Contact& c, Vec3 push, float gravityMag) {
    const float f = length(push);
    if (!(f > 0)) return push;
    const Vec3 d = push / f;
    // 1 / effective mass of the body at the contact along d (kg^-1).
    const float k = c.ground->computeImpulseDenominator(toBt(c.point), toBt(d));
    if (!(k > 0)) return push;
    const float most = gravityMag / k;
    return f > most ? d * most : push;
}

// The body as the step starts: what every stage below reads of it.
struct BodyStart {
    float invMass;  // 1/kg
    Mat3 invI;      // 1/(kg m^2), world
    Vec3 com;       // world, m: centre of mass
    Vec3 v, w;      // m/s, rad/s: velocities at the start of the step
};

// Whether the ground a wheel last stood on is a body that moves by itself
// faster than `threshold` (m/s) at the contact: one awake and not kinematic
// (a kinematic ground wakes the wheels on it when it is placed or moved,
// wakeWheelsOn). Merely awake is not enough: the wheels' reaction keeps the
// body under a car awake, and a car woken by it would keep it awake in turn,
// so that neither ever slept.
bool groundMoving(WheelPhysics& w, float threshold) {
    const WheelHit& hit = WheelOps::hit(w);
    if (!w.isGrounded() || !hit.collider) return false;
    const RigidBody* body = hit.collider->attachedRigidbody();
    return body && !body->isKinematic && !body->isSleeping() && length(body->getPointVelocity(hit.point)) > threshold;
}

// A parked car stays asleep with its last readings until a wheel is driven
// or braked less than when it fell asleep (on a slope the brakes were what
// held it, and released they must let it roll away), or the body it stands
// on moves: a car parked on a pallet that is pushed away rides or drops with
// it. False while it sleeps on.
bool awakeForWheels(RigidBody& body, const btRigidBody& rb, const std::vector<WheelPhysics*>& wheels) {
    if (rb.getActivationState() != ISLAND_SLEEPING) return true;
    bool letGo = false;
    for (WheelPhysics* w : wheels)
        letGo = letGo || w->motorTorque != 0 || w->brakeTorque < WheelOps::solvedBrake(*w) ||
                groundMoving(*w, body.sleepThreshold);
    if (!letGo) return false;
    body.wakeUp();
    return true;
}

// One contact per wheel with its pose this step; each wheel's brake is kept
// as the one this step solved it with.
void startContacts(std::vector<Contact>& cs, const std::vector<WheelPhysics*>& wheels) {
    cs.assign(wheels.size(), Contact{});
    for (std::size_t i = 0; i < cs.size(); ++i) {
        cs[i].wheel = wheels[i];
        WheelOps::solvedBrake(*wheels[i]) = wheels[i]->brakeTorque;
        const Transform& t = wheels[i]->transform();
        cs[i].rot = t.rotation();
        cs[i].up = cs[i].rot * Vec3::up();
        cs[i].top = t.transformPoint(wheels[i]->center);
    }
}

// Rays, loads and free spins (motor and damping) of the wheels, and the
// body's velocity predicted to the end of the step from gravity, the
// gathered forces and the suspension loads. Needs the sprung masses.
void probeAndPredict(WorldImpl& impl, std::vector<Contact>& cs, const RigidBody& body, const BodyStart& b, float gMag,
                     float dt, Vec3& vPred, Vec3& wPred) {
    for (Contact& c : cs) {
        probeWheel(impl, c, body, b.com, b.v, b.w, gMag);
        WheelPhysics& wh = *c.wheel;
        const float iw = 1.0f / (0.5f * std::max(wh.mass, 1e-3f) * std::max(wh.radius, 1e-3f) * std::max(wh.radius, 1e-3f));
        float omega = WheelOps::omega(wh) + wh.motorTorque * dt * iw;
        omega /= 1.0f + std::max(wh.wheelDampingRate, 0.0f) * dt * iw;  // implicit spin damping
        c.omega0 = omega;
        c.brakeSpin = std::max(wh.brakeTorque, 0.0f) * dt * iw;
        if (!c.grounded) continue;
        const Vec3 f = c.normal * (c.load * dt);
        vPred += f * b.invMass;
        wPred += b.invI * cross(c.appPoint - b.com, f);
    }
}

// Impulse bounds and the body's response along each grounded wheel's two
// directions, at the predicted velocity.
void prepareFriction(std::vector<Contact>& cs, const BodyStart& b, Vec3 vPred, Vec3 wPred, float dt) {
    for (Contact& c : cs) {
        if (!c.grounded) continue;
        frictionBounds(c, vPred, wPred, dt);
        c.crossX = cross(c.arm, c.fwd);
        c.crossY = cross(c.arm, c.side);
        c.angX = b.invI * c.crossX;
        c.angY = b.invI * c.crossY;
        c.kBodyX = b.invMass + dot(c.crossX, c.angX);
        const float ky = b.invMass + dot(c.crossY, c.angY);
        c.massY = ky > 0 ? 1.0f / ky : 0.0f;
    }
}

// The solved forces on the body (and the reaction on a dynamic ground), and
// each wheel's readings for the next hooks.
void applyAndPublish(std::vector<Contact>& cs, btRigidBody& rb, const BodyStart& b, Vec3 gravity, float dt) {
    for (Contact& c : cs) {
        if (c.grounded) {
            const Vec3 force = c.normal * c.load + (c.fwd * c.lamX + c.side * c.lamY) / dt;
            rb.applyForce(toBt(force), toBt(c.appPoint - b.com));
            if (c.ground && c.ground != &rb) {
                const Vec3 reaction = groundReaction(c, -force, length(gravity));
                c.ground->applyForce(toBt(reaction), toBt(c.point) - c.ground->getCenterOfMassPosition());
                c.ground->activate();
            }
        }
        publish(c, b.v, b.w, dt);
    }
}

}  // namespace

void wakeWheelsOn(WorldImpl& impl, const Collider* ground, const BodyProxy* groundBody) {
    const auto stoodOn = [&](WheelPhysics* w) {
        const Collider* c = WheelOps::hit(*w).collider;
        if (!w->isGrounded() || !c) return false;
        if (c == ground) return true;
        if (!groundBody) return false;
        for (const ColliderProxy* child : groundBody->children)
            if (child->collider == c) return true;
        return false;
    };
    // Not only the bodies asleep: one whose sleep timer ran out in the last
    // step (WANTS_DEACTIVATION) is put to sleep by the next step's island
    // pass whatever its wheels then find, and one awake has its timer reset,
    // as its rest ends with the ground. Only a body that never sleeps is
    // left out.
    for (const auto& b : impl.bodies) {
        if (b->wheels.empty() || !b->rb || b->rb->getActivationState() == DISABLE_DEACTIVATION) continue;
        if (std::any_of(b->wheels.begin(), b->wheels.end(), stoodOn)) b->rb->activate();
    }
}

// The stages in order: the sprung masses need the wheels' poses, the loads
// need the sprung masses, the prediction needs the loads, the bounds need the
// prediction, and the body is pushed only once every wheel is solved.
void solveWheels(WorldImpl& impl, BodyProxy& bp, float dt, Vec3 gravity, int iterations) {
    RigidBody& body = *bp.body;
    btRigidBody& rb = *bp.rb;
    if (!awakeForWheels(body, rb, bp.wheels)) return;
    static thread_local std::vector<Contact> cs;
    startContacts(cs, bp.wheels);
    const BodyStart b{rb.getInvMass(), fromBt(rb.getInvInertiaTensorWorld()),
                      physics_detail::fromBt(rb.getCenterOfMassPosition()),
                      physics_detail::fromBt(rb.getLinearVelocity()), physics_detail::fromBt(rb.getAngularVelocity())};
    const Quat bodyRot = body.transform().rotation();
    computeSprungMasses(cs, body, b.com, bodyRot * Vec3::right(), bodyRot * Vec3::forward());
    const float gMag = body.useGravity ? length(gravity) : 0.0f;
    Vec3 vPred = b.v + ((body.useGravity ? gravity : Vec3{}) + physics_detail::fromBt(rb.getTotalForce()) * b.invMass) * dt;
    Vec3 wPred = b.w + b.invI * physics_detail::fromBt(rb.getTotalTorque()) * dt;
    probeAndPredict(impl, cs, body, b, gMag, dt, vPred, wPred);
    prepareFriction(cs, b, vPred, wPred, dt);
    solve(cs, vPred, wPred, b.invMass, iterations);
    applyAndPublish(cs, rb, b, gravity, dt);
}

}  // namespace physics_detail
}  // namespace eng
