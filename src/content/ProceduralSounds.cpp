#include "content/ProceduralSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "content/CarTable.h"
#include "engine/audio/AudioClip.h"
#include "engine/math/Mathf.h"

namespace {

constexpr int kRate = ProceduralSounds::kSampleRate;
constexpr float kTwoPi = 2 * eng::kPi;

// Small deterministic generator (32-bit LCG, Numerical Recipes constants):
// the clips must not depend on the standard library's distributions.
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 1u) {}
    float uniform() {  // 0..1
        s_ = s_ * 1664525u + 1013904223u;
        return static_cast<float>(s_ >> 8) / 16777216.0f;
    }
    float noise() { return uniform() * 2 - 1; }  // -1..1

private:
    uint32_t s_;
};

uint32_t seedOf(const std::string& text) {  // FNV-1a
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

int samplesFor(float seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

struct OnePole {  // low-pass; x - lowpass(x) is the matching high-pass
    float a, y = 0;
    explicit OnePole(float cutoffHz) : a(1 - std::exp(-kTwoPi * cutoffHz / kRate)) {}
    float operator()(float x) { return y += a * (x - y); }
};

void normalize(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

void fadeEdges(std::vector<float>& s, float seconds) {
    const int n = std::min(samplesFor(seconds), static_cast<int>(s.size()) / 2);
    for (int i = 0; i < n; ++i) {
        const float g = static_cast<float>(i) / n;
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

// `s` holds loop length + `fade` samples; the tail is blended into the head
// so the loop point is seamless even for noise. Head and tail are a loop's
// length apart, so for noise they are unrelated: their powers add, and the
// gains go as the square roots of the share (sqrt(g)^2 + sqrt(1 - g)^2 = 1).
// Gains adding to 1 instead would sink the level by up to 3 dB halfway
// through the fade, a dip a steady hiss breathes once a loop.
std::vector<float> crossfadeLoop(std::vector<float> s, int fade) {
    const int n = static_cast<int>(s.size()) - fade;
    for (int i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / fade;
        s[i] = s[i] * std::sqrt(g) + s[n + i] * std::sqrt(1 - g);
    }
    s.resize(n);
    return s;
}

// Takes the clip's mean out. An exhaust pulse rings from the first half-wave
// of its resonances, so each one leaves a little of its energy at 0 Hz, and a
// train of a couple of hundred a second sits well off zero: up to a sixth of
// the peak for a V8 under throttle, and still a third of the mixed engine's
// RMS at the speakers. No speaker plays a constant; it only eats headroom in
// the mix and thumps whenever a loop starts, stops or changes level. Over a
// whole loop the mean is exactly its 0 Hz part, so nothing else changes and
// the seam stays as it was.
void removeOffset(std::vector<float>& s) {
    if (s.empty()) return;
    double sum = 0;
    for (float v : s) sum += v;
    const float mean = static_cast<float>(sum / static_cast<double>(s.size()));
    for (float& v : s) v -= mean;
}

std::shared_ptr<eng::AudioClip> clip(std::string name, std::vector<float> samples) {
    auto c = std::make_shared<eng::AudioClip>();
    c->name = std::move(name);
    c->samples = std::move(samples);
    c->sampleRate = kRate;
    return c;
}

// ---- engine pulses ---------------------------------------------------------------------

struct PulseVoice {
    float bodyHz;     // low resonance of the exhaust
    float raspHz;     // upper resonance
    float raspGain;   // 0..1
    float decay;      // s, time constant of one pulse
    float noiseGain;  // breath of noise in each pulse
    float breathHz;   // the breath's low-pass: rough engines rumble, bright ones hiss
};

struct FiringEvent {
    float time;  // s
    float gain;
};

// Adds one decaying two-resonance pulse per event; with `wrap` the tails
// wrap around the end (a loop), else they are cut at it.
void renderPulses(std::vector<float>& out, const std::vector<FiringEvent>& events, const PulseVoice& v, Rng& rng,
                  bool wrap) {
    const int n = static_cast<int>(out.size());
    const int tail = std::min(n, samplesFor(v.decay * 5));
    for (const FiringEvent& e : events) {
        // Early firings of the first cycle sit just before 0: they belong at the loop's end.
        int start = static_cast<int>(std::lround(e.time * kRate));
        if (wrap) start = ((start % n) + n) % n;
        if (start < 0) continue;
        OnePole breath(v.breathHz);
        for (int k = 0; k < tail; ++k) {
            int idx = start + k;
            if (idx >= n) {
                if (!wrap) break;
                idx %= n;
            }
            const float t = static_cast<float>(k) / kRate;
            const float env = std::exp(-t / v.decay) * std::min(1.0f, t * 2000);
            const float tone = std::sin(kTwoPi * v.bodyHz * t) + v.raspGain * std::sin(kTwoPi * v.raspHz * t);
            out[idx] += e.gain * env * (tone + v.noiseGain * breath(rng.noise()));
        }
    }
}

struct FamilyPattern {
    int firings;           // per engine cycle
    float cycleTurns;      // crank turns per cycle (2 for piston engines, 1 for the rotary's pattern)
    float unevenness;      // how far the firings sit from even spacing (0..1 of a slot)
    float bodyScale;       // exhaust body resonance relative to a four
};

FamilyPattern patternOf(EngineFamily f) {
    switch (f) {
        case EngineFamily::Inline4: return {4, 2, 0.0f, 1.0f};
        case EngineFamily::Flat4: return {4, 2, 0.22f, 0.85f};  // unequal headers: the boxer burble
        case EngineFamily::Inline6: return {6, 2, 0.0f, 1.15f};
        case EngineFamily::Flat6: return {6, 2, 0.08f, 1.05f};
        case EngineFamily::V6: return {6, 2, 0.10f, 1.0f};
        case EngineFamily::V8: return {8, 2, 0.25f, 0.8f};     // cross-plane firing order
        case EngineFamily::Rotary: return {2, 1, 0.0f, 1.4f};   // two rotors, once per shaft turn each
    }
    return {4, 2, 0, 1};
}

// Firing events over one second at `rpm` (rounded to whole cycles so the
// second loops). Per-slot gains and offsets repeat every cycle; `jitter`
// adds cycle-to-cycle variation drawn once per slot of the second.
std::vector<FiringEvent> loopEvents(const FamilyPattern& p, float rpm, float jitter, Rng& rng) {
    const int cycles = std::max(1, static_cast<int>(std::lround(rpm / 60.0f / p.cycleTurns)));
    std::vector<float> slotGain(p.firings), slotShift(p.firings);
    for (int i = 0; i < p.firings; ++i) {
        slotGain[i] = 1 - p.unevenness * 0.5f * rng.uniform();
        // Alternate early and late firings: the uneven pattern repeats each cycle.
        slotShift[i] = (i % 2 ? 1.0f : -1.0f) * p.unevenness * 0.5f;
    }
    std::vector<FiringEvent> events;
    const float cycleLen = 1.0f / cycles;
    for (int c = 0; c < cycles; ++c) {
        for (int i = 0; i < p.firings; ++i) {
            const float slot = (static_cast<float>(i) + slotShift[i] * 0.5f) / p.firings;
            const float gain = slotGain[i] * (1 - jitter * rng.uniform());
            events.push_back({(static_cast<float>(c) + slot) * cycleLen, gain});
        }
    }
    return events;
}

PulseVoice voiceOf(const CarRow& row, const FamilyPattern& p, float brightnessShift) {
    const EngineSoundCharacter& s = row.sound;
    const float bright = eng::clamp01(s.brightness + brightnessShift);
    return {150 * p.bodyScale,        700 + 1900 * bright, 0.15f + 0.6f * bright, 0.010f + 0.012f * (1 - bright),
            0.1f + 0.4f * s.roughness, 600 + 2400 * bright};
}

std::vector<float> engineLoop(const CarRow& row, float rpm, float brightnessShift, float jitter, uint32_t seed) {
    Rng rng(seed);
    const FamilyPattern p = patternOf(row.sound.family);
    std::vector<float> out(kRate, 0.0f);
    renderPulses(out, loopEvents(p, rpm, jitter, rng), voiceOf(row, p, brightnessShift), rng, true);
    removeOffset(out);
    return out;
}

// Turbo cars breathe a faint whistle into the loop under throttle (a whole
// number of cycles in the second, so it loops).
void addWhistle(std::vector<float>& s, float hz, float gain) {
    const float peak = *std::max_element(s.begin(), s.end());
    for (size_t i = 0; i < s.size(); ++i)
        s[i] += peak * gain * std::sin(kTwoPi * hz * static_cast<float>(i) / kRate);
}

std::vector<float> engineStart(const CarRow& row, uint32_t seed) {
    Rng rng(seed);
    const FamilyPattern p = patternOf(row.sound.family);
    const float total = 1.7f, crankEnd = 0.75f;
    std::vector<float> out(samplesFor(total), 0.0f);
    // Starter: a geared whine at ~ 250 rpm crank speed with compression thumps.
    OnePole whineFilter(900);
    for (int i = 0; i < samplesFor(crankEnd); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float whine = std::sin(kTwoPi * 180 * t) + 0.5f * std::sin(kTwoPi * 360 * t);
        const float thump = 0.5f + 0.5f * std::sin(kTwoPi * (250.0f / 60.0f * p.firings / p.cycleTurns) * t);
        out[i] += 0.25f * whineFilter(whine + 0.3f * rng.noise()) * (0.4f + 0.6f * thump);
    }
    // Catch: the engine fires, flares to 2.2 x idle and settles to idle.
    std::vector<FiringEvent> events;
    const float idle = row.drive.idleRpm;
    float phase = 0;
    for (int i = samplesFor(crankEnd); i < static_cast<int>(out.size()); ++i) {
        const float t = static_cast<float>(i) / kRate - crankEnd;
        const float rpm = idle * (1 + 1.2f * std::exp(-t / 0.35f) * std::min(1.0f, t / 0.12f));
        phase += rpm / 60.0f / p.cycleTurns * p.firings / kRate;
        if (phase >= 1) {
            phase -= 1;
            events.push_back({static_cast<float>(i) / kRate, 1 - row.sound.lumpiness * 0.4f * rng.uniform()});
        }
    }
    renderPulses(out, events, voiceOf(row, p, -0.1f), rng, false);
    removeOffset(out);  // before the edge fades, which then start and end it at zero
    normalize(out, 0.8f);
    fadeEdges(out, 0.01f);
    return out;
}

// ---- effects ------------------------------------------------------------------------------

std::vector<float> gearShift(int variant) {
    Rng rng(seedOf("gear") + variant);
    std::vector<float> out(samplesFor(0.28f), 0.0f);
    OnePole click(3000 + 800 * variant);
    const float clunkHz = 80 + 15 * variant;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float firstClick = std::exp(-t / 0.004f);
        const float secondClick = t > 0.11f ? 0.6f * std::exp(-(t - 0.11f) / 0.004f) : 0;
        const float clunk = std::exp(-t / 0.05f) * std::sin(kTwoPi * clunkHz * t);
        out[i] = 0.7f * click(rng.noise()) * (firstClick + secondClick) * 3 + 0.5f * clunk;
    }
    normalize(out, 0.7f);
    fadeEdges(out, 0.002f);
    return out;
}

std::vector<float> crash(int variant) {
    Rng rng(seedOf("crash") + variant);
    const float length = 0.8f + 0.2f * variant;
    std::vector<float> out(samplesFor(length), 0.0f);
    const float partials[4] = {420, 1130, 1870, 2950};
    const float stretch = 0.85f + 0.1f * variant;  // each variant a differently sized panel
    OnePole body(1800 - 250 * variant), glassHp(4000);
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float burst = body(rng.noise()) * std::exp(-t / 0.12f) * 1.6f;
        const float thump = std::exp(-t / 0.09f) * std::sin(kTwoPi * (55 + 6 * variant) * t);
        float ring = 0;
        for (int k = 0; k < 4; ++k)
            ring += std::exp(-t / (0.35f - 0.06f * k)) * std::sin(kTwoPi * partials[k] * stretch * t) / (k + 1);
        float glass = 0;
        if (variant % 2 == 1 && rng.uniform() < 0.004f * std::exp(-t / 0.3f)) glass = rng.noise() * 2;
        out[i] = burst + thump + 0.35f * ring + (glass - glassHp(glass));
    }
    normalize(out, 0.95f);
    fadeEdges(out, 0.003f);
    return out;
}

std::vector<float> blowOff(int variant) {
    Rng rng(seedOf("blow") + variant);
    std::vector<float> out(samplesFor(0.6f), 0.0f);
    float y = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float cutoff = 1500 + 4500 * std::exp(-t / 0.15f);  // the valve's hiss falls as it closes
        const float a = 1 - std::exp(-kTwoPi * cutoff / kRate);
        y += a * (rng.noise() - y);
        float env = std::min(1.0f, t / 0.008f) * std::exp(-t / (0.14f + 0.08f * variant));
        if (variant == 1) env *= 0.6f + 0.4f * std::sin(kTwoPi * 24 * t);  // the flutter of a compressor surge
        out[i] = y * env;
    }
    normalize(out, 0.8f);
    fadeEdges(out, 0.003f);
    return out;
}

std::vector<float> noiseLoop(uint32_t seed, float seconds, float lowHz, float highHz,
                             float (*shape)(float t, Rng&), float peak) {
    Rng rng(seed);
    const int fade = samplesFor(0.1f);
    std::vector<float> s(samplesFor(seconds) + fade);
    OnePole lo(lowHz), hi(highHz);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float band = hi(rng.noise());
        s[i] = (band - lo(band)) * shape(t, rng);
    }
    s = crossfadeLoop(std::move(s), fade);
    normalize(s, peak);
    return s;
}

template <class F> std::shared_ptr<eng::AudioClip> once(std::shared_ptr<eng::AudioClip>& slot, F make) {
    if (!slot) slot = make();
    return slot;
}

}  // namespace

const CarEngineClips& ProceduralSounds::engineClips(const CarRow& row) {
    static std::map<std::string, CarEngineClips> cache;
    auto it = cache.find(row.id);
    if (it != cache.end()) return it->second;
    const uint32_t seed = seedOf(row.id);
    // 3000 rpm and 1100 rpm divided by their controller pitch (see the header).
    const float loopRpm = 3000.0f / 1.05f, idleRpm = 1100.0f / 0.86f;
    CarEngineClips clips;
    std::vector<float> on = engineLoop(row, loopRpm, 0.1f, 0.25f * row.sound.roughness, seed + 1);
    if (row.turbo) addWhistle(on, 1900, 0.04f);
    normalize(on, 0.85f);
    std::vector<float> off = engineLoop(row, loopRpm, -0.3f, 0.4f * row.sound.roughness, seed + 2);
    normalize(off, 0.6f);
    std::vector<float> idle = engineLoop(row, idleRpm, -0.2f, 0.8f * row.sound.lumpiness, seed + 3);
    normalize(idle, 0.6f);
    clips.on = clip(row.id + " Engine On", std::move(on));
    clips.off = clip(row.id + " Engine Off", std::move(off));
    clips.idle = clip(row.id + " Engine Idle", std::move(idle));
    clips.start = clip(row.id + " Engine Start", engineStart(row, seed + 4));
    return cache.emplace(row.id, std::move(clips)).first->second;
}

const std::vector<std::shared_ptr<eng::AudioClip>>& ProceduralSounds::gearShiftClips() {
    static const std::vector<std::shared_ptr<eng::AudioClip>> clips = [] {
        std::vector<std::shared_ptr<eng::AudioClip>> v;
        for (int i = 0; i < 3; ++i) v.push_back(clip("Gear Shift " + std::to_string(i + 1), gearShift(i)));
        return v;
    }();
    return clips;
}

const std::vector<std::shared_ptr<eng::AudioClip>>& ProceduralSounds::crashClips() {
    static const std::vector<std::shared_ptr<eng::AudioClip>> clips = [] {
        std::vector<std::shared_ptr<eng::AudioClip>> v;
        for (int i = 0; i < 4; ++i) v.push_back(clip("Crash " + std::to_string(i + 1), crash(i)));
        return v;
    }();
    return clips;
}

const std::vector<std::shared_ptr<eng::AudioClip>>& ProceduralSounds::blowOffClips() {
    static const std::vector<std::shared_ptr<eng::AudioClip>> clips = [] {
        std::vector<std::shared_ptr<eng::AudioClip>> v;
        for (int i = 0; i < 2; ++i) v.push_back(clip("Blow Off " + std::to_string(i + 1), blowOff(i)));
        return v;
    }();
    return clips;
}

std::shared_ptr<eng::AudioClip> ProceduralSounds::reversingBeep() {
    static std::shared_ptr<eng::AudioClip> slot;
    return once(slot, [] {
        std::vector<float> s(kRate, 0.0f);
        const int on = kRate / 2, edge = samplesFor(0.005f);
        for (int i = 0; i < on; ++i) {
            const float t = static_cast<float>(i) / kRate;
            const float g = std::min({1.0f, static_cast<float>(i) / edge, static_cast<float>(on - i) / edge});
            s[i] = g * (std::sin(kTwoPi * 1000 * t) + 0.3f * std::sin(kTwoPi * 3000 * t));
        }
        normalize(s, 0.6f);
        return clip("Reversing Beep", std::move(s));
    });
}

std::shared_ptr<eng::AudioClip> ProceduralSounds::wind() {
    static std::shared_ptr<eng::AudioClip> slot;
    return once(slot, [] {
        // Gusts at 0.5 and 1.5 Hz: whole cycles in the 2 s loop.
        auto gusts = [](float t, Rng&) {
            return 0.6f + 0.25f * std::sin(kTwoPi * 0.5f * t) + 0.15f * std::sin(kTwoPi * 1.5f * t);
        };
        return clip("Wind", noiseLoop(seedOf("wind"), 2.0f, 60, 500, gusts, 0.7f));
    });
}

std::shared_ptr<eng::AudioClip> ProceduralSounds::brake() {
    static std::shared_ptr<eng::AudioClip> slot;
    return once(slot, [] {
        auto grind = [](float t, Rng&) { return 0.8f + 0.2f * std::sin(kTwoPi * 6 * t); };
        std::vector<float> s = noiseLoop(seedOf("brake"), 1.0f, 1500, 3500, grind, 0.5f);
        for (size_t i = 0; i < s.size(); ++i) {  // pad squeal, vibrato at 5 Hz
            const float t = static_cast<float>(i) / kRate;
            s[i] += 0.12f * std::sin(kTwoPi * 2200 * t + 0.8f * std::sin(kTwoPi * 5 * t));
        }
        normalize(s, 0.6f);
        return clip("Brake", std::move(s));
    });
}

std::shared_ptr<eng::AudioClip> ProceduralSounds::skid(SkidGround ground) {
    static std::shared_ptr<eng::AudioClip> slots[4];
    std::shared_ptr<eng::AudioClip>& slot = slots[static_cast<int>(ground)];
    return once(slot, [ground] {
        switch (ground) {
            case SkidGround::Asphalt: {
                // Tyre squeal: a frequency-modulated tone (carrier and wobble in
                // whole hertz so the second loops) over a rubbery hiss.
                auto hiss = [](float, Rng&) { return 1.0f; };
                std::vector<float> s = noiseLoop(seedOf("skid-asphalt"), 1.0f, 400, 3000, hiss, 0.3f);
                for (size_t i = 0; i < s.size(); ++i) {
                    const float t = static_cast<float>(i) / kRate;
                    const float ph = kTwoPi * 740 * t + 3.0f * std::sin(kTwoPi * 7 * t);
                    s[i] += 0.5f * std::sin(ph) + 0.2f * std::sin(2 * ph) + 0.08f * std::sin(3 * ph);
                }
                normalize(s, 0.8f);
                return clip("Skid Asphalt", std::move(s));
            }
            case SkidGround::Grass: {
                auto rustle = [](float t, Rng& r) {
                    return 0.5f + 0.3f * std::sin(kTwoPi * 3 * t) + (r.uniform() < 0.002f ? 3.0f : 0.0f);
                };
                return clip("Skid Grass", noiseLoop(seedOf("skid-grass"), 1.0f, 150, 1600, rustle, 0.6f));
            }
            case SkidGround::Dirt: {
                // Gravel: sparse loud grains over a low rumble.
                auto grains = [](float, Rng& r) { return 0.35f + (r.uniform() < 0.02f ? 2.5f : 0.0f); };
                return clip("Skid Dirt", noiseLoop(seedOf("skid-dirt"), 1.0f, 80, 2500, grains, 0.7f));
            }
            case SkidGround::Sand: {
                auto pour = [](float t, Rng& r) {
                    return 0.6f + 0.2f * std::sin(kTwoPi * 2 * t) + (r.uniform() < 0.006f ? 1.2f : 0.0f);
                };
                return clip("Skid Sand", noiseLoop(seedOf("skid-sand"), 1.0f, 500, 5000, pour, 0.55f));
            }
        }
        return std::shared_ptr<eng::AudioClip>();
    });
}

std::shared_ptr<eng::AudioClip> ProceduralSounds::nitrous() {
    static std::shared_ptr<eng::AudioClip> slot;
    return once(slot, [] {
        auto steady = [](float t, Rng&) { return 0.9f + 0.1f * std::sin(kTwoPi * 11 * t); };
        return clip("Nitrous", noiseLoop(seedOf("nos"), 1.0f, 2000, 9000, steady, 0.7f));
    });
}

std::shared_ptr<eng::AudioClip> ProceduralSounds::turboWhistle() {
    static std::shared_ptr<eng::AudioClip> slot;
    return once(slot, [] {
        // 1800 Hz. The turbo step moves the pitch from its current value held
        // to 2..3 towards 2 x the boost share (at most 2) by 5 x frame time, so
        // it sits between 1.8 and 2: the whistle is heard at 3.2-3.6 kHz.
        auto air = [](float, Rng&) { return 1.0f; };
        std::vector<float> s = noiseLoop(seedOf("turbo"), 1.0f, 1200, 2600, air, 0.15f);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += 0.6f * std::sin(kTwoPi * 1800 * static_cast<float>(i) / kRate);
        normalize(s, 0.6f);
        return clip("Turbo Whistle", std::move(s));
    });
}
