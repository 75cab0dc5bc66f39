#pragma once
// Process-wide sound settings. The master volume, like the time scale, is
// engine-wide and survives scene loads: a paused race sets it to 0 and
// whatever leaves the race restores it.
namespace eng {

struct Audio {
    // 0..1 is the sensible range; the value is stored as given and applied
    // clamped to 0..1 when mixing.
    static void setMasterVolume(float v);
    static float masterVolume();
};

}  // namespace eng

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
