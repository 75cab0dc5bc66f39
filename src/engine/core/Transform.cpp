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

void Transform::detachFromParent() {
    if (!parent_) return;
    SceneVersion::bump();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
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
    } else {
        owner_->scene_ = owner_->engine().activeScene();
    }
    if (keepWorldPose) {
        setPosition(worldPos);
        setRotation(worldRot);
        localScale_ = parent ? safeDivide(worldScale, parent->lossyScale()) : worldScale;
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

Vec3 Transform::position() const {
    return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vec3 world) {
    localPosition_ = parent_ ? parent_->inverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::setRotation(Quat world) {
    localRotation_ = normalized(parent_ ? inverse(parent_->rotation()) * world : world);
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    setPosition(p);
    setRotation(q);
}

Vec3 Transform::lossyScale() const {
    return parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_;
}

Vec3 Transform::transformPoint(Vec3 local) const {
    const Vec3 inParent = localPosition_ + localRotation_ * scale(localScale_, local);
    return parent_ ? parent_->transformPoint(inParent) : inParent;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const Vec3 inParent = parent_ ? parent_->inverseTransformPoint(world) : world;
    return safeDivide(inverse(localRotation_) * (inParent - localPosition_), localScale_);
}

Vec3 Transform::transformVector(Vec3 local) const {
    const Vec3 inParent = localRotation_ * scale(localScale_, local);
    return parent_ ? parent_->transformVector(inParent) : inParent;
}

Vec3 Transform::inverseTransformVector(Vec3 world) const {
    const Vec3 inParent = parent_ ? parent_->inverseTransformVector(world) : world;
    return safeDivide(inverse(localRotation_) * inParent, localScale_);
}

void Transform::translate(Vec3 delta, bool inWorld) {
    setPosition(position() + (inWorld ? delta : transformDirection(delta)));
}

void Transform::rotate(Vec3 eulerDegrees, bool inWorld) {
    const Quat q = Quat::fromEuler(eulerDegrees);
    if (inWorld)
        setRotation(q * rotation());
    else
        localRotation_ = normalized(localRotation_ * q);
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
