/*
 * Reports game events and button presses to the Android host as short texts, all passed to one
 * method of a Java object. Instance() creates that object, and until it exists send() drops
 * messages silently. Reward requests also store a callback in actDict, which
 * ReciveAndroidMsgUtil::GetAndroidMsg looks up by the text the host sends back.
 */
#include "bridge/SendMsgAndroidUtil.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace {
std::string joined(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}
}  // namespace

// A live cached component returns at once. Otherwise the scenes are searched and the Java object
// is built anew, even if no component was found, so the result can be null.
SendMsgAndroidUtil* SendMsgAndroidUtil::Instance() {
    if (SendMsgAndroidUtil* cached = instance.get(); cached && !cached->destroyed()) return cached;
    instance.reset(eng::Engine::current().findObjectOfType<SendMsgAndroidUtil>());
    // The host's own reasons (no VM, class missing, constructor threw) go to
    // the log first; the bridge's line is the one the host team searches for.
    try {
        // If construct throws, the assignment does not happen and javaObj keeps its former value;
        // the caller still gets the component.
        javaObj = eng::JavaHost::current().construct(JavaClassStr);
    } catch (const std::exception& e) {
        eng::log::info(e.what());
        eng::log::error("JavaObject异常");
    }
    return instance.get();
}

void SendMsgAndroidUtil::send(const std::string& text) {
    if (!javaObj) return;
    javaObj->call(methodNameStr, text);
}

void SendMsgAndroidUtil::ClickOpenSettingBtn(bool isOpen) { send(isOpen ? "OpenSetting" : "CloseSetting"); }
void SendMsgAndroidUtil::ClickStartGameBtn() { send("StartGame"); }
// Resuming sends the same text as ClickContinueGameBtn, so the host cannot tell the two apart.
void SendMsgAndroidUtil::ClickPauseBtn(bool isPause) { send(isPause ? "PauseGame" : "ContinueGame"); }
void SendMsgAndroidUtil::ClickContinueGameBtn() { send("ContinueGame"); }
void SendMsgAndroidUtil::ClickQuitCurrentGameBtn() { send("QuitCurrentGame"); }
void SendMsgAndroidUtil::GameOver() { send("GameOver"); }
void SendMsgAndroidUtil::ClickRestartGameBtn() { send("RestartGame"); }
void SendMsgAndroidUtil::ClickExitGameBtn() { send("ExitGame"); }
void SendMsgAndroidUtil::ClickReturnBtn() { send("ReturnBtn"); }
void SendMsgAndroidUtil::ClickHomeBtn() { send("HomeBtn"); }
void SendMsgAndroidUtil::ClickBgMusicBtn(bool isOpen) { send(isOpen ? "OpenBgMusic" : "CloseBgMusic"); }
void SendMsgAndroidUtil::ClickAudioBtn(bool isOpen) { send(isOpen ? "OpenAudio" : "CloseAudio"); }
void SendMsgAndroidUtil::ClickVibrateBtn(bool isOpen) { send(isOpen ? "OpenVibrate" : "CloseVibrate"); }
void SendMsgAndroidUtil::ClickRankBtn(bool isOpen) { send(isOpen ? "OpenRank" : "CloseRank"); }
void SendMsgAndroidUtil::ClickOpenSkinBtn(bool isOpen) { send(isOpen ? "OpenSelectSkin" : "CloseSelectSkin"); }
void SendMsgAndroidUtil::ClickSelectBtn(std::string_view btnName) { send(joined("Click", btnName)); }
void SendMsgAndroidUtil::ClickConfirmBtn() { send("ConfirmBtn"); }
void SendMsgAndroidUtil::ClickCancleBtn() { send("CancleBtn"); }
void SendMsgAndroidUtil::ClickBuyBtn() { send("BuyBtn"); }
void SendMsgAndroidUtil::ClickStoreBtn() { send("StoreBtn"); }
void SendMsgAndroidUtil::ClickSkillUpBtn(std::string_view skillName) { send(joined("SkillUp", skillName)); }
void SendMsgAndroidUtil::ClickUseSkillBtn() { send("UseSkillBtn"); }
// The state becomes a prefix: "Shop" goes out as "OpenShop" or "CloseShop".
void SendMsgAndroidUtil::ClickOpenUIBtn(std::string_view uiName, bool isOpen) {
    send(joined(isOpen ? "Open" : "Close", uiName));
}
// The name is sent without a prefix, and the flag has no effect on the text.
void SendMsgAndroidUtil::ClickOpenBtn(std::string_view uiName, bool) { send(std::string(uiName)); }
// Only tells the host; no scene is loaded here.
void SendMsgAndroidUtil::LoadScene(std::string_view scenceName) { send(joined("Load", scenceName)); }

void SendMsgAndroidUtil::ClickWatchAdBtn(std::string_view adType, std::function<void()> act) {
    if (adType.empty()) {
        eng::log::error("广告类型为空!");
        return;
    }
    const std::string key = joined("Reward", adType);
    // Leaves before registering, so no callback is stored for a request that cannot be sent.
    if (!javaObj) return;
    if (!actDict) actDict.emplace();
    // Must come before send(), because a host may answer at once and GetAndroidMsg would then find
    // no callback. The key is the exact text sent: "Gold" is stored and sent as "RewardGold".
    // GetAndroidMsg does not remove the entry, so whatever the callback captures must stay valid
    // after the first answer.
    actDict->try_emplace(key, std::move(act));  // an earlier registration stays
    send(key);
}
