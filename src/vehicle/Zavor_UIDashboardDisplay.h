#pragma once
// The race dashboard's text side: writes the collected values into the labels
// every 0.04 s of game time (so a paused race, at time scale 0, freezes them)
// and applies the stored master volume.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace eng {
class Text;
}
class Zavor_DashboardInputs;

class Zavor_UIDashboardDisplay : public eng::Component {
public:
    std::string typeName() const override { return "Zavor_UIDashboardDisplay"; }

    static constexpr float kRefreshSeconds = 0.04f;  // game s between label refreshes
    static constexpr float kMphPerKmh = 0.62f;

    eng::Ref<Zavor_DashboardInputs> inputs;  // on the same object, found at creation
    // Labels; any may be left unassigned. RPMLabel is part of the layout but never written.
    eng::Ref<eng::Text> RPMLabel, KMHLabel, GearLabel, DriftPoints, Combo, Total;

    void onCreated() override;
    void onEnabled() override;

    // Master volume = stored "Volume" (0..100, 0 when absent) / 100.
    void UpdateVolume();
    // Runs for as long as the display is enabled: wait, then refresh the labels.
    eng::Routine LateDisplay();
    // One refresh of every assigned label from `inputs`.
    void refreshLabels();

    // The whole-number format of the dashboard: halves away from zero, no
    // separators, no sign on a value that rounds to zero ("12.5" -> "13").
    static std::string formatWhole(float value);
};
