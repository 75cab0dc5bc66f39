#include "engine/core/Engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/core/SceneVersion.h"

namespace eng {

namespace {
std::uint64_t gEnginesMade = 0;

std::string lastSegment(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

Engine::Engine() : id_(++gEnginesMade) {
    if (current_) log::error("a second Engine was made while one is current: the newest one is current now");
    current_ = this;
    Time::detail::current = &time_;
}

Engine::~Engine() {
    // Everything still alive gets its disabled and destroyed hooks, in the
    // same order as a scene unload.
    for (const auto& o : objects_)
        if (!o->transform().parent()) destroy(*o);
    destroyPending();
    systems_.clear();
    ++systemsVersion_;
    listPhaseSlots();
    while (!ownedSystems_.empty()) ownedSystems_.pop_back();  // newest first
    if (current_ == this) {
        current_ = nullptr;
        Time::detail::current = nullptr;
    }
}

void Engine::noCurrent() {
    throw std::logic_error("no Engine is running: create an eng::Engine before using game time or objects");
}

// --- objects -----------------------------------------------------------------

GameObject& Engine::createObject(std::string name, Transform* parent) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& o = *owned;
    objects_.push_back(std::move(owned));
    if (parent) {
        o.transform_.parent_ = parent;
        parent->children_.push_back(&o.transform_);
    }
    if (buildDepth_ > 0) builtRoots_.push_back(&o);
    SceneVersion::bump();
    return o;
}

void Engine::destroy(GameObject& object) {
    if (object.destroyPending_) return;
    std::vector<GameObject*> subtree;
    collectHierarchy(object, subtree);
    for (GameObject* o : subtree) o->destroyPending_ = true;
    destroyQueue_.push_back(&object);
    SceneVersion::bump();
}

void Engine::destroy(Component& component) {
    if (component.destroyPending_) return;
    component.destroyPending_ = true;
    destroyComponentQueue_.push_back(&component);
    SceneVersion::bump();
}

void Engine::markSurvivor(GameObject& object) {
    GameObject& root = object.transform().root().gameObject();
    root.scene_ = kSurvivorScene;
}

GameObject* Engine::find(std::string_view name) const {
    for (const auto& o : objects_)
        if (!o->destroyed() && o->name() == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::rootObjects() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (!o->transform().parent() && !o->destroyed()) out.push_back(o.get());
    return out;
}

void Engine::collectHierarchy(GameObject& root, std::vector<GameObject*>& out) const {
    out.push_back(&root);
    for (Transform* c : root.transform().children()) collectHierarchy(c->gameObject(), out);
}

// --- component lifecycle -------------------------------------------------------

// A component marked destroyed, itself or through its object, gets no hook
// but the disabled and destroyed hooks of the end of the frame: neither
// created nor enabled may start again after the mark, or a destroyed hook
// could be followed by an enabled one with no disabled hook to undo it.
bool Engine::shouldBeEnabled(const Component& c) const {
    return c.enabled_ && c.created_ && !c.destroyPending_ && !c.object_->destroyPending_ &&
           c.object_->activeInHierarchy();
}

void Engine::componentAttached(Component& c) {
    SceneVersion::bump();
    c.attachOrder_ = ++componentsAttached_;
    components_.push_back(&c);
    if (c.frameHooks_ & Component::kPhysicsStepHook) physicsStepComponents_.push_back(&c);
    if (c.frameHooks_ & Component::kFrameHook) frameComponents_.push_back(&c);
    if (c.frameHooks_ & Component::kLateFrameHook) lateFrameComponents_.push_back(&c);
    if (buildDepth_ > 0 || !c.object_->activeInHierarchy()) return;
    runCreated(c);
    runEnabled(c);
}

void Engine::runCreated(Component& c) {
    if (c.created_ || c.destroyPending_ || c.object_->destroyPending_) return;
    c.created_ = true;
    guarded(&c, "onCreated", [&] { c.onCreated(); });
}

void Engine::runEnabled(Component& c) {
    if (c.hookEnabled_ || !shouldBeEnabled(c)) return;
    c.hookEnabled_ = true;
    if (!c.started_) pendingStart_.push_back(&c);
    guarded(&c, "onEnabled", [&] { c.onEnabled(); });
}

void Engine::runDisabled(Component& c) {
    if (!c.hookEnabled_) return;
    c.hookEnabled_ = false;
    guarded(&c, "onDisabled", [&] { c.onDisabled(); });
}

void Engine::ensureStarted(Component& c) {
    if (c.started_) return;
    c.started_ = true;
    guarded(&c, "onStarted", [&] { c.onStarted(); });
}

void Engine::refreshSubtree(GameObject& root) {
    if (buildDepth_ > 0) return;  // the build's own pass will see the final state
    std::vector<GameObject*> objs;
    collectHierarchy(root, objs);
    std::vector<Component*> comps;
    for (GameObject* o : objs)
        for (const auto& c : o->components_) comps.push_back(c.get());
    // Two passes so that every created hook of a newly active hierarchy runs
    // before any enabled hook in it.
    for (Component* c : comps)
        if (!c->created_ && !c->destroyPending_ && c->object_->activeInHierarchy()) runCreated(*c);
    for (Component* c : comps) {
        if (shouldBeEnabled(*c)) {
            runEnabled(*c);
        } else if (c->hookEnabled_) {
            runDisabled(*c);
        }
        if (!c->object_->activeInHierarchy()) c->stopAllRoutines();
    }
}

void Engine::runPendingCreation() {
    std::vector<GameObject*> built;
    built.swap(builtRoots_);
    std::unordered_set<GameObject*> builtSet(built.begin(), built.end());
    std::vector<GameObject*> order;
    for (GameObject* o : built) {
        const Transform* p = o->transform().parent();
        if (p && builtSet.count(&p->gameObject())) continue;  // reached from its built parent
        collectHierarchy(*o, order);
    }
    std::vector<Component*> comps;
    for (GameObject* o : order)
        for (const auto& c : o->components_)
            if (!c->created_) comps.push_back(c.get());
    for (Component* c : comps)
        if (!c->destroyPending_ && c->object_->activeInHierarchy()) runCreated(*c);
    for (Component* c : comps) runEnabled(*c);
}

// --- templates and assets ------------------------------------------------------------

void Engine::registerTemplate(std::string path, TemplateBuilder build) { templates_[std::move(path)] = std::move(build); }

bool Engine::hasTemplate(std::string_view path) const { return templates_.find(path) != templates_.end(); }

Template Engine::loadTemplate(std::string_view path) const {
    auto it = templates_.find(path);
    if (it == templates_.end()) return Template{std::string(path), {}};
    return Template{it->first, it->second};
}

GameObject& Engine::instantiate(const Template& t, Vec3 position, Quat rotation) {
    GameObject& root = instantiate(t, nullptr);
    root.transform().setPositionAndRotation(position, rotation);
    return root;
}

GameObject& Engine::instantiate(const Template& t, Transform* parent) {
    if (!t)
        throw TemplateError("no template at " + (t.path.empty() ? std::string("(empty path)") : t.path) +
                            ": register it with Engine::registerTemplate (game content: src/content)");
    ++buildDepth_;
    GameObject* root = nullptr;
    try {
        root = &createObject(lastSegment(t.path), parent);
        t.build(*root);
    } catch (...) {
        --buildDepth_;
        if (buildDepth_ == 0) runPendingCreation();
        throw;
    }
    --buildDepth_;
    if (buildDepth_ == 0) runPendingCreation();
    return *root;
}

// --- scenes -----------------------------------------------------------------------

void Engine::registerScene(std::string name, SceneBuilder build) { scenes_[std::move(name)] = std::move(build); }

bool Engine::hasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

void Engine::loadScene(std::string name) {
    if (!hasScene(name)) {
        log::error("no scene named '" + name + "': register it with Engine::registerScene; staying in '" +
                   activeSceneName_ + "'");
        return;
    }
    pendingScene_ = std::move(name);
    scenePending_ = true;
}

void Engine::loadSceneNow(const std::string& name) {
    if (!hasScene(name)) {
        log::error("no scene named '" + name + "': register it with Engine::registerScene; staying in '" +
                   activeSceneName_ + "'");
        return;
    }
    runSceneLoad(name);
}

void Engine::runSceneLoad(const std::string& name) {
    for (const auto& o : objects_)
        if (!o->transform().parent() && o->scene_ != kSurvivorScene) destroy(*o);
    destroyPending();
    for (auto& s : systems_) s.system->onSceneUnloaded(*this);
    activeScene_ = nextScene_++;
    activeSceneName_ = name;
    const SceneBuilder build = scenes_.find(name)->second;
    ++buildDepth_;
    try {
        build(*this);
    } catch (const std::exception& e) {
        log::error("scene '" + name + "' failed to build: " + e.what());
    }
    --buildDepth_;
    if (buildDepth_ == 0) runPendingCreation();
    log::info("scene '" + name + "' loaded");
}

// --- frame -------------------------------------------------------------------------

void Engine::addSystem(EngineSystem* system, int order, std::uint8_t phases) {
    removeSystem(system);  // notes in removedWalked_ whether the walk going on called it
    ++systemsVersion_;
    std::uint64_t walked = 0;
    for (const auto& [removed, walk] : removedWalked_)
        if (removed == system) walked = walk;
    systems_.push_back({system, order, phases, walked});
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](const SystemSlot& a, const SystemSlot& b) { return a.order < b.order; });
    listPhaseSlots();
}

void Engine::removeSystem(EngineSystem* system) {
    ++systemsVersion_;
    std::erase_if(removedWalked_, [&](const auto& r) { return r.second != systemWalks_; });
    for (const SystemSlot& s : systems_)
        if (s.system == system && s.walked != 0 && s.walked == systemWalks_) removedWalked_.emplace_back(system, s.walked);
    std::erase_if(systems_, [&](const SystemSlot& s) { return s.system == system; });
    listPhaseSlots();
}

void Engine::listPhaseSlots() {
    for (std::size_t k = 0; k < kFramePhases; ++k) {
        phaseSlots_[k].clear();
        for (std::size_t i = 0; i < systems_.size(); ++i)
            if (systems_[i].phases & (1u << k)) phaseSlots_[k].push_back(static_cast<std::uint32_t>(i));
    }
}

void Engine::postMessage(std::string objectName, std::string operation, std::string text) {
    messages_.post(std::move(objectName), std::move(operation), std::move(text));
}

void Engine::logHookError(Component* component, const char* hook, const char* what) {
    std::string where = component ? component->typeName() : std::string("engine");
    std::string object = component && component->object_ ? component->object_->path() : std::string("-");
    log::error(std::string("exception in ") + hook + " of " + where + " on '" + object + "': " + what);
}

template <class F> void Engine::walkComponents(std::vector<Component*>& list, const char* hook, F&& call) {
    // Index loop over the size at the start: components added by a hook wait
    // for the next walk, and nothing is freed before the end of the frame.
    // The frame's starters ran before the frame walk, so one not started yet
    // was turned on by a hook since (an earlier frame hook enabled it, a frame
    // hook or routine added it before the late walk): it starts here, at its
    // place, as the physics-step walk starts its own, and its hook runs only
    // if its started hook left it on.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c->isActiveAndEnabled()) continue;
        if (!c->started_) [[unlikely]] {
            ensureStarted(*c);
            if (!c->isActiveAndEnabled()) continue;
        }
        guarded(c, hook, [&] { call(*c); });
    }
}

// In system order. The name is only asked for when an error is logged (a
// virtual call per system and hook saved on every frame), and a system whose
// class leaves this phase to EngineSystem's empty hook is not visited: most
// systems take part in one or two of the five phases. A hook may add or
// remove systems (a click in the UI phase that makes the first host-answer
// timer, order 0), which re-sorts systems_ under the walk: from then on it
// goes on from the place after the one just called, by order, not by index,
// so a system is called at most once a phase and none after that place is
// skipped. One added before that place takes part from the next walk on.
template <class F> void Engine::walkSystems(EngineSystem::FramePhase phase, F&& call) {
    const auto callOne = [&](EngineSystem* s) {
        try {
            call(*s);
        } catch (const std::exception& e) {
            logHookError(nullptr, s->systemName(), e.what());
        } catch (...) {
            logHookError(nullptr, s->systemName(), "unknown exception");
        }
    };
    const std::uint64_t version = systemsVersion_;
    const std::uint64_t walk = ++systemWalks_;
    const std::vector<std::uint32_t>& slots = phaseSlots_[static_cast<std::size_t>(std::countr_zero(
        static_cast<unsigned>(phase)))];
    for (std::size_t k = 0; k < slots.size(); ++k) {
        SystemSlot& slot = systems_[slots[k]];
        slot.walked = walk;
        int order = slot.order;
        callOne(slot.system);
        if (systemsVersion_ == version) continue;
        // Rare: each call may change the list again, so look afresh every
        // time for the first system of this phase not called in this walk
        // whose order does not come before the last one called.
        for (;;) {
            const auto next = std::find_if(systems_.begin(), systems_.end(), [&](const SystemSlot& s) {
                return (s.phases & phase) && s.walked != walk && s.order >= order;
            });
            if (next == systems_.end()) return;
            next->walked = walk;
            order = next->order;
            callOne(next->system);
        }
    }
}

// For a component found active and enabled. Its started hook may disable or
// destroy it, so that is asked again after a start; one that had started
// already has run no hook since the walk's own test.
[[gnu::always_inline]] inline void Engine::startAndStep(Component& c) {
    if (!c.started_) {
        ensureStarted(c);
        if (!c.isActiveAndEnabled()) return;
    }
    c.onPhysicsStep();
}

// The physics-step walk also starts components on the way (started comes
// before a component's first physics-step hook), and that reaches components
// without an onPhysicsStep of their own. Those only wait to start when
// pendingStart_ holds something, so the walk takes the short list while it
// is empty and goes on over every component, from the one just run, once a
// hook has enabled or added one.
void Engine::walkPhysicsStep() {
    const std::size_t n = components_.size();
    if (!pendingStart_.empty()) {
        physicsStepFrom(0, n);
        return;
    }
    const std::size_t m = physicsStepComponents_.size();
    for (std::size_t i = 0; i < m; ++i) {
        Component* c = physicsStepComponents_[i];
        if (!c->isActiveAndEnabled()) continue;
        guarded(c, "onPhysicsStep", [&] { startAndStep(*c); });
        if (!pendingStart_.empty()) {
            const auto at = std::find(components_.begin(), components_.begin() + static_cast<std::ptrdiff_t>(n), c);
            physicsStepFrom(static_cast<std::size_t>(at - components_.begin()) + 1, n);
            return;
        }
    }
}

void Engine::physicsStepFrom(std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
        Component* c = components_[i];
        if (!c->isActiveAndEnabled()) continue;
        guarded(c, "onPhysicsStep", [&] { startAndStep(*c); });
    }
}

void Engine::deliverMessages() {
    for (HostMessage& m : messages_.drain()) {
        GameObject* target = find(m.objectName);
        if (!target) {
            log::error("message call " + m.operation + "(\"" + m.text + "\") to missing object '" + m.objectName +
                       "' dropped");
            continue;
        }
        std::vector<Component*> comps;
        for (const auto& c : target->components_) comps.push_back(c.get());
        bool handled = false;
        for (Component* c : comps) {
            if (c->destroyed()) continue;
            const Component::MessageHandler* h = c->messageHandler(m.operation);
            if (!h) continue;
            handled = true;
            Component::MessageHandler handler = *h;  // the handler may re-register
            guarded(c, m.operation.c_str(), [&] { handler(m.text); });
        }
        if (!handled)
            log::error("message call " + m.operation + " to '" + m.objectName +
                       "' dropped: no component there registered that operation");
    }
}

void Engine::physicsStep() {
    time_.inPhysicsStep = true;
    time_.fixedTime += time_.fixedDeltaTime;
    time_.deltaTime = time_.fixedDeltaTime;
    walkPhysicsStep();
    walkSystems(EngineSystem::kPhysicsAdvancePhase, [&](EngineSystem& s) { s.onPhysicsAdvance(*this, time_.fixedDeltaTime); });
    walkSystems(EngineSystem::kPhysicsEventsPhase, [&](EngineSystem& s) { s.onPhysicsEvents(*this); });
    time_.deltaTime = time_.frameDeltaTime;
    time_.inPhysicsStep = false;
}

void Engine::startPending() {
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c->started_ && c->isActiveAndEnabled()) ensureStarted(*c);
    }
    pendingStart_.clear();
}

void Engine::listRoutineOwner(Component& c) {
    const auto attachedBefore = [](std::uint64_t order, const Component* o) { return order < o->attachOrder_; };
    c.routineListed_ = true;
    routineOwners_.insert(std::upper_bound(routineOwners_.begin(), routineOwners_.end(), c.attachOrder_, attachedBefore),
                          &c);
}

// Visits the components with routines in attach order, as a walk over every
// component would: those attached during the walk wait for the next frame,
// and one that starts its first routine during the walk is still visited if
// its place comes later. A routine may start another anywhere in the list, so
// the walk finds its next owner by attach order, not by index: the list is in
// attach order, so while it still holds the owner just stepped at its place
// the next one is simply the following entry, and only a list that moved
// under the walk is searched. An owner found without routines leaves the list
// until it starts one again.
void Engine::stepRoutines() {
    const auto attachedBefore = [](std::uint64_t order, const Component* o) { return order < o->attachOrder_; };
    const std::uint64_t newest = componentsAttached_;
    std::size_t next = 0;  // the first owner attached after the last one visited
    for (;;) {
        if (next == routineOwners_.size() || routineOwners_[next]->attachOrder_ > newest) return;
        Component* c = routineOwners_[next];
        if (c->routines_.empty()) {
            c->routineListed_ = false;
            routineOwners_.erase(routineOwners_.begin() + static_cast<std::ptrdiff_t>(next));
            continue;
        }
        if (!c->destroyed() && c->object_->activeInHierarchy()) c->stepRoutines(*this);
        if (next < routineOwners_.size() && routineOwners_[next] == c) {
            ++next;
        } else {
            next = static_cast<std::size_t>(
                std::upper_bound(routineOwners_.begin(), routineOwners_.end(), c->attachOrder_, attachedBefore) -
                routineOwners_.begin());
        }
    }
}

void Engine::runFrame(float realSeconds) {
    TimeState& t = time_;
    ++t.frameCount;
    // std::max lets a NaN through, and one NaN frame would leave every clock
    // and the physics accumulator NaN for good: no physics step would run
    // again and no timed wait would end. An infinity would leave the real
    // clock infinite. Neither says how long the frame took, so it took 0 s.
    if (!(realSeconds > 0.0f) || !std::isfinite(realSeconds)) realSeconds = 0.0f;
    t.unscaledDeltaTime = realSeconds;
    t.unscaledTime += realSeconds;
    t.frameDeltaTime = std::min(realSeconds, t.maximumDeltaTime) * t.timeScale;
    t.deltaTime = t.frameDeltaTime;
    t.time += t.frameDeltaTime;

    walkSystems(EngineSystem::kFrameBeginPhase, [&](EngineSystem& s) { s.onFrameBegin(*this); });
    deliverMessages();

    t.accumulator += t.frameDeltaTime;
    // New components start before their first physics step as well as before
    // their first frame hook.
    if (t.accumulator >= t.fixedDeltaTime) startPending();
    int steps = 0;
    while (t.accumulator >= t.fixedDeltaTime && steps < t.maxPhysicsStepsPerFrame) {
        t.accumulator -= t.fixedDeltaTime;
        physicsStep();
        ++steps;
    }
    // Past the cap the rest is dropped: the game slows down instead of
    // spending ever longer frames catching up.
    if (t.accumulator >= t.fixedDeltaTime) t.accumulator = 0;

    startPending();
    walkComponents(frameComponents_, "onFrame", [](Component& c) { c.onFrame(); });
    stepRoutines();
    walkComponents(lateFrameComponents_, "onLateFrame", [](Component& c) { c.onLateFrame(); });
    walkSystems(EngineSystem::kFrameEndPhase, [&](EngineSystem& s) { s.onFrameEnd(*this); });
    const float interpolation = static_cast<float>(t.accumulator / t.fixedDeltaTime);
    walkSystems(EngineSystem::kDrawPhase, [&](EngineSystem& s) { s.onDraw(*this, interpolation); });
    // Asked here: most frames destroy nothing, and the call is dearer than the look.
    if (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) destroyPending();
    if (scenePending_) {
        scenePending_ = false;
        runSceneLoad(pendingScene_);
    }
}

void Engine::runFrames(int frames, float frameSeconds) {
    for (int i = 0; i < frames; ++i) runFrame(frameSeconds);
}

void Engine::runFor(float gameSeconds, float frameSeconds) {
    const double end = time_.time + gameSeconds - 1e-6;
    while (time_.time < end) {
        const double before = time_.time;
        runFrame(frameSeconds);
        if (time_.time <= before) break;  // time scale 0: game time cannot advance
    }
}
}  // namespace eng
