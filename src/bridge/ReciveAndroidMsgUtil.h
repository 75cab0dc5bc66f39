#pragma once
// Receives the Android host's answers: the host makes a message call to the
// object carrying this component (its name is scene data), the engine delivers
// it on the main thread, and the matching operation runs.
//
//   GetAndroidMsg(rewardType)  a watched rewarded video: runs the callback the
//                              bridge registered under that text
//   CustomReward(rewardType)   an amount reward: the decimal after the last
//                              'm' goes to rewardAct
//
// One receiver for the whole game: the first one made survives scene loads,
// and the copy its scene makes when it loads again destroys itself at once.
// The survivor lives as long as its engine; once it is gone (the engine torn
// down, as when the app is brought back with a new one in the same process)
// the next receiver made is kept again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class ReciveAndroidMsgUtil : public eng::Component {
public:
    ReciveAndroidMsgUtil();
    std::string typeName() const override { return "ReciveAndroidMsgUtil"; }

    static inline eng::Ref<ReciveAndroidMsgUtil> instance;
    // Active scene when the last receiver was made; no value before the
    // first, nor after the surviving receiver was destroyed.
    static inline std::optional<std::string> mark;

    // Amount-reward handler; the game sets none (amount rewards are then only
    // logged).
    std::function<void(int32_t)> rewardAct;

    // The cached receiver, or the first in the loaded scenes; null when none.
    static ReciveAndroidMsgUtil* Instance();

    void GetAndroidMsg(std::string_view rewardType);
    // Raises NumberFormatError / OverflowError (logged by the engine) when the
    // tail is not a decimal 32-bit integer.
    void CustomReward(std::string_view rewardType);

    void onCreated() override;
    void onDestroyed() override;

private:
    bool survivor_ = false;  // this is the receiver kept across scene loads
};
