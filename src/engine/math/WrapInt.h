#pragma once
// 32-bit integer sums, differences and products that wrap in two's
// complement instead of overflowing. The game's stored integers (cash, the
// turbo stage and percent, the race multiplier) can hold any 32-bit value in
// a damaged or hand-edited save, and the arithmetic on them has always
// wrapped; done in unsigned, where wrapping is defined behaviour.
#include <cstdint>

namespace eng {

constexpr std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace eng
