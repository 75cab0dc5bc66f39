#pragma once
// The garage showroom. For now it carries only its scene data, the car list
// that the start-up's save-file creation walks; placing, browsing and buying
// cars come with the garage screens.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"

class Cars : public eng::Component {
public:
    std::string typeName() const override { return "Cars"; }

    std::vector<std::string> carNames;  // car ids in showroom order (FactoryCarData.h kCarIds, any order)
    std::vector<int32_t> carPrices;     // price of each car in carNames, in-game cash, >= 0
};
