#include "bridge/ReciveAndroidMsgUtil.h"

#include "bridge/SendMsgAndroidUtil.h"
#include "data/NumberText.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

ReciveAndroidMsgUtil::ReciveAndroidMsgUtil() {
    registerMessage("GetAndroidMsg", [this](const std::string& text) { GetAndroidMsg(text); });
    registerMessage("CustomReward", [this](const std::string& text) { CustomReward(text); });
}

ReciveAndroidMsgUtil* ReciveAndroidMsgUtil::Instance() {
    if (ReciveAndroidMsgUtil* cached = instance.get(); cached && !cached->destroyed()) return cached;
    instance.reset(eng::Engine::current().findObjectOfType<ReciveAndroidMsgUtil>());
    return instance.get();
}

// The scene that made the surviving receiver carries one in its data, so
// loading it again makes a second; that one goes at once. A receiver made in
// another scene (the first scene with one, at launch) is the one that lives.
void ReciveAndroidMsgUtil::onCreated() {
    eng::Engine& engine = gameObject().engine();
    const std::string& scene = engine.activeSceneName();
    if (mark != scene) {
        engine.markSurvivor(gameObject());
        survivor_ = true;
    } else {
        engine.destroy(gameObject());
    }
    mark = scene;
}

// `mark` is a process-wide static while the survivor belongs to one engine:
// left set, it would have the first garage of a later engine destroy that
// engine's only receiver, and every reward the host answered afterwards
// would find no object to pay it.
void ReciveAndroidMsgUtil::onDestroyed() {
    if (survivor_) mark.reset();
}

void ReciveAndroidMsgUtil::GetAndroidMsg(std::string_view rewardType) {
    SendMsgAndroidUtil* bridge = SendMsgAndroidUtil::Instance();
    if (bridge && bridge->actDict) {
        if (auto it = bridge->actDict->find(rewardType); it != bridge->actDict->end()) {
            // A copy: the callback may load a scene or request another reward.
            const std::function<void()> act = it->second;
            if (act) act();
            eng::log::info("有参奖励发放!");
            return;
        }
    }
    eng::log::error("参数异常或未注册Action:" + std::string(rewardType));
}

void ReciveAndroidMsgUtil::CustomReward(std::string_view rewardType) {
    const std::size_t last = rewardType.rfind('m');
    const std::size_t start = last == std::string_view::npos ? 0 : last + 1;
    if (start >= rewardType.size()) {
        eng::log::error("未添加数量");
        return;
    }
    const int32_t amount = parseDecimalInt32(rewardType.substr(start), "amount reward", true);
    if (amount == 0) return;
    if (rewardAct) rewardAct(amount);
    eng::log::info("自定义:" + std::to_string(amount));
}
