#pragma once
// Runs the game: opens the data folder, the log and the save, builds the
// engine with the game's content and drives frames until asked to stop.
#include "app/CommandLine.h"

namespace app {

// Exit codes: 0 normal stop, 1 the game could not start (message logged),
// 2 --scene names no scene (logged with the fix; no frame is run).
int runGame(const Options& options);

// The scene the game starts in when no --scene is given: the garage when the
// content has one (its start-up runs there), then the test pad.
constexpr const char* kGarageScene = "Garage_scene";
constexpr const char* kTestPadScene = "TestPad";

}  // namespace app
