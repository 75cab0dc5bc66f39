#pragma once
// Transform: position, rotation and scale of a scene object relative to its
// parent, and the ordered list of its children.
//
// World position, rotation and lossy scale are computed from the parent chain
// on first use and cached until a local value or the parent of the node or of
// an ancestor changes; the cached value is the same expression the uncached
// walk evaluates, so it is bit-identical to it. Rotation composes as
// world = parent.world * local; scale is per-axis and applied before rotation
// (non-uniform scale under a rotated parent is approximated, as "lossy" scale).
#include <cstdint>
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
    void setLocalPosition(Vec3 p) { writeLocalPosition(p); }
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat q) { writeLocalRotation(normalized(q)); }
    Vec3 localEulerAngles() const { return localRotation_.toEuler(); }  // degrees, 0..360
    void setLocalEulerAngles(Vec3 degrees) { writeLocalRotation(Quat::fromEuler(degrees)); }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) { writeLocalScale(s); }

    // --- world pose ------------------------------------------------------------
    Vec3 position() const { return (fresh_ & kPositionFresh) ? worldPosition_ : computePosition(); }
    void setPosition(Vec3 world);
    Quat rotation() const { return (fresh_ & kRotationFresh) ? worldRotation_ : computeRotation(); }
    void setRotation(Quat world);
    Vec3 eulerAngles() const { return rotation().toEuler(); }
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::fromEuler(degrees)); }
    Vec3 lossyScale() const { return (fresh_ & kScaleFresh) ? worldScale_ : computeScale(); }
    void setPositionAndRotation(Vec3 p, Quat q);

    // Moves every time a world value cached at this node is dropped: a write
    // of its own or an ancestor's local pose, or a new parent link above it.
    // So when it reads the same as it did right after position(), rotation()
    // or lossyScale() was read, that value has not changed since, bit for bit,
    // and a poller (the physics sync) need not read and compare it again.
    // Only values read before the stamp was taken are covered: one that was
    // stale then may change without moving it.
    std::uint64_t poseStamp() const { return poseStamp_; }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    // --- conversions -------------------------------------------------------------
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    // This transform's origin in `ancestor`'s local frame, composed from the
    // local values between them, so it holds still while the ancestor moves
    // (a world round trip through inverseTransformPoint wobbles in the last
    // bits). Falls back to that round trip when `ancestor` is not above.
    Vec3 positionIn(const Transform& ancestor) const;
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

    // Cache state bits. kPositionFresh, kRotationFresh, kScaleFresh: that world
    // value is current. What each one reads:
    //   position: the parent links and the local position, rotation and scale
    //             of every ancestor, plus its own local position;
    //   rotation: the parent links and the local rotation of itself and every ancestor;
    //   scale:    the parent links and the local scale of itself and every ancestor.
    // Invariants, which let markStale stop at the first node with nothing to clear:
    //   - rotation and scale: a stale node has only stale descendants. The
    //     compute functions keep it because they ask the parent for its (then
    //     cached) value first.
    //   - position: computing it does not go through the parent's world position
    //     (see computePosition), so a fresh node may have a stale parent. Instead
    //     kPositionHeld marks every node whose subtree (itself included) may hold
    //     a fresh position: a node without it has only stale positions below, and
    //     a held node's parent is held too (computePosition sets the bit up the
    //     ancestors; markStale clears it only together with the whole subtree's).
    // A new Transform starts stale, unheld and childless, so parenting it
    // directly (as Engine does on creation) keeps all of them. Sibling order
    // does not enter any pose.
    enum : unsigned char {
        kPositionFresh = 1,
        kRotationFresh = 2,
        kScaleFresh = 4,
        kPositionHeld = 8,
        kInverseFresh = 16,  // localInverse_ is current (this node only, no subtree)
    };
    static constexpr unsigned char kAllFresh = kPositionFresh | kRotationFresh | kScaleFresh;
    void markStale(unsigned char bits);
    Vec3 computePosition() const;
    Quat computeRotation() const;
    Vec3 computeScale() const;
    // inverse(localRotation_), which reads nothing but this node's rotation.
    Quat localInverse() const {
        if (!(fresh_ & kInverseFresh)) {
            localInverse_ = inverse(localRotation_);
            fresh_ |= kInverseFresh;
        }
        return localInverse_;
    }
    // Every write of the local pose goes through these, so none can miss its invalidation.
    void writeLocalPosition(Vec3 p);
    void writeLocalRotation(Quat q);
    void writeLocalPose(Vec3 p, Quat q);
    void writeLocalScale(Vec3 s);

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    mutable Vec3 worldPosition_{};
    mutable Quat worldRotation_{};
    mutable Quat localInverse_{};
    mutable Vec3 worldScale_{1, 1, 1};
    std::uint64_t poseStamp_ = 0;
    mutable unsigned char fresh_ = 0;
};

}  // namespace eng
