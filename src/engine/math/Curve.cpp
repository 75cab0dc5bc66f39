#include "engine/math/Curve.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"

namespace eng {
namespace {

bool earlier(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

}  // namespace

KeyedCurve::KeyedCurve(std::initializer_list<Keyframe> keys) : keys_(keys) {
    std::stable_sort(keys_.begin(), keys_.end(), earlier);
    keys_.erase(std::unique(keys_.begin(), keys_.end(),
                            [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
                keys_.end());
}

int KeyedCurve::addKey(float time, float value) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), Keyframe{time, 0, 0, 0}, earlier);
    if (at != keys_.end() && at->time == time) return -1;
    const int index = static_cast<int>(at - keys_.begin());
    keys_.insert(at, Keyframe{time, value, 0, 0});
    // Only the new key is smoothed; the keys already there keep their
    // tangents, so a first key made flat by moveKey stays flat (the gear
    // torque curves are built this way and rely on it).
    setSmooth(index);
    return index;
}

int KeyedCurve::moveKey(int index, Keyframe key) {
    if (index < 0 || index >= length()) return -1;
    for (int i = 0; i < length(); ++i) {
        if (i != index && keys_[static_cast<std::size_t>(i)].time == key.time) {
            key.time = keys_[static_cast<std::size_t>(index)].time;
            break;
        }
    }
    key.inTangent = 0.0f;
    key.outTangent = 0.0f;
    keys_.erase(keys_.begin() + index);
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key, earlier);
    const int newIndex = static_cast<int>(at - keys_.begin());
    keys_.insert(at, key);
    return newIndex;
}

void KeyedCurve::removeKey(int index) {
    if (index < 0 || index >= length()) return;
    keys_.erase(keys_.begin() + index);
}

float KeyedCurve::smoothTangentAt(int index) const {
    const int n = length();
    if (index < 0 || index >= n || n < 2) return 0.0f;
    const Keyframe& a = keys_[static_cast<std::size_t>(std::max(index - 1, 0))];
    const Keyframe& b = keys_[static_cast<std::size_t>(std::min(index + 1, n - 1))];
    return (b.value - a.value) / (b.time - a.time);
}

void KeyedCurve::setSmooth(int index) {
    if (index < 0 || index >= length()) return;
    Keyframe& k = keys_[static_cast<std::size_t>(index)];
    k.inTangent = k.outTangent = smoothTangentAt(index);
}

void KeyedCurve::smoothTangents(int index, float weight) {
    if (index < 0 || index >= length()) return;
    Keyframe& k = keys_[static_cast<std::size_t>(index)];
    const float even = (k.inTangent + k.outTangent) * 0.5f;
    k.inTangent = k.outTangent = lerp(even, smoothTangentAt(index), weight);
}

// Hermite basis on s in 0..1 over an interval of length dt; the tangents are
// slopes per unit of time, so they are scaled by dt to become the per-segment
// derivatives the basis expects.
float KeyedCurve::evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    const auto right = std::upper_bound(keys_.begin(), keys_.end(), Keyframe{t, 0, 0, 0}, earlier);
    const Keyframe& k1 = *right;
    const Keyframe& k0 = *(right - 1);
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    const float dt = k1.time - k0.time;
    const float s = (t - k0.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

}  // namespace eng
