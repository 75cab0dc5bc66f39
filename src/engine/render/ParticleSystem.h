#pragma once
// A particle effect on a scene object (tyre smoke, dust, sparks, speed lines).
//
// The simulation is simple and runs headless: particles are born at the
// object's position with a velocity along its forward axis, age in game time
// x simulationSpeed, and die at their lifetime. The drawing backend reads the
// live particles; tests count them.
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

    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    float effectTime() const { return static_cast<float>(time_); }  // s since play(), in the cycle
    long totalEmitted() const { return totalEmitted_; }

    // Advances by `gameSeconds` (scaled by simulationSpeed). Called by the
    // particle service at frame end; tests may call it directly.
    void simulate(float gameSeconds);

    void onCreated() override;
    void onEnabled() override;

private:
    void spawn(int count);
    bool playing_ = false;
    bool paused_ = false;
    bool emitting_ = false;
    double time_ = 0;           // s of effect time since play()
    double emitCarry_ = 0;      // fractional particles owed to the rate
    int nextBurst_ = 0;
    long totalEmitted_ = 0;
    std::vector<Particle> particles_;
};

}  // namespace eng
