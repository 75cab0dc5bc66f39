// The JNI backend against a real Java VM started in this process: a test
// AndroidHelper (tests/engine/host/java) answers reward texts from its own
// thread through GameMessages.sendMessage, and the game sees the answer only
// through the message queue, on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/host/JniHost.h"

namespace {

constexpr const char* kHelperClass = "com.android.boot.faker.AndroidHelper";

JavaVM_* testVm() {
    static JavaVM_* vm = eng::JniHost::startEmbeddedVm(DRIFT_TEST_JAVA_CLASSES, {"-Xmx64m", "-XX:+UseSerialGC"});
    return vm;
}

class AnswerLog : public eng::Component {
public:
    AnswerLog() {
        registerMessage("GetAndroidMsg", [this](const std::string& text) {
            texts.push_back(text);
            threads.push_back(std::this_thread::get_id());
        });
    }
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
};

bool waitForPending(eng::Engine& engine, std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.messageQueue().pending() < n) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class JniHostTest : public ::testing::Test {
protected:
    JniHostTest() : receiver(engine.createObject("AndroidMsgReceiver").addComponent<AnswerLog>()) {
        eng::log::clearLines();
    }
    eng::Engine engine;
    AnswerLog& receiver;
    eng::JniHost host{testVm(), engine};
};

TEST_F(JniHostTest, RewardAnswerComesFromAJavaThreadThroughTheQueue) {
    ASSERT_TRUE(host.receivesAnswers());
    auto helper = host.construct(kHelperClass);
    ASSERT_TRUE(helper);
    const std::string text = "RewardGetMoney3000";
    ASSERT_TRUE(helper->call("invoke", text));
    // The answer thread waits at its gate: nothing can have come back yet,
    // so an answer made inside invoke() would show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.messageQueue().pending(), 0u);

    ASSERT_TRUE(helper->call("invoke", "test:release"));
    ASSERT_TRUE(waitForPending(engine, 1)) << "the Java thread never answered";
    EXPECT_TRUE(receiver.texts.empty()) << "delivered outside the frame";
    engine.runFrame(0.02f);
    ASSERT_EQ(receiver.texts, (std::vector<std::string>{text}));
    EXPECT_EQ(receiver.threads[0], std::this_thread::get_id());
}

TEST_F(JniHostTest, ChineseAndNonBmpTextsSurviveTheRoundTrip) {
    auto helper = host.construct(kHelperClass);
    const std::string text = "Reward奖励-𝄞-é";  // one character outside the BMP
    ASSERT_TRUE(helper->call("invoke", text));
    ASSERT_TRUE(helper->call("invoke", "test:release"));
    ASSERT_TRUE(waitForPending(engine, 1));
    engine.runFrame(0.02f);
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{text}));
}

TEST_F(JniHostTest, MissingClassIsAJavaErrorNamingIt) {
    try {
        host.construct("com.android.boot.faker.NoSuchHelper");
        FAIL() << "expected JavaError";
    } catch (const eng::JavaError& e) {
        EXPECT_NE(std::string(e.what()).find("com.android.boot.faker.NoSuchHelper"), std::string::npos) << e.what();
    }
    // The Java exception was cleared: the VM is still usable.
    EXPECT_TRUE(host.construct(kHelperClass)->call("invoke", "StartGame"));
}

TEST_F(JniHostTest, MissingOrThrowingMethodLogsAndReturnsFalse) {
    auto helper = host.construct(kHelperClass);
    EXPECT_FALSE(helper->call("noSuchMethod", "x"));
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "noSuchMethod"), 1u);
    EXPECT_FALSE(helper->call("invoke", "test:throw"));
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "host refused the text"), 1u);
    EXPECT_TRUE(helper->call("invoke", "ContinueGame"));
}

TEST(JniHostLifetime, AnswersAfterTheHostIsGoneAreDroppedWithALogLine) {
    eng::Engine engine;
    std::shared_ptr<eng::JavaObject> helper;
    {
        eng::JniHost host(testVm(), engine);
        helper = host.construct(kHelperClass);
        ASSERT_TRUE(helper->call("invoke", "RewardTestDrive"));
    }
    eng::log::clearLines();
    ASSERT_TRUE(helper->call("invoke", "test:release"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (eng::log::count(eng::LogLevel::Error, "no JniHost is receiving answers") == 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "no JniHost is receiving answers"), 1u);
    EXPECT_EQ(engine.messageQueue().pending(), 0u);
}

// The app installs a host through JavaHost::setCurrent, which makes the new
// host before the one it replaces dies. When both serve the same engine (the
// host installed again, say for a recreated activity) the replacement is the
// newest and must go on receiving answers after the old one is gone.
TEST(JniHostLifetime, AHostReplacedForTheSameEngineLeavesTheNewOneReceivingAnswers) {
    eng::Engine engine;
    AnswerLog& receiver = engine.createObject("AndroidMsgReceiver").addComponent<AnswerLog>();
    struct Uninstall {
        ~Uninstall() { eng::JavaHost::setCurrent(nullptr); }
    } uninstall;
    eng::JavaHost::setCurrent(std::make_unique<eng::JniHost>(testVm(), engine));
    eng::JavaHost::setCurrent(std::make_unique<eng::JniHost>(testVm(), engine));
    eng::log::clearLines();
    auto helper = eng::JavaHost::current().construct(kHelperClass);
    const std::string text = "RewardGetMoney3000";
    ASSERT_TRUE(helper->call("invoke", text));
    ASSERT_TRUE(helper->call("invoke", "test:release"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.messageQueue().pending() == 0 &&
           eng::log::count(eng::LogLevel::Error, "no JniHost is receiving answers") == 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "no JniHost is receiving answers"), 0u)
        << "the old host took the answer route with it";
    engine.runFrame(0.02f);
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{text}));
}

}  // namespace
