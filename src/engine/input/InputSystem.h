#pragma once
// The input service: once per frame (frame begin, order 0) it polls its
// InputSource and derives what the game reads through eng::Input.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/InputSource.h"

namespace eng {

// A keyboard axis: two key sets pulling towards -1 and +1.
struct KeyAxis {
    std::string name;
    std::vector<std::string> negativeKeys;
    std::vector<std::string> positiveKeys;
    float sensitivity = 3;  // 1/s: rise towards a held direction
    float gravity = 3;      // 1/s: fall back to 0 when released
    bool snap = true;       // jump to 0 first when the held direction is opposite the value
};

class InputSystem : public EngineSystem {
public:
    static constexpr int kOrder = 0;
    static constexpr float kMouseAxisPerPixel = 0.1f;
    static constexpr float kScrollAxisPerNotch = 0.1f;
    // g, per device axis: what the accelerometer reading is held within.
    // Handheld sensors measure up to 2..32 g, so no real reading is touched;
    // a value past it is a glitch, and left as it came it would be
    // multiplied by the tilt gain into a steering input that overflows.
    static constexpr float kMaxAccelerationG = 64;

    InputSystem();
    ~InputSystem() override;
    const char* systemName() const override { return "input"; }
    void onFrameBegin(Engine& engine) override;

    // The input system of `engine`, made (with the idle source) on first use.
    // In line: the car and the camera ask for it every frame.
    static InputSystem& of(Engine& engine) { return engine.systemOrCreate<InputSystem>(kOrder); }

    // Replaces the device backend; the held state carries over.
    void setSource(std::unique_ptr<InputSource> source);
    InputSource& source() const { return *source_; }
    template <class S, class... Args> S& emplaceSource(Args&&... args) {
        auto owned = std::make_unique<S>(std::forward<Args>(args)...);
        S& ref = *owned;
        setSource(std::move(owned));
        return ref;
    }

    // Adds or replaces a keyboard axis.
    void defineAxis(KeyAxis axis);

    // --- this frame's state (what eng::Input forwards to) -----------------------
    float axis(std::string_view name) const;
    float axisRaw(std::string_view name) const;
    bool key(std::string_view name) const;
    bool keyDown(std::string_view name) const;
    bool keyUp(std::string_view name) const;
    const std::vector<Touch>& touches() const { return touches_; }
    Vec3 acceleration() const { return raw_.acceleration; }
    // Buttons 0..2 (left, right, middle); any other number is never held.
    // In line: the UI asks for the left button three ways every frame.
    bool mouseButton(int b) const { return isButton(b) && held(raw_.mouseButtons, b); }
    bool mouseButtonDown(int b) const { return isButton(b) && held(raw_.mouseButtons, b) && !held(mouseBefore_, b); }
    bool mouseButtonUp(int b) const { return isButton(b) && !held(raw_.mouseButtons, b) && held(mouseBefore_, b); }
    Vec2 mousePosition() const { return raw_.mousePosition; }
    Vec2 mouseDelta() const { return raw_.mouseDelta; }
    int screenWidth() const { return raw_.screenWidth; }
    int screenHeight() const { return raw_.screenHeight; }
    const RawInput& raw() const { return raw_; }

    // True for names the keyboard backends know ("a", "left shift", "f11", ...).
    static bool isKnownKey(std::string_view name);
    // Every name isKnownKey accepts, sorted (a backend's tests check it names them all).
    static std::vector<std::string> knownKeyNames();
    // Key names are case-insensitive; this is the form they are kept in
    // (lower case: "Left Shift" -> "left shift").
    static std::string canonicalKeyName(std::string_view name);

private:
    static bool isButton(int b) { return b >= 0 && b < 3; }
    static bool held(const std::array<bool, 3>& buttons, int b) { return buttons[static_cast<std::size_t>(b)]; }
    struct AxisState {
        KeyAxis def;
        float value = 0;  // smoothed
        float raw = 0;    // -1, 0, 1
    };
    // keysChanged: the held set differs from the previous frame's (keysBefore_).
    void updateKeys(bool keysChanged);
    void keepTiltFinite();
    void updateTouches();
    void updateAxes(float realSeconds, bool keysChanged);
    // A key name a query has used, found known once and kept with what the
    // queries need from it, so the game's dozen names read every frame cost
    // one short hash and one comparison each.
    struct CheckedKey {
        std::string name;   // as the caller spelled it
        std::string lower;  // the form the key sets hold
        int mouse = -1;     // 0..2 for "mouse 0".."mouse 2", else -1
    };
    static constexpr std::size_t kKeepChecked = 32;  // more than the game's bindings
    static constexpr std::size_t kCheckedSlots = 64;  // power of two, twice kKeepChecked: probes stay short
    // The entry for `name`; throws std::invalid_argument for an unknown key.
    // The reference holds until the next call.
    const CheckedKey& checkKey(std::string_view name) const;
    // First sight of a spelling; `slot` is the empty slot its probe ended at.
    [[gnu::noinline]] const CheckedKey& checkNewKey(std::string_view name, std::size_t slot) const;
    mutable std::vector<CheckedKey> checkedKeys_;  // reserved for kKeepChecked, never reallocates
    // Open addressing by nameHash, linear probing: 0 is empty, else index + 1
    // into checkedKeys_. Entries are never removed (key names do not stop being known).
    mutable std::array<unsigned char, kCheckedSlots> checkedSlots_{};
    // Spellings past kKeepChecked are checked on every call and answered from here.
    mutable CheckedKey uncachedKey_;

    std::unique_ptr<InputSource> source_;
    RawInput raw_;
    std::set<std::string, std::less<>> keysBefore_;  // raw_.keysHeld as the previous frame left it
    std::set<std::string, std::less<>> keysDown_;
    std::set<std::string, std::less<>> keysUp_;
    std::array<bool, 3> mouseBefore_{};
    Vec3 lastTilt_{0, 0, -1};  // g: the last accelerometer reading that was a number (lying flat before any)
    std::vector<Touch> touches_;
    std::vector<Touch> touchesNext_;  // updateTouches builds here, then swaps, to keep the capacity
    std::map<int, bool> pendingEnd_;  // fingers that began and ended within one poll
    std::map<std::string, AxisState, std::less<>> axes_;
    bool axesStale_ = true;  // an axis was defined since the raw directions were last worked out
};

}  // namespace eng
