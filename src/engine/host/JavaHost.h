#pragma once
// Java interop with the Android host: make a Java object by class name and
// call its methods that take one String. The host answers through the
// engine's message calls (Engine::postMessage), never by calling game code
// directly, so answers always arrive on the main thread.
//
// Backends: JniHost (a real Java VM: Android's, or one started in-process on
// the desktop) and StandInHost (desktop builds without Java). The game uses
// whichever is current(); with none, every construction fails, which the
// game treats like a missing host class.
//
// Failures never take the game down: a class that is missing or whose
// constructor throws is a JavaError from construct(); a missing method or one
// that throws makes call() log an error line and return false.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace eng {

class JavaError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// A live Java object (a global reference, for JNI). Main thread only.
class JavaObject {
public:
    virtual ~JavaObject() = default;
    // Calls the public instance method `method(String)` returning void, and
    // waits for it to return. False, with an error line naming the class, the
    // method and the Java exception, when the call could not be made.
    virtual bool call(std::string_view method, std::string_view text) = 0;
    virtual const std::string& className() const = 0;
};

class JavaHost {
public:
    virtual ~JavaHost() = default;
    virtual const char* hostName() const = 0;
    // A new object of `className` ("com.example.Foo", dots) made with its
    // public no-argument constructor. Throws JavaError naming the class, the
    // reason and the fix.
    virtual std::shared_ptr<JavaObject> construct(std::string_view className) = 0;

    // The host of the running game (main thread). current() throws JavaError
    // when none was set.
    static JavaHost& current();
    static bool hasCurrent();
    // Replaces (and so destroys) the previous host; nullptr just removes it.
    // Objects made by a removed host stay usable as far as their backend
    // allows (JNI objects do; stand-in objects then only log).
    static void setCurrent(std::unique_ptr<JavaHost> host);
};

}  // namespace eng
