#include <algorithm>
#include <string>
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/UISystem.h"

namespace eng {

namespace detail {
void logListenerError(const char* what) { log::error(std::string("exception in UI listener: ") + what); }
}  // namespace detail

Rect fullScreen() {
    return {0, 0, static_cast<float>(Input::screenWidth()), static_cast<float>(Input::screenHeight())};
}

// --- canvas ------------------------------------------------------------------------------

Rect Canvas::screenRect() const { return fullScreen(); }

float Canvas::pixelsPerUnit() const {
    const float base = scaleFactor > 0 ? scaleFactor : 1.0f;
    if (referenceSize.x <= 0 || referenceSize.y <= 0) return base;
    const Rect screen = screenRect();
    const float fit = std::min(screen.width / (referenceSize.x * base), screen.height / (referenceSize.y * base));
    // A screen of no height (a window being minimised on some desktops)
    // leaves a tiny positive scale, not 0: lengths divided by it stay finite.
    constexpr float kSmallest = 1.0f / 1024.0f;
    return base * std::clamp(fit, kSmallest, 1.0f);
}

void Canvas::onCreated() { UISystem::of(gameObject().engine()); }

Canvas* Canvas::rootOf(const GameObject& object) {
    Canvas* found = nullptr;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().getComponent<Canvas>(); c && c->enabled()) found = c;
    return found;
}

namespace {
// Walks the enabled groups from `object` upwards, nearest first, until one
// that ignores its parents; `visit` returns false to stop early.
template <class F> void forEachGroup(const GameObject& object, F&& visit) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        for (CanvasGroup* g : t->gameObject().getComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!visit(*g)) return;
            if (g->ignoreParentGroups) return;
        }
    }
}
}  // namespace

float CanvasGroup::alphaFor(const GameObject& object) {
    float a = 1;
    forEachGroup(object, [&](const CanvasGroup& g) { a *= clamp01(g.alpha); return true; });
    return a;
}

bool CanvasGroup::interactableFor(const GameObject& object) {
    bool ok = true;
    forEachGroup(object, [&](const CanvasGroup& g) { ok = ok && g.interactable; return ok; });
    return ok;
}

bool CanvasGroup::blocksRaycastsFor(const GameObject& object) {
    bool ok = true;
    forEachGroup(object, [&](const CanvasGroup& g) { ok = ok && g.blocksRaycasts; return ok; });
    return ok;
}

}  // namespace eng
