#pragma once
// Line queries against triangle meshes (private to src/engine/physics; the
// world's ray test, worldRayTest in PhysicsInternal.h, uses them).
//
// Bullet tests a ray against a mesh by walking the mesh's whole quantized
// tree, with a box test and a slab test at every node it reaches; on the
// test pad's ground (some three thousand 50 m triangles) a short wheel ray
// made about a hundred node tests. Here the tree's leaves are also indexed by a grid over
// the mesh's two widest axes, in quantized units, so a ray whose quantized
// box lies in one cell looks only at that cell's leaves and at the few too
// big for the grid. Each of those gets the two tests Bullet's walk gives a
// node, formed from the same ray set-up with the same float operations (the
// quantized box overlap, and btRayAabb2 on the unquantized box), and the
// triangle of one that passes goes to the triangle test Bullet uses, its
// corners read as Bullet reads them; so the triangles tested, their order
// and every number stay Bullet's:
//  - Bullet's walk tests a leaf only when every node above it passed, and
//    hands it on when the leaf passes too. Every node's quantized box holds
//    its children's (the tree is built by merging them), and both tests only
//    get harder as the box shrinks (integer overlap; the slab test on the
//    unquantized box, each rounding monotonic, as for WorldBroadphase's
//    walk), so a leaf that passes has every node above it passing: the walk
//    hands on exactly the leaves that pass their own test, in array order.
//  - a leaf that passes overlaps the ray's quantized box, so on both grid
//    axes its quantized range meets the box's; when that box lies in one
//    cell, the leaf is listed in that cell. Cell lists and the big list hold
//    leaves in array order and are merged in that order.
// A ray whose box spans cells, or a mesh of another make (not ours, not
// quantized), goes through Bullet's own test.
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace eng::physics_detail {

class MeshRayGrid {
public:
    // The grid of `shape` as it is now (its tree never changes after it is
    // built: a changed mesh is a new shape); null when the shape is not a
    // quantized one of float vertices and int indices in one part.
    static std::unique_ptr<MeshRayGrid> of(const btCollisionShape& shape);

    // Bullet's ray test of the mesh object `object` (whose shape is the one
    // the grid was made of) for a ray from `from` to `to` (world, m),
    // reporting to `result` as Bullet would; false, having done nothing, for
    // a ray the grid cannot answer (its box spans cells).
    bool rayTest(const btVector3& from, const btVector3& to, const btCollisionObject& object,
                 btCollisionWorld::RayResultCallback& result) const;

    // The same walk in the mesh's own frame (m), handing each triangle to
    // `triangles`; also for tests, which hold it to Bullet's performRaycast.
    bool walk(btTriangleCallback& triangles, const btVector3& fromLocal, const btVector3& toLocal) const;

    const btCollisionShape* shape() const { return shape_; }

    struct Arrays {
        const unsigned char* vertices = nullptr;
        int vertexStride = 0;  // bytes
        const unsigned char* indices = nullptr;
        int indexStride = 0;   // bytes
    };

private:
    // A leaf of the tree: its quantized box (0..65535 on each axis), that box
    // unquantized (mesh frame, m), and its triangle.
    struct Leaf {
        btVector3 bounds[2];
        unsigned short qmin[3], qmax[3];
        int part, triangle;
    };
    const btBvhTriangleMeshShape* shape_ = nullptr;
    btQuantizedBvh* bvh_ = nullptr;  // not const only because Bullet's getter of its nodes is not
    int axes_[2] = {0, 2};   // grid axes: the mesh's two widest
    int shift_[2] = {10, 10};  // a cell is 2^shift quantized units along each grid axis
    int cells_[2] = {0, 0};  // cells along each grid axis
    Arrays arrays_;          // the mesh's vertices and indices, as its tree was built from them
    std::vector<Leaf> leaves_;               // in the tree's array order
    std::vector<std::uint32_t> cellStart_;   // cells_[0] * cells_[1] + 1 offsets into cellLeaves_
    std::vector<std::uint32_t> cellLeaves_;  // each cell's leaves (indices into leaves_), ascending
    std::vector<std::uint32_t> big_;         // leaves over too many cells, ascending
    // One cell holding the quantized box, or -1.
    long cellOf(const unsigned short* qmin, const unsigned short* qmax) const;
    // The grid's axes and cell sides (false for a tree without leaves), and
    // the cells' lists.
    bool chooseCells(const btQuantizedBvhNode* nodes, int count);
    void fillCells(const btQuantizedBvhNode* nodes, int count);
};

}  // namespace eng::physics_detail
