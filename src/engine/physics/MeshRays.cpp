// Line queries against triangle meshes through their grid (see MeshRays.h),
// and the world's ray test that uses it.
#include "engine/physics/MeshRays.h"

#include <algorithm>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng::physics_detail {

namespace {

// The node count of a quantized tree is a protected member of
// btQuantizedBvh; a derived class may name it to form a pointer to it.
struct BvhAccess : btQuantizedBvh {
    static constexpr auto nodeCount = &BvhAccess::m_curNodeIndex;
};

// A leaf over more cells than this is looked at by every ray (a whole
// track's ground in one triangle), rather than listed in all of them.
constexpr long kMaxCellsPerLeaf = 256;
// Cell sides from 2^6 to 2^16 quantized units (a mesh's box is 65533 units
// on each axis, whatever its size in metres).
constexpr int kMinShift = 6, kMaxShift = 16;
// Cell entries (4 bytes each) the grid may hold, on average a leaf and in
// all.
constexpr long kEntriesPerLeaf = 128, kMaxEntries = 1 << 20;

// The mesh's arrays as Bullet hands them to its node callback: one part of
// float vertices and int indices (MeshRayGrid::of takes no other). Fixed
// for the shape's life: its tree was built from them.
MeshRayGrid::Arrays arraysOf(const btStridingMeshInterface& mesh, PHY_ScalarType& vertexType,
                             PHY_ScalarType& indexType) {
    MeshRayGrid::Arrays a;
    const unsigned char *vertices = nullptr, *indices = nullptr;
    int vertexCount = 0, faceCount = 0;
    mesh.getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType, a.vertexStride, &indices,
                                          a.indexStride, faceCount, indexType, 0);
    mesh.unLockReadOnlyVertexBase(0);
    a.vertices = vertices;
    a.indices = indices;
    return a;
}

// Bullet's node callback of a mesh ray: the leaf's triangle, its corners
// taken from the last to the first, each scaled by the mesh's scaling, to
// the triangle test.
void fetchTriangle(const MeshRayGrid::Arrays& mesh, const btVector3& scaling, btTriangleCallback& triangles, int part,
                   int triangle) {
    const auto* corner = reinterpret_cast<const int*>(mesh.indices + triangle * mesh.indexStride);
    btVector3 t[3];
    for (int j = 2; j >= 0; --j) {
        const auto* v = reinterpret_cast<const float*>(mesh.vertices + corner[j] * mesh.vertexStride);
        t[j] = btVector3(v[0] * scaling.getX(), v[1] * scaling.getY(), v[2] * scaling.getZ());
    }
    triangles.processTriangle(t, part, triangle);
}

// Bullet's report of a mesh ray's triangle hit: the normal turned into the
// world by the object's basis, the hit handed on with its part and triangle.
struct MeshHitReport : btTriangleRaycastCallback {
    btCollisionWorld::RayResultCallback& result;
    const btCollisionObject& object;
    const btTransform& world;
    MeshHitReport(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& r,
                  const btCollisionObject& o, const btTransform& w)
        : btTriangleRaycastCallback(from, to, r.m_flags), result(r), object(o), world(w) {}
    btScalar reportHit(const btVector3& normalLocal, btScalar fraction, int part, int triangle) override {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = part;
        info.m_triangleIndex = triangle;
        const btVector3 normalWorld = world.getBasis() * normalLocal;
        btCollisionWorld::LocalRayResult hit(&object, &info, normalWorld, fraction);
        return result.addSingleResult(hit, true);
    }
};

}  // namespace

std::unique_ptr<MeshRayGrid> MeshRayGrid::of(const btCollisionShape& shape) {
    if (shape.getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return nullptr;
    // Bullet's getters are not const; nothing here changes the shape.
    auto& mesh = const_cast<btBvhTriangleMeshShape&>(static_cast<const btBvhTriangleMeshShape&>(shape));
    btOptimizedBvh* bvh = mesh.getOptimizedBvh();
    const btStridingMeshInterface* arrays = mesh.getMeshInterface();
    if (!bvh || !bvh->isQuantized() || !arrays || arrays->getNumSubParts() != 1) return nullptr;
    PHY_ScalarType vertexType, indexType;
    const Arrays meshArrays = arraysOf(*arrays, vertexType, indexType);
    if (vertexType != PHY_FLOAT || indexType != PHY_INTEGER) return nullptr;
    const auto& nodes = bvh->getQuantizedNodeArray();
    const int count = bvh->*BvhAccess::nodeCount;
    if (count <= 0 || count > nodes.size()) return nullptr;

    auto grid = std::unique_ptr<MeshRayGrid>(new MeshRayGrid);
    grid->shape_ = &mesh;
    grid->bvh_ = bvh;
    grid->arrays_ = meshArrays;
    if (!grid->chooseCells(&nodes[0], count)) return nullptr;
    grid->fillCells(&nodes[0], count);
    return grid;
}

bool MeshRayGrid::chooseCells(const btQuantizedBvhNode* nodes, int count) {
    // The grid axes: all but the one the mesh is thinnest along (the height
    // of a ground).
    const btVector3 size = bvh_->unQuantize(nodes[0].m_quantizedAabbMax) - bvh_->unQuantize(nodes[0].m_quantizedAabbMin);
    const int thin = size.minAxis();
    axes_[0] = thin == 0 ? 1 : 0;
    axes_[1] = thin == 2 ? 1 : 2;
    // On each grid axis, cells an eighth to a sixteenth of the typical
    // leaf's side there (but not below 2^kMinShift units: a ray whose box
    // spans cells goes to Bullet's whole walk), so that most short rays fall
    // in a cell that few leaves cover: on the test pad's ground about four
    // candidates a wheel ray, two of them the tile's own triangles. Each axis has its own: a mesh's box is 65533 units on every
    // axis whatever its size, so a long narrow ground's leaves are wide in
    // units across it and narrow along it.
    std::vector<int> sides[2];
    for (int i = 0; i < count; ++i) {
        const btQuantizedBvhNode& n = nodes[i];
        if (!n.isLeafNode()) continue;
        for (int k = 0; k < 2; ++k)
            sides[k].push_back(n.m_quantizedAabbMax[axes_[k]] - n.m_quantizedAabbMin[axes_[k]] + 1);
    }
    if (sides[0].empty()) return false;
    for (int k = 0; k < 2; ++k) {
        std::vector<int>& s = sides[k];
        std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
        int log2 = 0;
        while ((2 << log2) <= s[s.size() / 2]) ++log2;
        shift_[k] = std::clamp(log2 - 3, kMinShift, kMaxShift);
    }
    // At most 2^18 cells (1 MB of offsets), and kEntriesPerLeaf cell entries
    // a leaf (a leaf much wider than most is listed in many cells) up to
    // kMaxEntries: coarser along the finer axis.
    const auto entries = [&] {
        long total = 0;
        for (int i = 0; i < count; ++i) {
            const btQuantizedBvhNode& n = nodes[i];
            if (!n.isLeafNode()) continue;
            long cells = 1;
            for (int k = 0; k < 2; ++k)
                cells *= (n.m_quantizedAabbMax[axes_[k]] >> shift_[k]) - (n.m_quantizedAabbMin[axes_[k]] >> shift_[k]) + 1;
            total += std::min(cells, kMaxCellsPerLeaf + 1);
        }
        return total;
    };
    const long leaves = static_cast<long>(sides[0].size());
    while (((16 - shift_[0]) + (16 - shift_[1]) > 18 || entries() > std::min(kEntriesPerLeaf * leaves, kMaxEntries)) &&
           (shift_[0] < kMaxShift || shift_[1] < kMaxShift))
        ++shift_[shift_[0] < shift_[1] ? 0 : 1];
    for (int k = 0; k < 2; ++k) cells_[k] = (0xFFFF >> shift_[k]) + 1;
    return true;
}

void MeshRayGrid::fillCells(const btQuantizedBvhNode* nodes, int count) {
    // The leaves in array order, each with its box unquantized as Bullet's
    // walk unquantizes it (a function of the node and the tree's fixed
    // bounds); then count, then fill, the cells (counting sort keeps each
    // list ascending).
    const auto range = [&](const Leaf& n, int k, int& first, int& last) {
        first = n.qmin[axes_[k]] >> shift_[k];
        last = n.qmax[axes_[k]] >> shift_[k];
    };
    const auto listed = [&](const Leaf& n) {
        int x0, x1, z0, z1;
        range(n, 0, x0, x1);
        range(n, 1, z0, z1);
        return static_cast<long>(x1 - x0 + 1) * (z1 - z0 + 1) <= kMaxCellsPerLeaf;
    };
    const auto forCells = [&](const Leaf& n, auto&& visit) {
        int x0, x1, z0, z1;
        range(n, 0, x0, x1);
        range(n, 1, z0, z1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) visit(static_cast<std::size_t>(z) * cells_[0] + x);
    };
    for (int i = 0; i < count; ++i) {
        const btQuantizedBvhNode& n = nodes[i];
        if (!n.isLeafNode()) continue;
        Leaf leaf;
        for (int k = 0; k < 3; ++k) {
            leaf.qmin[k] = n.m_quantizedAabbMin[k];
            leaf.qmax[k] = n.m_quantizedAabbMax[k];
        }
        leaf.bounds[0] = bvh_->unQuantize(n.m_quantizedAabbMin);
        leaf.bounds[1] = bvh_->unQuantize(n.m_quantizedAabbMax);
        leaf.part = n.getPartId();
        leaf.triangle = n.getTriangleIndex();
        leaves_.push_back(leaf);
    }
    cellStart_.assign(static_cast<std::size_t>(cells_[0]) * cells_[1] + 1, 0);
    for (std::uint32_t i = 0; i < leaves_.size(); ++i) {
        if (!listed(leaves_[i])) {
            big_.push_back(i);
            continue;
        }
        forCells(leaves_[i], [&](std::size_t c) { ++cellStart_[c + 1]; });
    }
    for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    cellLeaves_.resize(cellStart_.back());
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::uint32_t i = 0; i < leaves_.size(); ++i)
        if (listed(leaves_[i])) forCells(leaves_[i], [&](std::size_t c) { cellLeaves_[fill[c]++] = i; });
}

long MeshRayGrid::cellOf(const unsigned short* qmin, const unsigned short* qmax) const {
    const int x = qmin[axes_[0]] >> shift_[0], z = qmin[axes_[1]] >> shift_[1];
    if (x != qmax[axes_[0]] >> shift_[0] || z != qmax[axes_[1]] >> shift_[1]) return -1;
    return static_cast<long>(z) * cells_[0] + x;
}

bool MeshRayGrid::walk(btTriangleCallback& triangles, const btVector3& fromLocal, const btVector3& toLocal) const {
    // The ray as Bullet's tree walk forms it: its quantized box (a ray's
    // box-cast extents, zero, added as Bullet adds them), its direction made
    // safe and unit, its length along it, the inverse direction and signs.
    const btVector3 none(0, 0, 0);
    btVector3 lo = fromLocal, hi = fromLocal;
    lo.setMin(toLocal);
    hi.setMax(toLocal);
    lo += none;
    hi += none;
    unsigned short qmin[3], qmax[3];
    bvh_->quantizeWithClamp(qmin, lo, 0);
    bvh_->quantizeWithClamp(qmax, hi, 1);
    const long cell = cellOf(qmin, qmax);
    if (cell < 0) return false;
    btVector3 dir = toLocal - fromLocal;
    dir.safeNormalize();
    const btScalar lambdaMax = dir.dot(toLocal - fromLocal);
    btVector3 inverse;
    unsigned int sign[3];
    for (int i = 0; i < 3; ++i) {
        inverse[i] = dir[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
        sign[i] = inverse[i] < 0.0;
    }
    const btVector3& scaling = shape_->getMeshInterface()->getScaling();
    // The cell's leaves and the big ones, merged in array order, each given
    // Bullet's two tests of a node. A node's box minus the zero box-cast
    // extents is the box itself (x - +0 is x for every float), so that step
    // is left out.
    const std::uint32_t* in = cellLeaves_.data() + cellStart_[cell];
    const std::uint32_t* inEnd = cellLeaves_.data() + cellStart_[cell + 1];
    const std::uint32_t* big = big_.data();
    const std::uint32_t* bigEnd = big + big_.size();
    while (in != inEnd || big != bigEnd) {
        const std::uint32_t i = in == inEnd || (big != bigEnd && *big < *in) ? *big++ : *in++;
        const Leaf& leaf = leaves_[i];
        if (!testQuantizedAabbAgainstQuantizedAabb(qmin, qmax, leaf.qmin, leaf.qmax)) continue;
        btScalar param = 1;
        if (!btRayAabb2(fromLocal, inverse, sign, leaf.bounds, param, 0.0f, lambdaMax)) continue;
        fetchTriangle(arrays_, scaling, triangles, leaf.part, leaf.triangle);
    }
    return true;
}

bool MeshRayGrid::rayTest(const btVector3& from, const btVector3& to, const btCollisionObject& object,
                          btCollisionWorld::RayResultCallback& result) const {
    const btTransform& world = object.getWorldTransform();
    const btTransform toObject = world.inverse();
    const btVector3 fromLocal = toObject * from;
    const btVector3 toLocal = toObject * to;
    MeshHitReport report(fromLocal, toLocal, result, object, world);
    report.m_hitFraction = result.m_closestHitFraction;
    return walk(report, fromLocal, toLocal);
}

namespace {

const MeshRayGrid* gridOf(const btCollisionObject& object) {
    const auto* ref = static_cast<const ObjectRef*>(object.getUserPointer());
    if (!ref || ref->kind == ObjectKind::Body || !ref->collider) return nullptr;
    const MeshRayGrid* grid = ref->collider->rayGrid.get();
    return grid && grid->shape() == object.getCollisionShape() ? grid : nullptr;
}

// btCollisionWorld's ray callback for its broadphase walk: the ray's inverse
// direction, signs and length formed as Bullet forms them, and each object
// handed on tested as Bullet tests it, through its mesh grid when it has one.
struct WorldRay : btBroadphaseRayCallback {
    btVector3 from, to;
    btTransform fromTrans, toTrans;
    btCollisionWorld::RayResultCallback& result;
    WorldRay(const btVector3& f, const btVector3& t, btCollisionWorld::RayResultCallback& r)
        : from(f), to(t), fromTrans(btMatrix3x3::getIdentity(), f), toTrans(btMatrix3x3::getIdentity(), t), result(r) {
        btVector3 dir = to - from;
        dir.normalize();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0;
        }
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        if (result.m_closestHitFraction == btScalar(0.f)) return false;  // nothing can come closer
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!result.needsCollision(object->getBroadphaseHandle())) return true;
        if (const MeshRayGrid* grid = gridOf(*object); grid && grid->rayTest(from, to, *object, result)) return true;
        btCollisionWorld::rayTestSingle(fromTrans, toTrans, object, object->getCollisionShape(),
                                        object->getWorldTransform(), result);
        return true;
    }
};

}  // namespace

void worldRayTest(WorldImpl& impl, const btVector3& from, const btVector3& to,
                  btCollisionWorld::RayResultCallback& result) {
    WorldRay ray(from, to, result);
    impl.broadphase.rayTest(from, to, ray);
}

}  // namespace eng::physics_detail

namespace eng {

PhysicsWorld::MeshRayTriangles PhysicsWorld::meshRayTrianglesForTests(const Collider& mesh, Vec3 from, Vec3 to) {
    using namespace physics_detail;
    if (structureDirty_) syncStructure();
    MeshRayTriangles out;
    const ColliderProxy* p = mesh.proxy_;
    if (!p || !p->object || !p->shape || p->shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return out;
    struct Recorder : btTriangleCallback {
        std::vector<int> seen;
        void processTriangle(btVector3*, int, int triangle) override { seen.push_back(triangle); }
    };
    const btTransform toObject = p->object->getWorldTransform().inverse();
    const btVector3 a = toObject * toBt(from), b = toObject * toBt(to);
    Recorder ours, bullets;
    out.viaGrid = p->rayGrid && p->rayGrid->walk(ours, a, b);
    static_cast<btBvhTriangleMeshShape&>(*p->shape).performRaycast(&bullets, a, b);
    out.bullets = std::move(bullets.seen);
    out.ours = out.viaGrid ? std::move(ours.seen) : out.bullets;
    return out;
}

}  // namespace eng
