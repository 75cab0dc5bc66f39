/*
 * Carries calls into a Java VM and messages back out of it. On the way in, construct() turns a
 * class name into a global reference held by a JniObject, whose call() looks the method up and
 * passes it one string. On the way out, nativeSendMessage runs on the Java caller's thread,
 * converts its strings and posts them to the engine that the newest host registered under
 * gAnswerMutex. Calls into Java get their JNIEnv from envFor first, then open a LocalFrame, and
 * failures pass through takeException so that no Java exception stays pending.
 */
#include "engine/host/JniHost.h"

#include <jni.h>

#include <mutex>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace eng {
namespace {

// ---- text ------------------------------------------------------------------
// Java strings are UTF-16; ours are UTF-8. JNI's own "UTF" calls use a
// modified UTF-8 that differs for NUL and characters beyond the BMP, so we
// convert ourselves and pass UTF-16. Malformed input becomes U+FFFD.

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    // One byte gives at most one UTF-16 unit, and a four-byte sequence gives two, so the byte
    // count is an upper bound.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b < 0xF5) {
            // The lead byte gives the length, and 0x7F >> len keeps its payload bits. For C3 A9,
            // len is 2, cp starts as 3 and ends as (3 << 6) | 0x29 = 0xE9. Stray continuation
            // bytes, C0, C1 and F5 upwards never get here and each become one U+FFFD.
            len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (i + len <= s.size()) {
                cp = b & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) {
                    const auto c = static_cast<unsigned char>(s[i + k]);
                    if ((c & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        // Skips only the bytes accepted so far, so the offending byte is read
                        // again as a possible lead: E2 41 gives U+FFFD and then 'A'.
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (c & 0x3F);
                }
            } else {
                // A sequence cut off by the end of the text advances one byte at a time, so a
                // final E2 82 becomes two U+FFFD.
                len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Splits the 20 bits left after the subtraction into a surrogate pair: U+1F600 leaves
            // 0xF600, which gives D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Writes the shortest form for the code point, six payload bits per continuation byte: U+20AC
// becomes E2 82 AC. Surrogates are not checked here; fromJava replaces unpaired ones first.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A null Java string reads as empty, so callers cannot tell the two apart.
std::string fromJava(JNIEnv* env, jstring s) {
    if (!s) return {};
    const jsize n = env->GetStringLength(s);
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (!chars) return {};
    std::string out;
    out.reserve(static_cast<std::size_t>(n));
    for (jsize i = 0; i < n; ++i) {
        char32_t cp = chars[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000) {
            // Reverses the split in toUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra ++i keeps the low half from being read again as an unpaired surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    // Pairs with GetStringChars; without it the VM would keep the buffer or its copy for good.
    env->ReleaseStringChars(s, chars);
    return out;
}

// Passes an explicit length, so NUL characters inside the text survive. The result is a local
// reference that dies with the caller's LocalFrame, or null with a Java exception pending.
jstring toJava(JNIEnv* env, std::string_view s) {
    const std::u16string u = toUtf16(s);
    return env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
}

// FindClass wants "com/example/Foo" where the callers have "com.example.Foo".
std::string slashed(std::string_view className) {
    std::string s(className);
    for (char& c : s)
        if (c == '.') c = '/';
    return s;
}

// Clears the pending Java exception and returns its toString(), so the log
// line says what Java said ("java.lang.ClassNotFoundException: ...").
std::string takeException(JNIEnv* env) {
    // The throwable must be fetched before the clear, and the clear must come before the lookups
    // below, because JNI forbids most calls while an exception is pending.
    jthrowable t = env->ExceptionOccurred();
    if (!t) return "no Java exception";
    env->ExceptionClear();
    std::string text = "a Java exception";
    jclass cls = env->GetObjectClass(t);
    jmethodID toString = cls ? env->GetMethodID(cls, "toString", "()Ljava/lang/String;") : nullptr;
    if (toString) {
        auto s = static_cast<jstring>(env->CallObjectMethod(t, toString));
        // toString() is Java code and can throw as well; that second exception is cleared and the
        // generic text stands.
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
        } else if (s) {
            text = fromJava(env, s);
        }
    } else {
        // A failed GetMethodID raises an exception of its own, which must not leak into the
        // caller's next JNI call.
        env->ExceptionClear();
    }
    return text;
}

// The calling thread's JNIEnv, attaching the thread when the VM does not know
// it yet (it stays attached: the main thread calls in for the whole game).
JNIEnv* envFor(JavaVM* vm) {
    void* env = nullptr;
    const jint rc = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (rc == JNI_OK) return static_cast<JNIEnv*>(env);
    if (rc == JNI_EDETACHED && vm->AttachCurrentThread(&env, nullptr) == JNI_OK) return static_cast<JNIEnv*>(env);
    // rc is still GetEnv's result here, so a failed attach is reported as JNI_EDETACHED, not with
    // the attach call's own code.
    throw JavaError("cannot attach this thread to the Java VM (JNI error " + std::to_string(rc) +
                    "); fix: make the JniHost with a live VM");
}

// Local references made by native code are freed only when control returns
// to Java, which the game's main thread never does; each call runs in its own
// local frame instead.
class LocalFrame {
public:
    // Asks for room for 16 local references. On failure no frame exists and a Java exception is
    // pending, so the destructor must not pop, or it would remove a frame belonging to someone
    // else.
    explicit LocalFrame(JNIEnv* env) : env_(env) { ok_ = env_->PushLocalFrame(16) == 0; }
    ~LocalFrame() {
        // Passing nullptr carries no reference out of the frame, so whatever must outlive it needs
        // a global reference first.
        if (ok_) env_->PopLocalFrame(nullptr);
    }
    bool ok() const { return ok_; }

private:
    JNIEnv* env_;
    bool ok_;
};

// ---- the native entry ----------------------------------------------------------

// The newest host and its engine, guarded by gAnswerMutex. The route is
// owned by the host, not the engine: a host put in place of another for the
// same engine is made before the old one dies, and the old one must not take
// the new one's route with it.
std::mutex gAnswerMutex;
// Only compared with this in the destructor, never dereferenced. It is set and cleared together
// with gAnswerEngine.
const JniHost* gAnswerHost = nullptr;
Engine* gAnswerEngine = nullptr;

// Its parameters after the jclass must match the signature string registered in the JniHost
// constructor; the compiler cannot check that through the void* cast.
void JNICALL nativeSendMessage(JNIEnv* env, jclass, jstring objectName, jstring operation, jstring text) {
    std::string object = fromJava(env, objectName);
    std::string op = fromJava(env, operation);
    std::string body = fromJava(env, text);
    // Taken after the conversions, which need only this thread's env, and held through
    // postMessage. ~JniHost therefore waits for a message in progress before the route goes away
    // and its owner may destroy the engine.
    std::lock_guard lock(gAnswerMutex);
    if (!gAnswerEngine) {
        log::error("host message " + op + "(\"" + body + "\") to '" + object +
                   "' dropped: no JniHost is receiving answers; fix: keep the JniHost alive while the host runs");
        return;
    }
    gAnswerEngine->postMessage(std::move(object), std::move(op), std::move(body));
}

// ---- objects -------------------------------------------------------------------

class JniObject : public JavaObject {
public:
    // Takes over the global reference; the destructor releases it.
    JniObject(JavaVM* vm, jobject global, std::string className)
        : vm_(vm), object_(global), className_(std::move(className)) {}
    ~JniObject() override {
        void* env = nullptr;
        // Uses GetEnv directly because envFor can throw, and an exception leaving a destructor
        // would end the program.
        if (vm_->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK) static_cast<JNIEnv*>(env)->DeleteGlobalRef(object_);
    }

    bool call(std::string_view method, std::string_view text) override {
        JNIEnv* env = envFor(vm_);
        LocalFrame frame(env);
        const std::string where = className_ + "." + std::string(method) + "(String)";
        if (!frame.ok()) {
            log::error("Java call " + where + " skipped: " + takeException(env));
            return false;
        }
        jclass cls = env->GetObjectClass(object_);
        // The descriptor means one String argument and a void result; a method of the same name
        // with another parameter or return type is not found.
        jmethodID id = env->GetMethodID(cls, std::string(method).c_str(), "(Ljava/lang/String;)V");
        if (!id) {
            log::error("Java call " + where + " failed: no such public method returning void (" + takeException(env) +
                       "); fix: add it to the host class");
            return false;
        }
        jstring arg = toJava(env, text);
        if (!arg) {
            log::error("Java call " + where + " skipped: cannot make the text (" + takeException(env) + ")");
            return false;
        }
        env->CallVoidMethod(object_, id, arg);
        // A void call has no result to inspect, so a pending exception is the only sign of
        // failure.
        if (env->ExceptionCheck()) {
            log::error("Java call " + where + " threw " + takeException(env));
            return false;
        }
        return true;
    }

    const std::string& className() const override { return className_; }

private:
    JavaVM* vm_;
    jobject object_;
    std::string className_;
};

}  // namespace

JniHost::JniHost(JavaVM_* vm, Engine& engine) : vm_(vm), engine_(engine) {
    JNIEnv* env = envFor(vm_);
    LocalFrame frame(env);
    jclass cls = env->FindClass(slashed(kMessageClass).c_str());
    if (!cls) {
        log::error(std::string("JNI host: ") + kMessageClass + " not found (" + takeException(env) +
                   "); the host cannot answer rewards; fix: ship engine/host/java with the host app");
    } else {
        // One String each for object name, operation and text, in the order nativeSendMessage
        // takes them.
        static const JNINativeMethod methods[] = {
            {const_cast<char*>("sendMessage"),
             const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
             reinterpret_cast<void*>(&nativeSendMessage)},
        };
        if (env->RegisterNatives(cls, methods, 1) != 0) {
            log::error(std::string("JNI host: cannot register ") + kMessageClass + ".sendMessage (" +
                       takeException(env) + "); the host cannot answer rewards");
        } else {
            answers_ = true;
        }
    }
    // The route is taken last, so if envFor throws above, the previous host keeps receiving. It is
    // taken even when registration failed.
    std::lock_guard lock(gAnswerMutex);
    gAnswerHost = this;
    gAnswerEngine = &engine_;
}

JniHost::~JniHost() {
    std::lock_guard lock(gAnswerMutex);
    if (gAnswerHost != this) return;
    // The native method stays registered with the Java class, so Java can still call it; with the
    // engine null, such messages are logged and dropped.
    gAnswerHost = nullptr;
    gAnswerEngine = nullptr;
}

// Each failure throws with the Java exception already turned into text and cleared, and unwinding
// pops the frame.
std::shared_ptr<JavaObject> JniHost::construct(std::string_view className) {
    JNIEnv* env = envFor(vm_);
    LocalFrame frame(env);
    const std::string name(className);
    if (!frame.ok()) throw JavaError("cannot construct Java class " + name + ": " + takeException(env));
    jclass cls = env->FindClass(slashed(className).c_str());
    if (!cls) {
        throw JavaError("Java class " + name + " not found (" + takeException(env) +
                        "); fix: put it on the host app's class path");
    }
    // JNI names every constructor "<init>" and gives it a void result.
    jmethodID ctor = env->GetMethodID(cls, "<init>", "()V");
    if (!ctor) {
        throw JavaError("Java class " + name + " has no public constructor without arguments (" + takeException(env) +
                        "); fix: add one");
    }
    jobject local = env->NewObject(cls, ctor);
    if (!local || env->ExceptionCheck()) {
        throw JavaError("constructing Java class " + name + " threw " + takeException(env));
    }
    // The local reference dies with the frame on return. JniObject keeps the VM pointer and not
    // the host, so it can outlive this JniHost.
    jobject global = env->NewGlobalRef(local);
    if (!global) throw JavaError("constructing Java class " + name + ": out of global references");
    return std::make_shared<JniObject>(vm_, global, name);
}

JavaVM_* JniHost::startEmbeddedVm(const std::string& classPath, const std::vector<std::string>& extraOptions) {
    static std::mutex mutex;
    // Makes the check for a running VM and the creation one step, so two threads cannot both find
    // none and try to start one.
    std::lock_guard lock(mutex);
    JavaVM* existing = nullptr;
    jsize count = 0;
    // A VM that is already running is returned as it is; classPath and extraOptions then have no
    // effect.
    if (JNI_GetCreatedJavaVMs(&existing, 1, &count) == JNI_OK && count > 0) return existing;

    // -Xrs: the VM leaves SIGINT/SIGTERM/SIGQUIT to the game; it still uses
    // SIGSEGV for its own null checks, so sanitizers must let it through.
    std::vector<std::string> texts = {"-Djava.class.path=" + classPath, "-Xrs", "-XX:-UsePerfData"};
    texts.insert(texts.end(), extraOptions.begin(), extraOptions.end());
    std::vector<JavaVMOption> options(texts.size());
    // The options point into the strings in texts, so texts must not grow or go away before
    // JNI_CreateJavaVM returns.
    for (std::size_t i = 0; i < texts.size(); ++i) options[i].optionString = texts[i].data();
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // A misspelt extra option makes creation fail, and so throws, where it would otherwise be
    // ignored.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    void* env = nullptr;
    // The creating thread comes back attached; env is dropped because envFor fetches it again when
    // needed.
    const jint rc = JNI_CreateJavaVM(&vm, &env, &args);
    if (rc != JNI_OK) {
        throw JavaError("cannot start a Java VM (JNI_CreateJavaVM returned " + std::to_string(rc) +
                        "); fix: install openjdk-17-jdk-headless (scripts/setup) or set JAVA_HOME");
    }
    return vm;
}

}  // namespace eng
