/*
 * Maps between screen pixels and world space from the object's transform, fieldOfView and the
 * Input screen size, read anew on each call. screenPointToRay and worldToScreenPoint invert each
 * other through the same tan(fov / 2) and aspect(), so a change to one must be matched in the
 * other.
 */
#include "engine/render/Camera.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"

namespace eng {

Camera* Camera::main() {
    if (!Engine::hasCurrent()) return nullptr;
    for (Camera* c : Engine::current().findObjectsOfType<Camera>())
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

float Camera::aspect() const {
    const int h = Input::screenHeight();
    return h > 0 ? static_cast<float>(Input::screenWidth()) / static_cast<float>(h) : 1.0f;
}

// The screen spans tan(fov / 2) above and below the view axis at unit
// distance, and aspect times that to either side.
CameraRay Camera::screenPointToRay(Vec2 px) const {
    const float w = static_cast<float>(Input::screenWidth());
    const float h = static_cast<float>(Input::screenHeight());
    // Pixels become -1..1 across the screen: x = 600 of 800 gives 0.5. A zero-sized screen gives
    // 0, the view axis.
    const float nx = w > 0 ? 2.0f * px.x / w - 1.0f : 0.0f;
    const float ny = h > 0 ? 2.0f * px.y / h - 1.0f : 0.0f;
    const float tanHalf = std::tan(fieldOfView * 0.5f * kDeg2Rad);
    const Vec3 local{nx * tanHalf * aspect(), ny * tanHalf, 1.0f};
    const Quat rot = transform().rotation();
    const Vec3 dir = normalized(rot * local);
    // local has z = 1 before normalizing, so scaling it by nearClip starts the ray on the near
    // plane.
    return CameraRay{transform().position() + rot * (local * nearClip), dir};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    const Vec3 local = inverse(transform().rotation()) * (world - transform().position());
    const float tanHalf = std::tan(fieldOfView * 0.5f * kDeg2Rad);
    // Guards the divisions below for a point level with the eye; x and y are then placeholders.
    if (std::fabs(local.z) < 1e-6f) return {0, 0, local.z};
    const float nx = local.x / (local.z * tanHalf * aspect());
    const float ny = local.y / (local.z * tanHalf);
    return {(nx + 1.0f) * 0.5f * static_cast<float>(Input::screenWidth()),
            (ny + 1.0f) * 0.5f * static_cast<float>(Input::screenHeight()), local.z};
}

}  // namespace eng
