#pragma once
// A surface material, shared between every renderer that uses it through
// std::shared_ptr: changing its colour changes every surface at once (the
// body paint of the showroom car, all rims of one finish). The drawing
// backend reads the fields every frame, so a plain assignment is enough.
#include <memory>
#include <string>

#include "engine/math/Color.h"

namespace eng {

// The four paint finishes, in the order the stored paint type indexes them.
enum class Finish { Matte = 0, Gloss = 1, Metallic = 2, Chrome = 3 };

class Material {
public:
    Material() = default;
    Material(std::string name, Color color, Finish finish = Finish::Gloss)
        : name(std::move(name)), color(color), finish(finish) {}

    static std::shared_ptr<Material> create(std::string name, Color color, Finish finish = Finish::Gloss) {
        return std::make_shared<Material>(std::move(name), color, finish);
    }

    std::string name;
    Color color = Color::white();
    Finish finish = Finish::Gloss;
    std::string texture;  // texture asset name; empty for a plain colour
};

}  // namespace eng
