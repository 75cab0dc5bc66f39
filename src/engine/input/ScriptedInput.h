#pragma once
// Scripted input for tests and headless runs: press and release keys, set
// axes, put fingers on the screen and move them, tilt the device, change the
// screen size, at once or at a given frame or game time.
//
// Immediate calls change the state that the next poll (the next frame's
// begin) reports. Scheduled steps run inside the poll of their frame, so they
// are seen in exactly that frame. Frames are numbered as Engine::time()
// .frameCount counts them: the first frame run is frame 1.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputSource.h"

namespace eng {

class Engine;

class ScriptedInput : public InputSource {
public:
    using Step = std::function<void(ScriptedInput&)>;

    // Installs a fresh scripted source as the input of `engine` and returns it.
    static ScriptedInput& install(Engine& engine);

    const char* sourceName() const override { return "scripted"; }
    void poll(RawInput& state, const TimeState& time) override;

    // --- immediate ------------------------------------------------------------------
    void pressKey(std::string_view name);    // throws std::invalid_argument for an unknown key
    void releaseKey(std::string_view name);
    void releaseAllKeys();
    // Sets a named axis to `value` for getAxis and getAxisRaw alike, with no
    // smoothing, until clearAxis.
    void setAxis(std::string_view name, float value);
    void clearAxis(std::string_view name);

    // Fingers: add puts a new finger down (Began next frame), move places it
    // (Moved), end lifts it (Ended, then gone), cancel takes it away (Canceled).
    // Throws std::invalid_argument for a finger id that is (or is not) down.
    void addTouch(int fingerId, Vec2 position);
    void moveTouch(int fingerId, Vec2 position);
    void moveTouchBy(int fingerId, Vec2 delta);
    void endTouch(int fingerId);
    void cancelTouch(int fingerId);

    void setAcceleration(Vec3 g);  // g, device axes
    void setScreenSize(int widthPx, int heightPx);

    void setMousePosition(Vec2 px);   // no movement counted
    void moveMouse(Vec2 deltaPx);     // counted for "Mouse X" / "Mouse Y" this frame
    void scrollWheel(float notches);  // counted for "Mouse ScrollWheel" this frame
    void pressMouseButton(int button);
    void releaseMouseButton(int button);

    // --- scheduled -------------------------------------------------------------------
    void atFrame(long frame, Step step);
    // Runs in the first frame whose game clock (Engine time().time) has reached `gameSeconds`.
    void atTime(double gameSeconds, Step step);
    // Holds a key from frame `from` up to (not including) frame `to`.
    void holdKey(std::string_view name, long fromFrame, long toFrame);
    int pendingSteps() const { return static_cast<int>(frameSteps_.size() + timeSteps_.size()); }

    // State the next poll will report.
    const RawInput& state() const { return state_; }

private:
    struct FrameStep {
        long frame;
        Step step;
    };
    struct TimeStep {
        double time;
        Step step;
    };
    RawTouch* findTouch(int fingerId);

    RawInput state_;
    // The state the last poll reported into (the input system's, which only
    // its source writes), and whether the held keys or the axis overrides
    // have changed here since: unchanged ones are not compared again.
    const RawInput* reportedTo_ = nullptr;
    bool keysEdited_ = false;
    bool axesEdited_ = false;
    std::vector<FrameStep> frameSteps_;
    std::vector<TimeStep> timeSteps_;
};

}  // namespace eng
