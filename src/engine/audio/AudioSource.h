#pragma once
// Positional sound emitter on a scene object, the high-pass filter that may
// sit next to it, and the listener.
//
// Play position advances with game time scaled by pitch (AudioSystem, frame
// end), so a paused race (time scale near 0) holds every sound where it is and
// a clip at pitch 0.5 lasts twice as long. A sound started during a frame is
// first heard at that frame's hand-over to the device, from its start: its
// play position moves on from the frame after. Counting the frame it was
// started in would have the device begin a frame's time into the clip and
// never play its attack (the first 20 ms of a gear shift hold over half its
// energy, of a crash or a blow-off a quarter).
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/audio/AudioClip.h"

namespace eng {

class AudioSystem;
class HighPassFilter;

class AudioSource : public Component {
public:
    std::string typeName() const override { return "AudioSource"; }

    // --- settings ------------------------------------------------------------------
    bool loop = false;
    bool playOnAwake = true;     // starts playing each time it becomes enabled (with a clip)
    bool mute = false;
    float spatialBlend = 1;      // 0 flat (2D) .. 1 fully positional (3D)
    float minDistance = 1;       // m: full volume up to here
    float maxDistance = 500;     // m: attenuation stops falling beyond here
    // A one-shot emitter: once a non-looping clip has played to its end, or
    // the emitter is disabled while it sounds, the emitter's object is
    // destroyed (at the end of that frame).
    bool destroyWhenFinished = false;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A different clip stops the emitter and rewinds it, as a new sound would.
    void setClip(std::shared_ptr<AudioClip> clip);

    float volume() const { return volume_; }
    void setVolume(float v);     // clamped to 0..1; a NaN leaves the volume as it was
    float pitch() const { return pitch_; }
    void setPitch(float p);      // clamped to -3..3, negative plays backwards; a NaN leaves it as it was

    // --- playback ------------------------------------------------------------------
    // Starts the clip from the beginning (from the end at negative pitch).
    // Without a clip nothing plays.
    void play();
    void stop();                 // stops and rewinds
    void pause();
    void unPause();
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    // Play position, s of clip time (0..clip length).
    float time() const { return static_cast<float>(position_); }
    void setTime(float seconds);  // clamped to the clip
    // Plays `clip` once over whatever the emitter plays, at volume x `volumeScale`.
    void playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1);
    int oneShotCount() const { return static_cast<int>(oneShots_.size()); }

    // Number of times play() started the clip (tests, debugging).
    int playCount() const { return playCount_; }

    void onCreated() override;
    void onEnabled() override;
    void onDisabled() override;

private:
    friend class AudioSystem;
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        float volumeScale;
        double position;
        bool fresh = true;  // not yet handed to the device: stays at its start this frame
    };
    // Advances by `gameSeconds`; returns true when a one-shot emitter is done.
    inline bool advance(double gameSeconds);
    // advance's end of a clip played once: stops and rewinds.
    void finishClip();
    static constexpr double kEndSlack = 1e-6;  // s, see advance
    // The one-shot voices' part of advance: moved on at |pitch|, dropped once played out.
    void advanceOneShots(double gameSeconds, double pitch);
    // getComponent<HighPassFilter>() without walking the object's components
    // every frame: the filters on the object are listed again only after a
    // filter was made or freed somewhere; marked-destroyed ones are skipped here.
    const HighPassFilter* highPassFilter() const;
    void listFilters() const;

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    bool finished_ = false;   // played to the end at least once since the last play()
    bool fresh_ = false;      // played since the last frame end: not yet heard, stays at its start
    double position_ = 0;     // s of clip time
    int playCount_ = 0;
    std::vector<OneShot> oneShots_;
    mutable std::vector<const HighPassFilter*> filters_;  // every filter on the object, in component order
    mutable std::uint64_t filtersGeneration_ = ~std::uint64_t{0};
};

// Cuts frequencies below the cutoff of the emitter on the same object.
class HighPassFilter : public Component {
public:
    HighPassFilter() { ++generation_; }
    ~HighPassFilter() override { ++generation_; }
    std::string typeName() const override { return "HighPassFilter"; }
    float cutoffFrequency = 5000;  // Hz, 10..22000
    float resonanceQ = 1;          // 1..10: sharpness of the knee
    // Changes whenever a filter is made or freed (in any engine), so the
    // sound frame can keep its lookups until then.
    static std::uint64_t generation() { return generation_; }

private:
    static inline std::uint64_t generation_ = 0;  // main thread only, like the engine
};

// The ears of the scene: sits on the active camera. The first enabled one in
// the scene is used; without one the main camera's position serves.
class AudioListener : public Component {
public:
    AudioListener() { ++generation_; }
    ~AudioListener() override { ++generation_; }
    std::string typeName() const override { return "AudioListener"; }
    // As HighPassFilter::generation.
    static std::uint64_t generation() { return generation_; }

private:
    static inline std::uint64_t generation_ = 0;
};

// Clip time moves by game time x pitch, from the frame after the one the
// sound was started in (see the top of this file). A one-shot emitter is done
// once neither its clip nor any one-shot voice has anything left to play.
//
// kEndSlack (s): game time is summed from float frame times, so 50 frames of
// 0.02 s come to a hair under 1 s; a microsecond (a twentieth of a sample at
// 44.1 kHz) of slack ends a 1 s clip on its 50th frame of moving, not the 51st:
// the device, which got it at 0 one frame earlier, has then played all of it.
//
// In the header: the sound service moves every live emitter on every frame,
// and most of them loop a clip with no one-shot voice, which takes a few
// instructions and no call.
inline bool AudioSource::advance(double gameSeconds) {
    const double p = pitch_;
    if (!oneShots_.empty()) advanceOneShots(gameSeconds, p);

    if (playing_ && !paused_ && clip_) {
        const double len = clip_->lengthSeconds();
        if (fresh_)
            fresh_ = false;
        else
            position_ += gameSeconds * p;
        if (len <= 0) {
            playing_ = false;
            finished_ = true;
        } else if (loop) {
            // fmod is exact and gives back any position already in [0, len)
            // unchanged, so only a frame that crosses either end pays for it.
            if (!(position_ >= 0 && position_ < len)) position_ = std::fmod(position_, len);
            if (position_ < 0) position_ += len;
        } else if (p < 0 ? position_ <= kEndSlack : position_ >= len - kEndSlack) {
            // The end lies the way the clip plays: backwards it starts at
            // its length, which is no end of it.
            finishClip();
        }
    }
    return destroyWhenFinished && finished_ && !playing_ && oneShots_.empty();
}

// In the header: asked for every playing emitter every frame, and most have
// no filter at all.
inline const HighPassFilter* AudioSource::highPassFilter() const {
    if (filtersGeneration_ != HighPassFilter::generation()) listFilters();
    for (const HighPassFilter* f : filters_)
        if (!f->destroyed()) return f;
    return nullptr;
}

}  // namespace eng
