#include "engine/core/Component.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace eng {

namespace {
// Game time may be summed from float frame steps (0.02f is 0.0199999996 s), so
// a 1 s wait would otherwise finish one frame late.
constexpr double kWaitSlack = 1e-5;
}  // namespace

Component::Component() : lifeToken_(std::make_shared<LifeToken>()) {}

Component::~Component() {
    // Coroutine frames reference this component; free them first.
    routines_.clear();
}

const std::string& Component::name() const { return object_->name(); }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!object_) return;
    Engine& e = object_->engine();
    if (on) {
        if (e.buildDepth_ == 0 && object_->activeInHierarchy()) {
            if (!created_) e.runCreated(*this);
            e.runEnabled(*this);
        }
    } else {
        e.runDisabled(*this);
    }
}

std::string Component::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : mangled;
    std::free(readable);
    if (out.rfind("eng::", 0) == 0) out.erase(0, 5);
    return out;
}

void Component::startRoutine(std::string name, Routine routine) {
    if (!routine.valid()) return;
    if (!object_ || !object_->activeInHierarchy() || destroyed()) {
        log::error("routine '" + name + "' of " + typeName() + " on '" + (object_ ? object_->path() : "?") +
                   "' not started: its object is inactive or destroyed; activate the object first");
        return;
    }
    auto slot = std::make_unique<RoutineSlot>();
    slot->name = std::move(name);
    slot->routine = std::move(routine);
    RoutineSlot& ref = *slot;
    routines_.push_back(std::move(slot));
    if (!routineListed_) object_->engine().listRoutineOwner(*this);
    resumeSlot(ref);
    pruneRoutines();
}

void Component::resumeSlot(RoutineSlot& slot) {
    ++routineDepth_;
    slot.routine.handle().resume();
    --routineDepth_;
    auto& promise = slot.routine.handle().promise();
    if (promise.error) {
        std::exception_ptr error = std::exchange(promise.error, nullptr);
        std::string hook = "routine '" + slot.name + "'";
        object_->engine().guarded(this, hook.c_str(), [&] { std::rethrow_exception(error); });
        slot.stopped = true;
    }
}

void Component::stepRoutines(Engine& engine) {
    const TimeState& t = engine.time();
    // Index loop: a step may start further routines (they run their first step
    // at once and wait for a later frame) or stop some (marked, freed below).
    // Only a resumed step can finish or stop a routine: every other way
    // (stopRoutine, a start) prunes at once or, inside a step, leaves it to
    // the prune after that step, so a pass that resumed none has none to free.
    bool resumed = false;
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        RoutineSlot& slot = *routines_[i];
        if (slot.stopped || slot.routine.done()) continue;
        const auto& p = slot.routine.handle().promise();
        if (p.resumeFrame > t.frameCount || t.time + kWaitSlack < p.resumeAt) continue;
        resumeSlot(slot);
        resumed = true;
        if (destroyed() || !object_->activeInHierarchy()) break;
    }
    if (resumed) pruneRoutines();
}

void Component::pruneRoutines() {
    if (routineDepth_ > 0) return;  // never free a coroutine frame that is on the stack
    std::erase_if(routines_, [](const auto& s) { return s->stopped || s->routine.done(); });
}

void Component::stopRoutine(std::string_view name) {
    for (auto& s : routines_)
        if (s->name == name) s->stopped = true;
    pruneRoutines();
}

void Component::stopAllRoutines() {
    for (auto& s : routines_) s->stopped = true;
    pruneRoutines();
}

int Component::runningRoutineCount(std::string_view name) const {
    int n = 0;
    for (const auto& s : routines_)
        if (!s->stopped && !s->routine.done() && (name.empty() || s->name == name)) ++n;
    return n;
}

void Component::registerMessage(std::string operation, MessageHandler handler) {
    for (auto& [op, h] : messages_) {
        if (op == operation) {
            h = std::move(handler);
            return;
        }
    }
    messages_.emplace_back(std::move(operation), std::move(handler));
}

const Component::MessageHandler* Component::messageHandler(std::string_view operation) const {
    for (const auto& [op, h] : messages_)
        if (op == operation) return &h;
    return nullptr;
}

}  // namespace eng
