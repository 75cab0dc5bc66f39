#pragma once
// Meshes made in code: the car bodies from their table rows, wheels and
// tyres, and the simple shapes of the test pad. No mesh asset is loaded.
//
// Car body pieces are lofts of cross-sections along the car's length with a
// vertex every ~0.2 m, so a dent (which moves the vertices within 0.5 m of a
// contact) has enough of them to bend. Shapes are shared per car model and
// cached for the process; MeshFilter::mesh() copies before a dent, so one
// car's dents never show on another.
//
// Frame: car-local (x right, y up, z forward, metres), the root on the
// ground below the middle of the wheelbase. Wheels spin about local x.
// Triangles wind clockwise seen from outside (normals point out).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vec.h"

namespace eng {
class GameObject;
class Mesh;
class Material;
}  // namespace eng

struct CarRow;

// Heights of a body derived from its row (m above the ground).
struct BodyHeights {
    float floor;     // underside of the body
    float beltLine;  // top of the lower body: bonnet, sills, boot lid
    float roof;      // = body height
};

class ProceduralMeshes {
public:
    static BodyHeights heightsOf(const CarRow& row);
    // z of the front and rear bumpers (m, car-local).
    static float noseZ(const CarRow& row);
    static float tailZ(const CarRow& row);

    // --- car pieces (cached per car id) ---------------------------------------------
    static std::shared_ptr<eng::Mesh> bodyShell(const CarRow& row);  // lower body, painted
    static std::shared_ptr<eng::Mesh> cabin(const CarRow& row);      // pillars and roof, painted
    static std::shared_ptr<eng::Mesh> glass(const CarRow& row);      // windscreen, side and rear windows
    static std::shared_ptr<eng::Mesh> wing(const CarRow& row);       // rear wing (cars with one)
    static std::shared_ptr<eng::Mesh> lights(const CarRow& row, bool front);  // head- or tail-light panels
    // --- wheels (cached per size) ----------------------------------------------------
    static std::shared_ptr<eng::Mesh> tyre(float radius, float width);
    static std::shared_ptr<eng::Mesh> rim(float radius, float width);
    // --- simple shapes (new each call) -------------------------------------------------
    static std::shared_ptr<eng::Mesh> box(eng::Vec3 size);  // centred on the origin
    static std::shared_ptr<eng::Mesh> cone(float baseRadius, float height, int segments = 12);
    // Flat upward-facing quads on y = 0, one per rectangle {x0, z0, x1, z1}.
    struct Rect {
        float x0, z0, x1, z1;
    };
    static std::shared_ptr<eng::Mesh> flatTiles(const std::vector<Rect>& rects);

    // The mesh's vertices and triangle indices in the form a MeshCollider takes.
    static void copyTriangles(const eng::Mesh& mesh, std::vector<eng::Vec3>& vertices,
                              std::vector<std::uint32_t>& indices);

    // --- scene helpers --------------------------------------------------------------------
    // MeshFilter with `mesh` and MeshRenderer with `material` on `object`.
    static void addVisual(eng::GameObject& object, std::shared_ptr<eng::Mesh> mesh,
                          std::shared_ptr<eng::Material> material);
    // Child objects "Body", "Cabin", "Glass", "Head Lights", "Tail Lights" and,
    // when the row has one, "Wing" under `chassis`. The painted pieces share
    // `paint`, so one colour change repaints the whole body.
    static void buildCarBody(eng::GameObject& chassis, const CarRow& row, std::shared_ptr<eng::Material> paint);
    // Tyre on `wheel` itself and a child "Rim"; `rightSide` mirrors the rim face outwards.
    static void buildWheelModel(eng::GameObject& wheel, const CarRow& row, bool rightSide);

    // Shared materials of the procedural content, by name ("Tyre", "Rim",
    // "Glass", "Head Light", "Tail Light", "Asphalt", "Grass", "Wall", "Cone").
    static std::shared_ptr<eng::Material> sharedMaterial(const std::string& name);
};
