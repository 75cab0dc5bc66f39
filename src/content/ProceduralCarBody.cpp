// The painted body of a car from its table row: the lower shell with its
// wheel arches, the cabin and glass, lights, dark trim and the wing.
#include <algorithm>
#include <array>
#include <cmath>

#include "content/CarTable.h"
#include "content/ProceduralMeshBuilder.h"
#include "content/ProceduralMeshes.h"

using eng::Vec2;
using eng::Vec3;
using procedural::MeshBuilder;

namespace {

constexpr float kStationSpacing = 0.2f;  // m between body cross-sections: dent resolution
constexpr float kArchGap = 0.045f;       // m from the tyre's tread to the arch lip at rest
constexpr float kWellGap = 0.04f;        // m from the tyre's inner face to the well's inner wall
constexpr float kLip = 0.035f;           // m, rounded edge of the arch opening and the sill
constexpr float kAboveArch = 0.09f;      // m of wing from the opening to the shoulder over it
constexpr int kArchSamples = 14;         // stations over one opening: ~0.08 m apart on the arc
constexpr float kDeckCover = 0.01f;      // m of deck kept over a well's roof where the bonnet is low
constexpr int kLockSteps = 8;            // steering angles sampled between straight ahead and full lock
constexpr float kScuttle = 0.03f;        // m the wings and scuttle stand above the cabin foot
constexpr float kCrown = 0.015f;         // m the bonnet and boot lid bulge up in the middle

// Polynomial smooth maximum: exactly max(a, b) once they are `k` apart, a
// rounded blend closer in (the wing rising into the bonnet line).
float smoothMax(float a, float b, float k) {
    const float h = eng::clamp01(0.5f + 0.5f * (a - b) / k);
    return b + (a - b) * h + k * h * (1 - h);
}

struct CabinShape {
    float uA, uB, uC, uD;  // windscreen foot, windscreen top, rear-window top, rear-window foot
};

CabinShape cabinShapeOf(const CarRow& row) {
    const float a = row.body.cabinFront, d = row.body.cabinRear;
    return {a, a + (d - a) * 0.34f, d - (d - a) * 0.26f, d};
}

// Everything about the body's outline, as functions of z (m, car-local).
struct BodyFrame {
    const CarRow& row;
    BodyHeights h;
    float nose, tail;
    CabinShape cabin;
    std::vector<WheelArch> arches;

    float uAt(float z) const { return (nose - z) / row.body.length; }  // 0 nose .. 1 tail
    float zAt(float u) const { return nose - u * row.body.length; }
    float endDistance(float z) const { return std::max(0.0f, std::min(nose - z, z - tail)); }
    // Plan view: the corners round off over the last 0.4 m to 86 % of the width.
    float halfWidth(float z) const {
        const float k = std::max(0.0f, 1 - endDistance(z) / 0.4f);
        return row.body.width * 0.5f * (1 - 0.14f * (1 - std::sqrt(1 - k * k)));
    }
    float span() const { return h.beltLine - h.floor; }
    // The underside lifts from the arches to the bumpers (approach and
    // departure angles): a little at the front; at the back it rises quickly
    // behind the rear arches to just under the cut-away corners (below).
    float floorAt(float z) const {
        const WheelArch& front = arches.front();
        const float overFront = nose - (front.z + front.radius), tf = eng::clamp01(1 - (nose - z) / overFront);
        const float lift = 0.16f * span() * std::pow(tf, 1.5f);
        const float tailLift = rearTailBottom() - 0.03f - h.floor;
        return h.floor + lift + tailLift * easeOut(rearRise(z));
    }
    // Behind the rear wheels the body's lower corners are cut away, rising
    // from the wheel centre at the arch to 58 % of the lower body at the
    // tail: from the chase camera (2 m up, 6 m back) the bottoms of the rear
    // tyres show under the tail, as a real car's do.
    float rearTailBottom() const { return h.floor + 0.58f * span(); }
    bool behindRearArch(float z) const { return z <= arches.back().z - arches.back().radius; }
    float rearRise(float z) const {  // 0 at the rear arch's back edge .. 1 at the tail
        const float from = arches.back().z - arches.back().radius;
        return eng::clamp01((from - z) / (from - tail));
    }
    static float easeOut(float t) { return 1 - (1 - t) * (1 - t); }
    float rearCorner(float z) const {
        const float cy = arches.back().centreY;
        return cy + (rearTailBottom() - cy) * easeOut(rearRise(z));
    }
    // How far the ends round over in their last 0.14 m (m of drop): the
    // nose more than the boot lid's edge.
    float endRound(float z) const {
        const float k = std::max(0.0f, 1 - endDistance(z) / 0.14f);
        return (nose - z < z - tail ? 0.07f : 0.045f) * k * k;
    }
    // The shoulder line before the wings over the wheels: level from the
    // tail along the cabin, falling gently from the scuttle to the nose.
    float shoulderBase(float z) const {
        const float u = uAt(z), high = scuttle();
        if (u < cabin.uA) return high - (high - (h.beltLine - 0.10f * span())) * std::pow(1 - u / cabin.uA, 2.2f);
        return high;  // the boot lid stays level with the wings to the tail
    }
    // Height of the scuttle, wings and boot lid: a little above the cabin
    // foot, or just under the tops of the wings on cars whose wheels are big
    // for their height, so the wings do not stand up like bubbles; always
    // below the side windows' sills.
    float scuttle() const {
        float wings = 0;
        for (const WheelArch& a : arches) wings = std::max(wings, a.centreY + a.radius + kAboveArch - 0.02f);
        const float sill = h.beltLine + 0.15f * (h.roof - h.beltLine);
        return std::min(sill, std::max(h.beltLine + kScuttle, wings));
    }
    // Centre line of the top of the lower body: the bonnet sits a little
    // below the wings on either side of it, the boot lid level with them.
    float deck(float z) const {
        const float u = uAt(z);
        const float dip = u < cabin.uA ? 0.035f * std::min(1.0f, (cabin.uA - u) / 0.08f) : 0.0f;
        return shoulderBase(z) - dip - endRound(z);
    }
    const WheelArch& nearestArch(float z) const {
        return std::fabs(z - arches[0].z) < std::fabs(z - arches[1].z) ? arches[0] : arches[1];
    }
    // Top of the wheel opening at z (inside an arch): its circle round the wheel centre.
    float openingTop(const WheelArch& a, float z) const {
        const float dz = z - a.z;
        return a.centreY + std::sqrt(std::max(0.0f, a.radius * a.radius - dz * dz));
    }
    // Shoulder line along the sides, with the wings standing over the wheels.
    float shoulder(float z) const {
        float y = shoulderBase(z);
        for (const WheelArch& a : arches) {
            const float r = a.radius + kAboveArch, dz = z - a.z;
            if (std::fabs(dz) < r) y = smoothMax(y, a.centreY + std::sqrt(r * r - dz * dz), 0.05f);
        }
        return y - 0.6f * endRound(z);
    }
};

BodyFrame frameOf(const CarRow& row) {
    return {row, ProceduralMeshes::heightsOf(row), ProceduralMeshes::noseZ(row), ProceduralMeshes::tailZ(row),
            cabinShapeOf(row), ProceduralMeshes::wheelArches(row)};
}

int stationsOver(float lengthM) { return std::max(4, static_cast<int>(std::ceil(lengthM / kStationSpacing))); }

// A shell cross-section: where, and the wheel opening it cuts through (null
// for none). The two ends of an opening carry two stations at the same z,
// one on the sill and one in the opening, so the opening has straight
// vertical sides. The opening is named, not looked up from z: at its ends
// z sits exactly on the edge, where a test by distance could go either way.
struct Station {
    float z;
    const WheelArch* arch;
};

std::vector<Station> shellStations(const BodyFrame& f) {
    // The sections that shape the car: both ends (and finer ones where they
    // round over) and the two ends and the arc of each wheel opening.
    std::vector<Station> fixed = {{f.nose, nullptr}, {f.tail, nullptr}};
    for (float e : {0.025f, 0.06f, 0.11f}) {
        fixed.push_back({f.nose - e, nullptr});
        fixed.push_back({f.tail + e, nullptr});
    }
    for (const WheelArch& a : f.arches) {
        fixed.push_back({a.z + a.radius, nullptr});
        fixed.push_back({a.z + a.radius, &a});
        for (int k = 1; k < kArchSamples; ++k)
            fixed.push_back({a.z + a.radius * std::cos(eng::kPi * k / kArchSamples), &a});
        fixed.push_back({a.z - a.radius, &a});
        fixed.push_back({a.z - a.radius, nullptr});
    }
    // Nose to tail; the stable sort keeps each opening end's sill/opening pair in order.
    std::stable_sort(fixed.begin(), fixed.end(), [](const Station& a, const Station& b) { return a.z > b.z; });
    // Evenly spaced fill between them, so no two sections are further apart
    // than a dent needs (never inside an opening: its samples are closer).
    std::vector<Station> all;
    for (size_t i = 0; i + 1 < fixed.size(); ++i) {
        all.push_back(fixed[i]);
        const float gap = fixed[i].z - fixed[i + 1].z;
        const int n = static_cast<int>(std::ceil(gap / kStationSpacing - 1e-4f));
        for (int k = 1; k < n; ++k) {
            const float z = fixed[i].z - gap * static_cast<float>(k) / n;
            all.push_back({z, nullptr});
        }
    }
    all.push_back(fixed.back());
    return all;
}

// How far in (m, towards the car's middle) a tyre of `radius` and `width`
// reaches, seen from above, `dz` m ahead of (+) or behind (-) its axle,
// when turned anywhere between straight ahead and `lockDeg` either way; 0
// where no part of it is. Turned, the tread's leading and trailing edges
// swing inboard by up to radius x sin(lock), far past the inner face's
// width / 2.
float turnedReach(float radius, float width, float lockDeg, float dz) {
    float reach = 0;
    for (int k = -kLockSteps; k <= kLockSteps; ++k) {
        const float a = lockDeg * eng::kDeg2Rad * static_cast<float>(k) / kLockSteps;
        const float c = std::cos(a), s = std::sin(a);
        // The tyre's plan, a rectangle (along x: width, along z: diameter),
        // turned by a about the vertical; its edge where it crosses z = dz.
        const Vec2 corner[4] = {{-0.5f * width, -radius}, {0.5f * width, -radius}, {0.5f * width, radius},
                                {-0.5f * width, radius}};
        for (int e = 0; e < 4; ++e) {
            const Vec2 p0 = corner[e], p1 = corner[(e + 1) % 4];
            const Vec2 q0{p0.x * c + p0.y * s, -p0.x * s + p0.y * c}, q1{p1.x * c + p1.y * s, -p1.x * s + p1.y * c};
            if ((q0.y - dz) * (q1.y - dz) > 0 || q0.y == q1.y) continue;
            const float x = q0.x + (dz - q0.y) / (q1.y - q0.y) * (q1.x - q0.x);
            reach = std::max(reach, std::fabs(x));
        }
    }
    return reach;
}

// The top of a shell section from the middle out to the shoulder (x >= 0,
// outwards): the crown, the bonnet or boot lid, the shoulder's edge.
std::array<Vec2, 5> deckLine(const BodyFrame& f, float z) {
    const float w = f.halfWidth(z);
    const float top = f.deck(z) + kCrown, ys = std::max(f.shoulder(z), top - kCrown);
    const float midDeck = top + 0.25f * (ys - top);
    return {{{0, top}, {0.3f * w, top - 0.1f * kCrown}, {0.6f * w, std::max(midDeck, top - 0.4f * kCrown)},
             {0.9f * w, ys}, {0.975f * w, ys - 0.018f}}};
}

// |x| (m) of the well's inner wall at section `s` of an opening. The front
// wells make room for the tyre turned to any angle up to the low-speed lock
// (the most the steering ever turns it), so a turned tyre never cuts through
// the wall; the rear tyres never turn. Never outboard of the plain well's
// wall (WheelArch::innerX), which the wells' ends and the sills keep.
float wellInnerX(const BodyFrame& f, const Station& s) {
    const WheelArch& a = *s.arch;
    const CarWheels& w = f.row.wheels;
    if (&a != &f.arches.front()) return a.innerX;
    const float reach = turnedReach(w.radius, w.tyreWidth, f.row.chassis.steerLock, s.z - a.z);
    return std::min(a.innerX, w.trackFront * 0.5f - reach - kWellGap);
}

// Height (m) of a well's roof at |x| in a section whose opening's top is
// `wy` and whose top is `deck`: the opening's top, except where a low bonnet
// over big wheels runs below it (a deep front well reaches in under the
// bonnet's middle): there the roof slopes down to stay kDeckCover under the
// deck, so it never shows through the bonnet.
float wellRoof(const std::array<Vec2, 5>& deck, float wy, float x) {
    float top = deck.back().y;
    for (size_t i = 0; i + 1 < deck.size(); ++i) {
        if (x > deck[i + 1].x) continue;
        top = eng::lerp(deck[i].y, deck[i + 1].y, (x - deck[i].x) / (deck[i + 1].x - deck[i].x));
        break;
    }
    return std::min(wy, top - kDeckCover);
}

// Lower body section, counter-clockwise from the middle of the floor: floor,
// the wheel well (inner wall and roof; both fold flat onto the floor away from
// an opening), the sill or arch lip (tucked in 5 cm, so the tyres' outer
// shoulders show under it), the side, the shoulder, and over the deck to the
// left side, mirrored. 26 points.
std::vector<Vec2> shellRing(const BodyFrame& f, const Station& s) {
    const float z = s.z, w = f.halfWidth(z), lo = f.floorAt(z);
    const std::array<Vec2, 5> deck = deckLine(f, z);
    const float top = deck[0].y, ys = deck[3].y;
    const WheelArch* a = s.arch;
    const float wy = a ? f.openingTop(*a, z) : f.behindRearArch(z) ? std::max(lo, f.rearCorner(z)) : lo;
    const float xi = a ? wellInnerX(f, s) : f.nearestArch(z).innerX;
    const float xm = 0.5f * (xi + w - 0.05f);
    const float sideLo = wy + kLip, sideHi = std::max(sideLo + 0.01f, ys - 0.06f);
    const std::vector<Vec2> half = {{0.5f * xi, lo},
                                    {xi, lo},
                                    {xi, a ? wellRoof(deck, wy, xi) : wy},
                                    {xm, a ? wellRoof(deck, wy, xm) : wy},
                                    {w - 0.05f, wy},
                                    {w - 0.01f, sideLo},
                                    {w, std::max(sideLo + 0.01f, 0.5f * (lo + kLip + sideHi))},
                                    {w, sideHi},
                                    deck[4],
                                    deck[3],
                                    deck[2],
                                    deck[1]};
    std::vector<Vec2> ring = {{0, lo}};
    ring.insert(ring.end(), half.begin(), half.end());
    ring.push_back({0, top});
    for (auto it = half.rbegin(); it != half.rend(); ++it) ring.push_back({-it->x, it->y});
    return ring;
}

float cabinHeightAt(const BodyFrame& f, const CabinShape& s, float u) {
    float t = 1;
    if (u < s.uB) t = (u - s.uA) / (s.uB - s.uA);
    else if (u > s.uC) t = (s.uD - u) / (s.uD - s.uC);
    t = eng::clamp01(t);
    // The screens round into the roof over their top fifth.
    if (t > 0.8f) t = 0.8f + 0.2f * std::sin((t - 0.8f) / 0.2f * eng::kPi * 0.5f);
    return f.h.beltLine + (f.h.roof - f.h.beltLine) * t;
}

// Cabin ring at u: open at the bottom (its foot is buried in the shoulder),
// 13 points from the right foot over the roof to the left foot. Points 1-2
// and 10-11 frame the side windows, 4-8 the screens; the glass leans in
// (tumblehome) so the glasshouse is narrower than the body.
constexpr int kCabinPoints = 13;
std::vector<Vec2> cabinRing(const BodyFrame& f, const CabinShape& s, float u) {
    const float z = f.zAt(u), w = f.halfWidth(z), belt = f.h.beltLine;
    const float y = cabinHeightAt(f, s, u), ch = f.h.roof - belt;
    const float sill = std::min(y, belt + 0.2f * ch), rail = std::max(sill, y - 0.05f * (y - belt) / ch);
    const std::vector<Vec2> half = {{0.9f * w, belt}, {0.88f * w, sill},          {0.74f * w, rail},
                                    {0.69f * w, y},   {0.63f * w, y + 0.5f * kCrown}, {0.32f * w, y + 0.9f * kCrown}};
    std::vector<Vec2> ring(half.begin(), half.end());
    ring.push_back({0, y + kCrown * 0.8f});
    for (auto it = half.rbegin(); it != half.rend(); ++it) ring.push_back({-it->x, it->y});
    return ring;
}

std::vector<float> cabinStations(const CarRow& row, const CabinShape& s) {
    const int n = stationsOver((s.uD - s.uA) * row.body.length);
    std::vector<float> us;
    for (int i = 0; i <= n; ++i) us.push_back(s.uA + (s.uD - s.uA) * static_cast<float>(i) / n);
    return us;
}

// Heights on the nose or tail face (the end cap): the bottom of its outer
// part (the cut-away corners at the tail), the middle of its floor and its deck.
struct EndFace {
    float z, w, lo, floor, top;
    float at(float t) const { return lo + (top - lo) * t; }  // t 0 outer bottom .. 1 deck
};

EndFace endFace(const BodyFrame& f, bool front) {
    const float z = front ? f.nose : f.tail, floor = f.floorAt(z);
    return {z, f.halfWidth(z), front ? floor : std::max(floor, f.rearCorner(z)), floor, f.deck(z)};
}

// Flat rectangle on an end face, `out` m in front of it, split every 0.2 m
// across so a dent can bend it with the face.
void facePlate(MeshBuilder& b, const EndFace& e, float x0, float x1, float y0, float y1, float out, bool front) {
    const float z = e.z + (front ? out : -out);
    const int n = std::max(1, static_cast<int>(std::ceil((x1 - x0) / kStationSpacing)));
    for (int i = 0; i < n; ++i) {
        const float a = eng::lerpUnclamped(x0, x1, static_cast<float>(i) / n);
        const float c = eng::lerpUnclamped(x0, x1, static_cast<float>(i + 1) / n);
        const int p = b.vertex({a, y0, z}), q = b.vertex({c, y0, z});
        const int r = b.vertex({c, y1, z}), s = b.vertex({a, y1, z});
        b.quad(p, q, r, s, {0, 0, front ? 1.0f : -1.0f});
    }
}

// Band round one end: across the face and back along both sides to the arch.
void wrapBand(MeshBuilder& b, const BodyFrame& f, const std::vector<Station>& stations, bool front, float y0,
              float y1) {
    constexpr float kProud = 0.008f;  // m off the shell
    const EndFace e = endFace(f, front);
    facePlate(b, e, -e.w - kProud, e.w + kProud, y0, y1, kProud, front);
    const WheelArch& arch = front ? f.arches.front() : f.arches.back();
    const float stop = front ? arch.z + arch.radius + 0.04f : arch.z - arch.radius - 0.04f;
    std::vector<float> zs;
    for (const Station& s : stations)
        if (front ? s.z >= stop : s.z <= stop) zs.push_back(s.z);
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    for (float side : {-1.0f, 1.0f}) {
        for (size_t i = 0; i + 1 < zs.size(); ++i) {
            const float xa = side * (f.halfWidth(zs[i]) + kProud), xb = side * (f.halfWidth(zs[i + 1]) + kProud);
            const int p = b.vertex({xa, y0, zs[i]}), q = b.vertex({xb, y0, zs[i + 1]});
            const int r = b.vertex({xb, y1, zs[i + 1]}), s = b.vertex({xa, y1, zs[i]});
            b.quad(p, q, r, s, {side, 0, 0});
        }
    }
}

// Dark lining under the rising floor behind the rear wheels, which the
// chase camera sees under the tail: following the shell's floor, the inner
// walls of the cut-away corners and their undersides, `k` m outside them.
void lineRearUnderside(MeshBuilder& b, const BodyFrame& f, const std::vector<Station>& stations, float k) {
    const float xi = f.arches.back().innerX + k;
    std::vector<float> zs;
    std::vector<std::vector<Vec2>> rings;
    for (const Station& s : stations) {
        if (s.arch || !f.behindRearArch(s.z)) continue;
        const float lo = f.floorAt(s.z) - k, wy = std::max(lo, f.rearCorner(s.z) - k), w = f.halfWidth(s.z) - 0.06f;
        zs.push_back(s.z);
        rings.push_back({{-w, wy}, {-xi, wy}, {-xi, lo}, {0, lo}, {xi, lo}, {xi, wy}, {w, wy}});
    }
    if (zs.size() >= 2) procedural::loft(b, zs, rings, false);
}

// Heights of the bumper strip, as parts of the end face from floor to deck.
constexpr float kBumperLow = 0.24f, kBumperHigh = 0.4f;

}  // namespace

std::vector<WheelArch> ProceduralMeshes::wheelArches(const CarRow& row) {
    const CarWheels& w = row.wheels;
    const float radius = w.radius + kArchGap;
    auto inner = [&](float track) { return track * 0.5f - w.tyreWidth * 0.5f - kWellGap; };
    return {{w.wheelbase * 0.5f, w.radius, radius, inner(w.trackFront)},
            {-w.wheelbase * 0.5f, w.radius, radius, inner(w.trackRear)}};
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::bodyShell(const CarRow& row) {
    return procedural::cachedMesh("body/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        std::vector<float> zs;
        std::vector<std::vector<Vec2>> rings;
        for (const Station& s : shellStations(f)) {
            zs.push_back(s.z);
            rings.push_back(shellRing(f, s));
        }
        MeshBuilder b;
        const std::vector<int> first = procedural::loft(b, zs, rings, true);
        const int m = static_cast<int>(rings.front().size());
        procedural::cap(b, first.front(), m, {0, 0, 1});
        procedural::cap(b, first.back(), m, {0, 0, -1});
        return b.build(row.id + " Body");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::archLiners(const CarRow& row) {
    return procedural::cachedMesh("liners/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        constexpr float kIn = 0.012f;  // m inside the well, clear of the shell
        MeshBuilder b;
        const std::vector<Station> stations = shellStations(f);
        for (const WheelArch& a : f.arches) {
            std::vector<float> zs;
            std::vector<std::vector<Vec2>> right;
            for (const Station& s : stations) {
                if (s.arch != &a) continue;
                // The roof of the well moves towards the wheel centre, so the
                // lining stays clear of the shell where the arch runs steep.
                const float dz = a.z - s.z, dy = a.centreY - f.openingTop(a, s.z), d = std::hypot(dz, dy);
                const float z = s.z + kIn * dz / d, wy = f.openingTop(a, s.z) + kIn * dy / d;
                const float w = f.halfWidth(s.z) - 0.02f, lo = f.floorAt(s.z) + 0.01f;
                // Under a roof that slopes down to clear the bonnet (wellRoof),
                // the lining slopes with it.
                const float xi = wellInnerX(f, s), xm = 0.5f * (xi + kIn + w);
                const std::array<Vec2, 5> deck = deckLine(f, s.z);
                const float top = f.openingTop(a, s.z);
                zs.push_back(z);
                right.push_back({{xi + kIn, lo},
                                 {xi + kIn, std::min(wy, wellRoof(deck, top, xi + kIn) - kIn)},
                                 {xm, std::min(wy, wellRoof(deck, top, xm) - kIn)},
                                 {w, wy}});
            }
            if (zs.size() < 2) continue;
            procedural::loft(b, zs, right, false, true);
            std::vector<std::vector<Vec2>> left;
            for (const auto& ring : right) {
                std::vector<Vec2> m;
                for (Vec2 p : ring) m.push_back({-p.x, p.y});
                left.push_back(m);
            }
            procedural::loft(b, zs, left, false, true);
            // The well's front and back walls, below the opening's ends (the
            // rear wells open backwards into the cut-away corners).
            for (float end : {1.0f, -1.0f}) {
                if (end < 0 && &a == &f.arches.back()) continue;
                // Overlapping the roof lining a little, so no paint shows between.
                const float z = a.z + end * (a.radius - kIn), lo = f.floorAt(z) - 0.005f, hi = a.centreY + 0.02f;
                const float x0 = a.innerX + kIn, x1 = f.halfWidth(z) - 0.015f;
                for (float side : {-1.0f, 1.0f}) {
                    const int p = b.vertex({side * x0, lo, z}), q = b.vertex({side * x1, lo, z});
                    const int r = b.vertex({side * x1, hi, z}), t = b.vertex({side * x0, hi, z});
                    b.quad(p, q, r, t, {0, 0, -end});
                }
            }
        }
        lineRearUnderside(b, f, stations, kIn);
        return b.build(row.id + " Arch Liners");
    });
}

// The driver's head sits under the front of the roof: just behind the top of
// the windscreen, a head's height under the roof, in the left seat. Taken
// from the cabin's own outline, so a mid-engined car whose cabin sits ahead
// of the wheelbase's middle is driven from inside it too.
Vec3 ProceduralMeshes::driverEye(const CarRow& row) {
    constexpr float kSeatX = -0.36f;         // m left of the centre line
    constexpr float kBelowRoof = 0.21f;      // m from the eye up to the roof
    constexpr float kBehindScreen = 0.06f;   // m from the windscreen's top back to the eye
    const float screenTop = noseZ(row) - cabinShapeOf(row).uB * row.body.length;
    return {kSeatX, heightsOf(row).roof - kBelowRoof, screenTop - kBehindScreen};
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::cabin(const CarRow& row) {
    return procedural::cachedMesh("cabin/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        std::vector<float> zs;
        std::vector<std::vector<Vec2>> rings;
        for (float u : cabinStations(row, f.cabin)) {
            zs.push_back(f.zAt(u));
            rings.push_back(cabinRing(f, f.cabin, u));
        }
        MeshBuilder b;
        procedural::loft(b, zs, rings, false);
        return b.build(row.id + " Cabin");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::glass(const CarRow& row) {
    return procedural::cachedMesh("glass/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const CabinShape& s = f.cabin;
        const std::vector<float> us = cabinStations(row, s);
        MeshBuilder b;
        const float axisY = f.h.beltLine - 0.2f;
        // Glass sits 12 mm proud of the cabin so it never fights the paint.
        auto lifted = [&](Vec2 p, float z) {
            const Vec3 q{p.x, p.y, z};
            return q + eng::normalized(q - Vec3{0, axisY, z}) * 0.012f;
        };
        // Side windows stop short of the screens' feet (A and C pillars) and
        // leave a B pillar just behind the middle of the cabin.
        const float sideFrom = s.uA + 0.45f * (s.uB - s.uA), sideTo = s.uD - 0.5f * (s.uD - s.uC);
        const float bPillar = s.uB + 0.55f * (s.uC - s.uB), halfPillar = 0.04f / row.body.length;
        for (size_t i = 0; i + 1 < us.size(); ++i) {
            const auto r0 = cabinRing(f, s, us[i]), r1 = cabinRing(f, s, us[i + 1]);
            const float z0 = f.zAt(us[i]), z1 = f.zAt(us[i + 1]);
            const float uMid = (us[i] + us[i + 1]) * 0.5f;
            std::vector<std::pair<int, int>> bands;
            if (uMid > sideFrom && uMid < sideTo && std::fabs(uMid - bPillar) > halfPillar)
                bands = {{1, 2}, {kCabinPoints - 3, kCabinPoints - 2}};
            if (uMid < s.uB || uMid > s.uC)  // windscreen or rear window
                for (int j = 4; j < kCabinPoints - 5; ++j) bands.push_back({j, j + 1});
            for (auto [j, j2] : bands) {
                const int a = b.vertex(lifted(r0[j], z0)), bb = b.vertex(lifted(r0[j2], z0));
                const int c = b.vertex(lifted(r1[j2], z1)), d = b.vertex(lifted(r1[j], z1));
                const Vec3 mid = (b.at(a) + b.at(c)) * 0.5f;
                b.quad(a, bb, c, d, mid - Vec3{0, axisY, mid.z});
            }
        }
        return b.build(row.id + " Glass");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::wing(const CarRow& row) {
    return procedural::cachedMesh("wing/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const float z = f.tail + 0.22f, w = row.body.width;
        const float postH = 0.22f, top = f.deck(z) + postH;
        MeshBuilder b;
        procedural::appendBox(b, {0, top + 0.02f, z}, {w * 0.86f, 0.04f, 0.30f});
        for (float side : {-1.0f, 1.0f})
            procedural::appendBox(b, {side * w * 0.3f, top - postH * 0.5f, z}, {0.05f, postH, 0.14f});
        return b.build(row.id + " Wing");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::lights(const CarRow& row, bool front) {
    return procedural::cachedMesh(std::string(front ? "head/" : "tail/") + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const EndFace e = endFace(f, front);
        const float z = front ? e.z + 0.005f : e.z - 0.005f;
        MeshBuilder b;
        // Head lights: narrow lamps out at the corners above the bumper;
        // tail lights: wider clusters with the boot lid's edge above them.
        const float y0 = e.at(kBumperHigh + 0.12f), y1 = e.at(front ? 0.82f : 0.86f);
        const float width = e.w * (front ? 0.34f : 0.42f), centre = e.w * (front ? 0.66f : 0.62f);
        for (float side : {-1.0f, 1.0f})
            procedural::appendBox(b, {side * centre, 0.5f * (y0 + y1), z}, {width, y1 - y0, 0.02f});
        return b.build(row.id + (front ? " Head Lights" : " Tail Lights"));
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::trim(const CarRow& row) {
    return procedural::cachedMesh("trim/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const std::vector<Station> stations = shellStations(f);
        MeshBuilder b;
        for (bool front : {true, false}) {
            const EndFace e = endFace(f, front);
            wrapBand(b, f, stations, front, e.at(kBumperLow), e.at(kBumperHigh));
            if (front) {
                // Grille between the lamps, and the intake under the bumper.
                facePlate(b, e, -0.42f * e.w, 0.42f * e.w, e.at(kBumperHigh + 0.08f), e.at(0.76f), 0.004f, true);
                facePlate(b, e, -0.6f * e.w, 0.6f * e.w, e.at(0.04f), e.at(kBumperLow - 0.05f), 0.004f, true);
            } else {
                // Diffuser across the bottom of the tail, between the cut-away corners.
                const float x = 0.95f * f.arches.back().innerX;
                facePlate(b, e, -x, x, e.floor + 0.008f, e.lo + 0.035f, 0.004f, false);
            }
        }
        return b.build(row.id + " Trim");
    });
}
