#pragma once
// "Garage_scene" as far as the garage is built: the start-up object
// (`General` with the showroom's car list and prices in `Cars`) and the host
// bridge. The showroom, upgrade, tuning, paint and settings screens join it
// with the garage issues.
#include <array>
#include <cstdint>

namespace eng {
class Engine;
}

struct GarageScene {
    static constexpr const char* kSceneName = "Garage_scene";
    // Scene objects the host bridge lives on. The host addresses the receiver
    // by this name; the bridge object is rebuilt with every scene.
    static constexpr const char* kReceiverObject = "AndroidMsgReceiver";
    static constexpr const char* kBridgeObject = "AndroidBridge";

    // Showroom prices in the order of the car ids (FactoryCarData.h kCarIds).
    static const std::array<int32_t, 26> kCarPrices;

    static void registerScene(eng::Engine& engine);
    static void build(eng::Engine& engine);
    // The bridge component every scene carries (tracks too).
    static void addBridge(eng::Engine& engine);
};
