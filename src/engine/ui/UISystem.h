#pragma once
// The UI service (order 400): hit testing and pointer-event dispatch in
// screen space.
//
// Each frame (frame begin, after the input service) it turns the input's
// touches and left mouse button into pointerDown / pointerMove / pointerUp.
// Tests and the window drive the very same three calls, so a test pressing a
// button exercises exactly the path a finger takes.
//
// A press is hit-tested against every raycast-target graphic on an active
// canvas, topmost first (higher canvas sortingOrder, then later in the
// hierarchy). When no graphic is hit, the world raycaster (installed by the
// physics layer or the game: a ray from the camera through the pointer onto
// collision shapes) names the object hit, if any.
#include <functional>
#include <map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/math/Vec.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class Graphic;

// Screen point (px) to the scene object whose collision shape the camera ray
// through it hits first; nullptr for none.
using WorldRaycaster = std::function<GameObject*(Vec2 screenPos)>;

class UISystem : public EngineSystem {
public:
    static constexpr int kOrder = 400;
    static constexpr int kMousePointerId = -1;
    // px a pressed pointer moves before a drag begins (handlers that drag
    // immediately excepted): a tap with a shaky finger is still a tap.
    float dragThreshold = 10;

    const char* systemName() const override { return "ui"; }
    void onFrameBegin(Engine& engine) override;

    static UISystem& of(Engine& engine);

    void setWorldRaycaster(WorldRaycaster raycaster) { worldRaycaster_ = std::move(raycaster); }
    const WorldRaycaster& worldRaycaster() const { return worldRaycaster_; }
    // Read the input service's touches and mouse each frame (on by default).
    bool feedFromInput = true;

    // --- dispatch ------------------------------------------------------------------
    // Each returns true when some handler received the event.
    bool pointerDown(int pointerId, Vec2 screenPos);
    bool pointerMove(int pointerId, Vec2 screenPos);
    bool pointerUp(int pointerId, Vec2 screenPos);
    // Down and up at one point.
    bool click(Vec2 screenPos, int pointerId = kMousePointerId);
    // Down at `from`, `steps` moves to `to`, up at `to`.
    void drag(Vec2 from, Vec2 to, int steps = 5, int pointerId = kMousePointerId);

    // --- hit testing ---------------------------------------------------------------
    // The topmost raycast-target graphic under the point, or nullptr.
    Graphic* graphicAt(Vec2 screenPos) const;
    // The object a press at this point would go to (widget or world), or nullptr.
    GameObject* pressTargetAt(Vec2 screenPos) const;
    // The object holding `pointerId`'s press, or nullptr.
    GameObject* pressedObject(int pointerId) const;
    // Every object holding a press, whatever its pointer's id (the input
    // numbers each new finger of a session afresh, so ids grow without bound).
    std::vector<GameObject*> pressedObjects() const;
    bool isPointerDown(int pointerId) const { return pointers_.count(pointerId) > 0; }

private:
    struct PointerState {
        Ref<GameObject> target;   // receives move / up; empty when the press hit nothing
        Vec2 pressPosition;
        Vec2 lastPosition;
        bool dragging = false;
        bool immediateDrag = false;
        unsigned press = 0;       // serial of the press, to tell a re-press of the same id apart
    };
    Engine* engine() const;
    GameObject* hitObjectAt(Vec2 screenPos) const;   // graphic's object, or the world's
    void feed(Engine& engine);
    bool release(int pointerId, Vec2 screenPos, bool mayClick);
    PointerEvent makeEvent(const PointerState& s, int id, Vec2 pos, GameObject* target) const;

    WorldRaycaster worldRaycaster_;
    std::map<int, PointerState> pointers_;
    unsigned presses_ = 0;
    Engine* engine_ = nullptr;
};

// The object itself or its nearest parent that carries a PointerHandler.
GameObject* pointerHandlerTarget(GameObject* hit);

}  // namespace eng
