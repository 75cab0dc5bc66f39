// The OpenGL renderer on a real window (Xvfb + Mesa's software renderer in
// CI): a small scene is drawn and the read-back pixels are checked. Skipped
// where no display or no OpenGL 3.3 context can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/GlRenderBackend.h"
#include "engine/backends/PngWriter.h"
#include "engine/backends/SdlWindow.h"
#include "engine/core/Engine.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Render.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UI.h"

using namespace eng;

namespace {

constexpr int kWidth = 640, kHeight = 360;

struct Rgb {
    float r = 0, g = 0, b = 0;  // 0..255
    float distance(const Rgb& o) const { return std::fabs(r - o.r) + std::fabs(g - o.g) + std::fabs(b - o.b); }
    float brightness() const { return (r + g + b) / 3; }
};

// One face of the box at a time: corners bottom-left, top-left, top-right,
// bottom-right as seen from outside, which is clockwise from the front.
std::shared_ptr<Mesh> boxMesh(Vec3 size) {
    auto mesh = std::make_shared<Mesh>("Box");
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<int> t;
    const Vec3 h = size * 0.5f;
    const Vec3 normals[6] = {Vec3::right(), Vec3::left(), Vec3::up(), Vec3::down(), Vec3::forward(), Vec3::back()};
    for (Vec3 nn : normals) {
        const Vec3 up = std::fabs(nn.y) > 0.5f ? Vec3::forward() * nn.y : Vec3::up();
        const Vec3 right = cross(up, -nn);
        const int base = static_cast<int>(v.size());
        for (Vec2 c : {Vec2{-1, -1}, Vec2{-1, 1}, Vec2{1, 1}, Vec2{1, -1}}) {
            v.push_back(scale(nn + right * c.x + up * c.y, h));
            n.push_back(nn);
            uv.push_back({c.x * 0.5f + 0.5f, c.y * 0.5f + 0.5f});
        }
        for (int k : {0, 1, 2, 0, 2, 3}) t.push_back(base + k);
    }
    mesh->setVertices(v);
    mesh->setNormals(n);
    mesh->setUv(uv);
    mesh->setTriangles(t);
    mesh->recalculateBounds();
    return mesh;
}

// A flat square facing up.
std::shared_ptr<Mesh> planeMesh(float side, float y = 0) {
    auto mesh = std::make_shared<Mesh>("Plane");
    const float h = side / 2;
    mesh->setVertices({{-h, y, -h}, {-h, y, h}, {h, y, h}, {h, y, -h}});
    mesh->setNormals({Vec3::up(), Vec3::up(), Vec3::up(), Vec3::up()});
    mesh->setUv({{0, 1}, {0, 1}, {1, 1}, {1, 1}});
    mesh->setTriangles({0, 1, 2, 0, 2, 3});
    mesh->recalculateBounds();
    return mesh;
}

GameObject& addMesh(Engine& engine, const std::string& name, std::shared_ptr<Mesh> mesh,
                    std::shared_ptr<Material> material, Vec3 position) {
    GameObject& o = engine.createObject(name);
    o.transform().setPosition(position);
    o.addComponent<MeshFilter>().sharedMesh = std::move(mesh);
    o.addComponent<MeshRenderer>().setMaterial(std::move(material));
    return o;
}

UIRect& addWidget(Engine& engine, const std::string& name, GameObject& parent, Vec2 centre, Vec2 size) {
    GameObject& o = engine.createObject(name, &parent.transform());
    auto& r = o.addComponent<UIRect>();
    r.anchorMin = r.anchorMax = {0, 0};
    r.anchoredPosition = centre;
    r.sizeDelta = size;
    return r;
}

class GlRenderBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WindowSettings ws;
        ws.width = kWidth;
        ws.height = kHeight;
        ws.vsync = false;
        ws.title = "drift renderer test";
        std::string error;
        window_ = SdlWindow::open(ws, error).release();
        if (!window_) {
            skipReason_ = new std::string("no window: " + error);
            return;
        }
        auto backend = GlRenderBackend::create(error);
        if (!backend) {
            skipReason_ = new std::string("no renderer: " + error);
            return;
        }
        backend_ = backend.release();
        backend_->setViewport(window_->drawableWidth(), window_->drawableHeight());
    }
    static void TearDownTestSuite() {
        delete backend_;  // its GL objects go before the context
        backend_ = nullptr;
        delete window_;
        window_ = nullptr;
    }

    void SetUp() override {
        if (!backend_) GTEST_SKIP() << (skipReason_ ? *skipReason_ : "no renderer");
        ScriptedInput::install(engine_).setScreenSize(window_->drawableWidth(), window_->drawableHeight());
        engine_.runFrame(0);  // the input's screen size is read at frame begin
    }

    // Draws what the engine holds and reads it back (RGBA, top row first).
    void render() {
        window_->pumpEvents();
        backend_->draw(engine_, RenderSystem::gather(engine_));
        pixels_ = window_->readPixels(w_, h_);
        window_->swapBuffers();
    }
    // Mean colour of the (2r+1)^2 pixels around a screen point (px, y up).
    Rgb at(Vec2 p, int r = 3) const {
        Rgb sum;
        int count = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int x = static_cast<int>(p.x) + dx, y = h_ - 1 - (static_cast<int>(p.y) + dy);
                if (x < 0 || y < 0 || x >= w_ || y >= h_) continue;
                const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 4;
                sum.r += pixels_[i];
                sum.g += pixels_[i + 1];
                sum.b += pixels_[i + 2];
                ++count;
            }
        if (count > 0) sum = {sum.r / static_cast<float>(count), sum.g / static_cast<float>(count), sum.b / static_cast<float>(count)};
        return sum;
    }
    // Pixels in a screen rectangle brighter than `level` on every channel.
    int brightPixels(const Rect& r, int level) const {
        int n = 0;
        for (int y = static_cast<int>(r.yMin()); y < static_cast<int>(r.yMax()); ++y)
            for (int x = static_cast<int>(r.xMin()); x < static_cast<int>(r.xMax()); ++x) {
                const int row = h_ - 1 - y;
                if (x < 0 || row < 0 || x >= w_ || row >= h_) continue;
                const std::size_t i = (static_cast<std::size_t>(row) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 4;
                if (pixels_[i] > level && pixels_[i + 1] > level && pixels_[i + 2] > level) ++n;
            }
        return n;
    }
    // Set DRIFT_RENDER_SHOTS to a folder to keep the frames for a look.
    void keep(const std::string& name) const {
        if (const char* dir = std::getenv("DRIFT_RENDER_SHOTS")) writePng(std::string(dir) + "/" + name + ".png", w_, h_, pixels_);
    }

    Camera& addCamera(Vec3 position, Vec3 target) {
        GameObject& cam = engine_.createObject("Camera");
        cam.transform().setPosition(position);
        cam.transform().lookAt(target);
        return cam.addComponent<Camera>();
    }
    void addSun() {
        GameObject& sun = engine_.createObject("Sun");
        sun.transform().setEulerAngles({40, -35, 0});
        auto& light = sun.addComponent<Light>();
        light.type = LightType::Directional;
        light.intensity = 1.1f;
    }

    Engine engine_;
    std::vector<std::uint8_t> pixels_;
    int w_ = 0, h_ = 0;
    static SdlWindow* window_;
    static GlRenderBackend* backend_;
    static std::string* skipReason_;
};

SdlWindow* GlRenderBackendTest::window_ = nullptr;
GlRenderBackend* GlRenderBackendTest::backend_ = nullptr;
std::string* GlRenderBackendTest::skipReason_ = nullptr;

// The scene of the brief look: a ground, one box per finish in the same
// paint, the sun, and a Chinese label on a dark plate.
TEST_F(GlRenderBackendTest, FinishesSkyAndChineseLabelShowInThePixels) {
    addMesh(engine_, "Ground", planeMesh(200), Material::create("Asphalt", Color(0.2f, 0.2f, 0.21f), Finish::Matte), {});
    const Finish finishes[4] = {Finish::Matte, Finish::Gloss, Finish::Metallic, Finish::Chrome};
    const float xs[4] = {-4.8f, -1.6f, 1.6f, 4.8f};
    for (int i = 0; i < 4; ++i)
        addMesh(engine_, "Box " + std::to_string(i), boxMesh({2.4f, 2.4f, 2.4f}),
                Material::create("Paint", Color(0.7f, 0.12f, 0.08f), finishes[i]), {xs[i], 1.2f, 0});
    addSun();
    Camera& camera = addCamera({0, 4.5f, -11}, {0, 1.0f, 0});

    GameObject& hud = engine_.createObject("HUD");
    hud.addComponent<Canvas>();
    UIRect& plate = addWidget(engine_, "Plate", hud, {160, 320}, {280, 60});
    plate.gameObject().addComponent<Image>().color = Color(0, 0, 0, 0.85f);
    UIRect& labelRect = addWidget(engine_, "Label", hud, {160, 320}, {260, 60});
    Text& label = labelRect.gameObject().addComponent<Text>();
    label.fontSize = 36;
    label.alignment = TextAlignment::MiddleLeft;
    label.text = "";
    render();
    const int emptyPlate = brightPixels(labelRect.screenRect(), 180);
    label.text = "飘移: 123";
    render();
    keep("finishes");

    // Each finish's box, on its sunlit top and its front face.
    Rgb faces[4], tops[4];
    for (int i = 0; i < 4; ++i) {
        const Vec3 front = camera.worldToScreenPoint({xs[i], 0.9f, -1.2f});
        const Vec3 top = camera.worldToScreenPoint({xs[i], 2.4f, -0.3f});
        faces[i] = at({front.x, front.y});
        tops[i] = at({top.x, top.y});
    }
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_GT(faces[i].distance(faces[j]) + tops[i].distance(tops[j]), 40.0f)
                << "finish " << i << " and finish " << j << " look alike";
    // Matte paint keeps its colour; the chrome mirror shows the sky and the
    // ground instead, so it is far less red.
    EXPECT_GT(faces[0].r, faces[0].g * 2.0f);
    EXPECT_LT(tops[3].r - tops[3].b, (tops[0].r - tops[0].b) * 0.6f) << "chrome should reflect a bluish sky";
    // Gloss: a clear coat adds reflected sky on the top the matte box lacks.
    EXPECT_GT(tops[1].b, tops[0].b + 8);

    const Rgb sky = at({kWidth * 0.75f, kHeight - 6.0f});
    EXPECT_GT(sky.brightness(), 80.0f) << "the sky is dark";
    EXPECT_GT(sky.b, sky.r) << "the sky is not blue";

    const int glyphs = brightPixels(labelRect.screenRect(), 180);
    EXPECT_EQ(emptyPlate, 0);
    EXPECT_GT(glyphs, 300) << "the label drew no glyphs";
    EXPECT_TRUE(backend_->hasChineseFont()) << "no Chinese font: install fonts-wqy-microhei (scripts/setup)";
    // The two Chinese characters come first on the left of the label.
    const Rect r = labelRect.screenRect();
    EXPECT_GT(brightPixels({r.x, r.y, 75, r.height}, 180), 100) << "no Chinese glyph pixels";
}

TEST_F(GlRenderBackendTest, MeshesUploadOnlyWhenTheirVersionMoves) {
    GameObject& box = addMesh(engine_, "Box", boxMesh({1, 1, 1}), Material::create("Paint", Color::red()), {0, 0.5f, 0});
    addCamera({0, 2, -5}, {0, 0.5f, 0});
    render();
    EXPECT_EQ(backend_->lastFrameStats().meshUploads, 1);
    render();
    EXPECT_EQ(backend_->lastFrameStats().meshUploads, 0) << "an unchanged mesh was uploaded again";
    // A dent: one vertex moves in place, and the version says so.
    Mesh& mesh = box.getComponent<MeshFilter>()->mesh();  // the object's own copy, as a dent makes
    render();
    EXPECT_EQ(backend_->lastFrameStats().meshUploads, 1) << "the object's own copy is a new mesh";
    mesh.writeVertex(0, mesh.vertices()[0] * 0.8f, mesh.normals()[0], mesh.uv()[0]);
    mesh.markChanged();
    render();
    EXPECT_EQ(backend_->lastFrameStats().meshUploads, 1);
    render();
    EXPECT_EQ(backend_->lastFrameStats().meshUploads, 0);
}

// A box is its own mirror image, so a box drawn with negative scale axes
// must look exactly like the plain one: same faces seen, same light on
// them, same shadow. An odd number of flipped axes turns the winding around
// on screen; culled as a plain mesh it would show its inside.
TEST_F(GlRenderBackendTest, MirroredMeshesLookLikeThePlainOnes) {
    addMesh(engine_, "Ground", planeMesh(200), Material::create("Asphalt", Color(0.5f, 0.5f, 0.5f), Finish::Matte), {});
    struct Case {
        const char* name;
        Vec3 scale;
    };
    const Case cases[] = {
        {"x mirrored", {-1, 1, 1}},
        {"y mirrored", {1, -1, 1}},
        {"two axes (a half turn)", {-1, -1, 1}},
        {"all three mirrored, stretched", {-1.5f, -1, -1}},
    };
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(&addMesh(engine_, cases[i].name, boxMesh({1.6f, 1.6f, 1.6f}),
                                 Material::create("Paint", Color(0.75f, 0.15f, 0.1f), Finish::Matte),
                                 {-4.5f + 3.0f * static_cast<float>(i), 0.8f, 0}));
    addSun();
    Camera& camera = addCamera({0, 4, -9}, {0, 0.5f, 0});
    auto probes = [&](int i) {
        const float x = -4.5f + 3.0f * static_cast<float>(i);
        const float half = 0.8f * std::fabs(cases[i].scale.x);
        const float towardsEye = x < 0 ? half : -half;
        return std::vector<Vec3>{{x, 0.8f, -0.8f}, {x, 1.6f, 0}, {x + towardsEye, 0.8f, 0}};
    };
    auto sample = [&] {
        std::vector<Rgb> out;
        for (int i = 0; i < 4; ++i)
            for (Vec3 p : probes(i)) {
                const Vec3 s = camera.worldToScreenPoint(p);
                out.push_back(at({s.x, s.y}, 1));
            }
        return out;
    };
    for (int i = 0; i < 4; ++i) boxes[static_cast<size_t>(i)]->transform().setLocalScale({std::fabs(cases[i].scale.x), 1, 1});
    render();
    const std::vector<Rgb> plain = sample();
    const std::vector<std::uint8_t> plainFrame = pixels_;
    for (int i = 0; i < 4; ++i) boxes[static_cast<size_t>(i)]->transform().setLocalScale(cases[i].scale);
    render();
    keep("mirrored");
    const std::vector<Rgb> mirrored = sample();
    // The whole frame, shadows included: only a few edge pixels may differ
    // (the mirrored faces are split along their other diagonal).
    int changed = 0;
    for (std::size_t i = 0; i + 2 < pixels_.size(); i += 4) {
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c) d += std::abs(int{pixels_[i + c]} - int{plainFrame[i + c]});
        if (d > 30) ++changed;
    }
    EXPECT_LT(changed, 20) << "pixels that changed when the boxes were mirrored";
    const char* faces[3] = {"front", "top", "side towards the eye"};
    for (int i = 0; i < 4; ++i)
        for (int f = 0; f < 3; ++f) {
            const size_t k = static_cast<size_t>(i * 3 + f);
            EXPECT_LT(mirrored[k].distance(plain[k]), 12.0f)
                << cases[i].name << ", " << faces[f] << ": " << mirrored[k].r << " " << mirrored[k].g << " "
                << mirrored[k].b << " where the plain box shows " << plain[k].r << " " << plain[k].g << " " << plain[k].b;
        }
}

// A mesh stretched or flattened by its object's scale is lit as the same
// shape built to that size: its normals follow the inverse scale, and a
// box flattened to a sheet (a zero scale axis) keeps its top lit.
TEST_F(GlRenderBackendTest, ScaledMeshesAreLitLikeMeshesBuiltToThatSize) {
    addMesh(engine_, "Ground", planeMesh(200), Material::create("Asphalt", Color(0.5f, 0.5f, 0.5f), Finish::Matte), {});
    struct Case {
        const char* name;
        Vec3 scale;
    };
    const Case cases[] = {
        {"long and low", {2.5f, 0.3f, 1}},
        {"tall and thin", {0.4f, 2, 0.6f}},
        {"flattened to a sheet", {1, 0, 1}},
        {"flattened and mirrored", {-1, 0, 1}},
    };
    const Vec3 unit{1.2f, 1.2f, 1.2f};
    auto size = [&](int i) {
        const Vec3 s = cases[i].scale;
        return scale(unit, {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    };
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 4; ++i) {
        GameObject& o = addMesh(engine_, cases[i].name, boxMesh(unit), Material::create("Paint", Color(0.75f, 0.15f, 0.1f), Finish::Gloss),
                                {-4.5f + 3.0f * static_cast<float>(i), 1.3f, 0});
        o.transform().setEulerAngles({0, 35, 0});
        boxes.push_back(&o);
    }
    addSun();
    Camera& camera = addCamera({0, 5, -9}, {0, 0.8f, 0});
    auto probes = [&](int i) {
        const Vec3 half = size(i) * 0.5f;
        const Transform& t = boxes[static_cast<size_t>(i)]->transform();
        const Quat q = t.rotation();
        return std::vector<Vec3>{t.position() + q * Vec3{0, half.y, 0}, t.position() + q * Vec3{0, 0, -half.z},
                                 t.position() + q * Vec3{half.x, 0, 0}};
    };
    auto sample = [&](int i) {
        std::vector<Rgb> out;
        for (Vec3 p : probes(i)) {
            const Vec3 s = camera.worldToScreenPoint(p);
            out.push_back(at({s.x, s.y}, 0));
        }
        return out;
    };
    std::vector<Rgb> built[4], scaled[4];
    for (int i = 0; i < 4; ++i)
        boxes[static_cast<size_t>(i)]->getComponent<MeshFilter>()->sharedMesh = boxMesh(size(i));
    render();
    for (int i = 0; i < 4; ++i) built[i] = sample(i);
    for (int i = 0; i < 4; ++i) {
        boxes[static_cast<size_t>(i)]->getComponent<MeshFilter>()->sharedMesh = boxMesh(unit);
        boxes[static_cast<size_t>(i)]->transform().setLocalScale(cases[i].scale);
    }
    render();
    keep("scaled");
    for (int i = 0; i < 4; ++i) scaled[i] = sample(i);
    const char* faces[3] = {"top", "front", "right side"};
    for (int i = 0; i < 4; ++i)
        for (int f = 0; f < (cases[i].scale.y > 0 ? 3 : 1); ++f) {
            const Rgb& a = scaled[i][static_cast<size_t>(f)];
            const Rgb& b = built[i][static_cast<size_t>(f)];
            EXPECT_LT(a.distance(b), 12.0f) << cases[i].name << ", " << faces[f] << ": " << a.r << " " << a.g << " " << a.b
                                            << " where the mesh built to size shows " << b.r << " " << b.g << " " << b.b;
        }
}

// Tinted glass is seen from both sides (the windscreen from the driver's
// seat, the side windows from outside): either way what lies behind it
// shows through, dimmed by the tint alike.
TEST_F(GlRenderBackendTest, GlassShowsWhatIsBehindItFromEitherSide) {
    addMesh(engine_, "Ground", planeMesh(200), Material::create("Asphalt", Color(0.3f, 0.3f, 0.3f), Finish::Matte), {});
    addMesh(engine_, "Wall", boxMesh({4, 3, 0.5f}), Material::create("Wall", Color(0.9f, 0.9f, 0.9f), Finish::Matte),
            {0, 1.5f, 3});
    addSun();
    Camera& camera = addCamera({0, 1.2f, -6}, {0, 1.2f, 0});
    const Vec3 centre = camera.worldToScreenPoint({0, 1.2f, 0});
    render();
    const Rgb direct = at({centre.x, centre.y});
    GameObject& pane = addMesh(engine_, "Pane", planeMesh(2), Material::create("Glass", Color(0.08f, 0.1f, 0.12f, 0.6f), Finish::Gloss),
                               {0, 1.2f, -2});
    struct Case {
        const char* name;
        float pitch;  // degrees about x: the up-facing square stood on its edge
    };
    const Case cases[] = {{"front towards the eye", -90}, {"back towards the eye", 90}};
    Rgb seen[2];
    for (int i = 0; i < 2; ++i) {
        pane.transform().setEulerAngles({cases[i].pitch, 0, 0});
        render();
        keep(std::string("glass_") + (i == 0 ? "front" : "back"));
        seen[i] = at({centre.x, centre.y});
        // The tint lets 40 % through: the wall's light must outweigh the glass's own.
        EXPECT_GT(seen[i].brightness(), direct.brightness() * 0.3f)
            << cases[i].name << ": " << seen[i].r << " " << seen[i].g << " " << seen[i].b << " through the glass, "
            << direct.brightness() << " without it";
        EXPECT_LT(seen[i].brightness(), direct.brightness() * 0.8f) << cases[i].name << ": the glass is not tinted";
    }
    EXPECT_LT(seen[0].distance(seen[1]), 30.0f) << "the two sides of the glass look different";
}

TEST_F(GlRenderBackendTest, ShadersCompileAsGlslEs300) {
    std::string error;
    EXPECT_TRUE(GlRenderBackend::compileAsGlslEs(error)) << error;
}

// A skid mark darkens the road under it; a puff of smoke shows in the air;
// both without a depth fight with the ground.
TEST_F(GlRenderBackendTest, SkidMarksAndParticlesDraw) {
    addMesh(engine_, "Ground", planeMesh(100), Material::create("Asphalt", Color(0.3f, 0.3f, 0.3f), Finish::Matte), {});
    auto mark = planeMesh(3, 0.0f);
    addMesh(engine_, "Skid", mark, Material::create("Skidmarks", Color(0.04f, 0.04f, 0.04f, 0.6f), Finish::Matte),
            {-2, 0, 0});
    addSun();
    Camera& camera = addCamera({0, 5, -8}, {0, 0, 0});
    GameObject& smoke = engine_.createObject("Smoke");
    smoke.transform().setPosition({2.5f, 1.5f, 0});
    auto& particles = smoke.addComponent<ParticleSystem>();
    particles.startSpeed = 0;
    particles.startSize = 1.5f;
    particles.startLifetime = 10;
    particles.startColor = Color(0.9f, 0.9f, 0.9f, 0.9f);
    particles.emissionRate = 0;
    particles.emit(1);
    particles.simulate(0.5f);  // past the fade-in
    render();
    keep("skid_particles");
    const Vec3 onMark = camera.worldToScreenPoint({-2, 0, 0});
    const Vec3 offMark = camera.worldToScreenPoint({-2, 0, 3});
    EXPECT_LT(at({onMark.x, onMark.y}).brightness(), at({offMark.x, offMark.y}).brightness() * 0.7f);
    const Vec3 puff = camera.worldToScreenPoint({2.5f, 1.5f, 0});
    const Vec3 beside = camera.worldToScreenPoint({4.5f, 1.5f, 0});
    EXPECT_GT(at({puff.x, puff.y}).brightness(), at({beside.x, beside.y}).brightness() + 20);
    EXPECT_EQ(backend_->lastFrameStats().particles, 1);
}

// A view drawn far out on a track looks as it does at the origin. Tracks
// run to 9 km and more, where a float steps in about a millimetre; from the
// driver's seat the dashboard is half a metre away, so the eye's position
// has to be taken off before the big coordinates meet the view: composed on
// the GPU as world x view, a box half a metre ahead moved by millimetres
// (several pixels at this lens) with the offset. Every position here is
// exact at every offset (dyadic steps above the offset's float step) and the
// view turns by the same bits each time, so the eye sees exactly the same
// scene: a small box and a puff of smoke ahead, looked at slantwise.
TEST_F(GlRenderBackendTest, AViewFarFromTheOriginDrawsLikeTheSameViewAtTheOrigin) {
    addSun();
    GameObject& box = addMesh(engine_, "Box", boxMesh({0.0625f, 0.0625f, 0.0625f}),
                              Material::create("Paint", Color(0.8f, 0.1f, 0.1f), Finish::Gloss), {});
    GameObject& smoke = engine_.createObject("Smoke");
    auto& particles = smoke.addComponent<ParticleSystem>();
    particles.startSpeed = 0;
    particles.startSize = 0.03125f;
    particles.startLifetime = 100;
    particles.startColor = Color(0.1f, 0.1f, 0.1f, 0.9f);
    particles.emissionRate = 0;
    Camera& camera = addCamera({}, {0, 0, 1});
    camera.fieldOfView = 20;
    camera.nearClip = 0.05f;
    camera.farClip = 2000;
    const Vec3 eye{0, 1, 0}, boxAt{0.25f, 1.125f, 0.4375f}, puffAt{0.1875f, 1.0625f, 0.46875f};  // m from `at`
    const Quat look = lookRotation(boxAt - eye, Vec3::up());
    auto draw = [&](Vec3 at, bool shown) {
        camera.transform().setPositionAndRotation(at + eye, look);
        box.transform().setPosition(at + (shown ? boxAt : Vec3{0, 1, -4}));
        smoke.transform().setPosition(at + (shown ? puffAt : Vec3{0, 1, -4}));
        particles.clear();
        particles.emit(1);
        particles.simulate(0.5f);  // past the fade-in
        render();
        return pixels_;
    };
    // Pixels of the box and the puff: those unlike the empty view (the sky
    // and the ground's tone depend on the view direction alone).
    const std::vector<std::uint8_t> empty = draw({}, false);
    auto silhouette = [&](Vec3 at) {
        const std::vector<std::uint8_t> p = draw(at, true);
        std::vector<bool> out(p.size() / 4);
        for (std::size_t i = 0; i < out.size(); ++i)
            for (int c = 0; c < 3; ++c) out[i] = out[i] || std::abs(p[4 * i + c] - empty[4 * i + c]) > 40;
        return out;
    };
    const std::vector<bool> origin = silhouette({});
    keep("far_origin");
    const long shown = std::count(origin.begin(), origin.end(), true);
    ASSERT_GT(shown, 2000) << "the box and the puff are not in view";
    // m: along each axis, to the end of the longest track and past it.
    const Vec3 offsets[] = {{9000, 0, 0}, {0, 0, 9000}, {0, 9000, 0}, {-20000, 0, 20000}, {20000, 4000, -20000}};
    for (const Vec3 offset : offsets) {
        const std::vector<bool> far = silhouette(offset);
        long changed = 0;
        for (std::size_t i = 0; i < far.size(); ++i) changed += far[i] != origin[i];
        EXPECT_LE(changed, shown / 200) << "at " << offset.x << ", " << offset.y << ", " << offset.z << ": " << changed
                                        << " of " << shown << " pixels of the box and the puff moved";
    }
    keep("far_last");
}

// A skid mark laid across a painted line lies over it from wherever it is
// seen: a long centre line reaching far down the road, and a mark across
// it laid down after it (as a car's marks come after the track's paint).
TEST_F(GlRenderBackendTest, SkidMarksLieOverThePaintFromEveryView) {
    addMesh(engine_, "Ground", planeMesh(400), Material::create("Asphalt", Color(0.3f, 0.3f, 0.3f), Finish::Matte), {});
    auto line = std::make_shared<Mesh>("Centre Line");
    line->setVertices({{-0.5f, 0.005f, -1}, {-0.5f, 0.005f, 200}, {0.5f, 0.005f, 200}, {0.5f, 0.005f, -1}});
    line->setNormals({Vec3::up(), Vec3::up(), Vec3::up(), Vec3::up()});
    line->setUv({{0, 1}, {0, 1}, {1, 1}, {1, 1}});
    line->setTriangles({0, 1, 2, 0, 2, 3});
    line->recalculateBounds();
    addMesh(engine_, "Paint", line, Material::create("Line White", Color(0.92f, 0.92f, 0.9f, 0.92f), Finish::Matte), {});
    addMesh(engine_, "Skid", planeMesh(2, 0.02f), Material::create("Skidmarks", Color(0.02f, 0.02f, 0.02f, 0.8f), Finish::Matte),
            {});
    addSun();
    Camera& camera = addCamera({0, 3, -8}, {0, 0, 0});
    struct View {
        const char* name;
        Vec3 eye;
    };
    const View views[] = {{"along the line", {0, 3, -8}}, {"looking back down it", {0, 3, 8}}, {"from the side", {8, 3, 0.5f}}};
    for (const View& v : views) {
        camera.transform().setPosition(v.eye);
        camera.transform().lookAt({0, 0, 0});
        render();
        const Vec3 crossing = camera.worldToScreenPoint({0, 0.02f, 0});
        const Vec3 paint = camera.worldToScreenPoint({0, 0.005f, 3});
        EXPECT_LT(at({crossing.x, crossing.y}).brightness(), at({paint.x, paint.y}).brightness() * 0.5f)
            << v.name << ": the paint covers the skid mark";
    }
}

// Widgets: a needle turned by its transform (negative z sweeps clockwise,
// as the rev counter drives it), a faded group, a slider's fill and a
// pressed button.
TEST_F(GlRenderBackendTest, WidgetsRotateFadeFillAndPress) {
    GameObject& hud = engine_.createObject("HUD");
    hud.addComponent<Canvas>();
    UIRect& needle = addWidget(engine_, "Needle", hud, {160, 180}, {10, 100});
    needle.pivot = {0.5f, 0};
    needle.gameObject().addComponent<Image>().color = Color(1, 1, 0);
    needle.setEulerAngles({0, 0, -90});

    GameObject& group = engine_.createObject("Faded", &hud.transform());
    group.addComponent<CanvasGroup>().alpha = 0;
    UIRect& hidden = addWidget(engine_, "Hidden", group, {400, 300}, {60, 60});
    hidden.gameObject().addComponent<Image>().color = Color::white();

    UIRect& sliderRect = addWidget(engine_, "Slider", hud, {450, 100}, {300, 40});
    auto& slider = sliderRect.gameObject().addComponent<Slider>();
    slider.setValue(0.5f);

    UIRect& buttonRect = addWidget(engine_, "Button", hud, {560, 280}, {120, 60});
    buttonRect.gameObject().addComponent<Image>().color = Color::white();
    buttonRect.gameObject().addComponent<Button>();

    render();
    keep("widgets");
    const Rgb right = at({200, 180}), up = at({160, 220});
    EXPECT_GT(right.r, 200) << "the needle did not turn clockwise";
    EXPECT_LT(up.r, 60) << "the needle still points up";
    EXPECT_LT(at({400, 300}).brightness(), 40) << "a group at alpha 0 still shows";
    const Rect s = sliderRect.screenRect();
    const Rgb filled = at({s.x + s.width * 0.25f, s.center().y}, 1);
    const Rgb empty = at({s.x + s.width * 0.8f, s.center().y}, 1);
    EXPECT_GT(filled.distance(empty), 60) << "the slider shows no fill up to its value";
    const Rgb released = at({560, 280}, 1);

    // The mouse, and fingers however many came before them: the input
    // numbers each new finger of a session afresh, so the tenth touch is 10.
    for (int pointer : {UISystem::kMousePointerId, 1, 10, 250}) {
        UISystem::of(engine_).pointerDown(pointer, {560, 280});
        render();
        const Rgb pressed = at({560, 280}, 1);
        EXPECT_LT(pressed.brightness(), released.brightness() - 10)
            << "a button pressed by pointer " << pointer << " looks the same";
        UISystem::of(engine_).pointerUp(pointer, {560, 280});
        render();
        EXPECT_NEAR(at({560, 280}, 1).brightness(), released.brightness(), 2)
            << "a button released by pointer " << pointer << " still looks pressed";
    }
}

}  // namespace
