#pragma once
// The engine: owns the scene objects, runs the frame, loads scenes and
// templates, keeps game time and delivers host message calls.
//
// One Engine is current per process (tests make a fresh one per case). Game
// code reaches it through Engine::current() or through its objects.
// The frame order, hook rules and ownership are written down in docs/engine.md.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/HostMessages.h"
#include "engine/core/Time.h"

namespace eng {

// Builds the content of a template under its root object: adds components,
// children and field values. Hooks run after the whole build (created hooks
// first, then enabled hooks).
using TemplateBuilder = std::function<void(GameObject& root)>;
using SceneBuilder = std::function<void(Engine& engine)>;

// A template found by path. Empty when no template is registered there.
struct Template {
    std::string path;
    TemplateBuilder build;
    explicit operator bool() const { return static_cast<bool>(build); }
};

class TemplateError : public std::runtime_error {
    using runtime_error::runtime_error;
};

// A platform service that takes part in the frame (physics world, input,
// sound, drawing). Phases are called in `order` (lower first) within a phase.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual const char* systemName() const = 0;
    virtual void onFrameBegin(Engine&) {}                 // before messages: poll input
    virtual void onPhysicsAdvance(Engine&, float /*dt*/) {}  // after the physics-step hooks
    virtual void onPhysicsEvents(Engine&) {}              // after the advance: collision and trigger hooks
    virtual void onFrameEnd(Engine&) {}                   // after late frame hooks: sound, particles
    virtual void onDraw(Engine&, float /*interpolation*/) {}  // windowed drawing; 0..1 between physics steps
    virtual void onObjectDestroyed(GameObject&) {}        // before the object is freed
    virtual void onSceneUnloaded(Engine&) {}

    // The frame phases a class overrides. A system the engine makes itself
    // (Engine::ownSystem, systemOrCreate) is known by its type, and the frame
    // walks skip it in the phases it leaves to the empty hooks above; one
    // added by pointer (addSystem) is called in every phase.
    enum FramePhase : std::uint8_t {
        kFrameBeginPhase = 1,
        kPhysicsAdvancePhase = 2,
        kPhysicsEventsPhase = 4,
        kFrameEndPhase = 8,
        kDrawPhase = 16,
        kEveryPhase = 31
    };
    template <class T> static constexpr std::uint8_t framePhasesOf();
};

// A phase counts as overridden unless &T::hook still names EngineSystem's own
// function (an override in a base class between counts, and so does one the
// engine cannot name because it is private).
template <class T> constexpr std::uint8_t EngineSystem::framePhasesOf() {
    using Base = EngineSystem;
    std::uint8_t phases = 0;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::onFrameBegin), void (Base::*)(Engine&)>; })
        phases |= kFrameBeginPhase;
    if constexpr (!requires {
                      requires std::is_same_v<decltype(&T::onPhysicsAdvance), void (Base::*)(Engine&, float)>;
                  })
        phases |= kPhysicsAdvancePhase;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::onPhysicsEvents), void (Base::*)(Engine&)>; })
        phases |= kPhysicsEventsPhase;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::onFrameEnd), void (Base::*)(Engine&)>; })
        phases |= kFrameEndPhase;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::onDraw), void (Base::*)(Engine&, float)>; })
        phases |= kDrawPhase;
    return phases;
}

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // In line: game code reaches the engine (and its services) this way many
    // times a frame.
    static Engine& current() {
        if (!current_) [[unlikely]] noCurrent();
        return *current_;
    }
    static bool hasCurrent() { return current_ != nullptr; }

    // --- objects -------------------------------------------------------------
    // A new, active, empty object in the active scene (or under `parent`).
    GameObject& createObject(std::string name, Transform* parent = nullptr);
    // Destroyed at the end of the frame, with its children.
    void destroy(GameObject& object);
    void destroy(Component& component);
    // The object's root survives scene loads.
    void markSurvivor(GameObject& object);
    // First active object with this name in the loaded scenes; nullptr if none.
    GameObject* find(std::string_view name) const;
    std::vector<GameObject*> rootObjects() const;

    template <class T> T* findObjectOfType(bool includeInactive = false) const {
        for (const auto& o : objects_) {
            if (o->destroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
            if (T* t = o->getComponent<T>()) return t;
        }
        return nullptr;
    }
    template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& o : objects_) {
            if (o->destroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
            for (T* t : o->getComponents<T>()) out.push_back(t);
        }
        return out;
    }

    // --- templates -------------------------------------------------------------
    void registerTemplate(std::string path, TemplateBuilder build);
    bool hasTemplate(std::string_view path) const;
    Template loadTemplate(std::string_view path) const;
    // Builds the template at a world pose; throws TemplateError naming the path
    // when the template is empty.
    GameObject& instantiate(const Template& t, Vec3 position, Quat rotation);
    // Builds the template under `parent` (nullptr: scene root) at its own local pose.
    GameObject& instantiate(const Template& t, Transform* parent = nullptr);

    // Assets that are not objects (settings objects, material tables): made
    // once by their factory on first load and shared afterwards.
    template <class T> void registerAsset(std::string path, std::function<std::shared_ptr<T>()> make) {
        // insert_or_assign: a slot has no default (type_index has none).
        assets_.insert_or_assign(std::move(path), AssetSlot{std::type_index(typeid(T)),
                                                            [make] { return std::any(make()); }, {}});
    }
    template <class T> std::shared_ptr<T> loadAsset(std::string_view path) {
        auto it = assets_.find(std::string(path));
        if (it == assets_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
        if (!it->second.value.has_value()) it->second.value = it->second.make();
        return std::any_cast<std::shared_ptr<T>>(it->second.value);
    }

    // --- scenes ------------------------------------------------------------------
    void registerScene(std::string name, SceneBuilder build);
    bool hasScene(std::string_view name) const;
    // Takes effect at the end of the frame. An unknown name is a logged error
    // and the current scene stays.
    void loadScene(std::string name);
    // Loads at once (start-up before the first frame, tests). Not from a hook.
    void loadSceneNow(const std::string& name);
    const std::string& activeSceneName() const { return activeSceneName_; }
    SceneId activeScene() const { return activeScene_; }

    // --- frame ---------------------------------------------------------------------
    // Runs one frame that took `realSeconds` of real time. A length that is
    // negative, not a number or infinite (a clock that stepped back, a
    // broken timer) counts as 0 s: the frame runs with the clock standing.
    void runFrame(float realSeconds);
    // Headless clock: `frames` frames of exactly `frameSeconds` real time each.
    void runFrames(int frames, float frameSeconds);
    // Runs frames of `frameSeconds` until `gameSeconds` of game time have passed.
    void runFor(float gameSeconds, float frameSeconds = 0.02f);
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }

    // --- host message calls -----------------------------------------------------------
    // Thread-safe; delivered at the start of the next frame.
    void postMessage(std::string objectName, std::string operation, std::string text);
    HostMessageQueue& messageQueue() { return messages_; }

    // --- services ----------------------------------------------------------------------
    // addSystem does not take ownership: the owner removes it before it dies.
    // Systems made with ownSystem live as long as the engine and die after
    // every object (so components may talk to them in their destroyed hooks).
    // Conventional orders: input 0, physics 100, audio 200, particles 300,
    // UI 400, drawing 1000.
    void addSystem(EngineSystem* system, int order = 0) { addSystem(system, order, EngineSystem::kEveryPhase); }
    void removeSystem(EngineSystem* system);
    template <class T, class... Args> T& ownSystem(int order, Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        ownedSystems_.push_back(std::move(owned));
        addSystem(&ref, order, EngineSystem::framePhasesOf<T>());
        return ref;
    }
    // The system of type T, made with ownSystem(order) on first use.
    template <class T> T& systemOrCreate(int order) {
        if (T* s = system<T>()) return *s;
        return ownSystem<T>(order);
    }
    // The first system of type T (nullptr if none). The answer is kept per
    // type until a system is added or removed: services are looked up by
    // type many times a frame (Input, PhysicsWorld::of).
    template <class T> T* system() const {
        struct Cache {
            std::uint64_t engine = 0, version = 0;
            T* found = nullptr;
        };
        static Cache cache;  // the engine that asked last; main thread only
        if (cache.engine == id_ && cache.version == systemsVersion_) return cache.found;
        T* found = nullptr;
        for (const auto& s : systems_)
            if ((found = dynamic_cast<T*>(s.system))) break;
        cache = Cache{id_, systemsVersion_, found};
        return found;
    }

    // Runs `call` for `component`'s hook `hook`; an escaping exception is logged
    // with the object, component and hook, and swallowed.
    template <class F> void guarded(Component* component, const char* hook, F&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            logHookError(component, hook, e.what());
        } catch (...) {
            logHookError(component, hook, "unknown exception");
        }
    }
    void logHookError(Component* component, const char* hook, const char* what);

    // Number of live components (for tests and benchmarks).
    std::size_t componentCount() const { return components_.size(); }

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    static inline Engine* current_ = nullptr;  // the newest engine made, until it dies
    [[noreturn]] static void noCurrent();
    struct AssetSlot {
        std::type_index type;
        std::function<std::any()> make;
        std::any value;
    };
    struct SystemSlot {
        EngineSystem* system;
        int order;
        std::uint8_t phases;  // EngineSystem::FramePhase bits the frame walks call it in
        std::uint64_t walked = 0;  // the last walkSystems that called it (systemWalks_)
    };

    // lifecycle
    void componentAttached(Component& c);
    void refreshSubtree(GameObject& root);           // hooks after an activity change
    void runPendingCreation();                       // after a build: created, then enabled
    void collectHierarchy(GameObject& root, std::vector<GameObject*>& out) const;
    void runCreated(Component& c);
    void runEnabled(Component& c);
    void runDisabled(Component& c);
    void ensureStarted(Component& c);
    bool shouldBeEnabled(const Component& c) const;

    // frame phases
    void deliverMessages();
    void physicsStep();
    void startPending();
    template <class F> void walkComponents(std::vector<Component*>& list, const char* hook, F&& call);
    void addSystem(EngineSystem* system, int order, std::uint8_t phases);
    template <class F> void walkSystems(EngineSystem::FramePhase phase, F&& call);
    void walkPhysicsStep();
    void physicsStepFrom(std::size_t first, std::size_t end);
    void startAndStep(Component& c);
    void forgetComponent(Component* c);
    // Drops the components `gone` accepts from every list of components the
    // engine keeps (all, pending start, each hook walk, routine owners, the
    // destroy queue: a destroyed hook may queue a component that goes with
    // its object in the same pass): one place, so a new list cannot be
    // missed by one of the removals.
    template <class Pred> void dropComponents(Pred gone);
    void listRoutineOwner(Component& c);
    void stepRoutines();
    void destroyPending();
    void destroyHierarchyHooks(const std::vector<GameObject*>& subtree);
    void cutDyingLinks(const std::vector<GameObject*>& dying);
    void destroyComponentNow(Component& c);
    void runSceneLoad(const std::string& name);

    TimeState time_;
    std::vector<std::unique_ptr<GameObject>> objects_;  // in creation order
    std::vector<Component*> components_;                // in attach order
    std::uint64_t componentsAttached_ = 0;              // ever, in this engine: the last attachOrder_
    // Every component that started a routine and has not been seen without
    // one since, in attach order: the routine walk visits these, not every
    // component of the scene.
    std::vector<Component*> routineOwners_;
    // The components whose class overrides each per-frame hook, in attach
    // order (Component::frameHooksOf).
    std::vector<Component*> physicsStepComponents_;
    std::vector<Component*> frameComponents_;
    std::vector<Component*> lateFrameComponents_;
    std::vector<Component*> pendingStart_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> destroyComponentQueue_;
    std::vector<GameObject*> builtRoots_;               // roots made while building
    int buildDepth_ = 0;

    std::map<std::string, TemplateBuilder, std::less<>> templates_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::map<std::string, AssetSlot, std::less<>> assets_;
    std::string activeSceneName_;
    SceneId activeScene_ = 0;
    SceneId nextScene_ = 1;
    std::string pendingScene_;
    bool scenePending_ = false;

    HostMessageQueue messages_;
    std::vector<SystemSlot> systems_;
    // For each frame phase (bit k of EngineSystem::FramePhase), the places in
    // systems_ of the systems called in it, in order: rebuilt with every add
    // and remove, so a walk visits only those.
    static constexpr std::size_t kFramePhases = 5;
    std::array<std::vector<std::uint32_t>, kFramePhases> phaseSlots_;
    void listPhaseSlots();
    const std::uint64_t id_;               // unique in the process, for the system() caches
    std::uint64_t systemsVersion_ = 0;     // moves with every addSystem / removeSystem
    std::uint64_t systemWalks_ = 0;        // walkSystems calls so far
    // Systems removed after the last walkSystems called them, with that walk:
    // one added back while that walk goes on keeps its mark, so it is not
    // called a second time in the phase (a hook that re-adds its own system
    // would otherwise be called again and again, for good). Entries of an
    // older walk are dropped at the next removal.
    std::vector<std::pair<EngineSystem*, std::uint64_t>> removedWalked_;
    std::vector<std::unique_ptr<EngineSystem>> ownedSystems_;
};

}  // namespace eng
