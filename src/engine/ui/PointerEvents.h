#pragma once
// Pointer events: a finger or the mouse pressing, dragging and releasing on
// a widget or on a collision shape in the world.
//
// A press goes to the nearest object (the hit one, then its parents) that
// carries a PointerHandler; every PointerHandler on that object receives it,
// and that object keeps the pointer's later drag and release events.
#include <functional>

#include "engine/core/Component.h"
#include "engine/math/Vec.h"
#include "engine/ui/UIEvent.h"

namespace eng {

class GameObject;

struct PointerEvent {
    int pointerId = 0;       // finger id; -1 the left mouse button
    Vec2 position;           // px, screen, now
    Vec2 delta;              // px moved since the previous event of this pointer
    Vec2 pressPosition;      // px where it went down
    GameObject* target = nullptr;  // the object receiving the event
    bool dragging = false;
    bool used = false;       // a handler marks that it acted on the event
};

// Mix into a Component to receive pointer events. Unused hooks stay empty.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void onPointerDown(PointerEvent&) {}
    virtual void onPointerUp(PointerEvent&) {}
    // Released over the object it went down on.
    virtual void onPointerClick(PointerEvent&) {}
    virtual void onBeginDrag(PointerEvent&) {}
    virtual void onDrag(PointerEvent&) {}
    virtual void onEndDrag(PointerEvent&) {}
    // Drag from the first movement instead of after the drag threshold
    // (sliders and scrollbars follow the finger at once).
    virtual bool dragsImmediately() const { return false; }
};

// Pointer events forwarded to listeners added at run time (the on-screen
// steering wheel registers its own press, drag and end-of-drag handlers).
class PointerEventTrigger : public Component, public PointerHandler {
public:
    std::string typeName() const override { return "PointerEventTrigger"; }
    UIEvent<PointerEvent&> pointerDown, pointerUp, pointerClick, beginDrag, drag, endDrag;

    void onPointerDown(PointerEvent& e) override { pointerDown.invoke(e); }
    void onPointerUp(PointerEvent& e) override { pointerUp.invoke(e); }
    void onPointerClick(PointerEvent& e) override { pointerClick.invoke(e); }
    void onBeginDrag(PointerEvent& e) override { beginDrag.invoke(e); }
    void onDrag(PointerEvent& e) override { drag.invoke(e); }
    void onEndDrag(PointerEvent& e) override { endDrag.invoke(e); }
};

}  // namespace eng
