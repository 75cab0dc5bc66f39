// Synthesised sounds: every clip is there and playable, the loops loop
// without a click, and each car's engine sounds like its own engine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "content/CarTable.h"
#include "content/ProceduralSounds.h"
#include "engine/audio/AudioClip.h"

namespace {

using Clip = std::shared_ptr<eng::AudioClip>;

// Playable: finite, within full scale, not silent, and centred on zero. A
// clip's mean is a constant the speakers cannot play: it only takes up
// headroom in the mix and thumps whenever the clip starts, stops or changes
// level. A hundredth of the peak is well under anything a player could hear.
void expectPlayable(const Clip& c, float minSeconds) {
    ASSERT_TRUE(c);
    SCOPED_TRACE(c->name);
    EXPECT_FALSE(c->name.empty());
    EXPECT_EQ(c->sampleRate, ProceduralSounds::kSampleRate);
    EXPECT_GE(c->lengthSeconds(), minSeconds);
    float peak = 0;
    double sum = 0;
    for (float s : c->samples) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::fabs(s));
        sum += s;
    }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(std::fabs(sum / static_cast<double>(c->samples.size())), 0.01 * peak) << "offset from zero";
}

// A seamless loop steps from its last sample to its first no more than it
// steps between neighbours inside the clip.
void expectSeamless(const Clip& c) {
    SCOPED_TRACE(c->name);
    const auto& s = c->samples;
    float maxStep = 0;
    for (size_t i = 1; i < s.size(); ++i) maxStep = std::max(maxStep, std::fabs(s[i] - s[i - 1]));
    EXPECT_LE(std::fabs(s.front() - s.back()), maxStep);
}

TEST(ProceduralSounds, EveryCarHasItsFourEngineClips) {
    for (const CarRow& row : CarTable::rows()) {
        const CarEngineClips& e = ProceduralSounds::engineClips(row);
        expectPlayable(e.start, 1.0f);
        for (const Clip& loop : {e.on, e.off, e.idle}) {
            expectPlayable(loop, 1.0f);
            expectSeamless(loop);
        }
        EXPECT_NE(e.on, e.off);
    }
    EXPECT_EQ(&ProceduralSounds::engineClips(CarTable::at("AE86")),
              &ProceduralSounds::engineClips(CarTable::at("AE86")));
}

TEST(ProceduralSounds, EffectClipsArePlayableAndLoopsSeamless) {
    ASSERT_EQ(ProceduralSounds::gearShiftClips().size(), 3u);
    ASSERT_EQ(ProceduralSounds::crashClips().size(), 4u);
    ASSERT_EQ(ProceduralSounds::blowOffClips().size(), 2u);
    for (const Clip& c : ProceduralSounds::gearShiftClips()) expectPlayable(c, 0.2f);
    for (const Clip& c : ProceduralSounds::crashClips()) expectPlayable(c, 0.7f);
    for (const Clip& c : ProceduralSounds::blowOffClips()) expectPlayable(c, 0.5f);
    const std::vector<Clip> loops = {ProceduralSounds::reversingBeep(),
                                     ProceduralSounds::wind(),
                                     ProceduralSounds::brake(),
                                     ProceduralSounds::nitrous(),
                                     ProceduralSounds::turboWhistle(),
                                     ProceduralSounds::skid(SkidGround::Asphalt),
                                     ProceduralSounds::skid(SkidGround::Grass),
                                     ProceduralSounds::skid(SkidGround::Dirt),
                                     ProceduralSounds::skid(SkidGround::Sand)};
    for (const Clip& c : loops) {
        expectPlayable(c, 1.0f);
        expectSeamless(c);
    }
    EXPECT_NE(ProceduralSounds::skid(SkidGround::Asphalt), ProceduralSounds::skid(SkidGround::Sand));
}

// Mean power of samples [from, to) s of a clip.
double powerOver(const eng::AudioClip& c, float from, float to) {
    const auto a = static_cast<std::size_t>(from * c.sampleRate), b = static_cast<std::size_t>(to * c.sampleRate);
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(c.samples[i]) * c.samples[i];
    return sum / static_cast<double>(b - a);
}

// The nitrous hiss is steady noise (a tenth of ripple at 11 Hz), and a noise
// loop's tail is blended into its head over its first 0.1 s. The middle of
// that blend must be as loud as the loop: a dip there is heard once a loop,
// every second the bottle is open.
TEST(ProceduralSounds, SteadyNoiseKeepsItsLevelThroughTheLoopSeam) {
    const eng::AudioClip& c = *ProceduralSounds::nitrous();
    const double blend = powerOver(c, 0.03f, 0.07f);
    const double whole = powerOver(c, 0.0f, c.lengthSeconds());
    EXPECT_NEAR(10 * std::log10(blend / whole), 0.0, 1.0) << "dB, middle of the blend against the whole loop";
}

// Period (s) of the strongest repetition of the loop's loudness between 3
// and 30 ms: the time between two exhaust pulses.
float pulsePeriod(const eng::AudioClip& c) {
    std::vector<float> env(c.samples.size());
    float y = 0;
    for (size_t i = 0; i < env.size(); ++i) env[i] = y += 0.05f * (std::fabs(c.samples[i]) - y);
    const int n = static_cast<int>(env.size());
    int best = 0;
    double bestScore = -1;
    for (int lag = c.sampleRate * 3 / 1000; lag < c.sampleRate * 30 / 1000; ++lag) {
        double score = 0;
        for (int i = 0; i < n; ++i) score += env[i] * env[(i + lag) % n];
        if (score > bestScore) bestScore = score, best = lag;
    }
    return static_cast<float>(best) / c.sampleRate;
}

// The loops are recorded at about 2860 rpm (24 engine cycles a second): an
// inline four fires 4 times a cycle, an inline six 6 times.
TEST(ProceduralSounds, EngineLoopsPulseAtTheirEnginesFiringRate) {
    EXPECT_NEAR(pulsePeriod(*ProceduralSounds::engineClips(CarTable::at("AE86")).on), 1.0f / 96, 0.0005f);
    EXPECT_NEAR(pulsePeriod(*ProceduralSounds::engineClips(CarTable::at("E46")).on), 1.0f / 144, 0.0005f);
}

// Share of the energy in the sample-to-sample difference: a proxy for the
// upper harmonics that make an engine sound bright.
float brightness(const eng::AudioClip& c) {
    double diff = 0, total = 0;
    for (size_t i = 1; i < c.samples.size(); ++i) {
        diff += std::pow(c.samples[i] - c.samples[i - 1], 2);
        total += std::pow(c.samples[i], 2);
    }
    return static_cast<float>(diff / total);
}

TEST(ProceduralSounds, BrightEnginesSoundBrighterAndOverrunIsDarker) {
    const auto& s2000 = ProceduralSounds::engineClips(CarTable::at("S2000"));
    const auto& sxt = ProceduralSounds::engineClips(CarTable::at("SXT"));
    EXPECT_GT(brightness(*s2000.on), 1.5f * brightness(*sxt.on));
    EXPECT_GT(brightness(*s2000.on), brightness(*s2000.off));
}

}  // namespace
