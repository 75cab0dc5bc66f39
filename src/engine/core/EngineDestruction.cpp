// Deferred destruction: the end-of-frame pass that runs the disabled and
// destroyed hooks of everything marked destroyed and frees it (the rules are
// in docs/engine.md, "Hooks of a component").
#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/SceneVersion.h"

namespace eng {

template <class Pred> void Engine::dropComponents(Pred gone) {
    for (std::vector<Component*>* list : {&components_, &pendingStart_, &physicsStepComponents_, &frameComponents_,
                                          &lateFrameComponents_, &routineOwners_, &destroyComponentQueue_})
        std::erase_if(*list, gone);
}

void Engine::forgetComponent(Component* c) {
    dropComponents([c](Component* x) { return x == c; });
}

void Engine::destroyPending() {
    // Destroyed hooks may destroy more; loop until nothing is queued.
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        std::vector<Component*> comps;
        comps.swap(destroyComponentQueue_);
        for (Component* c : comps) destroyComponentNow(*c);

        std::vector<GameObject*> queued;
        queued.swap(destroyQueue_);
        std::vector<GameObject*> dying;
        std::unordered_set<GameObject*> dyingSet;
        for (GameObject* o : queued) {
            // A child queued with its parent goes with the parent.
            if (!o->lifeToken_->alive || dyingSet.count(o)) continue;
            std::vector<GameObject*> sub;
            collectHierarchy(*o, sub);
            // A hook of a subtree taken earlier in this round may have moved
            // one of its objects under this one: it has had its hooks.
            if (!dyingSet.empty()) std::erase_if(sub, [&](GameObject* g) { return dyingSet.count(g) != 0; });
            destroyHierarchyHooks(sub);
            o->transform_.detachFromParent();
            for (GameObject* g : sub)
                if (dyingSet.insert(g).second) dying.push_back(g);
        }
        if (dying.empty()) continue;
        SceneVersion::bump();
        for (GameObject* g : dying) {
            g->lifeToken_->alive = false;
            for (const auto& c : g->components_) c->lifeToken_->alive = false;
        }
        cutDyingLinks(dying);
        dropComponents([](Component* c) { return !c->lifeToken_->alive; });
        // A hook may have queued one that went in this round: moved out of
        // its subtree (Transform::setParent queues it), or destroyed on its
        // own while in a subtree already taken but not marked (it was moved
        // under a destroyed object after the destroy call).
        std::erase_if(destroyQueue_, [&](GameObject* g) { return dyingSet.count(g) != 0; });
        std::erase_if(objects_, [](const std::unique_ptr<GameObject>& g) { return !g->lifeToken_->alive; });
    }
}

// The subtrees were taken before their hooks ran, and a hook may have moved
// an object across their edge or made one under a dying object. One moved
// out had its hooks as part of the subtree and dies with it, so it leaves its
// new, live parent. One that is under a dying object now had no hooks yet: it
// leaves that parent and goes in the next round, with its hooks, as if
// destroyed on its own. Either way no live object keeps a freed parent or
// child. Called once `dying` is marked dead: what is still alive here lies
// outside this round.
void Engine::cutDyingLinks(const std::vector<GameObject*>& dying) {
    for (GameObject* g : dying) {
        const Transform* parent = g->transform_.parent();
        if (parent && parent->gameObject().lifeToken_->alive) g->transform_.detachFromParent();
        const std::vector<Transform*> children = g->transform_.children();
        for (Transform* c : children) {
            GameObject& child = c->gameObject();
            if (!child.lifeToken_->alive) continue;
            c->detachFromParent();
            if (child.destroyPending_)
                destroyQueue_.push_back(&child);  // marked with a subtree it has left since
            else
                destroy(child);
        }
    }
}

void Engine::destroyHierarchyHooks(const std::vector<GameObject*>& sub) {
    // Disabled hooks of the whole hierarchy first, then destroyed hooks, so a
    // destroyed hook still finds its siblings intact. An object moved under
    // a destroyed one after the destroy call goes with it unmarked: it is
    // marked here, so no hook of the pass can give it a created or enabled
    // hook after its disabled hooks have run.
    for (GameObject* g : sub) g->destroyPending_ = true;
    for (GameObject* g : sub)
        for (std::size_t i = 0; i < g->components_.size(); ++i) {
            Component& c = *g->components_[i];
            runDisabled(c);
            c.stopAllRoutines();
        }
    for (GameObject* g : sub)
        for (std::size_t i = 0; i < g->components_.size(); ++i) {
            Component& c = *g->components_[i];
            if (c.created_ && c.lifeToken_->alive) guarded(&c, "onDestroyed", [&] { c.onDestroyed(); });
        }
    const std::vector<SystemSlot> systems = systems_;
    for (GameObject* g : sub)
        for (const SystemSlot& s : systems)
            guarded(nullptr, s.system->systemName(), [&] { s.system->onObjectDestroyed(*g); });
}

void Engine::destroyComponentNow(Component& c) {
    if (!c.lifeToken_->alive) return;
    runDisabled(c);
    c.stopAllRoutines();
    if (c.created_) guarded(&c, "onDestroyed", [&] { c.onDestroyed(); });
    c.lifeToken_->alive = false;
    SceneVersion::bump();
    Component* raw = &c;
    forgetComponent(raw);
    auto& list = c.object_->components_;
    std::erase_if(list, [&](const std::unique_ptr<Component>& p) { return p.get() == raw; });
}

}  // namespace eng
