#pragma once
// The dispatcher's pose comparison on plain floats, so that it can be held
// against scalar float equality without Bullet's headers.

namespace eng::physics_detail {

// True when every one of the four lanes of each of the four vectors a[i]
// compares equal, as floats, to the same lane of b[i]: so -0 matches 0 and a
// NaN matches nothing. Bullet's btVector3 == is this on one vector; a pose is
// its origin and three basis rows. With SSE the lanes of a vector are
// compared at once by the same ordered equality test.
bool sameLanes(const float* const (&a)[4], const float* const (&b)[4]);

}  // namespace eng::physics_detail
