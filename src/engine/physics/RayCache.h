#pragma once
// Answers of closest-hit line queries, kept while nothing they depend on has
// changed. A car asks the same question several times between two changes of
// the world: its wheel models cast each wheel's suspension ray after a step,
// the steering casts the front ones again before the next, and the physics
// wheels cast all four once more at the start of that step, every time from
// the same pose. A Bullet ray against a big ground mesh costs far more than
// finding the earlier answer.
//
// An answer is exact, never approximate: it is used only for a query with the
// same bits (from, to, layer mask, trigger flag, ignored body) while
//   - the world's query epoch is unchanged: it moves with everything that
//     changes what Bullet's ray test sees (a step, an object added, removed,
//     re-shaped or moved in Bullet), see WorldImpl;
//   - no body other than the ignored one has shifted its mass centre (the
//     count of such shifts is unchanged);
//   - eng::SceneVersion is unchanged: the filters read the game side live
//     (layers, which objects are under the ignored body), and destroying a
//     collider moves it, so no answer outlives its collider.
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/core/SceneVersion.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng::physics_detail {

class RayCache {
public:
    // The stored answer of the same query, when there is a valid one.
    // Returns false when the query must be made; `grounded` and `hit` are set
    // only on a hit of the cache.
    bool find(std::uint64_t epoch, std::uint64_t shifts, Vec3 from, Vec3 to, const QueryOptions& opts, bool& grounded, RaycastHit& hit) {
        const Key key = keyOf(from, to, opts);
        const Entry& e = entries_[slotOf(key)];
        if (!e.used || e.epoch != epoch || e.shifts != shifts || e.scene != SceneVersion::current() || !(e.key == key)) return false;
        ++hits_;
        grounded = e.grounded;
        hit = e.hit;
        return true;
    }

    void store(std::uint64_t epoch, std::uint64_t shifts, Vec3 from, Vec3 to, const QueryOptions& opts, bool grounded, const RaycastHit& hit) {
        const Key key = keyOf(from, to, opts);
        Entry& e = entries_[slotOf(key)];  // a colliding or stale older answer just gives way
        e.used = true;
        e.epoch = epoch;
        e.shifts = shifts;
        e.scene = SceneVersion::current();
        e.key = key;
        e.grounded = grounded;
        e.hit = hit;
    }

    std::uint64_t hits() const { return hits_; }  // answers given from the cache, for tests and profiling

private:
    struct Key {
        std::uint32_t bits[6];  // from and to, as stored
        std::uint32_t layerMask;
        bool hitTriggers;
        const RigidBody* ignoreBody;
        bool operator==(const Key& o) const {
            return std::memcmp(bits, o.bits, sizeof bits) == 0 && layerMask == o.layerMask &&
                   hitTriggers == o.hitTriggers && ignoreBody == o.ignoreBody;
        }
    };
    struct Entry {
        bool used = false;
        std::uint64_t epoch = 0, shifts = 0, scene = 0;  // when it was found
        Key key{};
        bool grounded = false;
        RaycastHit hit;
    };
    // Enough for every wheel of a grid of cars; a full table only costs
    // repeated Bullet queries, never a wrong answer.
    static constexpr std::size_t kSlots = 64;

    static Key keyOf(Vec3 from, Vec3 to, const QueryOptions& opts) {
        Key k{};
        const float f[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
        std::memcpy(k.bits, f, sizeof f);
        k.layerMask = opts.layerMask;
        k.hitTriggers = opts.hitTriggers;
        k.ignoreBody = opts.ignoreBody;
        return k;
    }
    static std::size_t slotOf(const Key& k) {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the point bits
        for (std::uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 32)) % kSlots;
    }
    std::array<Entry, kSlots> entries_{};
    std::uint64_t hits_ = 0;
};

}  // namespace eng::physics_detail
