#pragma once
// The desktop stand-in for the Android host app, used when there is no Java
// VM. Every class constructs; every object accepts every text, keeps and
// logs it, and answers each text that begins with "Reward" (a watched
// rewarded video) by the message call  <receiver>.GetAndroidMsg(text).
//
// When the answer comes is a setting, so tests and the windowed game can show
// a watched video (AtOnce: queued at once, delivered at the next frame), a
// late one (AfterDelay: after answerDelay seconds of game time) and a refused
// one (Never). The setting is read when a text arrives, so changing it does
// not move answers already scheduled.
#include <memory>
#include <string>
#include <vector>

#include "engine/host/JavaHost.h"

namespace eng {

class Engine;

enum class StandInAnswer { AtOnce, AfterDelay, Never };

class StandInHost : public JavaHost {
public:
    // Answers are message calls to the object named `receiverObject` in
    // `engine`, which must outlive this host.
    StandInHost(Engine& engine, std::string receiverObject);
    ~StandInHost() override;

    const char* hostName() const override { return "desktop stand-in"; }
    std::shared_ptr<JavaObject> construct(std::string_view className) override;

    StandInAnswer answer() const;
    void setAnswer(StandInAnswer policy, float delaySeconds = 0);  // delay: game seconds, >= 0
    float answerDelay() const;
    const std::string& receiverObject() const;

    // Every text any of its objects received, oldest first.
    std::vector<std::string> received() const;
    // Answers scheduled (AfterDelay) and not yet queued.
    std::size_t answersWaiting() const;

    struct State;  // shared with its objects, which may outlive the host

private:
    std::shared_ptr<State> state_;
};

}  // namespace eng
