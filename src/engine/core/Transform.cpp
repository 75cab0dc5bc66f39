#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneVersion.h"

namespace eng {

namespace {
Vec3 safeDivide(Vec3 a, Vec3 b) {
    auto d = [](float x, float y) { return y != 0 ? x / y : 0.0f; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
}  // namespace

// `bits` is a set of k*Fresh bits. Every node that loses a bit moves its
// stamp; one that has none to lose holds no value read since its last drop,
// so its stamp needs no move (poseStamp).
void Transform::dropFresh(unsigned char bits) {
    fresh_ = static_cast<unsigned char>(fresh_ & ~bits);
    ++poseStamp_;
    for (Transform* c : children_) c->markStale(bits);
}

void Transform::writeLocalPose(Vec3 p, Quat q) {
    localPosition_ = p;
    localRotation_ = q;
    dropLocal();
    markStale(kRotationMaps);
}

void Transform::writeLocalScale(Vec3 s) {
    localScale_ = s;
    dropLocal();
    markStale(kScaleFresh | kAxesFresh | kPointMaps);
}

void Transform::detachFromParent() {
    if (!parent_) return;
    SceneVersion::bump();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
    markStale(kAllFresh);
}

void Transform::setParent(Transform* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    if (parent && parent->isChildOf(*this)) return;  // would make a cycle
    const bool wasActive = owner_->activeInHierarchy();
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    detachFromParent();
    SceneVersion::bump();
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(this);
        markStale(kAllFresh);
    } else {
        owner_->scene_ = owner_->engine().activeScene();
    }
    // Marked destroyed, it stays so wherever it goes. Queued on its own, it
    // is freed at the end of the frame even when it leaves the hierarchy of
    // the object whose destruction marked it (a second entry is harmless).
    if (owner_->destroyPending_) owner_->engine().destroyQueue_.push_back(owner_);
    if (keepWorldPose) {
        setPosition(worldPos);
        setRotation(worldRot);
        writeLocalScale(parent ? safeDivide(worldScale, parent->lossyScale()) : worldScale);
    }
    if (wasActive != owner_->activeInHierarchy()) owner_->engine().refreshSubtree(*owner_);
}

Transform* Transform::find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (const Transform* c : at->children_)
            if (c->gameObject().name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(at);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

int Transform::siblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::setSiblingIndex(int index) {
    if (!parent_) return;
    SceneVersion::bump();
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

namespace {
// The columns of the rotation matrix of q: the images of the local x, y and z
// axes, q * right(), q * up(), q * forward() written out. Like q * v, this is
// the unit-quaternion form; local rotations are stored normalized.
void rotationAxes(Quat q, Vec3 (&axes)[3]) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    axes[0] = {1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)};
    axes[1] = {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)};
    axes[2] = {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)};
}
}  // namespace

// The local map is x -> p + R (S x).
void Transform::computeLocalAxes() const {
    Vec3 r[3];
    rotationAxes(localRotation_, r);
    localAxes_ = {r[0] * localScale_.x, r[1] * localScale_.y, r[2] * localScale_.z};
    fresh_ |= kLocalFresh;
}

// Its level inverse x -> S^-1 R^T (x - p) takes 1/0 as 0, as safeDivide
// does: a flattened axis reads 0 rather than infinity or NaN. Row i of
// S^-1 R^T is R's column i over s_i, so column j gathers component j of each.
void Transform::computeLocalInverse() const {
    Vec3 r[3];
    rotationAxes(localRotation_, r);
    const Vec3 a = localScale_.x != 0 ? r[0] / localScale_.x : Vec3{};
    const Vec3 b = localScale_.y != 0 ? r[1] / localScale_.y : Vec3{};
    const Vec3 c = localScale_.z != 0 ? r[2] / localScale_.z : Vec3{};
    localInverse_ = {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}};
    fresh_ |= kLocalInverseFresh;
}

// The origin of world = parent.world * local is parent.point(p), the very
// expression the parent's transformPoint(p) evaluates, so the two agree to
// the bit.
void Transform::computePosition() const {
    worldPosition_ = parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
    fresh_ |= kPositionFresh;
}

void Transform::computeAxes() const {
    const Axes& l = localAxes();
    if (parent_) {
        const Axes& p = parent_->worldAxes();
        worldAxes_ = {p * l.x, p * l.y, p * l.z};
    } else {
        worldAxes_ = l;
    }
    fresh_ |= kAxesFresh;
}

// inverse = level inverse * parent.inverse, composed on its own rather than
// inverted from the world matrix: with a zero scale somewhere above, the
// world matrix has no inverse, and this gives what undoing one level at a
// time does (the flattened axis reads 0 there and below).
void Transform::computeInverse() const {
    const Axes& l = localInverse();
    if (parent_) {
        const Inverse& p = parent_->inverseWorld();
        inverse_ = {{l * p.axes.x, l * p.axes.y, l * p.axes.z}, l * (p.origin - localPosition_)};
    } else {
        inverse_ = {l, l * -localPosition_};
    }
    fresh_ |= kInverseFresh;
}

// Row y of inverse_ as computeInverse builds it: the y component of each
// column l * c is (l.x.y c.x + l.y.y c.y) + l.z.y c.z, and the point's y is
// origin.y + ((row.x w.x + row.y w.y) + row.z w.z), as Axes::operator* and
// the Vec3 sums order them.
float Transform::inverseTransformPointY(Vec3 world) const {
    float rx, ry, rz, originY;
    if (fresh_ & kInverseFresh) {
        rx = inverse_.axes.x.y;
        ry = inverse_.axes.y.y;
        rz = inverse_.axes.z.y;
        originY = inverse_.origin.y;
    } else {
        const Axes& l = localInverse();
        auto rowY = [&l](Vec3 c) { return l.x.y * c.x + l.y.y * c.y + l.z.y * c.z; };
        if (parent_) {
            const Inverse& p = parent_->inverseWorld();
            rx = rowY(p.axes.x);
            ry = rowY(p.axes.y);
            rz = rowY(p.axes.z);
            originY = rowY(p.origin - localPosition_);
        } else {
            rx = l.x.y;
            ry = l.y.y;
            rz = l.z.y;
            originY = rowY(-localPosition_);
        }
    }
    return originY + (rx * world.x + ry * world.y + rz * world.z);
}

void Transform::computeRotation() const {
    worldRotation_ = parent_ ? parent_->rotation() * localRotation_ : localRotation_;
    fresh_ |= kRotationFresh;
}

// Reads rotation() first, so the bit is set only on a node whose rotation
// is fresh: dropping the two together then keeps markStale's invariant.
void Transform::computeInverseRotation() const {
    inverseRotation_ = inverse(rotation());
    fresh_ |= kInverseRotationFresh;
}

// Neither local value depends on the other, so both are worked out first and
// the subtree is marked once (the car body is placed like this every step).
void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    const Vec3 localP = parent_ ? parent_->inverseTransformPoint(p) : p;
    const Quat localQ = normalized(parent_ ? parent_->inverseRotation() * q : q);
    writeLocalPose(localP, localQ);
}

Vec3 Transform::computeScale() const {
    worldScale_ = parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_;
    fresh_ |= kScaleFresh;
    return worldScale_;
}

Vec3 Transform::positionIn(const Transform& ancestor) const {
    if (!isChildOf(ancestor)) return ancestor.inverseTransformPoint(position());
    if (this == &ancestor) return {};
    Vec3 p = localPosition_;
    for (const Transform* at = parent_; at && at != &ancestor; at = at->parent_)
        p = at->localPosition_ + at->localRotation_ * scale(at->localScale_, p);
    return p;
}

void Transform::translate(Vec3 delta, bool inWorld) {
    setPosition(position() + (inWorld ? delta : transformDirection(delta)));
}

void Transform::rotate(Vec3 eulerDegrees, bool inWorld) {
    const Quat q = Quat::fromEuler(eulerDegrees);
    if (inWorld)
        setRotation(q * rotation());
    else
        writeLocalRotation(normalized(localRotation_ * q));
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    const Quat q = Quat::angleAxis(degrees, axis);
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::lookAt(Vec3 worldTarget, Vec3 worldUp) {
    const Vec3 dir = worldTarget - position();
    if (lengthSquared(dir) < 1e-12f) return;
    setRotation(lookRotation(dir, worldUp));
}

}  // namespace eng
