#pragma once
// Transform: position, rotation and scale of a scene object relative to its
// parent, and the ordered list of its children.
//
// World values are computed from the parent chain on demand (no caches to go
// stale); hierarchies in this game are a few levels deep. Rotation composes as
// world = parent.world * local; scale is per-axis and applied before rotation
// (non-uniform scale under a rotated parent is approximated, as "lossy" scale).
#include <string_view>
#include <vector>

#include "engine/math/Quat.h"
#include "engine/math/Vec.h"

namespace eng {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }

    // --- hierarchy ---------------------------------------------------------
    Transform* parent() const { return parent_; }
    // Re-parents under `parent` (nullptr: a root of the object's scene).
    // keepWorldPose keeps the world position, rotation and (approximately) scale.
    void setParent(Transform* parent, bool keepWorldPose = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform& child(int index) const { return *children_.at(static_cast<size_t>(index)); }
    const std::vector<Transform*>& children() const { return children_; }
    // Direct child by name, or a path of names separated by '/'; nullptr when absent.
    Transform* find(std::string_view path) const;
    Transform& root();
    bool isChildOf(const Transform& ancestor) const;  // true for itself too
    int siblingIndex() const;
    void setSiblingIndex(int index);

    // --- local pose ----------------------------------------------------------
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p) { localPosition_ = p; }
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat q) { localRotation_ = normalized(q); }
    Vec3 localEulerAngles() const { return localRotation_.toEuler(); }  // degrees, 0..360
    void setLocalEulerAngles(Vec3 degrees) { localRotation_ = Quat::fromEuler(degrees); }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) { localScale_ = s; }

    // --- world pose ------------------------------------------------------------
    Vec3 position() const;
    void setPosition(Vec3 world);
    Quat rotation() const;
    void setRotation(Quat world);
    Vec3 eulerAngles() const { return rotation().toEuler(); }
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::fromEuler(degrees)); }
    Vec3 lossyScale() const;
    void setPositionAndRotation(Vec3 p, Quat q);

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    // --- conversions -------------------------------------------------------------
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return inverse(rotation()) * world; }
    Vec3 transformVector(Vec3 local) const;          // with scale
    Vec3 inverseTransformVector(Vec3 world) const;   // with scale

    // --- movement ----------------------------------------------------------------
    void translate(Vec3 delta, bool inWorld = false);
    void rotate(Vec3 eulerDegrees, bool inWorld = false);
    void rotateAround(Vec3 point, Vec3 axis, float degrees);
    void lookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::up());

private:
    friend class GameObject;
    friend class Engine;
    void detachFromParent();

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
};

}  // namespace eng
