#pragma once
// Scene object: a name, an active flag, a layer, a transform and an ordered
// list of components. Objects are created through the Engine (createObject,
// instantiate) and owned by it; Destroy takes effect at the end of the frame.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneVersion.h"
#include "engine/core/Transform.h"

namespace eng {

class Component;
class Engine;

using SceneId = int;                    // index of a loaded scene
constexpr SceneId kSurvivorScene = -1;  // objects marked to survive scene loads

class GameObject {
public:
    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Engine& engine() const { return *engine_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) {
        name_ = std::move(name);
        SceneVersion::bump();
    }
    // "Root/Child/Leaf", for logs.
    std::string path() const;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // Layer 0..31 (the physics layer matrix and camera masks read it).
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    // Runs created / enabled / disabled hooks of everything whose state changes.
    void setActive(bool active);

    SceneId scene() const { return scene_; }
    bool destroyed() const { return destroyPending_ || !lifeToken_->alive; }

    // --- components --------------------------------------------------------
    // Adds a component. On an active object outside a template build, its
    // created and enabled hooks run before this returns.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "addComponent needs a Component type");
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        static_cast<Component&>(ref).frameHooks_ = Component::frameHooksOf<T>();
        attach(std::move(owned));
        return ref;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    template <class T> T* getComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
        return out;
    }
    // This object first, then each parent, nearest first.
    template <class T> T* getComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* found = t->gameObject().getComponent<T>()) return found;
        return nullptr;
    }
    // This object first, then its children depth first, in order. Inactive
    // objects are skipped unless includeInactive.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* found = getComponent<T>()) return found;
        for (const Transform* c : transform_.children())
            if (T* found = c->gameObject().getComponentInChildren<T>(includeInactive)) return found;
        return nullptr;
    }
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }

    const std::shared_ptr<LifeToken>& lifeToken() const { return lifeToken_; }

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    void attach(std::unique_ptr<Component> component);
    template <class T> void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (T* t : getComponents<T>()) out.push_back(t);
        for (const Transform* c : transform_.children())
            c->gameObject().collectInChildren<T>(out, includeInactive);
    }

    Engine* engine_;
    std::string name_;
    Transform transform_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    SceneId scene_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<LifeToken> lifeToken_;
};

// The life tokens need no look here: the engine runs the disabled hook of
// every component (clearing hookEnabled_) before it marks it or its object
// dead, and frees both right after, so a component with its enabled hook in
// effect always has both alive. Destruction marked this frame still counts.
// The one exception is the engine's own teardown: an object made by an
// onDestroyed hook during ~Engine's last destruction pass is freed by the
// object list's destructor without its disabled hooks, so a component's
// destructor must not ask a sibling whether it is active and enabled.
inline bool Component::isActiveAndEnabled() const {
    return hookEnabled_ && !destroyPending_ && !object_->destroyPending_;
}

// In line: physics, sound and the car code ask for their transform many
// times a step.
inline Transform& Component::transform() const { return object_->transform(); }
template <class T> T* Component::getComponent() const { return object_->getComponent<T>(); }
template <class T> T* Component::getComponentInParent() const { return object_->getComponentInParent<T>(); }
template <class T> T* Component::getComponentInChildren(bool includeInactive) const {
    return object_->getComponentInChildren<T>(includeInactive);
}

}  // namespace eng
