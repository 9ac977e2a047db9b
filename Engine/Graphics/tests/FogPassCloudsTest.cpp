// The fog pass draws the clouds: after the fogged (here plainly copied)
// picture is written, the current cloud entity's puffs go over it where the
// scene's depth is the sky, and nowhere without a cloud entity.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <list>
#include <vector>

#include "Renderer/ManagedTexture2.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Cloud.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/CloudRenderer.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/techniques/environment/CloudTechniques.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/tests/GlTechniqueSupport.h"
#include "PostChainFixture.h"

namespace {

constexpr int kW = 32, kH = 16;

// The camera at the origin looks level along -z through a 90-degree view (planes 1 and 1000); one white puff of
// half-size 100 stands 500 ahead, covering columns 13 to 19 and rows 7 to 9. The scene's depth is the sky (1) in
// the left half and ground (0.5) in the right; the picture is an even (0.2, 0.4, 0.6) under a white horizon.
class FogPassCloudsTest : public PostChainFixture {
protected:
    void SetUp() override {
        start(kW, kH, {new FogPostEffect(), new CloudEffect(), new CloudLayerEffect()});
        const matrix_t projection = perspective(1.0f, 1000.0f);
        renderer_->setProjectionMatrix(&projection);
        const matrix_t level;
        renderer_->setCameraMatrix(&level);
        saved_brightness_ = Cloud::brightness_;
        Cloud::brightness_ = 1.0f;
        // A sky mode without its sky and no fog of the effect's own: the pass copies the picture.
        environment_.SetSkyRenderMode(Environment::SKY_BOX);
        environment_.SetHorizontColor(RGB_float{1.0f, 1.0f, 1.0f});
        effect(FogPostEffect::kName)->getEffectParams().Set(FogPostEffect::kDensity, 0.0f);

        setSource(std::vector<Rgb>(kW * kH, Rgb{1, 1, 1}));
        atlas_ = new ManagedTexture2(ref_ptr<Texture>(source_.get()));
        std::vector<Rgb> depth(kW * kH);
        for (int i = 0; i < kW * kH; ++i) depth[i] = (i % kW) < kW / 2 ? Rgb{1, 1, 1} : Rgb{0.5f, 0.5f, 0.5f};
        setSource(depth);
        PostEffectEngine::last_screen_depth_ = source_;
        PostEffectEngine::last_screen_linear_depth_ = source_;
        setSource(std::vector<Rgb>(kW * kH, Rgb{0.2f, 0.4f, 0.6f}));
    }
    void TearDown() override {
        clouds_ = nullptr;
        atlas_ = nullptr;
        Cloud::brightness_ = saved_brightness_;
        PostEffectEngine::last_screen_linear_depth_ = nullptr;
        // The chain's scene and target some tests set.
        PostEffectEngine::chain_scene_ = nullptr;
        PostEffectEngine::current_target_ = nullptr;
        PostChainFixture::TearDown();
    }

    // A scene target of the picture's size whose depth holds the far plane on the left half and `rightDepth` on the
    // right, where ground stands.
    ref_ptr<AbstractRenderTarget> sceneWithGroundOnTheRight(float rightDepth) {
        ref_ptr<AbstractRenderTarget> scene = gl_technique_test::depthTarget(*renderer_, "scene with depth", kW, kH);
        if (!scene) return scene;
        renderer_->beginScene();
        scene->bind(true);
        scene->clear(0.0f, 0.0f, 0.0f, 1.0f);
        const D3DRECT right = {kW / 2, 0, kW, kH};
        renderer_->getDevice()->Clear(1, &right, D3DCLEAR_ZBUFFER, 0, rightDepth, 0);
        scene->unbind(true);
        renderer_->endScene(false);
        return scene;
    }

    // The cloud entity with its manager and renderers, its generated field taken away and one puff ahead.
    void makeClouds() {
        clouds_ = new CloudEntity();
        clouds_->generateClouds(1300.0f);
        CloudManager& manager = *clouds_->getManager();
        for (Cloud* c : std::vector<Cloud*>(manager.getClouds())) manager.removeCloud(c);
        for (CloudLayer* l : std::list<CloudLayer*>(manager.getLayers())) manager.removeLayer(l);
        ASSERT_NE(CloudManager::buffy_renderer_, nullptr);
        CloudManager::buffy_renderer_->setTexture(atlas_);
        auto* puff = new CloudBuffy(3);
        puff->setPosition(Point3D(0.0f, 0.0f, -500.0f));
        puff->setCenter(puff->getPosition());
        puff->setOpacity(1.0f);
        puff->setVisible(true);
        clouds_->addCloud_D(puff);
        ref_ptr<PositionCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
        camera->LookAt(Point3D(0, 0, 0), Point3D(0, 0, -10));
        camera->setFOV(90.0f);
        camera->CalculateFrustum(1.0f);
        clouds_->UpdateFromCamera(camera.get());
        ASSERT_EQ(manager.getDrawList().size(), 1u);
    }

    static std::array<int, 3> at(const std::vector<uint8_t>& picture, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
        return {picture[i], picture[i + 1], picture[i + 2]};
    }
    static int difference(const std::array<int, 3>& a, const std::array<int, 3>& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    }

    Environment environment_;
    ref_ptr<ManagedTexture2> atlas_;
    ref_ptr<CloudEntity> clouds_;
    float saved_brightness_ = 1.0f;
};

TEST_F(FogPassCloudsTest, ThePassDrawsTheCloudsOverThePictureWhereTheSkyShows) {
    const std::array<int, 3> picture = {51, 102, 153};
    const std::vector<uint8_t> without = apply(FogPostEffect::kName);
    ASSERT_EQ(without.size(), size_t(kW * kH * 3));
    EXPECT_LE(difference(at(without, 14, 8), picture), 3) << "no cloud entity, no clouds";

    makeClouds();
    const std::vector<uint8_t> with = apply(FogPostEffect::kName);
    ASSERT_EQ(with.size(), without.size());
    EXPECT_GT(difference(at(with, 14, 8), picture), 60) << "the puff over the sky";
    EXPECT_GT(at(with, 14, 8)[0], picture[0]) << "lit toward the white horizon";
    EXPECT_LE(difference(at(with, 17, 8), picture), 3) << "the puff behind the ground is hidden";
    EXPECT_LE(difference(at(with, 3, 8), picture), 3) << "the sky beside the puff";
    EXPECT_LE(difference(at(with, 14, 2), picture), 3) << "the sky above the puff";

    // With the clouds' draw switch off the pass leaves them out.
    CloudEntity::draw_switch_ = 0;
    const std::vector<uint8_t> off = apply(FogPostEffect::kName);
    CloudEntity::draw_switch_ = 1;
    ASSERT_EQ(off.size(), without.size());
    EXPECT_LE(difference(at(off, 14, 8), picture), 3);
}

// In the engine's chain the scene's own depth goes under the clouds for the depth test, and comes off again.
TEST_F(FogPassCloudsTest, TheScenesDepthIsBoundUnderTheCloudsAndTakenOffAfter) {
    // The right half's ground lies so far off that the program's own comparison, which keeps a little short of
    // the far plane, would take it for sky; the depth test keeps the clouds to the far plane itself.
    ref_ptr<AbstractRenderTarget> scene = sceneWithGroundOnTheRight(0.9999995f);
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->getDepthTexture().valid());
    // The program is given a depth texture of sky everywhere: the ground's half is kept clear by the test alone.
    std::vector<Rgb> sky(kW * kH, Rgb{1, 1, 1});
    setSource(sky);
    const ref_ptr<Texture2> skyTexture = source_;
    setSource(std::vector<Rgb>(kW * kH, Rgb{0.2f, 0.4f, 0.6f}));
    makeClouds();
    const std::array<int, 3> picture = {51, 102, 153};
    for (bool chain : {true, false}) {
        PostEffectEngine::chain_scene_ = chain ? scene.get() : nullptr;
        PostEffectEngine::current_target_ = chain ? out_.get() : nullptr;
        PostEffectEngine::last_screen_depth_ = chain ? scene->getDepthTexture() : skyTexture;
        const std::vector<uint8_t> with = apply(FogPostEffect::kName);
        ASSERT_EQ(with.size(), size_t(kW * kH * 3));
        EXPECT_GT(difference(at(with, 14, 8), picture), 60) << "the puff over the sky, chain " << chain;
        if (chain) {
            EXPECT_LE(difference(at(with, 17, 8), picture), 3) << "the puff behind the ground is hidden";
            EXPECT_FALSE(scene->isDepthBound()) << "the scene's depth is taken off after the clouds";
        } else {
            EXPECT_GT(difference(at(with, 17, 8), picture), 60) << "read, the sky-only texture shows the puff";
        }
    }
}

// Under the chain's depth test the cloud sheets go into a target of a quarter of the picture's size, which is
// then laid over the sky alone; the puffs are drawn at full size as before. An even sheet above the camera shows
// as it does drawn straight over the picture, and the ground keeps its own colour.
TEST_F(FogPassCloudsTest, UnderTheChainTheSheetsAreDrawnAtAQuarterSizeAndLaidOverTheSky) {
    ref_ptr<AbstractRenderTarget> scene = sceneWithGroundOnTheRight(0.5f);
    ASSERT_TRUE(scene);
    makeClouds();
    // One sheet 300 above the camera, ahead of it, over the upper rows of the view.
    CloudManager& manager = *clouds_->getManager();
    ASSERT_NE(CloudManager::layer_renderer_, nullptr);
    CloudManager::layer_renderer_->setTexture(atlas_);
    auto* sheet = new CloudLayer(4);
    sheet->setPosition(Point3D(0.0f, 300.0f, -600.0f));
    sheet->setSize(3000.0f);
    sheet->setOpacity(1.0f);
    sheet->setVisible(true);
    manager.addLayer(sheet);
    ref_ptr<PositionCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->LookAt(Point3D(0, 0, 0), Point3D(0, 0, -10));
    camera->setFOV(90.0f);
    camera->CalculateFrustum(1.0f);
    clouds_->UpdateFromCamera(camera.get());
    FogPostTechnique* fog = technique<FogPostTechnique>("FogPostTechnique(QS_MEDIUM)");
    ASSERT_NE(fog, nullptr);

    // Without the chain the sheet is drawn straight over the picture, reading the depth texture.
    const std::vector<uint8_t> straight = apply(FogPostEffect::kName);
    EXPECT_EQ(fog->getLayerTarget(), nullptr) << "no target of the sheets' own outside the chain";
    const std::array<int, 3> picture = {51, 102, 153};
    ASSERT_GT(difference(at(straight, 4, 2), picture), 30) << "the sheet shows over the sky";

    PostEffectEngine::chain_scene_ = scene.get();
    PostEffectEngine::current_target_ = out_.get();
    PostEffectEngine::last_screen_depth_ = scene->getDepthTexture();
    for (int repeat = 0; repeat < 2; ++repeat) {
        const std::vector<uint8_t> aside = apply(FogPostEffect::kName);
        ASSERT_EQ(aside.size(), straight.size());
        AbstractRenderTarget* target = fog->getLayerTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->getDesc().width, uint32_t(kW / 4));
        EXPECT_EQ(target->getDesc().height, uint32_t(kH / 4));
        for (int x : {2, 4, 6})
            EXPECT_LE(difference(at(aside, x, 2), at(straight, x, 2)), 6)
                << "the sheet at " << x << ", draw " << repeat;
        EXPECT_LE(difference(at(aside, 24, 2), picture), 3) << "the sheet behind the ground is hidden";
        EXPECT_FALSE(scene->isDepthBound()) << "the scene's depth is taken off after the clouds";
    }
}

// Drawn straight into the back buffer, of the scene's size, the pass lays the sheets over the sky the same way,
// through the scene's depth bound there; a scene of another size leaves them to the full-size drawing.
TEST_F(FogPassCloudsTest, OnTheScreenTheSheetsAreLaidOverTheSkyWhenTheBackBufferHasTheScenesSize) {
    ASSERT_EQ(renderer_->getScreenWidth(), kW);
    ASSERT_EQ(renderer_->getScreenHeight(), kH);
    makeClouds();
    FogPostTechnique* fog = technique<FogPostTechnique>("FogPostTechnique(QS_MEDIUM)");
    ASSERT_NE(fog, nullptr);
    for (int size : {kW * 2, kW}) {
        ref_ptr<AbstractRenderTarget> scene =
            gl_technique_test::depthTarget(*renderer_, "scene with depth", size, size == kW ? kH : kH * 2);
        ASSERT_TRUE(scene);
        PostEffectEngine::chain_scene_ = scene.get();
        PostEffectEngine::current_target_ = nullptr;
        PostEffectEngine::last_screen_depth_ = scene->getDepthTexture();
        renderer_->beginScene();
        effect(FogPostEffect::kName)->apply();
        renderer_->endScene(false);
        if (size == kW) {
            ASSERT_NE(fog->getLayerTarget(), nullptr) << "the sheets went aside";
            EXPECT_EQ(fog->getLayerTarget()->getDesc().width, uint32_t(kW / 4));
        } else {
            EXPECT_EQ(fog->getLayerTarget(), nullptr) << "a scene of another size than the back buffer";
        }
        EXPECT_FALSE(scene->isDepthBound());
    }
}

}  // namespace

namespace {

// The sheets' quads as the cloud buffer holds them: four corners of eleven floats, position first.
std::vector<float> quads(const std::vector<std::array<Point3D, 4>>& corners) {
    std::vector<float> out;
    for (const std::array<Point3D, 4>& quad : corners)
        for (const Point3D& p : quad) {
            const float v[cloud_vertex::kFloats] = {p.x, p.y, p.z, 0, 0, 0, 0, 1, 0, 0, 1};
            out.insert(out.end(), v, v + cloud_vertex::kFloats);
        }
    return out;
}

// A level sheet at height y from z0 to z1 (ahead while positive) and x from -half to half.
std::array<Point3D, 4> sheet(float y, float z0, float z1, float half) {
    return {Point3D(-half, y, z0), Point3D(-half, y, z1), Point3D(half, y, z1), Point3D(half, y, z0)};
}

// Through the 90-degree view of the camera at the origin looking along +z, a sheet's screen bounds are the
// projection of its corners; a part behind the eye reaches the view's edge on its side, and a sheet wholly
// behind it has none.
TEST(FogPassSheetBoundsTest, TheBoundsAreTheProjectedCornersCutWhereTheSheetPassesBehindTheEye) {
    const matrix_t projection = perspective(1.0f, 1000.0f);
    struct Case {
        const char* what;
        std::vector<std::array<Point3D, 4>> sheets;
        bool any;
        Point4D bounds;
    };
    const Case cases[] = {
        // y = 100 over z from 200 to 400: clip y = 100 / 200 = 0.5 to 100 / 400 = 0.25; x to +-50 / 200.
        {"ahead, above", {sheet(100.0f, 200.0f, 400.0f, 50.0f)}, true, Point4D(-0.25f, 0.25f, 0.25f, 0.5f)},
        {"two ahead",
         {sheet(100.0f, 200.0f, 400.0f, 50.0f), sheet(-100.0f, 500.0f, 1000.0f, 100.0f)},
         true,
         Point4D(-0.25f, -0.2f, 0.25f, 0.5f)},
        // From behind the eye to 400 ahead: up to the view's top edge and across it near the eye.
        {"overhead, past the eye", {sheet(100.0f, -200.0f, 400.0f, 50.0f)}, true, Point4D(-1.0f, 0.25f, 1.0f, 1.0f)},
        {"wholly behind", {sheet(100.0f, -200.0f, -400.0f, 50.0f)}, false, Point4D()},
        {"none", {}, false, Point4D()},
    };
    for (const Case& c : cases) {
        const std::vector<float> v = quads(c.sheets);
        Point4D bounds;
        const bool any = FogPostTechnique::sheetBounds(v.data(), static_cast<int>(v.size() / cloud_vertex::kFloats),
                                                       projection, bounds);
        EXPECT_EQ(any, c.any) << c.what;
        if (any && c.any) {
            EXPECT_NEAR(bounds.x, c.bounds.x, 1e-3f) << c.what;
            EXPECT_NEAR(bounds.y, c.bounds.y, 1e-3f) << c.what;
            EXPECT_NEAR(bounds.z, c.bounds.z, 1e-3f) << c.what;
            EXPECT_NEAR(bounds.w, c.bounds.w, 1e-3f) << c.what;
        }
    }
}

// The bounds become whole pixels of the viewport's part of the target, from its top, eight pixels wider on
// every side and cut to the viewport's part.
TEST(FogPassSheetBoundsTest, TheRegionIsTheBoundsPixelsWidenedAndKeptInsideTheViewport) {
    struct Case {
        const char* what;
        Point4D bounds, region;
        bool any;
        Point4D pixels;
    };
    const Case cases[] = {
        {"the whole view", Point4D(-1, -1, 1, 1), Point4D(0, 0, 1, 1), true, Point4D(0, 0, 1280, 720)},
        // The upper half of the screen, the middle half across: rows 0 to 360 and 8 more, columns 320 - 8 on.
        {"the upper half", Point4D(-0.5f, 0, 0.5f, 1), Point4D(0, 0, 1, 1), true, Point4D(312, 0, 656, 368)},
        // The right half of a split screen: its own upper quarter.
        {"a split screen's right half", Point4D(-1, 0.5f, 1, 1), Point4D(0.5f, 0, 0.5f, 1), true,
         Point4D(640, 0, 640, 188)},
        {"a point", Point4D(0.5f, 0.5f, 0.5f, 0.5f), Point4D(0, 0, 1, 1), true, Point4D(952, 172, 16, 16)},
    };
    for (const Case& c : cases) {
        Point4D pixels;
        EXPECT_EQ(FogPostTechnique::sheetRegion(c.bounds, c.region, 1280, 720, pixels), c.any) << c.what;
        EXPECT_FLOAT_EQ(pixels.x, c.pixels.x) << c.what;
        EXPECT_FLOAT_EQ(pixels.y, c.pixels.y) << c.what;
        EXPECT_FLOAT_EQ(pixels.z, c.pixels.z) << c.what;
        EXPECT_FLOAT_EQ(pixels.w, c.pixels.w) << c.what;
    }
}

}  // namespace
