#pragma once
// The game's side of the Android host bridge: every game event and reward
// request becomes one text passed to the host object's "invoke" method.
//
// One component sits in each scene (scene data). Instance() finds it and, on
// every fresh look-up, makes a new host object of
// "com.android.boot.faker.AndroidHelper" through the current eng::JavaHost.
// Without a host object every send does nothing and no reward can be
// requested, so the screens simply go on without the host.
//
// Reward callbacks (actDict) belong to the component: the host answers a
// watched video with the same "Reward" + ad type text, the receiver
// (ReciveAndroidMsgUtil) looks the text up here and runs the callback. The
// first callback registered under a text wins and stays for the life of the
// component.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/host/JavaHost.h"

class SendMsgAndroidUtil : public eng::Component {
public:
    std::string typeName() const override { return "SendMsgAndroidUtil"; }

    static constexpr const char* JavaClassStr = "com.android.boot.faker.AndroidHelper";
    static constexpr const char* methodNameStr = "invoke";

    // The bridge of the loaded scene, cached; empty or destroyed counts as absent.
    static inline eng::Ref<SendMsgAndroidUtil> instance;
    // The host object; kept when a later construction fails.
    static inline std::shared_ptr<eng::JavaObject> javaObj;

    // Reward callbacks by reward key; absent until the first reward request.
    std::optional<std::map<std::string, std::function<void()>, std::less<>>> actDict;

    // The cached bridge, or the first one found in the loaded scenes (then a
    // new host object is made; a failure logs "JavaObject异常"). Null when the
    // scene has none.
    static SendMsgAndroidUtil* Instance();

    // ---- notifications --------------------------------------------------------
    void ClickOpenSettingBtn(bool isOpen);
    void ClickStartGameBtn();
    void ClickPauseBtn(bool isPause);
    void ClickContinueGameBtn();
    void ClickQuitCurrentGameBtn();
    void GameOver();
    void ClickRestartGameBtn();
    void ClickExitGameBtn();
    void ClickReturnBtn();
    void ClickHomeBtn();
    void ClickBgMusicBtn(bool isOpen);
    void ClickAudioBtn(bool isOpen);
    void ClickVibrateBtn(bool isOpen);
    void ClickRankBtn(bool isOpen);
    void ClickOpenSkinBtn(bool isOpen);
    void ClickSelectBtn(std::string_view btnName);
    void ClickConfirmBtn();
    void ClickCancleBtn();
    void ClickBuyBtn();
    void ClickStoreBtn();
    void ClickSkillUpBtn(std::string_view skillName);
    void ClickUseSkillBtn();
    void ClickOpenUIBtn(std::string_view uiName, bool isOpen);
    void ClickOpenBtn(std::string_view uiName, bool isOpen);  // isOpen is not part of the text
    void LoadScene(std::string_view scenceName);

    // ---- rewards ------------------------------------------------------------------
    // Registers `act` under "Reward" + adType (unless one is already there)
    // and asks the host for the video. An empty ad type logs "广告类型为空!";
    // without a host object nothing is registered or sent.
    void ClickWatchAdBtn(std::string_view adType, std::function<void()> act);

private:
    void send(const std::string& text);
};
