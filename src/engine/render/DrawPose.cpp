/*
 * Expresses the gap between an object's transform and its drawn pose as one rigid motion.
 */
#include "engine/render/DrawPose.h"

#include "engine/core/GameObject.h"

namespace eng {

// Turning q by dq * inverse(q) gives dq.
DrawShift DrawShift::between(Vec3 p, Quat q, Vec3 dp, Quat dq) { return {p, normalized(dq * inverse(q)), dp}; }

bool ownDrawShift(const GameObject& o, float alpha, DrawShift& shift) {
    for (const auto& c : o.components()) {
        if (c->destroyed() || !c->enabled()) continue;
        const auto* source = dynamic_cast<const DrawPoseSource*>(c.get());
        Vec3 p;
        Quat q;
        // A source that declines does not end the search; shift is written only on success.
        if (source && source->drawPose(alpha, p, q)) {
            const Transform& t = o.transform();
            shift = DrawShift::between(t.position(), t.rotation(), p, q);
            return true;
        }
    }
    return false;
}

}  // namespace eng
