// Contacts with static triangle meshes: the ground is one-sided.
//
// Bullet collides a convex with each triangle of a mesh as with a sheet that
// has two sides, and the contact pushes the convex out along the shortest
// way. A light body pressed into the ground by a heavy one (a 4 kg cone
// pinned under a car's nose against a wall, or under a car righted onto it)
// sinks a little in every step while the car holds it; once its centre is
// past the surface the shortest way out is down, its contacts push it on
// through, and it falls for good (nothing lies under a track). Near a seam
// the contacts lean sideways and slightly down as it sinks, and
// btAdjustInternalEdgeContacts leaves such a contact as it is (it only
// turns contacts that already face the triangle's front), so they do not
// hold it up either.
//
// A road or terrain has an inside: whatever is in it belongs on top. So a
// contact whose normal leans against the triangle's face normal is turned to
// push out along the face, as deep as the body's deepest point lies behind
// the face's plane (that point's depth, not the depth Bullet measured the
// other way, which for a body sunk past its centre is the way down). The
// point stays where Bullet put it on the triangle, so several contacts of a
// box keep their spread and lift it level.
//
// Only where the body is inside the surface, though. Where it reaches past
// an edge of the triangle, the face beyond must have the contact leaning
// against it too: a flat seam (the ground's tiles, the triangles of a cell)
// or a gentle fold of terrain passes that as the face does. At a ridge (a
// kerb's top edge) a body beside the kerb is below the top's plane yet in
// front of the side beyond the edge; past the rim of the mesh (an edge no
// other triangle shares, the border of a deck) there is no face at all, and
// a body beside it touches the edge with its side. Turned, such a contact
// would throw the body up onto the top; those are left as Bullet and its
// internal-edge pass gave them.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "engine/physics/PhysicsInternal.h"

namespace eng::physics_detail {

namespace {

// A vertex as the bits of its three coordinates, -0 counted as 0, so that
// edges compare in a strict total order even with NaN coordinates.
using VertexKey = std::array<std::uint32_t, 3>;

VertexKey keyOf(const std::vector<btScalar>& vertices, int index) {
    VertexKey key{};
    for (int axis = 0; axis < 3; ++axis) {
        const float v = vertices[static_cast<std::size_t>(index) * 3 + static_cast<std::size_t>(axis)] + 0.0f;
        std::memcpy(&key[static_cast<std::size_t>(axis)], &v, sizeof v);
    }
    return key;
}

// Corner k of triangle `triangle`, in the mesh's frame.
btVector3 cornerOf(const ColliderProxy& mesh, int triangle, int k) {
    const int vertex = mesh.meshIndices[static_cast<std::size_t>(triangle * 3 + k)];
    const btScalar* p = &mesh.meshVertices[static_cast<std::size_t>(vertex) * 3];
    return {p[0], p[1], p[2]};
}

// Whether the body lies inside the surface as far as the triangle's edges
// tell: past each edge it reaches beyond (its farthest point along the
// edge's outward direction in the triangle's plane lies past the edge's
// line), a triangle must go on, with the contact normal leaning against its
// face too. Everything in the mesh's frame: `face` the triangle's normal,
// `body` the convex's pose.
bool insideAcrossEdges(const ColliderProxy& mesh, int index, const btVector3* v, const btVector3& face,
                       const btConvexShape& shape, const btTransform& body, const btVector3& normal) {
    for (int e = 0; e < 3; ++e) {
        const btVector3& a = v[e];
        const btVector3 outward = (v[(e + 1) % 3] - a).cross(face);
        const btVector3 farthest = body * shape.localGetSupportingVertex(body.getBasis().transpose() * outward);
        if (outward.dot(farthest - a) <= 0) continue;
        const std::size_t slot = static_cast<std::size_t>(index) * 3 + static_cast<std::size_t>(e);
        const int other = slot < mesh.meshNeighbours.size() ? mesh.meshNeighbours[slot] : -1;
        if (other < 0) return false;
        const btVector3 o0 = cornerOf(mesh, other, 0);
        if ((cornerOf(mesh, other, 1) - o0).cross(cornerOf(mesh, other, 2) - o0).dot(normal) >= 0) return false;
    }
    return true;
}

}  // namespace

std::vector<int> meshNeighbours(const std::vector<btScalar>& vertices, const std::vector<int>& indices) {
    struct Edge {
        VertexKey lo, hi;  // the two ends, in key order, so both windings of an edge compare equal
        int slot;          // triangle * 3 + edge
    };
    const std::size_t triangles = indices.size() / 3;
    std::vector<Edge> edges;
    edges.reserve(triangles * 3);
    for (std::size_t t = 0; t < triangles; ++t)
        for (std::size_t e = 0; e < 3; ++e) {
            VertexKey a = keyOf(vertices, indices[t * 3 + e]), b = keyOf(vertices, indices[t * 3 + (e + 1) % 3]);
            if (b < a) std::swap(a, b);
            edges.push_back({a, b, static_cast<int>(t * 3 + e)});
        }
    const auto sameEnds = [](const Edge& x, const Edge& y) { return x.lo == y.lo && x.hi == y.hi; };
    std::sort(edges.begin(), edges.end(),
              [](const Edge& x, const Edge& y) { return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi; });
    std::vector<int> neighbours(triangles * 3, -1);
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && sameEnds(edges[i], edges[j])) ++j;
        // Three or more triangles on one edge: no surface to continue on.
        if (j - i == 2) {
            neighbours[static_cast<std::size_t>(edges[i].slot)] = edges[i + 1].slot / 3;
            neighbours[static_cast<std::size_t>(edges[i + 1].slot)] = edges[i].slot / 3;
        }
        i = j;
    }
    return neighbours;
}

void keepOnMeshFront(btManifoldPoint& cp, const btCollisionObjectWrapper* convex,
                     const btCollisionObjectWrapper* triangle, int index) {
    const auto* tri = static_cast<const btTriangleShape*>(triangle->getCollisionShape());
    const btVector3* v = tri->m_vertices1;  // in the mesh's frame (its scale applied)
    const btTransform& meshPose = triangle->getWorldTransform();
    const btVector3 faceLocal = (v[1] - v[0]).cross(v[2] - v[0]);
    btVector3 face = meshPose.getBasis() * faceLocal;
    // Facing the front, or along it: every contact of a body on top.
    if (face.dot(cp.m_normalWorldOnB) >= 0) return;
    if (!convex->getCollisionShape()->isConvex() || face.fuzzyZero() || index < 0) return;
    const auto& shape = *static_cast<const btConvexShape*>(convex->getCollisionShape());
    const auto* ref = static_cast<const ObjectRef*>(triangle->getCollisionObject()->getUserPointer());
    if (!ref || ref->kind != ObjectKind::Static || !ref->collider) return;
    const btTransform& bodyPose = convex->getWorldTransform();
    if (!insideAcrossEdges(*ref->collider, index, v, faceLocal, shape, meshPose.inverseTimes(bodyPose),
                           meshPose.getBasis().transpose() * cp.m_normalWorldOnB))
        return;
    face.normalize();
    const btVector3 corner = meshPose * v[0];
    const btVector3 deepest = bodyPose * shape.localGetSupportingVertex(bodyPose.getBasis().transpose() * -face);
    const btScalar depth = face.dot(deepest - corner);  // m, negative: behind the face
    const btVector3 onFace = cp.m_positionWorldOnB - face * face.dot(cp.m_positionWorldOnB - corner);
    cp.m_normalWorldOnB = face;
    cp.m_distance1 = depth;
    cp.m_positionWorldOnB = onFace;
    cp.m_positionWorldOnA = onFace + face * depth;
    cp.m_localPointA = convex->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnA);
    cp.m_localPointB = triangle->getCollisionObject()->getWorldTransform().invXform(onFace);
}

}  // namespace eng::physics_detail
