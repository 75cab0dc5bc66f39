#pragma once
// Every sound of the cars, synthesised in code the first time it is asked
// for and kept for the process (no sound asset is loaded). Synthesis is
// deterministic: the same clip comes out bit for bit on every run.
//
// Engine loops are trains of exhaust pulses, one per firing, each a pair of
// decaying resonances (body and rasp) with a breath of noise. The firing
// pattern of the engine family (even for an inline six, uneven for a
// cross-plane V8 or a flat four, twice per shaft turn for the rotary) and
// the car's brightness, roughness and lumpiness shape them. A loop holds a
// whole number of engine cycles and its pulse tails wrap around, so it loops
// without a seam.
//
// The engine loops are recorded at a reference speed: the controller pitches
// all three with lerp(0.75, 1.75, rpm / 10000), which is 1.05 at 3000 rpm.
// The on and off loops are made at 3000 rpm / 1.05 so that pitch brings them
// back to the engine's real firing rate there; the idle loop likewise at
// 1100 rpm.
#include <memory>
#include <vector>

namespace eng {
struct AudioClip;
}
struct CarRow;

// The four engine clips of one car.
struct CarEngineClips {
    std::shared_ptr<eng::AudioClip> start;  // starter, catch and settle to idle (one shot)
    std::shared_ptr<eng::AudioClip> on;     // loop under throttle
    std::shared_ptr<eng::AudioClip> off;    // loop off throttle (overrun)
    std::shared_ptr<eng::AudioClip> idle;   // loop at idle
};

// Skid sounds, one per ground of the ground-material table.
enum class SkidGround { Asphalt, Grass, Dirt, Sand };

class ProceduralSounds {
public:
    static constexpr int kSampleRate = 22050;  // Hz: enough for every sound here, half the memory of 44.1 kHz

    static const CarEngineClips& engineClips(const CarRow& row);  // cached per car id

    static const std::vector<std::shared_ptr<eng::AudioClip>>& gearShiftClips();  // 3 variants
    static const std::vector<std::shared_ptr<eng::AudioClip>>& crashClips();      // 4 variants
    static const std::vector<std::shared_ptr<eng::AudioClip>>& blowOffClips();    // 2 variants
    static std::shared_ptr<eng::AudioClip> reversingBeep();  // loop
    static std::shared_ptr<eng::AudioClip> wind();           // loop
    static std::shared_ptr<eng::AudioClip> brake();          // loop
    static std::shared_ptr<eng::AudioClip> skid(SkidGround ground);  // loop
    static std::shared_ptr<eng::AudioClip> nitrous();        // loop
    static std::shared_ptr<eng::AudioClip> turboWhistle();   // loop
};
