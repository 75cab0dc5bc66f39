#include "engine/input/InputSystem.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "engine/math/Mathf.h"

namespace eng {

namespace {

std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// True when lowerCase(s) == s. ASCII other than A-Z is its own lower case in
// every locale, so only the rest needs asking.
bool isLowerCase(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) return u >= 'A' && u <= 'Z';
        return std::tolower(u) != u;
    });
}

// Calls `use` with the lower-case form of `name`. The game's key names are
// lower-case already (they are read every frame): those go as they are,
// without making a string.
template <class F> auto withLowerCase(std::string_view name, F&& use) {
    if (isLowerCase(name)) return use(name);
    const std::string lower = lowerCase(name);
    return use(std::string_view(lower));
}

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

const NameSet& knownKeys() {
    static const NameSet keys = [] {
        NameSet k;
        for (char c = 'a'; c <= 'z'; ++c) k.insert(std::string(1, c));
        for (char c = '0'; c <= '9'; ++c) {
            k.insert(std::string(1, c));
            k.insert(std::string("[") + c + "]");  // keypad
        }
        for (int i = 1; i <= 15; ++i) k.insert("f" + std::to_string(i));
        for (const char* name :
             {"up", "down", "left", "right", "space", "return", "enter", "escape", "tab", "backspace",
              "delete", "insert", "home", "end", "page up", "page down", "left shift", "right shift",
              "left ctrl", "right ctrl", "left alt", "right alt", "left cmd", "right cmd", "caps lock",
              "numlock", "scroll lock", "print screen", "pause", "menu", "[+]", "[-]", "[*]", "[/]", "[.]",
              "[=]", "-", "=", "[", "]", ";", "'", ",", ".", "/", "\\", "`", "mouse 0", "mouse 1", "mouse 2"})
            k.insert(name);
        return k;
    }();
    return keys;
}

int mouseKeyIndex(std::string_view name) {
    if (name == "mouse 0") return 0;
    if (name == "mouse 1") return 1;
    if (name == "mouse 2") return 2;
    return -1;
}

}  // namespace

InputSystem::InputSystem() : source_(std::make_unique<NullInputSource>()) {
    // The game's keyboard axes: arrows and WASD, rising and falling at 3 per second.
    defineAxis({"Horizontal", {"left", "a"}, {"right", "d"}});
    defineAxis({"Vertical", {"down", "s"}, {"up", "w"}});
}

InputSystem::~InputSystem() = default;


void InputSystem::setSource(std::unique_ptr<InputSource> source) {
    source_ = source ? std::move(source) : std::make_unique<NullInputSource>();
}

void InputSystem::defineAxis(KeyAxis axis) {
    std::string name = axis.name;
    for (auto& k : axis.negativeKeys) k = lowerCase(k);
    for (auto& k : axis.positiveKeys) k = lowerCase(k);
    axes_[name] = AxisState{std::move(axis)};
    axesStale_ = true;
}

std::vector<std::string> InputSystem::knownKeyNames() {
    std::vector<std::string> names(knownKeys().begin(), knownKeys().end());
    std::sort(names.begin(), names.end());
    return names;
}

std::string InputSystem::canonicalKeyName(std::string_view name) { return lowerCase(name); }

bool InputSystem::isKnownKey(std::string_view name) {
    return withLowerCase(name, [](std::string_view k) { return knownKeys().count(k) > 0; });
}

// Most frames hold the same keys as the frame before: the edge sets stay
// empty and the axes keep their raw direction, so neither is worked out again.
// The held set of the previous frame is kept as a member, and copied only
// when it changed.
void InputSystem::onFrameBegin(Engine& engine) {
    mouseBefore_ = raw_.mouseButtons;
    raw_.mouseDelta = {};
    raw_.scrollDelta = 0;
    std::erase_if(raw_.touches, [](const RawTouch& t) { return t.ended || t.canceled; });

    source_->poll(raw_, engine.time());

    keepTiltFinite();
    const bool keysChanged = raw_.keysHeld != keysBefore_;
    updateKeys(keysChanged);
    updateTouches();
    updateAxes(std::min(engine.time().unscaledDeltaTime, engine.time().maximumDeltaTime), keysChanged);
}

// A misbehaving sensor or driver can hand over NaN or an infinity. Such a
// value is no tilt at all: the game multiplies the reading straight into the
// car's steering, and one NaN there stays in the car's pose for good. Each
// axis keeps its last reading that was a number instead, and is held within
// kMaxAccelerationG.
void InputSystem::keepTiltFinite() {
    for (int i = 0; i < 3; ++i) {
        float& now = raw_.acceleration[i];
        if (!std::isfinite(now)) now = lastTilt_[i];
        now = std::clamp(now, -kMaxAccelerationG, kMaxAccelerationG);
        lastTilt_[i] = now;
    }
}

void InputSystem::updateKeys(bool keysChanged) {
    keysDown_.clear();
    keysUp_.clear();
    if (!keysChanged) return;
    for (const auto& k : raw_.keysHeld)
        if (!keysBefore_.count(k)) keysDown_.insert(k);
    for (const auto& k : keysBefore_)
        if (!raw_.keysHeld.count(k)) keysUp_.insert(k);
    keysBefore_ = raw_.keysHeld;
}

// Phases come from comparing this poll's fingers with the previous frame's,
// so every backend gets the same rules: a new finger is Began with no
// movement, a finger that moved is Moved, a lifted one is Ended exactly once.
// A finger that went down and up within one poll is shown Began now and
// Ended (or Canceled) next frame, so no reader misses the press.
void InputSystem::updateTouches() {
    // No finger now, none last frame and no lift owed: what follows would
    // leave both lists empty.
    if (raw_.touches.empty() && touches_.empty() && pendingEnd_.empty()) return;
    // A phone polls with a finger down nearly every frame, so the lookups
    // below search the few fingers in place rather than build maps per frame.
    // The last live entry for an id is the one the previous frame left.
    const auto previousAt = [&](int id) -> const Touch* {
        for (auto t = touches_.rbegin(); t != touches_.rend(); ++t)
            if (t->fingerId == id && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled) return &*t;
        return nullptr;
    };
    const auto seenNow = [&](int id) {
        for (const RawTouch& r : raw_.touches)
            if (r.fingerId == id) return true;
        return false;
    };
    const auto liftedEarlier = [&](int id, bool& canceled) {
        auto p = pendingEnd_.find(id);
        if (p == pendingEnd_.end()) return false;
        canceled = p->second;
        return true;
    };

    std::map<int, bool> nextPending;
    std::vector<Touch>& now = touchesNext_;
    now.clear();
    for (RawTouch& r : raw_.touches) {
        const Touch* const it = previousAt(r.fingerId);
        // A coordinate that is no number puts the finger nowhere, and the UI
        // would hand it on to a drag (the steering wheel turns it into the
        // car's steering): the finger stays where it was last seen, and a
        // new one is shown only once it has a place on the screen.
        Vec2 at = r.position;
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) {
            if (it == nullptr) continue;
            at = it->position;
        }
        Touch t;
        t.fingerId = r.fingerId;
        t.position = at;
        bool canceledEarlier = false;
        if (it == nullptr) {
            t.phase = TouchPhase::Began;
            if (r.ended || r.canceled) {
                nextPending[r.fingerId] = r.canceled;
                r.ended = r.canceled = false;  // keep it listed for next frame's lift
            }
        } else {
            t.deltaPosition = at - it->position;
            if (liftedEarlier(r.fingerId, canceledEarlier)) (canceledEarlier ? r.canceled : r.ended) = true;
            if (r.canceled) t.phase = TouchPhase::Canceled;
            else if (r.ended) t.phase = TouchPhase::Ended;
            else if (t.deltaPosition.x != 0 || t.deltaPosition.y != 0) t.phase = TouchPhase::Moved;
            else t.phase = TouchPhase::Stationary;
        }
        now.push_back(t);
    }
    // Fingers the source dropped without reporting the lift end here, once.
    for (const Touch& old : touches_) {
        if (seenNow(old.fingerId) || old.phase == TouchPhase::Ended || old.phase == TouchPhase::Canceled) continue;
        Touch t = old;
        t.deltaPosition = {};
        bool canceled = false;
        liftedEarlier(old.fingerId, canceled);
        t.phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
        now.push_back(t);
    }
    pendingEnd_ = std::move(nextPending);
    touches_.swap(now);  // the old list becomes next frame's buffer
}

// The raw direction depends only on the held keys and the axis's key sets:
// it is worked out again when either changed, the smoothing runs every frame.
void InputSystem::updateAxes(float dt, bool keysChanged) {
    const bool rawStale = keysChanged || axesStale_;
    axesStale_ = false;
    for (auto& [name, a] : axes_) {
        if (rawStale) {
            bool pos = false, neg = false;
            for (const auto& k : a.def.positiveKeys) pos = pos || raw_.keysHeld.count(k) > 0;
            for (const auto& k : a.def.negativeKeys) neg = neg || raw_.keysHeld.count(k) > 0;
            a.raw = (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
        }
        if (a.raw != 0) {
            if (a.def.snap && a.value * a.raw < 0) a.value = 0;
            a.value = moveTowards(a.value, a.raw, a.def.sensitivity * dt);
        } else {
            a.value = moveTowards(a.value, 0.0f, a.def.gravity * dt);
        }
    }
}

namespace {
[[noreturn]] void unknownAxis(std::string_view name) {
    throw std::invalid_argument("Input axis '" + std::string(name) +
                                "' is not set up: use Horizontal, Vertical, Mouse X, Mouse Y or Mouse "
                                "ScrollWheel, or define it with InputSystem::defineAxis");
}

// True for equal names, compared in line: the game's key and axis names are
// a few bytes, compared here as overlapping words (below 4 bytes one by one)
// instead of through a call to memcmp.
[[gnu::always_inline]] inline bool sameName(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    const auto word8 = [](const char* s) {
        std::uint64_t w;
        std::memcpy(&w, s, sizeof w);
        return w;
    };
    const auto word4 = [](const char* s) {
        std::uint32_t w;
        std::memcpy(&w, s, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (word8(p + i) != word8(q + i)) return false;
        return word8(p + n - 8) == word8(q + n - 8);
    }
    if (n >= 4) return word4(p) == word4(q) && word4(p + n - 4) == word4(q + n - 4);
    for (std::size_t i = 0; i < n; ++i)  // most key names are one letter
        if (p[i] != q[i]) return false;
    return true;
}

// Out of line: on most frames the edge sets are empty and this is not reached.
[[gnu::noinline]] bool holds(const std::set<std::string, std::less<>>& keys, const std::string& key) {
    return keys.find(key) != keys.end();
}

// map.find(name) for the few names a game has: up to a handful they are
// walked in order and told apart mostly by their length, cheaper than the
// tree's ordered comparisons.
template <class Map>
[[gnu::always_inline]] inline typename Map::const_iterator findName(const Map& map, std::string_view name) {
    constexpr std::size_t kWalkAtMost = 4;
    if (map.size() > kWalkAtMost) return map.find(name);
    auto it = map.begin();
    while (it != map.end() && !sameName(it->first, name)) ++it;
    return it;
}
}  // namespace

float InputSystem::axis(std::string_view name) const {
    if (auto o = findName(raw_.axisOverrides, name); o != raw_.axisOverrides.end()) return o->second;
    if (auto it = findName(axes_, name); it != axes_.end()) return it->second.value;
    return axisRaw(name);
}

float InputSystem::axisRaw(std::string_view name) const {
    if (auto o = findName(raw_.axisOverrides, name); o != raw_.axisOverrides.end()) return o->second;
    if (auto it = findName(axes_, name); it != axes_.end()) return it->second.raw;
    if (name == "Mouse X") return raw_.mouseDelta.x * kMouseAxisPerPixel;
    if (name == "Mouse Y") return raw_.mouseDelta.y * kMouseAxisPerPixel;
    if (name == "Mouse ScrollWheel") return raw_.scrollDelta * kScrollAxisPerNotch;
    unknownAxis(name);
}

namespace {
// FNV-1a: key names are a few bytes long, so a byte loop is cheaper than the
// library's string hash and spreads the names of the table well enough.
std::size_t nameHash(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}
}  // namespace

// In line in the key queries: a name seen before is one short hash and one
// short comparison, not worth a call of its own.
[[gnu::always_inline]] inline const InputSystem::CheckedKey& InputSystem::checkKey(std::string_view name) const {
    constexpr std::size_t kMask = kCheckedSlots - 1;
    static_assert((kCheckedSlots & kMask) == 0 && kKeepChecked < kCheckedSlots,
                  "the probe needs a power-of-two table that always has an empty slot");
    std::size_t slot = nameHash(name) & kMask;
    for (; checkedSlots_[slot] != 0; slot = (slot + 1) & kMask) {
        const CheckedKey& k = checkedKeys_[checkedSlots_[slot] - 1u];
        if (sameName(k.name, name)) return k;
    }
    return checkNewKey(name, slot);
}

// Out of line, so the lookup above stays a leaf without the string building.
const InputSystem::CheckedKey& InputSystem::checkNewKey(std::string_view name, std::size_t slot) const {
    if (!isKnownKey(name))
        throw std::invalid_argument("Input key '" + std::string(name) +
                                    "' is unknown: use lower-case key names such as \"a\", \"space\", "
                                    "\"left shift\", \"up\", \"return\", \"escape\", \"f11\"");
    CheckedKey k{std::string(name), lowerCase(name), -1};
    k.mouse = mouseKeyIndex(k.lower);
    if (checkedKeys_.size() >= kKeepChecked) {
        uncachedKey_ = std::move(k);
        return uncachedKey_;
    }
    if (checkedKeys_.capacity() < kKeepChecked) checkedKeys_.reserve(kKeepChecked);
    checkedKeys_.push_back(std::move(k));
    checkedSlots_[slot] = static_cast<unsigned char>(checkedKeys_.size());
    return checkedKeys_.back();
}

bool InputSystem::key(std::string_view name) const {
    const CheckedKey& k = checkKey(name);
    if (k.mouse >= 0) return raw_.mouseButtons[static_cast<size_t>(k.mouse)];
    return !raw_.keysHeld.empty() && holds(raw_.keysHeld, k.lower);
}

// Most frames no key changes, so the edge sets are empty and the answer is
// false without a search.
bool InputSystem::keyDown(std::string_view name) const {
    const CheckedKey& k = checkKey(name);
    if (k.mouse >= 0) return mouseButtonDown(k.mouse);
    return !keysDown_.empty() && holds(keysDown_, k.lower);
}

bool InputSystem::keyUp(std::string_view name) const {
    const CheckedKey& k = checkKey(name);
    if (k.mouse >= 0) return mouseButtonUp(k.mouse);
    return !keysUp_.empty() && holds(keysUp_, k.lower);
}

}  // namespace eng
