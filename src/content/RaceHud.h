#pragma once
// The race screen's user interface, added to a track scene by its builder:
// the dashboard (speed, gear, rpm needle, drift score, total and the
// dashboard buttons with the gear lever) and the touch-control canvas with
// every control of the three steering schemes. Which controls show is decided
// by Zavor_MobileButtons when the scene starts; the player car connects
// itself to both when it is enabled.
namespace eng {
class Engine;
}

// Object names, for scenes and tests that look the parts up.
namespace race_hud {
constexpr const char* kDashboard = "Dashboard";
constexpr const char* kTouchControls = "Touch Controls";
}  // namespace race_hud

void buildRaceHud(eng::Engine& engine);
