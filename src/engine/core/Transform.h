#pragma once
// Transform: position, rotation and scale of a scene object relative to its
// parent, and the ordered list of its children.
//
// World values are computed from the parent chain on first use and cached
// until a local value or the parent of the node or of an ancestor changes.
// Rotation composes as world = parent.world * local; scale is per-axis and
// applied before rotation. rotation() and lossyScale() are the quaternion and
// per-axis products along the chain, bit for bit a walk of it; lossyScale is
// lossy because non-uniform scale under a turned parent is a shear, not a
// per-axis scale. Points and vectors go through a cached 3x4 world matrix
// instead (parent's matrix times the local one, exact for any scale), so a
// read is one matrix-vector product however deep the node, and the chain is
// composed once per change rather than once per call. position() is that
// matrix's origin. Its results differ from a level-by-level walk of a point
// by a few units in the last place; they do not depend on what was read or
// cached before.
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
    // True for itself too. In line: the ray filters and the wheels ask it for
    // every hit, mostly of a ground object one or two levels deep.
    bool isChildOf(const Transform& ancestor) const {
        for (const Transform* t = this; t; t = t->parent_)
            if (t == &ancestor) return true;
        return false;
    }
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
    // The world matrix's origin: the parent's transformPoint(localPosition()), bit for bit.
    Vec3 position() const {
        if (!(fresh_ & kPositionFresh)) computePosition();
        return worldPosition_;
    }
    void setPosition(Vec3 world) { writeLocalPosition(parent_ ? parent_->inverseTransformPoint(world) : world); }
    Quat rotation() const {
        if (!(fresh_ & kRotationFresh)) computeRotation();
        return worldRotation_;
    }
    void setRotation(Quat world) {
        writeLocalRotation(normalized(parent_ ? parent_->inverseRotation() * world : world));
    }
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
    // World from local and back. The inverse undoes one level at a time, and a
    // zero scale component maps that local axis to 0 (the level's inverse
    // scale is taken as 0 there), so a flattened object still reports finite
    // local coordinates.
    Vec3 transformPoint(Vec3 local) const { return position() + worldAxes() * local; }
    Vec3 inverseTransformPoint(Vec3 world) const {
        const Inverse& inv = inverseWorld();
        return inv.origin + inv.axes * world;
    }
    // inverseTransformPoint(world).y, bit for bit: the same products and sums
    // in the same order, from the one row of the inverse it needs. When the
    // inverse is not cached (a wheel under a car that moved since its last
    // read), only that row is built from the parent's inverse, a third of
    // the work, and the node's cache is left as it was. For a height above
    // or below a node's origin, e.g. a wheel's suspension travel.
    float inverseTransformPointY(Vec3 world) const;
    // This transform's origin in `ancestor`'s local frame, composed from the
    // local values between them, so it holds still while the ancestor moves
    // (a world round trip through inverseTransformPoint wobbles in the last
    // bits). Falls back to that round trip when `ancestor` is not above.
    Vec3 positionIn(const Transform& ancestor) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    // Uses the kept inverse rotation when there is one but keeps none of its
    // own: a node is mostly asked once a step (a wheel's slip direction), so
    // storing it would cost more than it saves. Same bits either way.
    Vec3 inverseTransformDirection(Vec3 world) const {
        return ((fresh_ & kInverseRotationFresh) ? inverseRotation_ : inverse(rotation())) * world;
    }
    Vec3 transformVector(Vec3 local) const { return worldAxes() * local; }                 // with scale
    Vec3 inverseTransformVector(Vec3 world) const { return inverseWorld().axes * world; }  // with scale

    // --- movement ----------------------------------------------------------------
    void translate(Vec3 delta, bool inWorld = false);
    void rotate(Vec3 eulerDegrees, bool inWorld = false);
    void rotateAround(Vec3 point, Vec3 axis, float degrees);
    void lookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::up());

private:
    friend class GameObject;
    friend class Engine;
    void detachFromParent();

    // A linear map held as its columns, the images of the x, y and z axes.
    struct Axes {
        Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
        Vec3 operator*(Vec3 v) const { return x * v.x + y * v.y + z * v.z; }
    };
    // world -> local as the affine map x -> axes * x + origin.
    struct Inverse {
        Axes axes;
        Vec3 origin;
    };

    // Cache state bits, each saying that one cached value is current. The
    // world matrix is kept in two parts: a position read (most reads are a
    // leaf's position) then costs one point map of the parent's matrix, and
    // the node's own axes are built only when a point or vector of it is
    // mapped. What each value reads:
    //   kPositionFresh (worldPosition_): the parent links, the local position,
    //                   rotation and scale of every ancestor, and its own local position;
    //   kAxesFresh (worldAxes_): the parent links and the local rotation and
    //                   scale of itself and every ancestor;
    //   kInverseFresh (inverse_): the parent links and the local position,
    //                   rotation and scale of itself and every ancestor;
    //   kRotationFresh: the parent links and the local rotation of itself and every ancestor;
    //   kInverseRotationFresh (inverseRotation_): what kRotationFresh reads,
    //                   dropped with it always, and set only while the
    //                   rotation is fresh. A child's world-rotation write
    //                   reads it, so the car's four wheel models under one
    //                   holder invert the holder's rotation once a step, not
    //                   once each;
    //   kScaleFresh:    the parent links and the local scale of itself and every ancestor;
    //   kLocalFresh (localAxes_), kLocalInverseFresh (localInverse_): its own
    //                   local rotation and scale only, so they are dropped on
    //                   this node alone, not through markStale. Two bits, as
    //                   the car body turns every step and most steps map only
    //                   forward through it.
    // Invariant, which lets markStale stop at the first node with nothing to
    // clear: a node with one of the bits other than the two local ones stale
    // has only descendants with it stale. The compute functions keep it because they
    // ask the parent for its (then cached) values first. A new Transform
    // starts all stale and childless, so parenting it directly (as Engine
    // does on creation) keeps it. Sibling order does not enter any value.
    enum : unsigned char {
        kPositionFresh = 1,
        kRotationFresh = 2,
        kScaleFresh = 4,
        kAxesFresh = 8,
        kInverseFresh = 16,
        kLocalFresh = 32,
        kLocalInverseFresh = 64,
        kInverseRotationFresh = 128,
    };
    // What a write of the local position drops (a rotation or scale write
    // drops these, the axes and its own bit).
    static constexpr unsigned char kPointMaps = kPositionFresh | kInverseFresh;
    // What a write of the local rotation drops at the node and below.
    static constexpr unsigned char kRotationMaps = kRotationFresh | kInverseRotationFresh | kAxesFresh | kPointMaps;
    static constexpr unsigned char kAllFresh = kRotationMaps | kScaleFresh;
    // Drops `bits` here and below. A node with none of them fresh has none
    // fresh below either (the invariant above), and most writes land on such
    // a node (a wheel model placed again with nothing read since), so the
    // test is made in line and costs no call.
    void markStale(unsigned char bits) {
        if (fresh_ & bits) dropFresh(bits);
    }
    void dropFresh(unsigned char bits);
    void dropLocal() { fresh_ = static_cast<unsigned char>(fresh_ & ~(kLocalFresh | kLocalInverseFresh)); }
    const Axes& worldAxes() const {
        if (!(fresh_ & kAxesFresh)) computeAxes();
        return worldAxes_;
    }
    const Inverse& inverseWorld() const {
        if (!(fresh_ & kInverseFresh)) computeInverse();
        return inverse_;
    }
    // inverse(rotation()), bit for bit.
    Quat inverseRotation() const {
        if (!(fresh_ & kInverseRotationFresh)) computeInverseRotation();
        return inverseRotation_;
    }
    const Axes& localAxes() const {
        if (!(fresh_ & kLocalFresh)) computeLocalAxes();
        return localAxes_;
    }
    const Axes& localInverse() const {
        if (!(fresh_ & kLocalInverseFresh)) computeLocalInverse();
        return localInverse_;
    }
    void computeLocalAxes() const;
    void computeLocalInverse() const;
    // The compute functions fill the cache and return nothing: the caller
    // reads the cached value, which costs less than a value handed back in
    // registers and stored again.
    void computePosition() const;
    void computeAxes() const;
    void computeInverse() const;
    void computeRotation() const;
    void computeInverseRotation() const;
    Vec3 computeScale() const;
    // Every write of the local pose goes through these, so none can miss its invalidation.
    void writeLocalPosition(Vec3 p) {
        localPosition_ = p;
        markStale(kPointMaps);
    }
    // Its own position does not read its rotation or scale, but the
    // children's do; marking it too keeps the invariant simple.
    void writeLocalRotation(Quat q) {
        localRotation_ = q;
        dropLocal();
        markStale(kRotationMaps);
    }
    void writeLocalPose(Vec3 p, Quat q);
    void writeLocalScale(Vec3 s);

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    mutable Vec3 worldPosition_{};
    mutable Axes worldAxes_{};
    mutable Inverse inverse_{};
    // R S and its level inverse S^-1 R^T (1/0 read as 0), as columns.
    mutable Axes localAxes_{};
    mutable Axes localInverse_{};
    mutable Quat worldRotation_{};
    mutable Quat inverseRotation_{};
    mutable Vec3 worldScale_{1, 1, 1};
    std::uint64_t poseStamp_ = 0;
    mutable unsigned char fresh_ = 0;
};

}  // namespace eng
