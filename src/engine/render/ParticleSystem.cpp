#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/render/ParticleSimulation.h"

namespace eng {

namespace {

// One lane's run of floats from `slot` read into, or written from, one vector
// value. The lanes' buffer is 16-byte aligned and every lane starts at a
// multiple of four floats (capacity_ is one), so a run of eight may begin 16
// bytes past a 32-byte boundary. The copy claims no alignment: the compiler
// moves the groups with unaligned loads and stores, as fast as aligned ones
// on aligned data. A reference to the vector type would claim the type's own
// alignment, and an alignment lowered on a typedef is lost where the typedef
// is a template argument in Clang: its 32-byte aligned stores faulted.
template <class V>
[[gnu::always_inline]] inline void loadGroup(V& v, const float* lane, std::size_t slot) {
    __builtin_memcpy(&v, lane + slot, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void storeGroup(float* lane, std::size_t slot, const V& v) {
    __builtin_memcpy(lane + slot, &v, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void addToGroup(float* lane, std::size_t slot, const V& add) {
    V v;
    loadGroup(v, lane, slot);
    v += add;
    storeGroup(lane, slot, v);
}

// Every element `s`, bit for bit (an element-wise add to a zero vector would
// turn -0 into +0).
// (Filled in place: a wide vector returned by value from code built without
// AVX would change the calling convention.)
template <class V, std::size_t kWidth>
[[gnu::always_inline]] inline void splat(V& v, float s) {
    for (std::size_t k = 0; k < kWidth; ++k) v[k] = s;
}

// One step of `dt` (s of effect time, > 0) for the slots of every lane from
// `first` on, kWidth at a time while a whole group fits before `end`; returns
// where it stopped. Per slot: age, then velocity += fall (m/s, gravity x dt:
// the same product for every particle, so taken once), then position +=
// velocity x dt with the new velocity; the same operations in the same order
// as on one particle at a time, each element rounded as the same operation
// on one float (no fused multiply-add: a rounded product, then a rounded
// sum).
//   kLevelFall: fall.x and fall.z are +0 and no x or z velocity is -0, so
//               adding them would change no bit: only the y velocity moves.
template <class V, std::size_t kWidth, bool kLevelFall>
[[gnu::always_inline]] inline std::size_t advanceRun(float* lanes, std::size_t stride, std::size_t first,
                                                     std::size_t end, float dt, Vec3 fall) {
    float* const px = lanes;
    float* const py = px + stride;
    float* const pz = py + stride;
    float* const vx = pz + stride;
    float* const vy = vx + stride;
    float* const vz = vy + stride;
    float* const age = vz + stride;
    V d, fx, fy, fz;
    splat<V, kWidth>(d, dt);
    splat<V, kWidth>(fx, fall.x);
    splat<V, kWidth>(fy, fall.y);
    splat<V, kWidth>(fz, fall.z);
    std::size_t i = first;
    for (; i + kWidth <= end; i += kWidth) {
        addToGroup(age, i, d);
        if constexpr (!kLevelFall) addToGroup(vx, i, fx);
        addToGroup(vy, i, fy);
        if constexpr (!kLevelFall) addToGroup(vz, i, fz);
        V v;
        loadGroup(v, vx, i);
        addToGroup(px, i, v * d);
        loadGroup(v, vy, i);
        addToGroup(py, i, v * d);
        loadGroup(v, vz, i);
        addToGroup(pz, i, v * d);
    }
    return i;
}

// Four floats as one value: GCC and Clang lower the arithmetic to one SSE2
// (or NEON) instruction per four particles.
using Float4 = float __attribute__((vector_size(16)));

// The slots [first, end), first and end multiples of four. The run covers
// the live slots rounded out to whole groups of four, so the slots just
// outside them (dead or not yet born; every lane of a slot is written at its
// birth) are moved on too and no particle is left to a one-at-a-time tail.
template <bool kLevelFall>
void advanceGroups(float* lanes, std::size_t stride, std::size_t first, std::size_t end, float dt, Vec3 fall) {
    advanceRun<Float4, 4, kLevelFall>(lanes, stride, first, end, dt, fall);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Eight floats where the processor has AVX: half the instructions.
using Float8 = float __attribute__((vector_size(32)));

// advanceGroups eight slots at a time, the last four on their own when the
// run holds an odd number of groups of four.
template <bool kLevelFall>
__attribute__((target("avx"))) void advanceWideGroups(float* lanes, std::size_t stride, std::size_t first,
                                                      std::size_t end, float dt, Vec3 fall) {
    const std::size_t i = advanceRun<Float8, 8, kLevelFall>(lanes, stride, first, end, dt, fall);
    if (i < end) advanceGroups<kLevelFall>(lanes, stride, i, end, dt, fall);
}
#endif

// The groups [first, end) moved on eight at a time where the processor
// allows it (asked once), else four at a time: the same bits either way.
template <bool kLevelFall>
void advanceLive(float* lanes, std::size_t stride, std::size_t first, std::size_t end, float dt, Vec3 fall) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) {
        advanceWideGroups<kLevelFall>(lanes, stride, first, end, dt, fall);
        return;
    }
#endif
    advanceGroups<kLevelFall>(lanes, stride, first, end, dt, fall);
}

bool isPlusZero(float v) { return std::bit_cast<std::uint32_t>(v) == 0u; }
bool isMinusZero(float v) { return std::bit_cast<std::uint32_t>(v) == 0x80000000u; }

}  // namespace

Particle ParticleRange::read(const float* slot, std::size_t stride) {
    auto lane = [&](ParticleSystem::Lane l) { return slot[l * stride]; };
    return Particle{{lane(ParticleSystem::kPx), lane(ParticleSystem::kPy), lane(ParticleSystem::kPz)},
                    {lane(ParticleSystem::kVx), lane(ParticleSystem::kVy), lane(ParticleSystem::kVz)},
                    lane(ParticleSystem::kAge),
                    lane(ParticleSystem::kLifetime),
                    lane(ParticleSystem::kSize)};
}

void ParticleSystem::onCreated() { ParticleSimulation::of(gameObject().engine()).registerSystem(*this); }

void ParticleSystem::wake() {
    if (awakeListed_) return;
    awakeListed_ = true;
    ParticleSimulation::of(gameObject().engine()).wake(*this);
}

void ParticleSystem::onEnabled() {
    if (playOnAwake && !playing_) play();
}

void ParticleSystem::play() {
    if (playing_ && paused_) {
        paused_ = false;
        return;
    }
    if (playing_) return;  // already running its cycle
    playing_ = true;
    wake();
    paused_ = false;
    time_ = 0;
    emitCarry_ = 0;
    nextBurst_ = 0;
}

void ParticleSystem::stop(bool clearParticles) {
    playing_ = false;
    paused_ = false;
    time_ = 0;
    emitCarry_ = 0;
    if (clearParticles) clear();
}

void ParticleSystem::pause() {
    if (playing_) paused_ = true;
}

void ParticleSystem::clear() { head_ = tail_ = 0; }

bool ParticleSystem::isEmitting() const {
    return playing_ && !paused_ && emissionEnabled && (looping || time_ < duration);
}

void ParticleSystem::emit(int count) { spawn(count); }

void ParticleSystem::spawn(int count) {
    if (count <= 0) return;
    const std::size_t live = tail_ - head_;
    // A full system places nothing: no need to walk the transform for the pose.
    if (maxParticles <= static_cast<int>(live)) return;
    const std::size_t born =
        std::min(static_cast<std::size_t>(count), static_cast<std::size_t>(maxParticles) - live);
    const Transform& pose = transform();
    const Vec3 origin = pose.position();
    const Vec3 velocity = pose.forward() * startSpeed;
    if (live == 0) {
        oneLifetime_ = true;
        liveLifetime_ = startLifetime;
        minusZeroVelocity_ = false;
    } else if (!sameBits(startLifetime, liveLifetime_)) {
        oneLifetime_ = false;
    }
    if (isMinusZero(velocity.x) || isMinusZero(velocity.z)) minusZeroVelocity_ = true;
    if (tail_ + born > capacity_) makeRoom(born);
    // Usually one particle a step: plain stores, no fill call per lane.
    float* const lanes = lanes_.get();
    const std::size_t c = capacity_;
    for (std::size_t i = tail_, to = tail_ + born; i < to; ++i) {
        lanes[kPx * c + i] = origin.x;
        lanes[kPy * c + i] = origin.y;
        lanes[kPz * c + i] = origin.z;
        lanes[kVx * c + i] = velocity.x;
        lanes[kVy * c + i] = velocity.y;
        lanes[kVz * c + i] = velocity.z;
        lanes[kAge * c + i] = 0.0f;
        lanes[kLifetime * c + i] = startLifetime;
        lanes[kSize * c + i] = startSize;
    }
    tail_ += born;
    totalEmitted_ += static_cast<long>(born);
    wake();
}

// Room for `count` more particles at the tail. When the buffer is at least
// half free the live run slides back to the front, otherwise the buffer
// doubles; either way a slide frees at least as many slots as it copies, so
// its cost spread over the births is a copy or two per particle.
// The capacity stays a multiple of four (16, doubled, or the need rounded
// up), and the buffer starts zeroed: the update reads the slots next to the
// live ones, so none of them is ever uninitialised.
void ParticleSystem::makeRoom(std::size_t count) {
    const std::size_t live = tail_ - head_;
    if (2 * (live + count) <= capacity_) {
        for (std::size_t l = 0; l < kLaneCount; ++l) {
            float* first = lane(static_cast<Lane>(l));
            std::copy(first + head_, first + tail_, first);
        }
    } else {
        const std::size_t capacity = std::max({2 * capacity_, (live + count + 3) & ~std::size_t{3}, std::size_t{16}});
        const std::size_t floats = kLaneCount * capacity;
        std::unique_ptr<float[], FreeLanes> grown(
            static_cast<float*>(::operator new[](floats * sizeof(float), std::align_val_t{16})));
        std::fill_n(grown.get(), floats, 0.0f);
        for (std::size_t l = 0; l < kLaneCount; ++l) {
            const float* first = lane(static_cast<Lane>(l));
            std::copy(first + head_, first + tail_, grown.get() + l * capacity);
        }
        lanes_ = std::move(grown);
        capacity_ = capacity;
    }
    head_ = 0;
    tail_ = live;
}

// Removes the `dead` particles that reached their lifetime, keeping the
// living in order. Born in order with one lifetime, the dead are the oldest
// ones and the head just moves past them; a system whose startLifetime
// changed while particles lived can have them anywhere, and is compacted.
void ParticleSystem::dropDead(std::size_t dead) {
    const float* age = lane(kAge);
    const float* lifetime = lane(kLifetime);
    std::size_t oldest = 0;
    while (oldest < dead && age[head_ + oldest] >= lifetime[head_ + oldest]) ++oldest;
    if (oldest == dead) {
        head_ += dead;
        if (head_ == tail_) head_ = tail_ = 0;
        return;
    }
    std::size_t kept = head_;
    for (std::size_t i = head_; i < tail_; ++i) {
        if (age[i] >= lifetime[i]) continue;
        if (kept != i)
            for (std::size_t l = 0; l < kLaneCount; ++l) lanes_[l * capacity_ + kept] = lanes_[l * capacity_ + i];
        ++kept;
    }
    tail_ = kept;
}

void ParticleSystem::FreeLanes::operator()(float* p) const { ::operator delete[](p, std::align_val_t{16}); }

std::size_t ParticleSystem::countDead() const {
    const float* age = lane(kAge);
    const float* lifetime = lane(kLifetime);
    std::size_t dead = 0;
    for (std::size_t i = head_; i < tail_; ++i) dead += age[i] >= lifetime[i] ? 1 : 0;
    return dead;
}

// Smoke and sparks fall straight down or rise straight up, and a system
// keeps one lifetime: then the x and z velocities stay as they are (see
// advanceGroups) and the dead are a run at the head (ages only grow, by the
// same step for all, and rounding keeps their order), counted there instead
// of tested for every particle.
void ParticleSystem::ageParticles(float dt) {
    const std::size_t h = head_;
    const Vec3 fall = gravity * dt;
    const bool level = isPlusZero(fall.x) && isPlusZero(fall.z) && !minusZeroVelocity_;
    // The live run rounded out to whole groups of four; capacity_ is a
    // multiple of four, so the rounded end stays inside every lane.
    const std::size_t first = h & ~std::size_t{3}, end = (tail_ + 3) & ~std::size_t{3};
    if (level) advanceLive<true>(lanes_.get(), capacity_, first, end, dt, fall);
    else advanceLive<false>(lanes_.get(), capacity_, first, end, dt, fall);
    // A step that is not finite (a NaN or infinite clock) can leave the ages
    // out of order: from then on the dead are tested one by one.
    if (!std::isfinite(dt)) oneLifetime_ = false;
    // An update that added a fall of +0 or of any non-zero value leaves no
    // velocity at -0 (x + y is -0 only when both are -0).
    if (!level && !isMinusZero(fall.x) && !isMinusZero(fall.z)) minusZeroVelocity_ = false;
    if (oneLifetime_) {
        // The dead run at the head is all there is to drop: the head moves past it.
        const float* age = lane(kAge);
        const float* lifetime = lane(kLifetime);
        std::size_t alive = h;
        while (alive < tail_ && age[alive] >= lifetime[alive]) ++alive;
        head_ = alive;
        if (head_ == tail_) head_ = tail_ = 0;
    } else if (const std::size_t dead = countDead(); dead > 0) {
        dropDead(dead);
    }
}

// Live particles age first, then the newly owed ones are born at age 0, so a
// steady emitter holds about emissionRate x startLifetime particles. Then the
// effect clock: the bursts that came due, and the end of the cycle (a loop
// starts over, a one-shot effect burns out). `dt`: s of effect time, > 0.
void ParticleSystem::step(float dt) {
    if (head_ != tail_) ageParticles(dt);
    if (!playing_) return;

    const double before = time_;
    time_ += dt;
    const double cycleEnd = looping ? time_ : std::min<double>(time_, duration);
    if (emissionEnabled && cycleEnd > before) emitOwed(cycleEnd - before);
    if (nextBurst_ < static_cast<int>(bursts.size())) fireBursts(cycleEnd);
    if (time_ >= duration && duration > 0) endCycle();
}

void ParticleSystem::emitOwed(double elapsed) {
    emitCarry_ += emissionRate * elapsed;
    const int whole = static_cast<int>(std::floor(emitCarry_));
    emitCarry_ -= whole;
    spawn(whole);
}

void ParticleSystem::fireBursts(double cycleEnd) {
    for (; nextBurst_ < static_cast<int>(bursts.size()) &&
           bursts[static_cast<std::size_t>(nextBurst_)].time <= cycleEnd;
         ++nextBurst_)
        if (emissionEnabled) spawn(bursts[static_cast<std::size_t>(nextBurst_)].count);
}

void ParticleSystem::endCycle() {
    if (looping) {
        time_ = std::fmod(time_, static_cast<double>(duration));
        nextBurst_ = 0;
    } else if (head_ == tail_) {
        playing_ = false;  // a one-shot effect that has burnt out
        time_ = 0;
    }
}

}  // namespace eng
