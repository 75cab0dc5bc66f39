#pragma once
// Private to src/engine/physics, like PhysicsInternal.h (which includes it):
// the world's broadphase.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

namespace eng::physics_detail {

// Bullet's tree broadphase with a cheaper walk for ray and line queries
// that offers the ray callback the very leaves Bullet's walk would, in the
// same order, so every query's answer keeps its bits (ties between objects go
// to the first offered). The wide boxes of a track's ground, walls and
// triggers wrap most inner nodes of the tree, so a short wheel ray reaches
// most of them; Bullet's slab test at each one cost more than the leaves'
// own tests. See WorldBroadphase.cpp for why the answers cannot differ.
//
// Bullet's fixed tree (everything that has not moved for two steps: the
// track, parked props) is in addition indexed by a grid over x and z while
// it stays unchanged, its leaves numbered in Bullet's walk order: a short ray
// within one cell looks only at that cell's leaves and the few too big for
// the grid, merged in that order.
class WorldBroadphase : public btDbvtBroadphase {
public:
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                 const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    // Bullet's own walk, for tests to hold the two side by side.
    void bulletRayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback) {
        btDbvtBroadphase::rayTest(rayFrom, rayTo, callback);
    }
    // Rays answered through the fixed tree's grid since creation (tests).
    std::uint64_t gridRays() const { return gridRays_; }

    // Everything that can change Bullet's fixed tree goes through these.
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int group, int mask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    void resetPool(btDispatcher* dispatcher) override;

private:
    // A box can pass the ray's slab test only if on every axis its min is
    // below minBelow and its max above maxAbove.
    struct RayWindow {
        float minBelow[3];
        float maxAbove[3];
    };
    struct FixedLeaf {
        float lo[3], hi[3];
        const btBroadphaseProxy* proxy;
    };
    // The fixed tree's leaves in walk order, and the grid over them.
    struct FixedIndex {
        std::uint64_t revision = ~std::uint64_t{0};  // of the fixed tree it was built from
        std::vector<FixedLeaf> leaves;
        std::vector<std::uint32_t> big;              // leaves over too many cells, ascending
        double originX = 0, originZ = 0;             // m
        double cellsPerMetre = 0;
        int nx = 0, nz = 0;
        std::vector<std::uint32_t> cellStart;        // nx * nz + 1 offsets into cellLeaves
        std::vector<std::uint32_t> cellLeaves;       // each cell's leaves, ascending
        int cellX(double x) const;
        int cellZ(double z) const;
        // Finite, ordered on x and z, and over few enough cells to go in them.
        static bool griddable(const FixedLeaf& leaf);
        // Origin, cell size (doubled until the cells are few enough) and
        // extent over the griddable leaves; none when there are none.
        void sizeGrid();
        // Each griddable leaf into every cell it covers, the rest into `big`.
        void fillCells();
    };
    // False, leaving the window unusable, for a ray that gets none (not
    // finite, or below float's normal length).
    static bool windowOf(const btVector3& from, const btBroadphaseRayCallback& callback, RayWindow& window);
    struct LazyWindow {
        const btVector3& from;
        btBroadphaseRayCallback& callback;
        RayWindow window{};
        bool formed = false, usable = false;
        const RayWindow* get();  // null for a ray that gets none
    };
    void walkTree(const btDbvtNode* root, LazyWindow& window);
    void walkExact(const btDbvtNode* root, const btVector3& from, btBroadphaseRayCallback& callback);
    // Null window: Bullet's slab test at every node.
    void walk(const btDbvtNode* root, const btVector3& from, btBroadphaseRayCallback& callback, const RayWindow* window);
    // A box on x and z (m; index 0 x, 1 z) holding the ray's window there.
    struct FlatBox {
        double lo[2], hi[2];
    };
    static bool flatBoxOf(const btVector3& from, const btBroadphaseRayCallback& callback, FlatBox& box);
    // False, having handed on nothing, for a box that spans cells.
    bool rayTestFixed(const btVector3& from, btBroadphaseRayCallback& callback, const FlatBox& box);
    // Out of line: rays call it only once the fixed tree has stayed put a while.
    [[gnu::noinline]] void rebuildFixedIndex();
    void gatherFixedLeaves();  // the fixed tree's leaves, in Bullet's walk order
    std::vector<const btDbvtNode*> stack_;
    std::uint64_t fixedRevision_ = 0;  // moves with every change of m_sets[1]
    std::uint64_t quietSince_ = 0;     // the revision the last rays saw, and how many saw it
    int quietRays_ = 0;
    FixedIndex fixed_;
    std::uint64_t gridRays_ = 0;
};

}  // namespace eng::physics_detail
