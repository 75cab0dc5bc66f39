#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/render/ParticleSimulation.h"

namespace eng {

namespace {

// One step of `dt` (s of effect time, > 0) for `n` particles, each lane
// starting at its first live slot: age, then velocity += fall (m/s, gravity
// x dt: the same product for every particle, so taken once), then position
// += velocity x dt with the new velocity; the same operations in the same
// order as on one particle at a time. The lanes never overlap, which is what
// lets the compiler run the loop four particles per instruction.
//   kLevelFall: fall.x and fall.z are +0 and no x or z velocity is -0, so
//               adding them would change no bit: only the y velocity moves.
//   kCountDead: returns how many reached their lifetime (else 0: the caller
//               knows the dead are the oldest and counts them itself).
template <bool kLevelFall, bool kCountDead>
int advanceLanes(float* __restrict px, float* __restrict py, float* __restrict pz, float* __restrict vx,
                 float* __restrict vy, float* __restrict vz, float* __restrict age,
                 const float* __restrict lifetime, std::size_t n, float dt, Vec3 fall) {
    int dead = 0;
    for (std::size_t i = 0; i < n; ++i) {
        age[i] += dt;
        if constexpr (!kLevelFall) vx[i] += fall.x;
        vy[i] += fall.y;
        if constexpr (!kLevelFall) vz[i] += fall.z;
        px[i] += vx[i] * dt;
        py[i] += vy[i] * dt;
        pz[i] += vz[i] * dt;
        if constexpr (kCountDead) dead += age[i] >= lifetime[i] ? 1 : 0;
    }
    return dead;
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
    float* const lanes = lanes_.data();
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
void ParticleSystem::makeRoom(std::size_t count) {
    const std::size_t live = tail_ - head_;
    if (2 * (live + count) <= capacity_) {
        for (std::size_t l = 0; l < kLaneCount; ++l) {
            float* first = lanes_.data() + l * capacity_;
            std::copy(first + head_, first + tail_, first);
        }
    } else {
        const std::size_t capacity = std::max({2 * capacity_, live + count, std::size_t{16}});
        std::vector<float> grown(kLaneCount * capacity);
        for (std::size_t l = 0; l < kLaneCount; ++l) {
            const float* first = lanes_.data() + l * capacity_;
            std::copy(first + head_, first + tail_, grown.data() + l * capacity);
        }
        lanes_.swap(grown);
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

template <bool kLevelFall, bool kCountDead> int ParticleSystem::advance(float dt, Vec3 fall) {
    const std::size_t h = head_;
    return advanceLanes<kLevelFall, kCountDead>(lane(kPx) + h, lane(kPy) + h, lane(kPz) + h, lane(kVx) + h,
                                                lane(kVy) + h, lane(kVz) + h, lane(kAge) + h, lane(kLifetime) + h,
                                                tail_ - h, dt, fall);
}

// Smoke and sparks fall straight down or rise straight up, and a system
// keeps one lifetime: then the x and z velocities stay as they are (see
// advanceLanes) and the dead are a run at the head (ages only grow, by the
// same step for all, and rounding keeps their order), counted there instead
// of tested for every particle.
void ParticleSystem::ageParticles(float dt) {
    const std::size_t h = head_, n = tail_ - h;
    const Vec3 fall = gravity * dt;
    const bool level = isPlusZero(fall.x) && isPlusZero(fall.z) && !minusZeroVelocity_;
    // A step that is not finite (a NaN or infinite clock) can leave the ages
    // out of order: from then on the dead are tested one by one.
    if (!std::isfinite(dt)) oneLifetime_ = false;
    std::size_t dead = 0;
    if (oneLifetime_) {
        if (level) advance<true, false>(dt, fall);
        else advance<false, false>(dt, fall);
        const float* age = lane(kAge) + h;
        const float* lifetime = lane(kLifetime) + h;
        while (dead < n && age[dead] >= lifetime[dead]) ++dead;
    } else {
        dead = static_cast<std::size_t>(level ? advance<true, true>(dt, fall) : advance<false, true>(dt, fall));
    }
    // An update that added a fall of +0 or of any non-zero value leaves no
    // velocity at -0 (x + y is -0 only when both are -0).
    if (!level && !isMinusZero(fall.x) && !isMinusZero(fall.z)) minusZeroVelocity_ = false;
    if (dead > 0) dropDead(dead);
}

// Live particles age first, then the newly owed ones are born at age 0, so a
// steady emitter holds about emissionRate x startLifetime particles. Then the
// effect clock: the bursts that came due, and the end of the cycle (a loop
// starts over, a one-shot effect burns out). A running system with nothing
// alive and the emission off (a wheel's smoke while it grips) only moves its
// clock, so that path stays in line and the rest are calls.
void ParticleSystem::simulate(float gameSeconds) {
    if (paused_ || gameSeconds <= 0) return;
    const float dt = gameSeconds * std::max(simulationSpeed, 0.0f);
    if (dt <= 0) return;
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
