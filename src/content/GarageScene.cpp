#include "content/GarageScene.h"

#include "bridge/ReciveAndroidMsgUtil.h"
#include "bridge/SendMsgAndroidUtil.h"
#include "data/Cars.h"
#include "data/FactoryCarData.h"
#include "data/General.h"
#include "engine/core/Engine.h"

// The starter "AE86" is owned from the first run; the rest climb from cheap
// 80s and 90s coupes to the heavy GT cars, so a player buys a few mid cars
// on the way to the top.
const std::array<int32_t, 26> GarageScene::kCarPrices = {
    10000,   // AE86
    22000,   // 240SX
    30000,   // FRLD
    26000,   // E30
    34000,   // E36
    45000,   // E46
    70000,   // EVO
    68000,   // WRX
    40000,   // S14
    48000,   // S15
    52000,   // S2000
    56000,   // RX7
    38000,   // GT86
    160000,  // GT500
    90000,   // SPR
    120000,  // M1
    110000,  // M4
    50000,   // G35
    95000,   // CLA45
    36000,   // FRS
    60000,   // Z370
    130000,  // R34
    85000,   // GS
    75000,   // SXT
    200000,  // R35
    180000,  // RWB
};

void GarageScene::registerScene(eng::Engine& engine) { engine.registerScene(kSceneName, build); }

void GarageScene::addBridge(eng::Engine& engine) {
    engine.createObject(kBridgeObject).addComponent<SendMsgAndroidUtil>();
}

void GarageScene::build(eng::Engine& engine) {
    eng::GameObject& start = engine.createObject("General");
    Cars& cars = start.addComponent<Cars>();
    for (std::size_t i = 0; i < kCarIds.size(); ++i) {
        cars.carNames.emplace_back(kCarIds[i]);
        cars.carPrices.push_back(kCarPrices[i]);
    }
    General& general = start.addComponent<General>();
    general.cars.reset(&cars);
    addBridge(engine);
    engine.createObject(kReceiverObject).addComponent<ReciveAndroidMsgUtil>();
}
