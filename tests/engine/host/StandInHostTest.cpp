// The desktop stand-in host: accepts and keeps every text, answers reward
// texts by a message call whose timing is a setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/host/StandInHost.h"

namespace {

// Keeps what the host's answers deliver, and when.
class AnswerLog : public eng::Component {
public:
    AnswerLog() {
        registerMessage("GetAndroidMsg", [this](const std::string& text) {
            texts.push_back(text);
            // Reads the clock when the message is delivered, not when it was sent, so a test can
            // subtract its own sending time to measure the delay.
            times.push_back(eng::Engine::current().time().time);
        });
    }
    std::vector<std::string> texts;
    std::vector<double> times;
};

class StandInHostTest : public ::testing::Test {
protected:
    // Members are built in the order declared, so engine already exists when receiver is added to
    // it, and host, built last, is destroyed before the engine it was given. Log lines are shared
    // between tests, hence the clearing.
    StandInHostTest() : receiver(engine.createObject("Receiver").addComponent<AnswerLog>()) {
        eng::log::clearLines();
    }
    eng::Engine engine;
    AnswerLog& receiver;
    eng::StandInHost host{engine, "Receiver"};
};

TEST_F(StandInHostTest, AnyClassConstructsAndEveryTextIsKeptAndLogged) {
    auto obj = host.construct("com.android.boot.faker.AndroidHelper");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->className(), "com.android.boot.faker.AndroidHelper");
    EXPECT_TRUE(obj->call("invoke", "StartGame"));
    EXPECT_TRUE(obj->call("invoke", "Open_CarBG"));
    EXPECT_EQ(host.received(), (std::vector<std::string>{"StartGame", "Open_CarBG"}));
    EXPECT_TRUE(eng::log::contains("StartGame"));
    // No answer policy is set in this test, so the silence checked here must hold under the host's
    // default one.
    engine.runFrames(5, 0.02f);
    EXPECT_TRUE(receiver.texts.empty()) << "notifications get no answer";
}

TEST_F(StandInHostTest, AtOnceAnswersThroughTheQueueAtTheNextFrame) {
    host.setAnswer(eng::StandInAnswer::AtOnce);
    host.construct("X")->call("invoke", "RewardGetMoney3000");
    EXPECT_TRUE(receiver.texts.empty()) << "never delivered inside the call";
    EXPECT_EQ(engine.messageQueue().pending(), 1u);
    engine.runFrame(0.02f);
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{"RewardGetMoney3000"}));
}

TEST_F(StandInHostTest, NeverAnswersARefusedVideo) {
    host.setAnswer(eng::StandInAnswer::Never);
    host.construct("X")->call("invoke", "RewardTestDrive");
    engine.runFor(30.0f);
    EXPECT_TRUE(receiver.texts.empty());
    EXPECT_EQ(host.received(), (std::vector<std::string>{"RewardTestDrive"}));
}

TEST_F(StandInHostTest, AfterDelayAnswersOnceTheGameTimeHasPassed) {
    host.setAnswer(eng::StandInAnswer::AfterDelay, 2.0f);
    auto obj = host.construct("X");
    // Sending at 1 s instead of 0 tells a delay counted from the call from one counted from engine
    // start: the latter would answer at 2 s, inside the 1.9 s wait below, and fail the empty
    // check.
    engine.runFor(1.0f);
    const double sentAt = engine.time().time;
    obj->call("invoke", "RewardGetCash_X2");
    EXPECT_EQ(host.answersWaiting(), 1u);
    engine.runFor(1.9f);
    EXPECT_TRUE(receiver.texts.empty());
    engine.runFor(0.2f);
    ASSERT_EQ(receiver.texts, (std::vector<std::string>{"RewardGetCash_X2"}));
    EXPECT_NEAR(receiver.times[0] - sentAt, 2.0, 0.021) << "within one frame of the delay";
    EXPECT_EQ(host.answersWaiting(), 0u);
}

TEST_F(StandInHostTest, DelayCountsGameTimeSoAPausedGameHoldsTheAnswer) {
    host.setAnswer(eng::StandInAnswer::AfterDelay, 1.0f);
    host.construct("X")->call("invoke", "RewardTestDrive");
    engine.time().timeScale = 0;
    // These frames pass 200 * 0.02 = 4 s of unscaled time, four times the delay, yet add no game
    // time; the whole 1 s is still to run afterwards, which 1.1 s covers.
    engine.runFrames(200, 0.02f);
    EXPECT_TRUE(receiver.texts.empty());
    engine.time().timeScale = 1;
    engine.runFor(1.1f);
    EXPECT_EQ(receiver.texts.size(), 1u);
}

TEST_F(StandInHostTest, ThePolicyAtSendingTimeDecides) {
    auto obj = host.construct("X");
    host.setAnswer(eng::StandInAnswer::AfterDelay, 5.0f);
    // Sent under the 5 s delay; switching to AtOnce neither hurries nor drops it, so the text sent
    // later arrives first.
    obj->call("invoke", "RewardLate");
    host.setAnswer(eng::StandInAnswer::AtOnce);
    obj->call("invoke", "RewardNow");
    engine.runFrame(0.02f);
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{"RewardNow"}));
    engine.runFor(5.1f);
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{"RewardNow", "RewardLate"}));
}

TEST(StandInHostLifetime, AnObjectOutlivingItsHostOnlyLogs) {
    eng::Engine engine;
    std::shared_ptr<eng::JavaObject> obj;
    {
        // The inner scope destroys the host while obj lives on; the log is cleared only after
        // that, so the one error counted comes from the call.
        eng::StandInHost host(engine, "Receiver");
        obj = host.construct("X");
    }
    eng::log::clearLines();
    EXPECT_TRUE(obj->call("invoke", "RewardGetMoney3000"));
    EXPECT_EQ(engine.messageQueue().pending(), 0u);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "gets no answer"), 1u);
}

TEST(JavaHostSlot, NoHostInstalledIsAJavaErrorNamingTheFix) {
    // The current host is a static slot, so the test empties it rather than rely on what ran
    // earlier.
    eng::JavaHost::setCurrent(nullptr);
    EXPECT_FALSE(eng::JavaHost::hasCurrent());
    try {
        eng::JavaHost::current();
        FAIL() << "expected JavaError";
    } catch (const eng::JavaError& e) {
        EXPECT_NE(std::string(e.what()).find("JavaHost::setCurrent"), std::string::npos);
    }
}

}  // namespace
