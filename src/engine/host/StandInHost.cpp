/*
 * Plays the Java side without a VM: objects log and record each text they are sent, and texts that
 * start with "Reward" are echoed back as an engine message. The host and its objects share one
 * State, so a policy change reaches objects already handed out. An answer is posted during the
 * call or parked in a StandInAnswerTimer, which belongs to the engine and posts it at the start of
 * a later frame. Destroying the host clears the engine pointer in State, after which surviving
 * objects only log and record.
 */
#include "engine/host/StandInHost.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace eng {

namespace {

constexpr const char* kRewardPrefix = "Reward";
constexpr const char* kAnswerOperation = "GetAndroidMsg";

// Holds delayed answers in the engine that will receive them and queues each
// once its game time has come, before the frame's messages are delivered.
class StandInAnswerTimer : public EngineSystem {
public:
    const char* systemName() const override { return "stand-in host answers"; }
    void schedule(double dueTime, HostMessage message) { waiting_.push_back({dueTime, std::move(message)}); }
    std::size_t waiting() const { return waiting_.size(); }

    void onFrameBegin(Engine& engine) override {
        const double now = engine.time().time;
        // Moves answers still waiting to the front and due ones to the back, keeping the order
        // within each group. At time 5, due times 4, 7, 5 become 7 | 4, 5, so due answers go out
        // in the order they were scheduled, not by due time.
        auto due = std::stable_partition(waiting_.begin(), waiting_.end(),
                                         [&](const Waiting& w) { return w.dueTime > now; });
        for (auto it = due; it != waiting_.end(); ++it)
            engine.postMessage(std::move(it->message.objectName), std::move(it->message.operation),
                               std::move(it->message.text));
        waiting_.erase(due, waiting_.end());
    }

private:
    struct Waiting {
        double dueTime;  // game seconds (Engine time)
        HostMessage message;
    };
    std::vector<Waiting> waiting_;
};

}  // namespace

struct StandInHost::State {
    Engine* engine;  // null once the host is gone
    std::string receiverObject;
    StandInAnswer policy = StandInAnswer::AtOnce;
    float delaySeconds = 0;
    std::vector<std::string> received;
};

namespace {

class StandInObject : public JavaObject {
public:
    StandInObject(std::shared_ptr<StandInHost::State> state, std::string className)
        : state_(std::move(state)), className_(std::move(className)) {}

    bool call(std::string_view method, std::string_view text) override {
        StandInHost::State& s = *state_;
        const std::string body(text);
        log::info("stand-in host: " + className_ + "." + std::string(method) + "(\"" + body + "\")");
        // Recorded before any early return, so received() also lists texts that get no answer.
        s.received.push_back(body);
        if (!s.engine) {
            log::error("stand-in host: the host was removed; \"" + body + "\" gets no answer");
            // True means the call was made, not that an answer will follow.
            return true;
        }
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test.
        if (body.rfind(kRewardPrefix, 0) != 0 || s.policy == StandInAnswer::Never) return true;
        if (s.policy == StandInAnswer::AtOnce) {
            s.engine->postMessage(s.receiverObject, kAnswerOperation, body);
        } else {
            auto& timer = s.engine->systemOrCreate<StandInAnswerTimer>(0);
            // The due time is fixed here: at game time 12 with a delay of 1.5 it is 13.5, and a
            // later setAnswer does not move it.
            timer.schedule(s.engine->time().time + s.delaySeconds, {s.receiverObject, kAnswerOperation, body});
        }
        return true;
    }

    const std::string& className() const override { return className_; }

private:
    std::shared_ptr<StandInHost::State> state_;
    std::string className_;
};

}  // namespace

StandInHost::StandInHost(Engine& engine, std::string receiverObject)
    : state_(std::make_shared<State>(State{&engine, std::move(receiverObject), StandInAnswer::AtOnce, 0, {}})) {}

StandInHost::~StandInHost() { state_->engine = nullptr; }

// Accepts any class name, so a missing host class never shows up with this host.
std::shared_ptr<JavaObject> StandInHost::construct(std::string_view className) {
    return std::make_shared<StandInObject>(state_, std::string(className));
}

StandInAnswer StandInHost::answer() const { return state_->policy; }

void StandInHost::setAnswer(StandInAnswer policy, float delaySeconds) {
    state_->policy = policy;
    // A negative delay counts as zero.
    state_->delaySeconds = std::max(delaySeconds, 0.0f);
}

float StandInHost::answerDelay() const { return state_->delaySeconds; }

const std::string& StandInHost::receiverObject() const { return state_->receiverObject; }

std::vector<std::string> StandInHost::received() const { return state_->received; }

std::size_t StandInHost::answersWaiting() const {
    if (!state_->engine) return 0;
    // Only looks the timer up, since it does not exist until the first delayed answer. The count
    // covers everything in this engine's timer, including answers scheduled through an earlier
    // host.
    auto* timer = state_->engine->system<StandInAnswerTimer>();
    return timer ? timer->waiting() : 0;
}

}  // namespace eng
