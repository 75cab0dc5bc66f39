#pragma once
// Component: a behaviour attached to a scene object.
//
// Hooks (all optional, all called by the engine on the main thread; order and
// rules in docs/engine.md):
//   onCreated      once, when the object first becomes active in the hierarchy
//   onEnabled      each time the component becomes enabled on an active object
//   onDisabled     each time it stops being so, and before onDestroyed
//   onStarted      once, before the first frame, late frame or physics-step
//                  hook of an enabled component on an active object
//   onFrame, onLateFrame, onPhysicsStep
//   onCollisionBegun, onTriggerEntered, onTriggerLeft   (sent by the physics world)
//   onDestroyed    once, at the end of the frame the component was destroyed in
// An exception escaping any hook is caught and logged by the engine; the hook
// call ends there and everything else runs on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace eng {

class GameObject;
class Transform;
class Engine;
class Collider;
struct Collision;

class Component {
public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, on an object active in the hierarchy, and not destroyed.
    inline bool isActiveAndEnabled() const;  // defined in GameObject.h: asked every frame by every system
    bool destroyed() const { return destroyPending_ || !lifeToken_->alive; }

    // Readable class name for logs ("Zavor_CarControllerV3"); demangled RTTI by default.
    virtual std::string typeName() const;

    // --- hooks -----------------------------------------------------------
    virtual void onCreated() {}
    virtual void onEnabled() {}
    virtual void onDisabled() {}
    virtual void onStarted() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    virtual void onPhysicsStep() {}
    virtual void onCollisionBegun(const Collision&) {}
    virtual void onTriggerEntered(Collider&) {}
    virtual void onTriggerLeft(Collider&) {}
    virtual void onDestroyed() {}

    // --- timed routines --------------------------------------------------
    // Starts `routine` under `name` and runs its first step now. Any number
    // may run at once, under equal or different names.
    void startRoutine(std::string name, Routine routine);
    // Stops every routine started under `name`.
    void stopRoutine(std::string_view name);
    void stopAllRoutines();
    int runningRoutineCount(std::string_view name = {}) const;

    // --- host message calls ------------------------------------------------
    // Registers `handler` for message calls of `operation` to this object.
    using MessageHandler = std::function<void(const std::string& text)>;
    void registerMessage(std::string operation, MessageHandler handler);
    const MessageHandler* messageHandler(std::string_view operation) const;

    // --- lookups, forwarded to the object ----------------------------------
    template <class T> T* getComponent() const;
    template <class T> T* getComponentInParent() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;

    const std::shared_ptr<LifeToken>& lifeToken() const { return lifeToken_; }

    // The per-frame hooks a class overrides. The engine walks, for each of
    // these hooks, only the components whose class overrides it: most
    // components (meshes, UI parts, colliders) have no per-frame work and
    // cost nothing per frame.
    enum FrameHook : std::uint8_t { kPhysicsStepHook = 1, kFrameHook = 2, kLateFrameHook = 4 };
    template <class T> static constexpr std::uint8_t frameHooksOf();

private:
    friend class GameObject;
    friend class Engine;
    struct RoutineSlot {
        std::string name;
        Routine routine;
        bool stopped = false;
    };
    void stepRoutines(Engine& engine);  // resumes the routines whose wait is over
    void resumeSlot(RoutineSlot& slot);
    void pruneRoutines();

    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;      // onCreated ran
    bool hookEnabled_ = false;  // onEnabled ran without a matching onDisabled
    bool started_ = false;
    bool destroyPending_ = false;
    std::uint8_t frameHooks_ = kPhysicsStepHook | kFrameHook | kLateFrameHook;  // set by addComponent
    int routineDepth_ = 0;      // >0 while one of our routines is being resumed
    // Place in the engine's attach order (1 for its first component), and
    // whether the engine lists this component as one that has routines.
    std::uint64_t attachOrder_ = 0;
    bool routineListed_ = false;
    std::vector<std::unique_ptr<RoutineSlot>> routines_;
    std::vector<std::pair<std::string, MessageHandler>> messages_;
    std::shared_ptr<LifeToken> lifeToken_;
};

// A hook counts as overridden unless &T::hook still names Component's own
// function; an override the engine cannot name (declared private) counts as
// overridden too, so it is never skipped.
template <class T> constexpr std::uint8_t Component::frameHooksOf() {
    using Plain = void (Component::*)();
    std::uint8_t hooks = 0;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::onPhysicsStep), Plain>; }) hooks |= kPhysicsStepHook;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::onFrame), Plain>; }) hooks |= kFrameHook;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::onLateFrame), Plain>; }) hooks |= kLateFrameHook;
    return hooks;
}

}  // namespace eng

// Template bodies of the lookups live in GameObject.h, after GameObject.
#include "engine/core/GameObject.h"
