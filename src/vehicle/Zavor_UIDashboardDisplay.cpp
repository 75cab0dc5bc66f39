#include "vehicle/Zavor_UIDashboardDisplay.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/audio/Audio.h"
#include "engine/core/PrefStore.h"
#include "engine/ui/Graphic.h"
#include "vehicle/Zavor_DashboardInputs.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {
constexpr const char* kLateDisplay = "LateDisplay";
// The drift label's prefix tells an ordinary slide from a wall tap.
constexpr std::string_view kDriftPrefix = "飘移: ";
constexpr std::string_view kWalltapPrefix = "撞墙: ";
constexpr std::string_view kTotalPrefix = "合计: ";
// A drift shows once it is worth more than one point, so a twitch of the
// tyres does not flash a label.
constexpr float kMinShownDriftPoints = 1;

// Room for any whole number "%.0f" prints of a float: 39 digits and a sign.
constexpr std::size_t kWholeChars = 64;

// Writes the whole-number form of `value` (see formatWhole) at `out` and
// returns its end; at most kWholeChars - 1 characters.
char* writeWhole(float value, char* out) {
    // std::round rounds halves away from zero; double keeps totals beyond the
    // int range exact enough to print.
    double r = std::round(static_cast<double>(value));
    if (r == 0) r = 0;  // drops the sign of -0
    // Whole numbers this size are exact in a long long, and printed as one
    // they read as "%.0f" prints them, without printf's float machinery.
    if (std::fabs(r) < 1e15) return std::to_chars(out, out + kWholeChars, static_cast<long long>(r)).ptr;
    const int n = std::snprintf(out, kWholeChars, "%.0f", r);
    return out + (n > 0 ? n : 0);
}

// A label's text built in place, so a refresh whose texts are unchanged
// makes no string at all. The longest text is a prefix and one whole number.
class LabelText {
public:
    LabelText& operator<<(std::string_view s) {
        std::memcpy(end_, s.data(), s.size());
        end_ += s.size();
        return *this;
    }
    LabelText& whole(float value) {
        end_ = writeWhole(value, end_);
        return *this;
    }
    std::string_view view() const { return {buf_.data(), static_cast<std::size_t>(end_ - buf_.data())}; }

private:
    std::array<char, 2 * kWholeChars> buf_;
    char* end_ = buf_.data();
};

// Writes only a changed text: compared with what the label holds now, so a
// text set elsewhere (the drift labels cleared on enable) is never mistaken
// for the one written last.
void setLabel(eng::Text* label, std::string_view text) {
    if (label && label->text != text) label->text.assign(text);
}
}  // namespace

std::string Zavor_UIDashboardDisplay::formatWhole(float value) {
    char buf[kWholeChars];
    return std::string(buf, writeWhole(value, buf));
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

    if (eng::Text* label = KMHLabel.get()) {
        LabelText t;
        if (Zavor_Settings::Instance().units == Zavor_Settings::Units::MPH) t.whole(in->KMH * kMphPerKmh) << " MPH";
        else t.whole(in->KMH);
        setLabel(label, t.view());
    }

    if (eng::Text* label = GearLabel.get()) {
        LabelText t;
        if (in->NGear) t << "N";
        else if (in->direction == 1) t.whole(in->Gear + 1);
        else t << "R";
        setLabel(label, t.view());
    }

    const float drift = in->DriftPoints;
    if (drift > kMinShownDriftPoints) {
        if (eng::Text* label = DriftPoints.get()) {
            LabelText t;
            t << (in->WalltapQ == 1 ? kDriftPrefix : kWalltapPrefix);
            setLabel(label, t.whole(drift).view());
        }
        setLabel(Combo.get(), in->Combo);
    } else {
        setLabel(DriftPoints.get(), "");
        setLabel(Combo.get(), "");
    }

    if (eng::Text* label = Total.get()) {
        LabelText t;
        setLabel(label, (t << kTotalPrefix).whole(in->Total).view());
    }
}
