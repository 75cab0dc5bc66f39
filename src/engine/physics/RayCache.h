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
#include <type_traits>

#include "engine/core/SceneVersion.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng::physics_detail {

class RayCache {
public:
    struct Probe;
    // The stored answer of the same query, when there is a valid one.
    // Returns false when the query must be made; `grounded` and, when
    // grounded and `hit` is not null, `*hit` are set only on a hit of the
    // cache. `probe` keeps where the query's answer belongs, for store.
    bool find(std::uint64_t epoch, std::uint64_t shifts, Vec3 from, Vec3 to, const QueryOptions& opts, bool& grounded,
              RaycastHit* hit, Probe& probe) {
        probe.key = keyOf(from, to, opts);
        probe.ways = &set(probe.key);
        probe.same = nullptr;
        const std::uint64_t scene = SceneVersion::current();
        for (Entry& e : *probe.ways) {
            if (!e.used || !(e.key == probe.key)) continue;
            // A key sits in one way only: an older answer of this query.
            if (e.epoch != epoch || e.shifts != shifts || e.scene != scene) {
                probe.same = &e;
                return false;
            }
            ++hits_;
            grounded = e.grounded;
            if (grounded && hit) copyHit(*hit, e.hit);
            return true;
        }
        return false;
    }
    // Keeps the answer of the query `probe` was filled for by find (nothing
    // in the cache may change in between) in its key's set: over an older
    // answer of the same query, else over a way that answers nothing any
    // more (unused, or found before the world last changed), else over the
    // way stored longest ago.
    void store(std::uint64_t epoch, std::uint64_t shifts, const Probe& probe, bool grounded, const RaycastHit& hit) {
        const std::uint64_t scene = SceneVersion::current();
        std::array<Entry, kWays>& ways = *probe.ways;
        Entry* slot = probe.same;
        for (Entry& e : ways) {
            if (slot) break;
            if (!e.used || e.epoch != epoch || e.shifts != shifts || e.scene != scene) slot = &e;
        }
        if (!slot) {
            slot = &ways[0];
            for (Entry& e : ways)
                if (e.stored < slot->stored) slot = &e;
        }
        slot->used = true;
        slot->epoch = epoch;
        slot->shifts = shifts;
        slot->scene = scene;
        slot->stored = ++stores_;
        slot->key = probe.key;
        slot->grounded = grounded;
        slot->hit = hit;
    }
    std::uint64_t hits() const { return hits_; }  // answers given from the cache, for tests and profiling

private:
    // Enough for every wheel of a grid of cars; a full set only costs
    // repeated Bullet queries, never a wrong answer. Ways, because the four
    // rays a car asks again and again must not push each other out: with one
    // answer per slot, two of them shared a slot in about one step in eleven
    // and both were cast anew each time they were asked.
    static constexpr std::size_t kWays = 4;
    static constexpr std::size_t kSets = 32;
    struct Key {
        std::uint64_t bits[3];  // from and to, as stored, two floats a word
        std::uint32_t layerMask;
        bool hitTriggers;
        const RigidBody* ignoreBody;
        bool operator==(const Key& o) const {
            return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2] && layerMask == o.layerMask &&
                   hitTriggers == o.hitTriggers && ignoreBody == o.ignoreBody;
        }
    };
    struct Entry {
        bool used = false;
        std::uint64_t epoch = 0, shifts = 0, scene = 0;  // when it was found
        std::uint64_t stored = 0;                        // store count when it was kept: the oldest gives way
        Key key{};
        bool grounded = false;
        RaycastHit hit;
    };

public:
    // A query's key, its set, and the way holding an older answer of it
    // (null when none): found once by find and used again by store.
    struct Probe {
        Key key;
        std::array<Entry, kWays>* ways = nullptr;
        Entry* same = nullptr;
    };

private:
    // The struct in 16-byte pieces: as one assignment it is compiled as a
    // string move, a dozen steps for its 48 bytes. With 32-bit pointers it is
    // 36 bytes, no whole number of pieces: a plain copy there.
    static void copyHit(RaycastHit& to, const RaycastHit& from) {
        static_assert(std::is_trivially_copyable_v<RaycastHit>);
        if constexpr (sizeof(RaycastHit) % 16 == 0) {
            auto* d = reinterpret_cast<unsigned char*>(&to);
            const auto* s = reinterpret_cast<const unsigned char*>(&from);
            for (std::size_t i = 0; i < sizeof(RaycastHit); i += 16) std::memcpy(d + i, s + i, 16);
        } else {
            to = from;
        }
    }
    static Key keyOf(Vec3 from, Vec3 to, const QueryOptions& opts) {
        Key k;
        const float f[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
        static_assert(sizeof f == sizeof k.bits);
        std::memcpy(k.bits, f, sizeof f);
        k.layerMask = opts.layerMask;
        k.hitTriggers = opts.hitTriggers;
        k.ignoreBody = opts.ignoreBody;
        return k;
    }
    // The set of a key: the top bits of a sum of its point words, each times
    // an odd constant (every bit of a word reaches the top ones), so that
    // rays a few millimetres apart spread over the sets.
    std::array<Entry, kWays>& set(const Key& k) {
        static_assert(kSets == 32, "the set index takes the top five bits");
        const std::uint64_t h = k.bits[0] * 0x9E3779B97F4A7C15ull + k.bits[1] * 0xC2B2AE3D27D4EB4Full +
                                k.bits[2] * 0x165667B19E3779F9ull;
        return sets_[static_cast<std::size_t>((h ^ (h << 29)) >> 59)];
    }
    std::array<std::array<Entry, kWays>, kSets> sets_{};
    std::uint64_t stores_ = 0;
    std::uint64_t hits_ = 0;
};

}  // namespace eng::physics_detail
