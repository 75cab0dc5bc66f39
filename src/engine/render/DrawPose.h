#pragma once
// Drawing between physics steps.
//
// Physics moves bodies at 50 Hz; a screen refreshes at 60 or 144 Hz. Drawn
// where the last step left them, bodies would advance 0, 1 or 2 steps from
// one frame to the next and judder. A component that implements
// DrawPoseSource (the rigid body, with its interpolation flag on) instead
// reports a pose blended between its last two steps, and the whole hierarchy
// under it is drawn moved by the same rigid motion (a DrawShift), so the
// wheels, the body panels and the lights stay where game code put them
// relative to the car. A camera that chases an object in game code
// (Camera::follows) is shifted with it, so the chase view and the car move
// together. The shift touches only what is drawn: transforms, physics and
// every game rule keep the step poses, so runs stay deterministic.
#include "engine/math/Quat.h"
#include "engine/math/Vec.h"

namespace eng {

class GameObject;

class DrawPoseSource {
public:
    // World pose to draw the object at, `alpha` of the way from the step
    // before the last (0) to the last step (1). false: draw it where its
    // transform is (interpolation off, or game code moved it since the step).
    virtual bool drawPose(float alpha, Vec3& position, Quat& rotation) const = 0;

protected:
    ~DrawPoseSource() = default;
};

// The rigid motion from where an object's transform has it to where it is
// drawn: rotate about `from` by `rotation`, then move `from` to `to`.
struct DrawShift {
    Vec3 from;
    Quat rotation = Quat::identity();
    Vec3 to;

    Vec3 point(Vec3 p) const { return to + rotation * (p - from); }
    Quat turn(Quat q) const { return rotation * q; }
    // Only the move, for a view that keeps its own heading (a chase camera).
    DrawShift moveOnly() const { return {from, Quat::identity(), to}; }

    // The shift that takes the transform pose (p, q) to the drawn pose (dp, dq).
    static DrawShift between(Vec3 p, Quat q, Vec3 dp, Quat dq);
};

// The shift of `object` itself (the render system looks for one at the
// object and each of its parents): false unless one of its enabled components is
// a DrawPoseSource that reports a drawn pose.
bool ownDrawShift(const GameObject& object, float alpha, DrawShift& shift);

}  // namespace eng
