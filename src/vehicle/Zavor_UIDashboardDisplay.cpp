#include "vehicle/Zavor_UIDashboardDisplay.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/audio/Audio.h"
#include "engine/core/PrefStore.h"
#include "engine/ui/Graphic.h"
#include "vehicle/Zavor_DashboardInputs.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {
constexpr const char* kLateDisplay = "LateDisplay";
// The drift label's prefix tells an ordinary slide from a wall tap.
constexpr const char* kDriftPrefix = "飘移: ";
constexpr const char* kWalltapPrefix = "撞墙: ";
constexpr const char* kTotalPrefix = "合计: ";
// A drift shows once it is worth more than one point, so a twitch of the
// tyres does not flash a label.
constexpr float kMinShownDriftPoints = 1;

void setLabel(const eng::Ref<eng::Text>& label, std::string text) {
    if (eng::Text* t = label.get()) t->text = std::move(text);
}
}  // namespace

std::string Zavor_UIDashboardDisplay::formatWhole(float value) {
    // std::round rounds halves away from zero; double keeps totals beyond the
    // int range exact enough to print.
    double r = std::round(static_cast<double>(value));
    if (r == 0) r = 0;  // drops the sign of -0
    char buf[64];
    // Whole numbers this size are exact in a long long, and printed as one
    // they read as "%.0f" prints them, without printf's float machinery.
    if (std::fabs(r) < 1e15) {
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(r));
        return std::string(buf, end);
    }
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
}

void Zavor_UIDashboardDisplay::onCreated() { inputs.reset(getComponent<Zavor_DashboardInputs>()); }

void Zavor_UIDashboardDisplay::onEnabled() {
    // Exactly one display loop while enabled, however often it is re-enabled.
    stopRoutine(kLateDisplay);
    startRoutine(kLateDisplay, LateDisplay());
    UpdateVolume();
    if (DriftPoints && Combo) {
        Combo->text.clear();
        DriftPoints->text.clear();
    }
}

void Zavor_UIDashboardDisplay::UpdateVolume() {
    eng::Audio::setMasterVolume(static_cast<float>(eng::PrefStore::current().getInt("Volume", 0)) / 100.0f);
}

eng::Routine Zavor_UIDashboardDisplay::LateDisplay() {
    for (;;) {
        co_await eng::waitSeconds(kRefreshSeconds);
        refreshLabels();
    }
}

void Zavor_UIDashboardDisplay::refreshLabels() {
    const Zavor_DashboardInputs* in = inputs.get();
    if (!in) return;

    if (Zavor_Settings::Instance().units == Zavor_Settings::Units::MPH)
        setLabel(KMHLabel, formatWhole(in->KMH * kMphPerKmh) + " MPH");
    else
        setLabel(KMHLabel, formatWhole(in->KMH));

    if (in->NGear)
        setLabel(GearLabel, "N");
    else
        setLabel(GearLabel, in->direction == 1 ? formatWhole(in->Gear + 1) : std::string("R"));

    if (in->DriftPoints > kMinShownDriftPoints) {
        const char* prefix = in->WalltapQ == 1 ? kDriftPrefix : kWalltapPrefix;
        setLabel(DriftPoints, prefix + formatWhole(in->DriftPoints));
        setLabel(Combo, in->Combo);
    } else {
        setLabel(DriftPoints, "");
        setLabel(Combo, "");
    }

    setLabel(Total, kTotalPrefix + formatWhole(in->Total));
}
