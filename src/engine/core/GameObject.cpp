/*
 * Carries out the parts of a scene object that touch shared state: changes to layer or activity
 * bump SceneVersion, and activity changes and new components are handed to the Engine, which runs
 * the hooks. Path and activity are worked out by walking up the parents on each call, not stored.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace eng {

GameObject::GameObject(Engine& engine, std::string name)
    : engine_(&engine),
      name_(std::move(name)),
      transform_(*this),
      scene_(engine.activeScene()),
      lifeToken_(std::make_shared<LifeToken>()) {}

GameObject::~GameObject() {
    lifeToken_->alive = false;
    // Cleared here because members die in reverse order: lifeToken_ would otherwise be gone before
    // the component destructors run.
    components_.clear();
}

std::string GameObject::path() const {
    std::string out = name_;
    for (const Transform* t = transform_.parent(); t; t = t->parent()) out = t->gameObject().name() + "/" + out;
    return out;
}

void GameObject::setLayer(int layer) {
    if (layer < 0 || layer > 31) {
        log::error("layer " + std::to_string(layer) + " for '" + path() + "' is outside 0..31: kept " +
                   std::to_string(layer_));
        return;
    }
    if (layer != layer_) SceneVersion::bump();
    layer_ = layer;
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    SceneVersion::bump();
    engine_->refreshSubtree(*this);
}

void GameObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    // Set before componentAttached, whose hooks may already use the object.
    c.object_ = this;
    components_.push_back(std::move(component));
    engine_->componentAttached(c);
}

}  // namespace eng
