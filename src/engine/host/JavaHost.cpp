/*
 * Keeps the one process-wide host in a function-local static, built on first use, so calls made
 * during static initialisation still find a valid, empty pointer; access takes no lock.
 */
#include "engine/host/JavaHost.h"

namespace eng {
namespace {
std::unique_ptr<JavaHost>& slot() {
    static std::unique_ptr<JavaHost> host;
    return host;
}
}  // namespace

JavaHost& JavaHost::current() {
    if (!slot()) {
        throw JavaError("no Java host is installed; fix: call eng::JavaHost::setCurrent at start-up "
                        "(JniHost with the app's Java VM, or StandInHost on the desktop)");
    }
    return *slot();
}

bool JavaHost::hasCurrent() { return slot() != nullptr; }

void JavaHost::setCurrent(std::unique_ptr<JavaHost> host) { slot() = std::move(host); }

}  // namespace eng
