#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/ParticleSimulation.h"

namespace eng {

void ParticleSystem::onCreated() { ParticleSimulation::of(gameObject().engine()).registerSystem(*this); }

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

void ParticleSystem::clear() { particles_.clear(); }

bool ParticleSystem::isEmitting() const {
    return playing_ && !paused_ && emissionEnabled && (looping || time_ < duration);
}

void ParticleSystem::emit(int count) { spawn(count); }

void ParticleSystem::spawn(int count) {
    if (count <= 0) return;
    const Vec3 origin = transform().position();
    const Vec3 velocity = transform().forward() * startSpeed;
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        particles_.push_back(Particle{origin, velocity, 0.0f, startLifetime, startSize});
        ++totalEmitted_;
    }
}

// Live particles age first, then the newly owed ones are born at age 0, so a
// steady emitter holds about emissionRate x startLifetime particles.
void ParticleSystem::simulate(float gameSeconds) {
    if (paused_ || gameSeconds <= 0) return;
    const float dt = gameSeconds * std::max(simulationSpeed, 0.0f);
    if (dt <= 0) return;

    // One pass: age and move each particle, keeping the living ones in order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        if (p.age >= p.lifetime) continue;
        particles_[kept++] = p;
    }
    particles_.resize(kept);

    if (!playing_) return;
    const double before = time_;
    time_ += dt;
    const double cycleEnd = looping ? time_ : std::min<double>(time_, duration);
    if (emissionEnabled && cycleEnd > before) {
        emitCarry_ += emissionRate * (cycleEnd - before);
        const int whole = static_cast<int>(std::floor(emitCarry_));
        emitCarry_ -= whole;
        spawn(whole);
    }
    for (; nextBurst_ < static_cast<int>(bursts.size()) &&
           bursts[static_cast<std::size_t>(nextBurst_)].time <= cycleEnd;
         ++nextBurst_)
        if (emissionEnabled) spawn(bursts[static_cast<std::size_t>(nextBurst_)].count);

    if (time_ >= duration && duration > 0) {
        if (looping) {
            time_ = std::fmod(time_, static_cast<double>(duration));
            nextBurst_ = 0;
        } else if (particles_.empty()) {
            playing_ = false;  // a one-shot effect that has burnt out
            time_ = 0;
        }
    }
}

}  // namespace eng
