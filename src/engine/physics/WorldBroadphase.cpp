// The broadphase walk of ray and line queries (see WorldBroadphase).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace eng::physics_detail {

namespace {

// The next float above t (finite or +inf; t itself when +inf): nextafter
// without the library call, for the ray window below.
float nextUp(float t) {
    if (t == 0) return std::numeric_limits<float>::denorm_min();
    if (t == std::numeric_limits<float>::infinity()) return t;
    std::uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = t > 0 ? bits + 1 : bits - 1;  // magnitude up for positives, down for negatives
    std::memcpy(&t, &bits, sizeof bits);
    return t;
}

// The float nearest from + reach (reach >= 0, metres) that is at least
// reach above from, and the one at least reach below it.
float reachAbove(float from, double reach) {
    float t = static_cast<float>(static_cast<double>(from) + reach);
    while (static_cast<double>(t) - from < reach) t = nextUp(t);
    return t;
}

float reachBelow(float from, double reach) {
    float t = static_cast<float>(static_cast<double>(from) - reach);
    while (static_cast<double>(from) - t < reach) t = -nextUp(-t);
    return t;
}

constexpr int kGridLeaves = 8;           // a fixed tree with fewer leaves is walked
constexpr int kQuietRays = 16;           // rays a changed fixed tree must stay unchanged for before it is indexed
constexpr double kCellMetres = 8;        // grid cell side to start from
constexpr long kMaxCellsPerLeaf = 256;   // a leaf over more cells (a whole track's ground) is looked at by every ray
constexpr long kMaxCells = 1 << 15;      // past this the cells grow (a rebuild clears them all)

// Bullet's slab test of a leaf, as its walk does it for a plain ray (whose
// swept box is zero: Bullet's bounds min - 0 and max - 0 are min and max).
[[gnu::always_inline]] inline bool leafTestable(const btVector3& from, const btBroadphaseRayCallback& callback,
                                                const btVector3& lo, const btVector3& hi) {
    const btVector3 bounds[2] = {lo, hi};
    btScalar tmin = 1;
    return btRayAabb2(from, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin, 0, callback.m_lambda_max);
}

}  // namespace

// Bullet's walk tests every node it reaches with its ray-box slab test; here
// an inner node is only compared with a box around the ray (six float
// comparisons instead of the slab arithmetic), and only leaves get the slab
// test, done exactly as Bullet does it with Bullet's own inverse direction,
// signs and ray length. The leaves offered, and their order, stay Bullet's:
//  - a node left out here fails Bullet's test too. On an axis the ray runs
//    along in +x (inverse direction v > 0, from f), Bullet's slab test fails
//    when the box's max x <= f (its exit parameter is <= 0) or when its entry
//    parameter fl(fl(min x - f) * v) reaches the ray's length L. The second
//    holds once min x - f >= (L / v) * (1 + 1e-6): two float roundings lose
//    at most 2^-23 of the product, far less than the 1e-6 kept in hand (the
//    limit is taken in double and rounded outwards). The -x side mirrors it.
//    A comparison with a NaN never leaves a node out.
//  - a node kept here that Bullet would leave out holds no leaf that passes:
//    every box of Bullet's tree contains its children's boxes, and the slab
//    test only gets harder as the box shrinks (each rounding step is
//    monotonic), so a leaf below a failing node fails its own test.
// The walk order is Bullet's too: the dynamic tree, then the fixed one, each
// depth first with a node's second child before its first. The window is
// formed only when a walk meets an inner node (a tree of one leaf needs just
// that leaf's test; the fixed tree's grid makes do with a looser box that is
// quicker to find), and a ray it cannot be formed for (non-finite, no
// length) is walked with the slab test at every node, as Bullet does.
void WorldBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                              const btVector3& aabbMin, const btVector3& aabbMax) {
    const bool plainRay = aabbMin.x() == 0 && aabbMin.y() == 0 && aabbMin.z() == 0 && aabbMax.x() == 0 &&
                          aabbMax.y() == 0 && aabbMax.z() == 0;
    if (!plainRay) {  // a swept box: Bullet's own walk
        btDbvtBroadphase::rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
        return;
    }
    // Formed only once a tree has inner nodes: a tree of one leaf (a bare
    // ground, a lone car) needs nothing but that leaf's slab test.
    LazyWindow window{rayFrom, callback};
    walkTree(m_sets[0].m_root, window);
    if (m_sets[1].m_leaves < kGridLeaves) {
        walkTree(m_sets[1].m_root, window);
        return;
    }
    if (fixed_.revision != fixedRevision_) {
        // Bullet reshapes its fixed tree for a while after anything joins
        // it: index it once it has held still for a few rays.
        if (quietSince_ != fixedRevision_) {
            quietSince_ = fixedRevision_;
            quietRays_ = 0;
        }
        if (++quietRays_ >= kQuietRays) rebuildFixedIndex();
    }
    FlatBox box;
    if (fixed_.revision == fixedRevision_ && flatBoxOf(rayFrom, callback, box) && rayTestFixed(rayFrom, callback, box))
        return;
    walkTree(m_sets[1].m_root, window);
}

bool WorldBroadphase::windowOf(const btVector3& from, const btBroadphaseRayCallback& callback, RayWindow& window) {
    const double length = callback.m_lambda_max;  // m, along the unit direction
    // A length below float's normal range would let the roundings above
    // lose more than their share. x - x is 0 for every finite x and NaN for
    // infinities and NaNs.
    if (!(length >= 1e-30) || !(length - length == 0)) return false;
    const double lengthWithRoom = length * (1 + 1e-6);
    for (int i = 0; i < 3; ++i) {
        const float f = from[i];
        const float v = callback.m_rayDirectionInverse[i];  // 1/m; Bullet's 1e30 for an axis the ray does not move along
        if (!(f - f == 0) || !(v - v == 0) || v == 0 || (v < 0) != (callback.m_signs[i] != 0)) return false;
        if (v > 0) {
            window.minBelow[i] = reachAbove(f, lengthWithRoom / static_cast<double>(v));
            window.maxAbove[i] = f;
        } else {
            window.minBelow[i] = f;
            window.maxAbove[i] = reachBelow(f, lengthWithRoom / -static_cast<double>(v));
        }
    }
    return true;
}

// For the grid, a box on x and z that holds the window windowOf would form
// on those axes. On an axis the ray runs along in +x from f, windowOf's
// minBelow is the first float t from fl(f + r) upwards with t - f >= r (r
// the reach it divides out), so t <= f + r + ulp(f + r) <= f + r + (|f| + r)
// 2^-23 + 2^-149; the box's side adds four times that rounding and 1e-30,
// which also covers the double roundings of the sum itself. The -x side
// mirrors it. The same checks as windowOf's decide whether there is one.
bool WorldBroadphase::flatBoxOf(const btVector3& from, const btBroadphaseRayCallback& callback, FlatBox& box) {
    const double length = callback.m_lambda_max;
    if (!(length >= 1e-30) || !(length - length == 0)) return false;
    const double lengthWithRoom = length * (1 + 1e-6);
    for (int i = 0; i < 3; ++i) {
        const float f = from[i];
        const float v = callback.m_rayDirectionInverse[i];
        if (!(f - f == 0) || !(v - v == 0) || v == 0 || (v < 0) != (callback.m_signs[i] != 0)) return false;
        if (i == 1) continue;  // the grid is over x and z
        const double reach = lengthWithRoom / std::fabs(static_cast<double>(v));  // as windowOf's, either side
        const double room = reach + (std::fabs(static_cast<double>(f)) + reach) * 0x1p-21 + 1e-30;
        const int k = i / 2;
        box.lo[k] = v > 0 ? f : f - room;
        box.hi[k] = v > 0 ? f + room : f;
    }
    return true;
}

const WorldBroadphase::RayWindow* WorldBroadphase::LazyWindow::get() {
    if (!formed) usable = windowOf(from, callback, window);
    formed = true;
    return usable ? &window : nullptr;
}

void WorldBroadphase::walkTree(const btDbvtNode* root, LazyWindow& window) {
    if (!root) return;
    if (root->isleaf()) {
        if (leafTestable(window.from, window.callback, root->volume.Mins(), root->volume.Maxs()))
            window.callback.process(static_cast<const btBroadphaseProxy*>(root->data));
        return;
    }
    walk(root, window.from, window.callback, window.get());
}

// Bullet's walk itself, for odd rays (non-finite, zero length) that get no
// window: the slab test at every node.
void WorldBroadphase::walkExact(const btDbvtNode* root, const btVector3& from, btBroadphaseRayCallback& callback) {
    stack_.clear();
    stack_.push_back(root);
    while (!stack_.empty()) {
        const btDbvtNode* node = stack_.back();
        stack_.pop_back();
        if (!leafTestable(from, callback, node->volume.Mins(), node->volume.Maxs())) continue;
        if (node->isinternal()) {
            stack_.push_back(node->childs[0]);
            stack_.push_back(node->childs[1]);
        } else {
            callback.process(static_cast<const btBroadphaseProxy*>(node->data));
        }
    }
}

void WorldBroadphase::walk(const btDbvtNode* root, const btVector3& from, btBroadphaseRayCallback& callback,
                           const RayWindow* window) {
    if (!root) return;
    if (!window) {
        walkExact(root, from, callback);
        return;
    }
    const RayWindow& w = *window;
    stack_.clear();
    stack_.push_back(root);
    while (!stack_.empty()) {
        const btDbvtNode* node = stack_.back();
        stack_.pop_back();
        const btVector3& lo = node->volume.Mins();
        const btVector3& hi = node->volume.Maxs();
        if (lo.x() >= w.minBelow[0] || lo.y() >= w.minBelow[1] || lo.z() >= w.minBelow[2] || hi.x() <= w.maxAbove[0] ||
            hi.y() <= w.maxAbove[1] || hi.z() <= w.maxAbove[2])
            continue;
        if (node->isinternal()) {
            stack_.push_back(node->childs[0]);
            stack_.push_back(node->childs[1]);
            continue;
        }
        if (leafTestable(from, callback, lo, hi)) callback.process(static_cast<const btBroadphaseProxy*>(node->data));
    }
}

// --- the fixed tree's grid ------------------------------------------------------------
//
// A leaf that passes the slab test has, on x, its min below the window's
// minBelow and its max above its maxAbove, so its x range meets the window's
// [maxAbove, minBelow], and so the x range of any box holding the window
// (flatBoxOf's); the same on z. When that box lies in one cell, the leaf's
// cell range (mapped by the same monotonic cell function) holds that cell,
// so the cell lists every such leaf. Leaves too big for the grid or
// with a non-finite box are looked at by every ray. Both lists hold leaf
// numbers in Bullet's walk order, so merging them keeps that order.

int WorldBroadphase::FixedIndex::cellX(double x) const {
    const double t = (x - originX) * cellsPerMetre;
    if (!(t >= 0)) return 0;  // NaN too: a leaf with one never gets here
    return t >= nx - 1 ? nx - 1 : static_cast<int>(t);
}

int WorldBroadphase::FixedIndex::cellZ(double z) const {
    const double t = (z - originZ) * cellsPerMetre;
    if (!(t >= 0)) return 0;
    return t >= nz - 1 ? nz - 1 : static_cast<int>(t);
}

// Leaves first (the grid is sized over them), then the grid, then the cells.
void WorldBroadphase::rebuildFixedIndex() {
    FixedIndex& f = fixed_;
    f.revision = fixedRevision_;
    f.leaves.clear();
    f.big.clear();
    f.cellStart.clear();
    f.cellLeaves.clear();
    f.nx = f.nz = 0;
    gatherFixedLeaves();
    f.sizeGrid();
    f.fillCells();
}

void WorldBroadphase::gatherFixedLeaves() {
    if (!m_sets[1].m_root) return;
    stack_.clear();
    stack_.push_back(m_sets[1].m_root);
    while (!stack_.empty()) {  // Bullet's walk order, nothing left out
        const btDbvtNode* node = stack_.back();
        stack_.pop_back();
        if (node->isinternal()) {
            stack_.push_back(node->childs[0]);
            stack_.push_back(node->childs[1]);
            continue;
        }
        FixedLeaf leaf;
        for (int i = 0; i < 3; ++i) {
            leaf.lo[i] = node->volume.Mins()[i];
            leaf.hi[i] = node->volume.Maxs()[i];
        }
        leaf.proxy = static_cast<const btBroadphaseProxy*>(node->data);
        fixed_.leaves.push_back(leaf);
    }
}

bool WorldBroadphase::FixedIndex::griddable(const FixedLeaf& l) {
    for (int i : {0, 2})
        if (!std::isfinite(l.lo[i]) || !std::isfinite(l.hi[i]) || !(l.lo[i] <= l.hi[i])) return false;
    const double side = kCellMetres;
    const long cells = (static_cast<long>((static_cast<double>(l.hi[0]) - l.lo[0]) / side) + 2) *
                       (static_cast<long>((static_cast<double>(l.hi[2]) - l.lo[2]) / side) + 2);
    return cells <= kMaxCellsPerLeaf;
}

void WorldBroadphase::FixedIndex::sizeGrid() {
    double minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
    for (const FixedLeaf& l : leaves)
        if (griddable(l)) {
            minX = std::min(minX, static_cast<double>(l.lo[0]));
            maxX = std::max(maxX, static_cast<double>(l.hi[0]));
            minZ = std::min(minZ, static_cast<double>(l.lo[2]));
            maxZ = std::max(maxZ, static_cast<double>(l.hi[2]));
        }
    if (!(minX <= maxX)) return;  // nothing griddable: no cells, every leaf is big
    double cell = kCellMetres;
    while ((static_cast<long>((maxX - minX) / cell) + 1) * (static_cast<long>((maxZ - minZ) / cell) + 1) > kMaxCells)
        cell *= 2;
    originX = minX;
    originZ = minZ;
    cellsPerMetre = 1 / cell;
    nx = static_cast<int>((maxX - minX) / cell) + 1;
    nz = static_cast<int>((maxZ - minZ) / cell) + 1;
}

void WorldBroadphase::FixedIndex::fillCells() {
    // Count, then fill, the cells (counting sort keeps each list ascending).
    cellStart.assign(static_cast<std::size_t>(nx) * nz + 1, 0);
    const auto forCells = [&](const FixedLeaf& l, auto&& visit) {
        const int x0 = cellX(l.lo[0]), x1 = cellX(l.hi[0]), z0 = cellZ(l.lo[2]), z1 = cellZ(l.hi[2]);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) visit(static_cast<std::size_t>(z) * nx + x);
    };
    for (std::uint32_t i = 0; i < leaves.size(); ++i) {
        if (nx == 0 || !griddable(leaves[i])) {
            big.push_back(i);
            continue;
        }
        forCells(leaves[i], [&](std::size_t c) { ++cellStart[c + 1]; });
    }
    for (std::size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
    cellLeaves.resize(cellStart.back());
    std::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
    for (std::uint32_t i = 0; i < leaves.size(); ++i)
        if (nx != 0 && griddable(leaves[i])) forCells(leaves[i], [&](std::size_t c) { cellLeaves[fill[c]++] = i; });
}

bool WorldBroadphase::rayTestFixed(const btVector3& from, btBroadphaseRayCallback& callback, const FlatBox& box) {
    const FixedIndex& f = fixed_;
    const std::uint32_t* cellBegin = nullptr;
    const std::uint32_t* cellEnd = nullptr;
    if (f.nx != 0) {
        const int x = f.cellX(box.lo[0]), z = f.cellZ(box.lo[1]);
        if (x != f.cellX(box.hi[0]) || z != f.cellZ(box.hi[1])) return false;  // a longer ray: the tree
        const std::size_t c = static_cast<std::size_t>(z) * f.nx + x;
        cellBegin = f.cellLeaves.data() + f.cellStart[c];
        cellEnd = f.cellLeaves.data() + f.cellStart[c + 1];
    }
    ++gridRays_;
    const std::uint32_t* big = f.big.data();
    const std::uint32_t* bigEnd = big + f.big.size();
    while (big != bigEnd || cellBegin != cellEnd) {
        const std::uint32_t i = cellBegin == cellEnd || (big != bigEnd && *big < *cellBegin) ? *big++ : *cellBegin++;
        const FixedLeaf& l = f.leaves[i];
        // Outside the box a leaf fails the slab test (see windowOf), which
        // decides for the others.
        if (l.lo[0] >= box.hi[0] || l.lo[2] >= box.hi[1] || l.hi[0] <= box.lo[0] || l.hi[2] <= box.lo[1]) continue;
        if (leafTestable(from, callback, btVector3(l.lo[0], l.lo[1], l.lo[2]), btVector3(l.hi[0], l.hi[1], l.hi[2])))
            callback.process(l.proxy);
    }
    return true;
}

btBroadphaseProxy* WorldBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                void* userPtr, int group, int mask, btDispatcher* dispatcher) {
    ++fixedRevision_;  // new proxies go into the dynamic tree; counted anyway, they are rare
    return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
}

void WorldBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    ++fixedRevision_;
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void WorldBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                              btDispatcher* dispatcher) {
    // A fixed proxy given a box (even its own) leaves the fixed tree.
    if (static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT) ++fixedRevision_;
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

void WorldBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    // Bullet's collide() reshapes the fixed tree while it has optimising
    // left, and moves into it the proxies of the stage it comes round to.
    if (m_fixedleft > 0 || m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]) ++fixedRevision_;
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void WorldBroadphase::resetPool(btDispatcher* dispatcher) {
    ++fixedRevision_;
    btDbvtBroadphase::resetPool(dispatcher);
}

}  // namespace eng::physics_detail

namespace eng {

namespace {

// Notes each leaf the walk hands on, as btCollisionWorld's ray callback would
// see it, with the inverse direction, signs and length formed as Bullet's.
struct LeafRecorder : btBroadphaseRayCallback {
    std::vector<const GameObject*> seen;
    LeafRecorder(const btVector3& from, const btVector3& to) {
        const btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const auto* ref = static_cast<const physics_detail::ObjectRef*>(object->getUserPointer());
        seen.push_back(!ref                                             ? nullptr
                       : ref->kind == physics_detail::ObjectKind::Body ? &ref->body->body->gameObject()
                                                                       : &ref->collider->collider->gameObject());
        return true;
    }
};

}  // namespace

PhysicsWorld::RayWalks PhysicsWorld::rayWalksForTests(Vec3 from, Vec3 to) {
    if (structureDirty_) syncStructure();
    const btVector3 a = physics_detail::toBt(from), b = physics_detail::toBt(to);
    LeafRecorder ours(a, b), bullets(a, b);
    const std::uint64_t gridRays = impl_->broadphase.gridRays();
    impl_->broadphase.rayTest(a, b, ours);
    const bool viaGrid = impl_->broadphase.gridRays() != gridRays;
    impl_->broadphase.bulletRayTest(a, b, bullets);
    return {std::move(ours.seen), std::move(bullets.seen), viaGrid};
}

}  // namespace eng
