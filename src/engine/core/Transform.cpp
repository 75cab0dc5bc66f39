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

// `bits` is a set of k*Fresh bits; clearing positions clears kPositionHeld
// with them, since the walk leaves no fresh position in the subtree. Every
// node that loses a bit moves its stamp; one that has none to lose holds no
// value read since its last drop, so its stamp needs no move (poseStamp).
void Transform::markStale(unsigned char bits) {
    const unsigned char clear = (bits & kPositionFresh) ? (bits | kPositionHeld) : bits;
    if (!(fresh_ & clear)) return;  // nothing of these fresh here, nor below (invariants in the header)
    fresh_ = static_cast<unsigned char>(fresh_ & ~clear);
    ++poseStamp_;
    for (Transform* c : children_) c->markStale(bits);
}

void Transform::writeLocalPosition(Vec3 p) {
    localPosition_ = p;
    markStale(kPositionFresh);
}

void Transform::writeLocalRotation(Quat q) {
    localRotation_ = q;
    fresh_ = static_cast<unsigned char>(fresh_ & ~kInverseFresh);
    // Its own position does not read its rotation, but the children's do;
    // marking it too keeps the invariants simple.
    markStale(kRotationFresh | kPositionFresh);
}

void Transform::writeLocalPose(Vec3 p, Quat q) {
    localPosition_ = p;
    localRotation_ = q;
    fresh_ = static_cast<unsigned char>(fresh_ & ~kInverseFresh);
    markStale(kRotationFresh | kPositionFresh);
}

void Transform::writeLocalScale(Vec3 s) {
    localScale_ = s;
    markStale(kScaleFresh | kPositionFresh);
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

bool Transform::isChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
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

// The world position is the parent's point transform of the local position,
// which walks the chain level by level; the parent's cached world pose is not
// used because rotating and offsetting by it rounds differently.
Vec3 Transform::computePosition() const {
    worldPosition_ = parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
    fresh_ |= kPositionFresh | kPositionHeld;
    for (const Transform* a = parent_; a && !(a->fresh_ & kPositionHeld); a = a->parent_) a->fresh_ |= kPositionHeld;
    return worldPosition_;
}

void Transform::setPosition(Vec3 world) {
    writeLocalPosition(parent_ ? parent_->inverseTransformPoint(world) : world);
}

Quat Transform::computeRotation() const {
    worldRotation_ = parent_ ? parent_->rotation() * localRotation_ : localRotation_;
    fresh_ |= kRotationFresh;
    return worldRotation_;
}

void Transform::setRotation(Quat world) {
    writeLocalRotation(normalized(parent_ ? inverse(parent_->rotation()) * world : world));
}

// Neither local value depends on the other, so both are worked out first and
// the subtree is marked once (the car body is placed like this every step).
void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    const Vec3 localP = parent_ ? parent_->inverseTransformPoint(p) : p;
    const Quat localQ = normalized(parent_ ? inverse(parent_->rotation()) * q : q);
    writeLocalPose(localP, localQ);
}

Vec3 Transform::computeScale() const {
    worldScale_ = parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_;
    fresh_ |= kScaleFresh;
    return worldScale_;
}

Vec3 Transform::transformPoint(Vec3 local) const {
    const Vec3 inParent = localPosition_ + localRotation_ * scale(localScale_, local);
    return parent_ ? parent_->transformPoint(inParent) : inParent;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const Vec3 inParent = parent_ ? parent_->inverseTransformPoint(world) : world;
    return safeDivide(localInverse() * (inParent - localPosition_), localScale_);
}

Vec3 Transform::positionIn(const Transform& ancestor) const {
    if (!isChildOf(ancestor)) return ancestor.inverseTransformPoint(position());
    if (this == &ancestor) return {};
    Vec3 p = localPosition_;
    for (const Transform* at = parent_; at && at != &ancestor; at = at->parent_)
        p = at->localPosition_ + at->localRotation_ * scale(at->localScale_, p);
    return p;
}

Vec3 Transform::transformVector(Vec3 local) const {
    const Vec3 inParent = localRotation_ * scale(localScale_, local);
    return parent_ ? parent_->transformVector(inParent) : inParent;
}

Vec3 Transform::inverseTransformVector(Vec3 world) const {
    const Vec3 inParent = parent_ ? parent_->inverseTransformVector(world) : world;
    return safeDivide(localInverse() * inParent, localScale_);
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
