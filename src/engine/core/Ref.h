#pragma once
// Weak reference to a scene object or a component.
//
// Objects and components are destroyed at the end of a frame, but game code
// keeps references across frames (the camera's car, the dashboard's car).
// A Ref turns false once its target is destroyed instead of dangling, so
// "is my car still there" is a plain bool test.
#include <memory>

namespace eng {

// Shared with every Ref to the same target; the owner clears `alive` when it
// is destroyed (after its destroyed hook ran).
struct LifeToken {
    bool alive = true;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    template <class U>
    Ref(const Ref<U>& other) : target_(other.rawTarget()), token_(other.token()) {}

    // Pointing a Ref at the target it holds leaves the shared count alone
    // (a camera points its view at the same car every frame).
    void reset(T* target = nullptr) {
        target_ = target;
        if (!target) {
            token_.reset();
        } else if (const std::shared_ptr<LifeToken>& token = target->lifeToken(); token_ != token) {
            token_ = token;
        }
    }
    T* get() const { return token_ && token_->alive ? target_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    T* rawTarget() const { return target_; }
    const std::shared_ptr<LifeToken>& token() const { return token_; }

private:
    T* target_ = nullptr;
    std::shared_ptr<LifeToken> token_;
};

}  // namespace eng
