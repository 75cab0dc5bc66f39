// The host bridge: outgoing texts, the bridge and host-object look-up,
// reward registration and delivery, amount rewards, and the one receiver.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/ReciveAndroidMsgUtil.h"
#include "bridge/SendMsgAndroidUtil.h"
#include "data/NumberText.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/host/JavaHost.h"
#include "engine/host/StandInHost.h"

namespace {

// Exercises the game's host bridge and its message receiver in both directions, inside a real
// engine whose host records calls. Going out, the fixture's bridge() looks up the bridge, a click
// method sends a text, and the recorded calls are compared. Coming in, deliver() posts a message
// to the object of this name and runs a frame, after which the registered callback or a log line
// is checked. The bridge, its host object, the receiver and its mark are statics that outlive an
// engine, so they are cleared around each test. Look-up is lazy: the host object is made at the
// first look-up, so a test can still swap the host or make it refuse before that.
constexpr const char* kReceiverName = "AndroidMsgReceiver";

// One recorded call. The defaulted comparison lets a test compare the whole list at once, so an
// extra, missing or reordered call fails as well as a wrong text.
struct Call {
    std::string className;
    std::string method;
    std::string text;
    bool operator==(const Call&) const = default;
};

// A host that records every construction and call, and can refuse to
// construct (no Android host, class missing).
struct RecordingHost : eng::JavaHost {
    // Kept apart from the host because the host itself is moved into JavaHost::setCurrent. The
    // fixture and each constructed object hold this state too, so it stays valid after the host is
    // replaced.
    struct Shared {
        std::vector<Call> calls;
        int constructions = 0;
        // Read at each construction, so a test can flip it midway. Objects constructed earlier are
        // unaffected and go on recording.
        bool refuse = false;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    struct Object : eng::JavaObject {
        std::shared_ptr<Shared> shared;
        std::string name;
        // Copies both views into strings, since the record is read long after the caller's text
        // may be gone.
        bool call(std::string_view method, std::string_view text) override {
            shared->calls.push_back({name, std::string(method), std::string(text)});
            return true;
        }
        const std::string& className() const override { return name; }
    };

    const char* hostName() const override { return "recording"; }
    std::shared_ptr<eng::JavaObject> construct(std::string_view className) override {
        // Counted before the refusal, so the number is of attempts, not of successes.
        ++shared->constructions;
        if (shared->refuse) throw eng::JavaError("java.lang.ClassNotFoundException: " + std::string(className));
        auto o = std::make_shared<Object>();
        o->shared = shared;
        o->name = std::string(className);
        return o;
    }
};

// These statics would otherwise carry a bridge, host object or receiver mark from one test's
// engine into the next. Once they are empty, the next look-up searches the scene again and makes a
// new host object.
void resetBridgeStatics() {
    SendMsgAndroidUtil::instance.reset();
    SendMsgAndroidUtil::javaObj.reset();
    ReciveAndroidMsgUtil::instance.reset();
    ReciveAndroidMsgUtil::mark.reset();
}

// Gives each test an engine standing in the garage scene, a fresh recording host and an empty log.
// The garage has a bridge and a receiver, City has only a bridge, and Empty has neither, so a
// receiver met in City must have come from the garage.
class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        resetBridgeStatics();
        eng::log::clearLines();
        auto owned = std::make_unique<RecordingHost>();
        // Taken before the move below, after which `owned` is null.
        host = owned->shared;
        eng::JavaHost::setCurrent(std::move(owned));
        engine.registerScene("Garage_scene", [](eng::Engine& e) {
            e.createObject("Bridge").addComponent<SendMsgAndroidUtil>();
            e.createObject(kReceiverName).addComponent<ReciveAndroidMsgUtil>();
        });
        engine.registerScene("City", [](eng::Engine& e) { e.createObject("Bridge").addComponent<SendMsgAndroidUtil>(); });
        engine.registerScene("Empty", [](eng::Engine&) {});
        engine.loadSceneNow("Garage_scene");
    }
    // The body runs before the members are destroyed, so the statics are let go while the engine
    // still exists, and no recording host stays installed for the next test.
    ~BridgeTest() override {
        resetBridgeStatics();
        eng::JavaHost::setCurrent(nullptr);
    }
    // The texts alone, in sending order, for tests in which the class and method names do not
    // matter.
    std::vector<std::string> sentTexts() const {
        std::vector<std::string> out;
        for (const Call& c : host->calls) out.push_back(c.text);
        return out;
    }
    // Looks the bridge up anew at each call, so after a scene change it returns the new scene's
    // bridge. The look-up may also construct a host object or log its failure, which matters to
    // tests that count either. A missing bridge throws, so the test fails instead of dereferencing
    // null.
    SendMsgAndroidUtil& bridge() {
        SendMsgAndroidUtil* b = SendMsgAndroidUtil::Instance();
        if (!b) throw std::logic_error("no bridge in the scene");
        return *b;
    }
    // Posting alone runs nothing yet; the frame that follows hands the message to the receiver, so
    // its effects can be checked as soon as this returns.
    void deliver(const std::string& operation, const std::string& text) {
        engine.postMessage(kReceiverName, operation, text);
        engine.runFrame(0.02f);
    }

    eng::Engine engine;
    std::shared_ptr<RecordingHost::Shared> host;
};

// ---- outgoing texts --------------------------------------------------------

struct Outgoing {
    const char* what;
    std::function<void(SendMsgAndroidUtil&)> send;
    // The complete text expected at the host, prefix included.
    const char* text;
};

TEST_F(BridgeTest, EveryOperationSendsItsTextToInvokeOfTheHostClass) {
    using B = SendMsgAndroidUtil;
    // The texts are what the host matches on, so they are compared letter for letter, odd
    // spellings such as CancleBtn included. Some are built from the argument: Car3 becomes
    // ClickCar3, and _RaceBG with true becomes Open_RaceBG.
    const std::vector<Outgoing> table = {
        {"open setting", [](B& b) { b.ClickOpenSettingBtn(true); }, "OpenSetting"},
        {"close setting", [](B& b) { b.ClickOpenSettingBtn(false); }, "CloseSetting"},
        {"start", [](B& b) { b.ClickStartGameBtn(); }, "StartGame"},
        {"pause", [](B& b) { b.ClickPauseBtn(true); }, "PauseGame"},
        {"unpause is continue", [](B& b) { b.ClickPauseBtn(false); }, "ContinueGame"},
        {"continue", [](B& b) { b.ClickContinueGameBtn(); }, "ContinueGame"},
        {"quit", [](B& b) { b.ClickQuitCurrentGameBtn(); }, "QuitCurrentGame"},
        {"game over", [](B& b) { b.GameOver(); }, "GameOver"},
        {"restart", [](B& b) { b.ClickRestartGameBtn(); }, "RestartGame"},
        {"exit", [](B& b) { b.ClickExitGameBtn(); }, "ExitGame"},
        {"return", [](B& b) { b.ClickReturnBtn(); }, "ReturnBtn"},
        {"home", [](B& b) { b.ClickHomeBtn(); }, "HomeBtn"},
        {"music on", [](B& b) { b.ClickBgMusicBtn(true); }, "OpenBgMusic"},
        {"music off", [](B& b) { b.ClickBgMusicBtn(false); }, "CloseBgMusic"},
        {"audio on", [](B& b) { b.ClickAudioBtn(true); }, "OpenAudio"},
        {"audio off", [](B& b) { b.ClickAudioBtn(false); }, "CloseAudio"},
        {"vibrate on", [](B& b) { b.ClickVibrateBtn(true); }, "OpenVibrate"},
        {"vibrate off", [](B& b) { b.ClickVibrateBtn(false); }, "CloseVibrate"},
        {"rank on", [](B& b) { b.ClickRankBtn(true); }, "OpenRank"},
        {"rank off", [](B& b) { b.ClickRankBtn(false); }, "CloseRank"},
        {"skin on", [](B& b) { b.ClickOpenSkinBtn(true); }, "OpenSelectSkin"},
        {"skin off", [](B& b) { b.ClickOpenSkinBtn(false); }, "CloseSelectSkin"},
        {"select", [](B& b) { b.ClickSelectBtn("Car3"); }, "ClickCar3"},
        {"confirm", [](B& b) { b.ClickConfirmBtn(); }, "ConfirmBtn"},
        {"cancel", [](B& b) { b.ClickCancleBtn(); }, "CancleBtn"},
        {"buy", [](B& b) { b.ClickBuyBtn(); }, "BuyBtn"},
        {"store", [](B& b) { b.ClickStoreBtn(); }, "StoreBtn"},
        {"skill up", [](B& b) { b.ClickSkillUpBtn("Nitro"); }, "SkillUpNitro"},
        {"use skill", [](B& b) { b.ClickUseSkillBtn(); }, "UseSkillBtn"},
        {"open ui", [](B& b) { b.ClickOpenUIBtn("_RaceBG", true); }, "Open_RaceBG"},
        {"close ui", [](B& b) { b.ClickOpenUIBtn("_CarBG", false); }, "Close_CarBG"},
        {"open btn ignores isOpen", [](B& b) { b.ClickOpenBtn("BuyCar", false); }, "BuyCar"},
        {"open btn", [](B& b) { b.ClickOpenBtn("nextCarReplacer", true); }, "nextCarReplacer"},
        {"load scene", [](B& b) { b.LoadScene("City"); }, "LoadCity"},
        {"watch ad", [](B& b) { b.ClickWatchAdBtn("GetMoney3000", [] {}); }, "RewardGetMoney3000"},
    };
    for (const Outgoing& row : table) {
        // Cleared for each row, so the one-element list below also proves that the operation sends
        // exactly once.
        host->calls.clear();
        row.send(bridge());
        EXPECT_EQ(host->calls, (std::vector<Call>{{"com.android.boot.faker.AndroidHelper", "invoke", row.text}}))
            << row.what;
    }
}

// ---- look-up and the host object -------------------------------------------------

TEST_F(BridgeTest, LookUpIsCachedAndMakesTheHostObjectOnlyWhenFresh) {
    SendMsgAndroidUtil* first = SendMsgAndroidUtil::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SendMsgAndroidUtil::Instance(), first);
    EXPECT_EQ(host->constructions, 1);
    // The raw pointer dangles once the scene changes, and its address might be reused for the new
    // bridge. The Ref turns false when its object is destroyed, so it can be tested afterwards.
    const eng::Ref<SendMsgAndroidUtil> firstRef(first);

    // A scene change destroys the cached bridge: the next look-up finds the
    // new scene's bridge and makes a new host object.
    engine.loadSceneNow("City");
    SendMsgAndroidUtil* second = SendMsgAndroidUtil::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(firstRef) << "the garage's bridge is gone";
    EXPECT_EQ(second->gameObject().scene(), engine.activeScene());
    EXPECT_EQ(host->constructions, 2);
}

// A look-up that finds no bridge leaves nothing to cache, so the next one starts over: two
// look-ups, two constructions.
TEST_F(BridgeTest, SceneWithoutBridgeMakesAHostObjectAtEveryLookUpAndSendsNothingOfItsOwn) {
    engine.loadSceneNow("Empty");
    EXPECT_EQ(SendMsgAndroidUtil::Instance(), nullptr);
    EXPECT_EQ(SendMsgAndroidUtil::Instance(), nullptr);
    EXPECT_EQ(host->constructions, 2);
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(BridgeTest, FailedConstructionLogsAndKeepsTheEarlierHostObject) {
    bridge().ClickStartGameBtn();
    host->refuse = true;
    engine.loadSceneNow("City");
    // The City look-up has not happened yet. It runs inside bridge() on the next line, so its one
    // error is logged after this clearing.
    eng::log::clearLines();
    bridge().ClickHomeBtn();
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "JavaObject异常"), 1u);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"StartGame", "HomeBtn"})) << "the kept object still sends";
}

// The failure is reported once, by the look-up. Later sends find no host object and return without
// a call or a log line.
TEST_F(BridgeTest, WithoutAnyHostObjectSendsDoNothingSilently) {
    host->refuse = true;
    SendMsgAndroidUtil& b = bridge();
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "JavaObject异常"), 1u);
    eng::log::clearLines();
    b.ClickStartGameBtn();
    b.ClickOpenUIBtn("_CarBG", true);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_TRUE(eng::log::lines().empty());
}

TEST_F(BridgeTest, NoJavaHostInstalledIsTheSameAsAMissingClass) {
    eng::JavaHost::setCurrent(nullptr);
    SendMsgAndroidUtil& b = bridge();
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "JavaObject异常"), 1u);
    b.ClickStartGameBtn();  // no crash, nothing sent
    EXPECT_FALSE(SendMsgAndroidUtil::javaObj);
}

// ---- rewards ---------------------------------------------------------------------

TEST_F(BridgeTest, FirstRegistrationWinsButEveryRequestIsSent) {
    std::vector<std::string> ran;
    bridge().ClickWatchAdBtn("TestDrive", [&] { ran.push_back("first"); });
    bridge().ClickWatchAdBtn("TestDrive", [&] { ran.push_back("second"); });
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"RewardTestDrive", "RewardTestDrive"}));
    deliver("GetAndroidMsg", "RewardTestDrive");
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "有参奖励发放!"), 1u);
}

// Delivery leaves the callback registered, so a second answer pays again: 3000 + 3000 = 6000.
TEST_F(BridgeTest, DeliveringTheSameKeyTwiceRunsItsCallbackTwice) {
    int cash = 0;
    bridge().ClickWatchAdBtn("GetMoney3000", [&] { cash += 3000; });
    deliver("GetAndroidMsg", "RewardGetMoney3000");
    deliver("GetAndroidMsg", "RewardGetMoney3000");
    EXPECT_EQ(cash, 6000);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "有参奖励发放!"), 2u);
}

TEST_F(BridgeTest, UnregisteredKeyLogsItAndRunsNothing) {
    int ran = 0;
    bridge().ClickWatchAdBtn("GetCash_X2", [&] { ++ran; });
    // The stored key is the sent text, here RewardGetCash_X2. The bare ad type therefore misses
    // just as another reward's key or an empty one does.
    for (const char* key : {"RewardGetMoney3000", "GetCash_X2", ""}) {
        eng::log::clearLines();
        deliver("GetAndroidMsg", key);
        EXPECT_EQ(eng::log::count(eng::LogLevel::Error, std::string("参数异常或未注册Action:") + key), 1u) << key;
    }
    EXPECT_EQ(ran, 0);
}

TEST_F(BridgeTest, EmptyAdTypeRegistersAndSendsNothing) {
    bridge().ClickWatchAdBtn("", [] {});
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "广告类型为空!"), 1u);
    EXPECT_TRUE(host->calls.empty());
    // The dictionary is created by the first registration, so an unset one proves that nothing was
    // stored.
    EXPECT_FALSE(bridge().actDict.has_value());
}

// Without a host object the request stops before registering. An answer that arrives anyway is
// treated like an unknown key.
TEST_F(BridgeTest, MissingHostObjectRegistersNothingSoTheRewardNeverCounts) {
    host->refuse = true;
    int ran = 0;
    bridge().ClickWatchAdBtn("TestDrive", [&] { ++ran; });
    EXPECT_FALSE(bridge().actDict.has_value());
    deliver("GetAndroidMsg", "RewardTestDrive");
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "参数异常或未注册Action:RewardTestDrive"), 1u);
}

// The dictionary belongs to the bridge, which dies with its scene. The receiver lives on into City
// but asks the new bridge, which knows no rewards.
TEST_F(BridgeTest, AFreshBridgeForgetsTheOldScenesRewards) {
    int ran = 0;
    bridge().ClickWatchAdBtn("TestDrive", [&] { ++ran; });
    engine.loadSceneNow("City");
    deliver("GetAndroidMsg", "RewardTestDrive");
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "参数异常或未注册Action:RewardTestDrive"), 1u);
}

TEST_F(BridgeTest, StandInHostAnswersThroughTheReceiverAtTheNextFrame) {
    auto standIn = std::make_unique<eng::StandInHost>(engine, kReceiverName);
    // Taken before ownership moves away; it stays valid as long as this host is the installed one.
    eng::StandInHost& stand = *standIn;
    eng::JavaHost::setCurrent(std::move(standIn));
    resetBridgeStatics();
    int ran = 0;
    bridge().ClickWatchAdBtn("GetMoney3000", [&] { ++ran; });
    EXPECT_EQ(ran, 0) << "never inside the request";
    engine.runFrame(0.02f);
    EXPECT_EQ(ran, 1);
    stand.setAnswer(eng::StandInAnswer::Never);
    // The empty callback is not stored, since the counting one already holds this key. Any answer
    // to this request would therefore raise `ran` to 2, which the last check would catch.
    bridge().ClickWatchAdBtn("GetMoney3000", [] {});
    engine.runFor(10.0f);
    EXPECT_EQ(ran, 1) << "a refused video pays nothing";
}

// ---- amount rewards --------------------------------------------------------------

struct AmountCase {
    const char* text;
    bool handled;       // rewardAct runs
    int32_t amount;     // with this amount
    const char* logged; // a line containing this, or "" for none
};

TEST_F(BridgeTest, CustomRewardReadsTheNumberAfterTheLastM) {
    // In RewardGoldm250 the text after the last m is 250; 4000 has no m, so the whole text is
    // read. Blanks around the number and a sign are accepted. Zero neither pays nor logs, whereas
    // an empty tail logs that the amount is missing.
    const AmountCase table[] = {
        {"RewardGoldm250", true, 250, "自定义:250"},
        {"4000", true, 4000, "自定义:4000"},
        {"m1m2m35", true, 35, "自定义:35"},
        {"gem -7", true, -7, "自定义:-7"},
        {"gem\t 12 ", true, 12, "自定义:12"},
        {"gem+9", true, 9, "自定义:9"},
        {"gem0", false, 0, ""},
        {"Rewardgem", false, 0, "未添加数量"},
        {"", false, 0, "未添加数量"},
    };
    ReciveAndroidMsgUtil* receiver = ReciveAndroidMsgUtil::Instance();
    ASSERT_NE(receiver, nullptr);
    std::vector<int32_t> paid;
    receiver->rewardAct = [&](int32_t amount) { paid.push_back(amount); };
    for (const AmountCase& row : table) {
        paid.clear();
        eng::log::clearLines();
        receiver->CustomReward(row.text);
        EXPECT_EQ(paid, row.handled ? std::vector<int32_t>{row.amount} : std::vector<int32_t>{}) << row.text;
        if (*row.logged) {
            EXPECT_TRUE(eng::log::contains(row.logged)) << row.text;
        } else {
            // An empty `logged` demands complete silence, not merely the absence of one line.
            EXPECT_TRUE(eng::log::lines().empty()) << row.text;
        }
    }
}

TEST_F(BridgeTest, CustomRewardWithABadTailRaisesAndPaysNothing) {
    ReciveAndroidMsgUtil* receiver = ReciveAndroidMsgUtil::Instance();
    int calls = 0;
    receiver->rewardAct = [&](int32_t) { ++calls; };
    // The tails are abc, 1.5 and 99999999999: no number, not a whole number, and beyond the int32
    // limit of 2147483647. A direct call lets the exception reach the caller.
    EXPECT_THROW(receiver->CustomReward("gemabc"), NumberFormatError);
    EXPECT_THROW(receiver->CustomReward("gem1.5"), NumberFormatError);
    EXPECT_THROW(receiver->CustomReward("gem99999999999"), OverflowError);
    // As a message call, the engine logs the error and the game runs on.
    deliver("CustomReward", "gemxyz");
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "exception in CustomReward"), 1u);
    EXPECT_EQ(calls, 0);
}

// No rewardAct is set here, so the amount is parsed and logged but paid to nobody.
TEST_F(BridgeTest, CustomRewardWithoutAHandlerOnlyLogs) {
    deliver("CustomReward", "gem500");
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "自定义:500"), 1u);
}

// ---- one receiver ------------------------------------------------------------------

TEST_F(BridgeTest, ReloadingTheReceiversSceneLeavesExactlyTheFirstReceiver) {
    ReciveAndroidMsgUtil* original = ReciveAndroidMsgUtil::Instance();
    ASSERT_NE(original, nullptr);
    // The fixture has already loaded the garage once, so each garage in this list brings a second
    // receiver that must give way, while City brings none.
    for (const char* scene : {"Garage_scene", "City", "Garage_scene", "Garage_scene"}) {
        engine.loadSceneNow(scene);
        engine.runFrame(0.02f);  // the copy's destruction takes effect at the frame end
        const auto receivers = engine.findObjectsOfType<ReciveAndroidMsgUtil>(true);
        ASSERT_EQ(receivers.size(), 1u) << "after loading " << scene;
        // Comparing pointers shows that the newcomer is the one removed; a count of one would also
        // hold if the old receiver had been replaced.
        EXPECT_EQ(receivers[0], original) << "after loading " << scene;
    }
    EXPECT_EQ(ReciveAndroidMsgUtil::mark, "Garage_scene");
    int ran = 0;
    bridge().ClickWatchAdBtn("TestDrive", [&] { ++ran; });
    deliver("GetAndroidMsg", "RewardTestDrive");
    EXPECT_EQ(ran, 1) << "the survivor still receives by name";
}

// City's own set-up creates no receiver, so the one found is the garage's, carried over the scene
// change.
TEST_F(BridgeTest, TheFirstReceiverSurvivesIntoAnotherScene) {
    engine.loadSceneNow("City");
    ASSERT_NE(engine.find(kReceiverName), nullptr);
    EXPECT_EQ(engine.findObjectsOfType<ReciveAndroidMsgUtil>().size(), 1u);
}

}  // namespace

// The game may make a new engine in a process that already ran one (the app
// brought back after its engine was torn down; the desktop runs one game per
// call). The receiver of the new engine's first garage is the one that must
// live: the earlier engine's survivor died with its engine, and a host's
// reward answer needs a receiver to pay the video the player watched.
TEST(BridgeEngines, EachNewEngineKeepsTheReceiverOfItsFirstGarage) {
    // Cleared only here, not between the runs below: each later engine must cope with whatever the
    // earlier one left in the statics.
    resetBridgeStatics();
    eng::JavaHost::setCurrent(std::make_unique<RecordingHost>());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("engine " + std::to_string(run + 1));
        // Destroyed at the end of each pass, together with the receiver that survived its scene
        // changes.
        eng::Engine engine;
        engine.registerScene("Garage_scene", [](eng::Engine& e) {
            e.createObject("Bridge").addComponent<SendMsgAndroidUtil>();
            e.createObject(kReceiverName).addComponent<ReciveAndroidMsgUtil>();
        });
        engine.registerScene("City", [](eng::Engine& e) { e.createObject("Bridge").addComponent<SendMsgAndroidUtil>(); });
        // City shows that the receiver outlives its scene, and the second garage that the copy it
        // brings is removed.
        for (const char* scene : {"Garage_scene", "City", "Garage_scene"}) {
            engine.loadSceneNow(scene);
            engine.runFrame(0.02f);
            EXPECT_EQ(engine.findObjectsOfType<ReciveAndroidMsgUtil>(true).size(), 1u) << "in " << scene;
        }
        int paid = 0;
        SendMsgAndroidUtil::Instance()->ClickWatchAdBtn("GetMoney3000", [&] { ++paid; });
        // Plays the host's part by hand, since the recording host never answers. Payment needs
        // both a live receiver under this name and the current scene's bridge.
        engine.postMessage(kReceiverName, "GetAndroidMsg", "RewardGetMoney3000");
        engine.runFrame(0.02f);
        EXPECT_EQ(paid, 1);
    }
    resetBridgeStatics();
    eng::JavaHost::setCurrent(nullptr);
}
