#pragma once
// Keyed curves: a value over time (or over any scalar, such as engine rpm or
// slip) given by keys and interpolated with cubic Hermite segments.
//
// A segment between key i and key i + 1 starts with slope keys[i].outTangent
// and ends with slope keys[i + 1].inTangent (value units per time unit).
// Before the first key the curve holds the first key's value, after the last
// key the last key's value; a curve with no keys reads 0. An infinite
// tangent on either end of a segment makes it a step: the left key's value
// holds until the right key.
#include <initializer_list>
#include <vector>

namespace eng {

struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
};

class KeyedCurve {
public:
    KeyedCurve() = default;
    // Keys are kept as given (tangents included) and sorted by time; of keys
    // sharing a time only the first one listed is kept.
    KeyedCurve(std::initializer_list<Keyframe> keys);

    // Inserts a key in time order and returns its index, or -1 (curve
    // unchanged) when a key already sits at exactly that time. The new key
    // gets smooth tangents from its neighbours as they stand (see
    // smoothTangentAt); the keys already there keep theirs, so a key made
    // flat by moveKey stays flat.
    int addKey(float time, float value);

    // Replaces the key at index with `key` and flat tangents (the tangents
    // `key` carries are ignored), keeps the keys sorted, and returns the
    // key's new index. If another key already sits at exactly key.time the
    // moved key keeps its old time instead, so two keys never share a time.
    // Returns -1 and changes nothing for an index out of range.
    int moveKey(int index, Keyframe key);

    // Out-of-range indices are ignored.
    void removeKey(int index);

    int length() const { return static_cast<int>(keys_.size()); }
    const Keyframe& operator[](int index) const { return keys_[static_cast<std::size_t>(index)]; }
    const std::vector<Keyframe>& keys() const { return keys_; }

    float evaluate(float t) const;

    // The slope a smooth curve has at key index: for an inner key the slope
    // of the line from its previous to its next key, for an end key the
    // slope to its single neighbour, 0 for a lone key.
    float smoothTangentAt(int index) const;

    // Makes the key's in and out tangents equal: weight 0 sets both to their
    // average, weight 1 to smoothTangentAt(index), values between blend the
    // two. Out-of-range indices are ignored.
    void smoothTangents(int index, float weight);

private:
    void setSmooth(int index);

    std::vector<Keyframe> keys_;
};

}  // namespace eng
