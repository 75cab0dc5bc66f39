#pragma once
// Java interop through JNI.
//
// On Android the host passes the activity's Java VM; on the desktop
// startEmbeddedVm() starts one in this process (tests, tools). The Java side
// answers through com.drift.engine.GameMessages.sendMessage (its source is
// in java/ next to this file and ships with the host app); JniHost registers
// that native method when it is made and routes it to its engine's message
// queue, from whatever Java thread calls it.
//
// jni.h stays out of this header: JavaVM_ is jni.h's own name for the VM.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host/JavaHost.h"

struct JavaVM_;

namespace eng {

class Engine;

class JniHost : public JavaHost {
public:
    static constexpr const char* kMessageClass = "com.drift.engine.GameMessages";

    // Answers go to `engine`, which must outlive this host. Only one JniHost
    // receives answers at a time: the newest. Without GameMessages on the
    // class path an error line says so and objects still work one way.
    JniHost(JavaVM_* vm, Engine& engine);
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    const char* hostName() const override { return "JNI"; }
    std::shared_ptr<JavaObject> construct(std::string_view className) override;

    // Starts a Java VM in this process with `classPath` (entries joined by
    // ':') and `extraOptions` ("-Xmx64m"), or returns the one already
    // running: a process can start only one, ever, so it is never destroyed.
    // Throws JavaError when libjvm refuses.
    static JavaVM_* startEmbeddedVm(const std::string& classPath, const std::vector<std::string>& extraOptions = {});

    // Whether the native entry is registered (GameMessages was found).
    bool receivesAnswers() const { return answers_; }

private:
    JavaVM_* vm_;
    Engine& engine_;
    bool answers_ = false;
};

}  // namespace eng
