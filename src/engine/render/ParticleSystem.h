#pragma once
// A particle effect on a scene object (tyre smoke, dust, sparks, speed lines).
//
// The simulation is simple and runs headless: particles are born at the
// object's position with a velocity along its forward axis, age in game time
// x simulationSpeed, and die at their lifetime. The drawing backend reads the
// live particles; tests count them.
//
// The live particles are kept as nine float lanes (position x/y/z, velocity
// x/y/z, age, lifetime, size), oldest first, so the per-frame update is a
// straight pass over contiguous floats, four particles per instruction
// (eight where the processor has AVX). Births append at the tail; while
// startLifetime stays the same the dead are always the oldest, so a death
// only moves the head index, and the lanes are slid back to the front only
// when the tail reaches the end of the buffer.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vec.h"

namespace eng {

struct Particle {
    Vec3 position;      // m, world
    Vec3 velocity;      // m/s, world
    float age = 0;      // s of effect time
    float lifetime = 1; // s of effect time
    float size = 1;     // m
};

// Read-only view of a system's live particles, oldest first; each element is
// assembled from the lanes on access. Valid until the system next simulates,
// emits or clears; its iterators do not refer back to the view itself.
class ParticleRange {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Particle;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Particle;
        iterator() = default;
        Particle operator*() const { return read(slot_, stride_); }
        iterator& operator++() { ++slot_; return *this; }
        iterator operator++(int) { iterator old = *this; ++slot_; return old; }
        bool operator==(const iterator& o) const { return slot_ == o.slot_; }

    private:
        friend class ParticleRange;
        iterator(const float* slot, std::size_t stride) : slot_(slot), stride_(stride) {}
        const float* slot_ = nullptr;
        std::size_t stride_ = 0;
    };

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Particle operator[](std::size_t i) const { return read(first_ + i, stride_); }
    iterator begin() const { return {first_, stride_}; }
    iterator end() const { return {first_ + count_, stride_}; }

private:
    friend class ParticleSystem;
    ParticleRange(const float* first, std::size_t stride, std::size_t count)
        : first_(first), stride_(stride), count_(count) {}
    // The particle whose position-x slot is `slot`, the other lanes `stride` floats apart.
    static Particle read(const float* slot, std::size_t stride);
    const float* first_ = nullptr;  // position-x slot of the oldest live particle
    std::size_t stride_ = 0;        // floats from one lane to the next
    std::size_t count_ = 0;
};

struct ParticleBurst {
    float time = 0;     // s after play()
    int count = 0;
};

class ParticleSystem : public Component {
public:
    std::string typeName() const override { return "ParticleSystem"; }

    // --- settings ---------------------------------------------------------------------
    bool emissionEnabled = true;  // the emission switch: off stops new particles, the live ones age out
    float emissionRate = 10;      // particles per second of effect time
    std::vector<ParticleBurst> bursts;  // extra particles at given times after play()
    float simulationSpeed = 1;    // effect seconds per game second, >= 0
    float startSize = 1;          // m
    float startLifetime = 5;      // s of effect time
    float startSpeed = 5;         // m/s along the object's forward axis
    Color startColor = Color::white();
    Vec3 gravity{0, 0, 0};        // m/s^2 applied to live particles
    float duration = 5;           // s of effect time per cycle
    bool looping = true;          // false: emission ends after one duration
    bool playOnAwake = true;
    int maxParticles = 1000;

    // --- control -----------------------------------------------------------------------
    void play();                  // (re)starts the cycle; live particles stay
    // Stops emitting; the live particles age out. With clear also removes them.
    void stop(bool clear = false);
    void pause();
    void clear();                 // removes every live particle
    // Playing: started and not stopped, and either still in its cycle or with
    // live particles left (a finished one-shot effect stops by itself).
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isEmitting() const;
    // Emits `count` particles now, whatever the emission switch says.
    void emit(int count);

    int particleCount() const { return static_cast<int>(tail_ - head_); }
    ParticleRange particles() const { return {lanes_.get() + head_, capacity_, tail_ - head_}; }
    float effectTime() const { return static_cast<float>(time_); }  // s since play(), in the cycle
    long totalEmitted() const { return totalEmitted_; }

    // Advances by `gameSeconds` (scaled by simulationSpeed). Called by the
    // particle service at frame end; tests may call it directly.
    inline void simulate(float gameSeconds);
    // Not playing and nothing alive: simulate would change nothing, whatever
    // the time step, so the particle service passes over the system without
    // asking whether it is enabled.
    bool dormant() const { return !playing_ && head_ == tail_; }

    void onCreated() override;
    void onEnabled() override;

private:
    friend class ParticleRange;
    friend class ParticleSimulation;
    // Lists the system with the particle service's awake ones unless it is
    // listed already; called wherever it may stop being dormant.
    void wake();
    // simulate's work past the clock-only case: ages the live particles,
    // moves the clock, emits what is owed (ParticleSystem.cpp).
    void step(float dt);
    enum Lane : std::size_t { kPx, kPy, kPz, kVx, kVy, kVz, kAge, kLifetime, kSize, kLaneCount };
    void spawn(int count);
    void ageParticles(float dt);
    // How many live particles reached their lifetime, tested one by one.
    std::size_t countDead() const;
    void emitOwed(double elapsed);  // elapsed: s of effect time in this cycle since the last step
    void fireBursts(double cycleEnd);
    void endCycle();
    void dropDead(std::size_t dead);
    void makeRoom(std::size_t count);
    float* lane(Lane l) { return lanes_.get() + l * capacity_; }
    const float* lane(Lane l) const { return lanes_.get() + l * capacity_; }
    struct FreeLanes {
        void operator()(float* p) const;
    };

    bool playing_ = false;
    bool paused_ = false;
    double time_ = 0;           // s of effect time since play()
    double emitCarry_ = 0;      // fractional particles owed to the rate
    int nextBurst_ = 0;
    long totalEmitted_ = 0;
    // kLaneCount lanes of capacity_ floats each; the live particles are the
    // slots [head_, tail_) of every lane. The buffer is 16-byte aligned and
    // capacity_ a multiple of four, so the frame update moves every lane four
    // slots at a time with aligned loads and stores (ParticleSystem.cpp).
    std::unique_ptr<float[], FreeLanes> lanes_;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    // What ageParticles may rely on about the live particles (reset by the
    // first birth into an empty system):
    bool oneLifetime_ = true;         // all born with liveLifetime_ (same bits), under finite steps only
    float liveLifetime_ = 0;          // s
    bool minusZeroVelocity_ = false;  // some x or z velocity may be -0
    bool awakeListed_ = false;        // in the particle service's awake list (ParticleSimulation)
};

// In the header: the particle service calls it for every awake system every
// frame, and on a car most of those are running with nothing alive and the
// emission off (a wheel's smoke while it grips, its other grounds' effects):
// with no burst left in the cycle such a system only moves its clock (the
// same steps step() takes then), with no call made.
inline void ParticleSystem::simulate(float gameSeconds) {
    if (paused_ || gameSeconds <= 0) return;
    const float dt = gameSeconds * std::max(simulationSpeed, 0.0f);
    if (dt <= 0) return;
    if (head_ == tail_ && playing_ && !emissionEnabled && nextBurst_ >= static_cast<int>(bursts.size())) {
        time_ += dt;
        if (time_ >= duration && duration > 0) endCycle();
        return;
    }
    step(dt);
}

}  // namespace eng
