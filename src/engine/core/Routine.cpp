/*
 * Stamps a suspending routine's promise with the earliest game time and frame at which it may
 * resume.
 */
#include "engine/core/Routine.h"

#include "engine/core/Engine.h"

namespace eng {

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    const TimeState& t = Engine::current().time();
    h.promise().resumeAt = t.time + static_cast<double>(seconds);
    h.promise().resumeFrame = t.frameCount + 1;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    const TimeState& t = Engine::current().time();
    // This time is already reached, so only the frame number holds the routine back.
    h.promise().resumeAt = t.time;
    h.promise().resumeFrame = t.frameCount + 1;
}

}  // namespace eng
