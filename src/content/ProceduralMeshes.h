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
//
// The body shell has an opening over each axle (wheelArches): at rest every
// tyre sits inside its arch with clearance all round, so from the side the
// whole tyre and rim show and the shell never covers them. The floor runs
// between the wells at BodyHeights::floor, above the tyres' lowest point,
// lifting towards both bumpers; behind the rear wheels the lower corners are
// cut away, so from the chase camera the rear tyres show under the tail.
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
    float floor;     // underside of the body between the wheels
    float beltLine;  // foot of the cabin; the wings and the scuttle rise a little above it
    float roof;      // = body height
};

// One wheel opening in the body shell, over one axle, at the car's rest pose.
struct WheelArch {
    float z;        // m, the axle (car-local)
    float centreY;  // m, wheel centre above the ground at rest (= tyre radius)
    float radius;   // m, of the opening around the wheel centre: tyre radius plus clearance
    float innerX;   // m, |x| of the well's inner wall: inboard of the tyre's inner face
};

class ProceduralMeshes {
public:
    static BodyHeights heightsOf(const CarRow& row);
    // z of the front and rear bumpers (m, car-local).
    static float noseZ(const CarRow& row);
    static float tailZ(const CarRow& row);
    // Front then rear opening.
    static std::vector<WheelArch> wheelArches(const CarRow& row);
    // Where the driver's eyes are (m, car-local): inside the cabin, under
    // the front of the roof, in the left seat.
    static eng::Vec3 driverEye(const CarRow& row);

    // --- car pieces (cached per car id) ---------------------------------------------
    static std::shared_ptr<eng::Mesh> bodyShell(const CarRow& row);  // lower body, painted
    static std::shared_ptr<eng::Mesh> cabin(const CarRow& row);      // pillars and roof, painted
    static std::shared_ptr<eng::Mesh> glass(const CarRow& row);      // windscreen, side and rear windows
    static std::shared_ptr<eng::Mesh> wing(const CarRow& row);       // rear wing (cars with one)
    static std::shared_ptr<eng::Mesh> lights(const CarRow& row, bool front);  // head- or tail-light panels
    // Dark plastic: the bumper strips wrapping round both ends, grille,
    // lower intake and rear diffuser, standing ~1 cm proud of the shell.
    static std::shared_ptr<eng::Mesh> trim(const CarRow& row);
    // Dark linings of the four wheel wells, facing the wheels.
    static std::shared_ptr<eng::Mesh> archLiners(const CarRow& row);
    // --- wheels (cached per size) ----------------------------------------------------
    // Rounded tread and sidewalls, open at the bead (the rim fills it).
    static std::shared_ptr<eng::Mesh> tyre(float radius, float width);
    // Closed alloy wheel: barrel, lip, a dished face with five spokes and a
    // hub. The face looks along +x when `faceRight`, else along -x.
    static std::shared_ptr<eng::Mesh> rim(float radius, float width, bool faceRight = true);
    // The dark disc at the bottom of the dish, seen between the spokes.
    static std::shared_ptr<eng::Mesh> rimShadow(float radius, float width, bool faceRight = true);
    // --- simple shapes (new each call) -------------------------------------------------
    static std::shared_ptr<eng::Mesh> box(eng::Vec3 size);  // centred on the origin
    static std::shared_ptr<eng::Mesh> cone(float baseRadius, float height, int segments = 12);
    // Flat upward-facing quads on y = 0, one per rectangle {x0, z0, x1, z1}.
    struct Rect {
        float x0, z0, x1, z1;
    };
    static std::shared_ptr<eng::Mesh> flatTiles(const std::vector<Rect>& rects);
    // Painted lines: flat upward quads `lift` m above the ground, uv v = 1
    // (a see-through matte material draws them as road marks at full opacity).
    // Rectangles longer than `maxPiece` m are cut, so a long line never makes
    // the thin triangles that shimmer far away.
    static std::shared_ptr<eng::Mesh> groundMarks(const std::vector<Rect>& rects, float lift, float maxPiece = 25);
    // A painted ring (or, with `dashed`, every other one of its `segments`)
    // round `centre` (x, z), between the two radii (m), in the same form.
    static std::shared_ptr<eng::Mesh> groundRing(eng::Vec2 centre, float innerRadius, float outerRadius, float lift,
                                                 int segments = 96, bool dashed = false);

    // The mesh's vertices and triangle indices in the form a MeshCollider takes.
    static void copyTriangles(const eng::Mesh& mesh, std::vector<eng::Vec3>& vertices,
                              std::vector<std::uint32_t>& indices);

    // --- scene helpers --------------------------------------------------------------------
    // MeshFilter with `mesh` and MeshRenderer with `material` on `object`.
    static void addVisual(eng::GameObject& object, std::shared_ptr<eng::Mesh> mesh,
                          std::shared_ptr<eng::Material> material);
    // Child objects "Body", "Cabin", "Glass", "Head Lights", "Tail Lights",
    // "Trim", "Arch Liners" and, when the row has one, "Wing" under `chassis`.
    // The painted pieces (body, cabin, wing) share `paint`, so one colour
    // change repaints the whole body.
    static void buildCarBody(eng::GameObject& chassis, const CarRow& row, std::shared_ptr<eng::Material> paint);
    // Tyre on `wheel` itself and children "Rim" and "Rim Shadow"; `rightSide`
    // turns the rim face outwards.
    static void buildWheelModel(eng::GameObject& wheel, const CarRow& row, bool rightSide);

    // Shared materials of the procedural content, by name ("Tyre", "Rim",
    // "Rim Shadow", "Trim", "Arch Liner", "Glass", "Head Light", "Tail Light",
    // "Asphalt", "Grass", "Wall", "Cone", "Foam", "Line White", "Line Yellow",
    // "Kerb Red", "Kerb White", "Rubber").
    static std::shared_ptr<eng::Material> sharedMaterial(const std::string& name);
};
