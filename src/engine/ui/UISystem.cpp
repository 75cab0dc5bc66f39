#include "engine/ui/UISystem.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIRect.h"

namespace eng {

namespace {

// Enabled pointer handlers on one object, with their components so a handler
// destroyed by an earlier one in the same dispatch is skipped.
struct HandlerRef {
    Component* component;
    PointerHandler* handler;
    std::shared_ptr<LifeToken> token;
};

std::vector<HandlerRef> handlersOn(GameObject& object) {
    std::vector<HandlerRef> out;
    for (const auto& c : object.components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->isActiveAndEnabled())
            out.push_back({c.get(), h, c->lifeToken()});
    return out;
}

template <class F> bool dispatch(Engine* engine, GameObject* target, const char* hook, PointerEvent& e, F&& call) {
    if (!target || target->destroyed()) return false;
    const auto handlers = handlersOn(*target);
    for (const HandlerRef& h : handlers) {
        if (!h.token->alive || h.component->destroyed()) continue;
        if (engine) engine->guarded(h.component, hook, [&] { call(*h.handler, e); });
        else call(*h.handler, e);
    }
    return !handlers.empty();
}

void collectGraphics(GameObject& object, std::vector<Graphic*>& out) {
    if (!object.activeInHierarchy()) return;
    for (Graphic* g : object.getComponents<Graphic>()) out.push_back(g);
    for (const Transform* child : object.transform().children()) collectGraphics(child->gameObject(), out);
}

}  // namespace

GameObject* pointerHandlerTarget(GameObject* hit) {
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
        if (!handlersOn(t->gameObject()).empty()) return &t->gameObject();
    return nullptr;
}

UISystem& UISystem::of(Engine& engine) {
    UISystem& s = engine.systemOrCreate<UISystem>(kOrder);
    s.engine_ = &engine;
    return s;
}

void UISystem::onFrameBegin(Engine& engine) {
    engine_ = &engine;
    if (feedFromInput) feed(engine);
}

// Fingers and the left mouse button become pointers of their own: finger ids
// for touches, kMousePointerId for the mouse.
void UISystem::feed(Engine& engine) {
    const InputSystem* input = engine.system<InputSystem>();
    if (!input) return;
    for (const Touch& t : input->touches()) {
        switch (t.phase) {
            case TouchPhase::Began: pointerDown(t.fingerId, t.position); break;
            case TouchPhase::Moved: pointerMove(t.fingerId, t.position); break;
            case TouchPhase::Ended: pointerUp(t.fingerId, t.position); break;
            // Taken away by the system (a call, a gesture): the widget is
            // let go, but the player never lifted the finger, so no click.
            case TouchPhase::Canceled: release(t.fingerId, t.position, false); break;
            case TouchPhase::Stationary: break;
        }
    }
    // A backend that mirrors the mouse as a finger (desktop play of the touch
    // controls) already sent it above; fingers on the screen own the pointers.
    // A mouse press made before the fingers came still ends when its button
    // comes up under them: left held, it would keep a pedal pressed until the
    // next click.
    const Vec2 mouse = input->mousePosition();
    if (!input->touches().empty()) {
        const bool mirrored = std::any_of(input->touches().begin(), input->touches().end(),
                                          [](const Touch& t) { return t.fingerId == kMousePointerId; });
        if (!mirrored && !input->mouseButton(0) && isPointerDown(kMousePointerId)) pointerUp(kMousePointerId, mouse);
        return;
    }
    if (input->mouseButtonDown(0)) pointerDown(kMousePointerId, mouse);
    else if (input->mouseButton(0)) pointerMove(kMousePointerId, mouse);
    else if (input->mouseButtonUp(0)) pointerUp(kMousePointerId, mouse);
}

// Made with systemOrCreate instead of of(), it learns its engine at the first
// frame; until then it serves the current one.
Engine* UISystem::engine() const {
    if (engine_) return engine_;
    return Engine::hasCurrent() ? &Engine::current() : nullptr;
}

Graphic* UISystem::graphicAt(Vec2 p) const {
    Engine* e = engine();
    if (!e) return nullptr;
    std::vector<Canvas*> roots;
    for (Canvas* c : e->findObjectsOfType<Canvas>())
        if (c->isActiveAndEnabled() && Canvas::rootOf(c->gameObject()) == c) roots.push_back(c);
    // Topmost first: higher sorting order, then the later canvas.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (auto c = roots.rbegin(); c != roots.rend(); ++c) {
        std::vector<Graphic*> drawn;  // in drawing order: later ones cover earlier ones
        collectGraphics((*c)->gameObject(), drawn);
        for (auto g = drawn.rbegin(); g != drawn.rend(); ++g) {
            Graphic* graphic = *g;
            if (!graphic->raycastTarget || !graphic->isActiveAndEnabled()) continue;
            if (!CanvasGroup::blocksRaycastsFor(graphic->gameObject())) continue;
            const UIRect* r = graphic->rect();
            if (r && r->screenRect().contains(p)) return graphic;
        }
    }
    return nullptr;
}

GameObject* UISystem::hitObjectAt(Vec2 p) const {
    if (Graphic* g = graphicAt(p)) return &g->gameObject();
    if (worldRaycaster_) return worldRaycaster_(p);
    return nullptr;
}

GameObject* UISystem::pressTargetAt(Vec2 p) const { return pointerHandlerTarget(hitObjectAt(p)); }

GameObject* UISystem::pressedObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : it->second.target.get();
}

std::vector<GameObject*> UISystem::pressedObjects() const {
    std::vector<GameObject*> out;
    for (const auto& [id, s] : pointers_)
        if (GameObject* o = s.target.get()) out.push_back(o);
    return out;
}

PointerEvent UISystem::makeEvent(const PointerState& s, int id, Vec2 pos, GameObject* target) const {
    PointerEvent e;
    e.pointerId = id;
    e.position = pos;
    e.delta = pos - s.lastPosition;
    e.pressPosition = s.pressPosition;
    e.target = target;
    e.dragging = s.dragging;
    return e;
}

bool UISystem::pointerDown(int id, Vec2 pos) {
    if (pointers_.count(id)) release(id, pointers_[id].lastPosition, false);  // a lost release: no click
    PointerState s;
    s.press = ++presses_;
    s.pressPosition = s.lastPosition = pos;
    GameObject* target = pressTargetAt(pos);
    s.target.reset(target);
    if (target)
        for (const HandlerRef& h : handlersOn(*target)) s.immediateDrag = s.immediateDrag || h.handler->dragsImmediately();
    pointers_[id] = s;
    if (!target) return false;
    PointerEvent e = makeEvent(s, id, pos, target);
    return dispatch(engine(), target, "onPointerDown", e, [](PointerHandler& h, PointerEvent& ev) { h.onPointerDown(ev); });
}

bool UISystem::pointerMove(int id, Vec2 pos) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return false;
    GameObject* target = it->second.target.get();
    if (!target) {
        it->second.lastPosition = pos;
        return false;
    }
    const Vec2 last = it->second.lastPosition;
    if (pos.x == last.x && pos.y == last.y) return false;
    // A handler may release or re-press this pointer (which frees its state):
    // the state is looked up again after each dispatch, and a press that is
    // no longer the one this move began with gets nothing more from it.
    const unsigned press = it->second.press;
    const auto current = [&]() -> PointerState* {
        auto now = pointers_.find(id);
        return now != pointers_.end() && now->second.press == press ? &now->second : nullptr;
    };
    bool delivered = false;
    PointerState* s = &it->second;
    if (!s->dragging && (s->immediateDrag || distance(pos, s->pressPosition) >= dragThreshold)) {
        s->dragging = true;
        PointerEvent begin = makeEvent(*s, id, pos, target);
        delivered = dispatch(engine(), target, "onBeginDrag", begin,
                             [](PointerHandler& h, PointerEvent& ev) { h.onBeginDrag(ev); });
        if (!(s = current())) return delivered;
    }
    if (s->dragging) {
        PointerEvent e = makeEvent(*s, id, pos, target);
        delivered = dispatch(engine(), target, "onDrag", e, [](PointerHandler& h, PointerEvent& ev) { h.onDrag(ev); }) ||
                    delivered;
        if (!(s = current())) return delivered;
    }
    s->lastPosition = pos;
    return delivered;
}

bool UISystem::pointerUp(int id, Vec2 pos) { return release(id, pos, true); }

bool UISystem::release(int id, Vec2 pos, bool mayClick) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return false;
    const PointerState s = it->second;
    pointers_.erase(it);
    GameObject* target = s.target.get();
    if (!target) return false;
    PointerEvent e = makeEvent(s, id, pos, target);
    bool delivered = dispatch(engine(), target, "onPointerUp", e, [](PointerHandler& h, PointerEvent& ev) { h.onPointerUp(ev); });
    if (mayClick && pressTargetAt(pos) == target) {
        PointerEvent c = makeEvent(s, id, pos, target);
        dispatch(engine(), target, "onPointerClick", c, [](PointerHandler& h, PointerEvent& ev) { h.onPointerClick(ev); });
    }
    if (s.dragging) {
        PointerEvent d = makeEvent(s, id, pos, target);
        dispatch(engine(), target, "onEndDrag", d, [](PointerHandler& h, PointerEvent& ev) { h.onEndDrag(ev); });
    }
    return delivered;
}

bool UISystem::click(Vec2 pos, int pointerId) {
    const bool down = pointerDown(pointerId, pos);
    pointerUp(pointerId, pos);
    return down;
}

void UISystem::drag(Vec2 from, Vec2 to, int steps, int pointerId) {
    pointerDown(pointerId, from);
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        pointerMove(pointerId, lerp(from, to, static_cast<float>(i) / static_cast<float>(steps)));
    pointerUp(pointerId, to);
}

}  // namespace eng
