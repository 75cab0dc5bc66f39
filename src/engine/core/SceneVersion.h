#pragma once
// A counter of changes to what component lookups see, so code that asks the
// same question every frame (which body does this wheel hang on, which is the
// camera) can keep the answer until the scene changes instead of walking the
// hierarchy with dynamic_cast each time.
//
// It moves whenever an object or component is made, marked destroyed or
// freed, an object is re-parented, reordered among its siblings, renamed,
// (de)activated or moved to another layer (ray queries filter by layer). It does not move for enabling or disabling a component or
// for poses: a cached answer must re-test those itself. One counter for every
// engine in the process (main thread only, like the engine).
#include <cstdint>

namespace eng {

class SceneVersion {
public:
    static std::uint64_t current() { return value_; }
    static void bump() { ++value_; }

private:
    static inline std::uint64_t value_ = 1;
};

}  // namespace eng
