// The cloud techniques: the light direction they turn into the view, what
// they read from the environment, the effects that offer them, and on the GL
// device a puff spread about its centre in view space and a layer lying
// where its corners are, both shaded by the sky's colours.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/environment/CloudManager.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/environment/CloudTechniques.h"
#include "FloorViewFixture.h"

namespace {

TEST(CloudTangentLight, TheLightIsTakenThroughTheInverseViewAndNormalised) {
    matrix_t identity;
    matrix_t turned;  // a quarter turn about y: x goes to -z, z to x
    turned.set(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1);
    struct Case {
        const matrix_t* view;
        Point3D light;
        Point3D want;
    };
    const Case cases[] = {{&identity, Point3D(0, 3, 4), Point3D(0, 0.6f, 0.8f)},
                          // The inverse of the turn is its transpose: rows (0,0,1), (0,1,0), (-1,0,0).
                          {&turned, Point3D(2, 0, 0), Point3D(0, 0, 1)},
                          {&turned, Point3D(0, 0, 1), Point3D(-1, 0, 0)},
                          // A zero light stays zero: nothing is divided.
                          {&turned, Point3D(0, 0, 0), Point3D(0, 0, 0)}};
    for (const Case& c : cases) {
        const Point3D got = CloudTechnique::tangentLightDirection(*c.view, c.light);
        EXPECT_NEAR(got.x, c.want.x, 1e-5f);
        EXPECT_NEAR(got.y, c.want.y, 1e-5f);
        EXPECT_NEAR(got.z, c.want.z, 1e-5f);
    }
}

class CloudTechniquesTest : public FloorViewFixture {
protected:
    CloudTechniquesTest() : FloorViewFixture("cloud_techniques_cache") {}

    void SetUp() override {
        FloorViewFixture::SetUp();
        environment_.SetAmbientColor(Point3D(0.1f, 0.15f, 0.2f));
        environment_.SetDiffuseColor(Point3D(0.3f, 0.3f, 0.25f));
        environment_.SetHorizontColor(RGB_float{0.6f, 0.5f, 0.4f});
        environment_.SetSunLightDirectionDynamic(Point3D(0.0f, -1.0f, 0.0f));
        environment_.setBadWeatherFactor(0.0f);
    }

    // One cloud quad: the four corners at the positions given, with corner
    // offsets, the whole of the atlas and the cloud values (shade 2, opacity).
    ref_ptr<VertexBuffer> quad(const Point3D (&at)[4], float spread, float opacity) {
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "cloud", false, 2));
        vb->setVertexDescription(CloudManager::vertexLayout());
        vb->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
        EXPECT_TRUE(vb->Allocate(4));
        auto* out = static_cast<float*>(vb->LockVertices("cloud"));
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k) {
            const float v[11] = {at[k].x,
                                 at[k].y,
                                 at[k].z,
                                 corners[k][0] * spread,
                                 corners[k][1] * spread,
                                 0.5f * (corners[k][0] + 1),
                                 0.5f * (corners[k][1] + 1),
                                 2.0f,
                                 0.0f,
                                 0.0f,
                                 opacity};
            std::copy(std::begin(v), std::end(v), out + 11 * k);
        }
        vb->UnlockVertices();
        vb->Upload(false);
        return vb;
    }

    // Draws the quad from above the floor through the technique into a black target.
    ref_ptr<AbstractRenderTarget> draw(CloudTechnique& technique, const ref_ptr<VertexBuffer>& vb) {
        ref_ptr<AbstractRenderTarget> white = filled("atlas", 1.0f, 1.0f, 1.0f, 1.0f);
        ref_ptr<ManagedTexture2> atlas(new ManagedTexture2(ref_ptr<Texture>(white->getTexture(0).get())));
        EffectParams params;
        params.Set(EffectParams::TEXTURE_PARAM_0, atlas.get());
        ref_ptr<AbstractRenderTarget> out = filled("sky", 0.0f, 0.0f, 0.0f, 0.0f);
        viewFloorFromAbove();
        renderer_->beginScene();
        out->bind(false);
        technique.Begin();
        technique.FillBuffer(nullptr, params);
        if (technique.isBegun()) vb->drawRange(0, 4);
        technique.End();
        out->unbind(false);
        renderer_->endScene(false);
        return out;
    }

    // The shader's colour of a fully covering white texel seen level with the
    // camera (hazed three quarters toward the horizon), for a sunward lean.
    Point3D expected(float sunward, float badWeather) const {
        const float light = std::clamp(0.45f + 0.55f + 0.25f * sunward, 0.0f, 1.4f);
        const Point3D lit = environment_.GetAmbientColor() + environment_.GetDiffuseColor() * light;
        RGB_float h;
        environment_.GetHorizontColor(h);
        Point3D c = Point3D(h.r, h.g, h.b) * 0.75f + lit * 0.25f;
        const float grey = c.x * 0.3f + c.y * 0.5f + c.z * 0.2f;
        const Point3D toned(grey * 0.8f, grey * 0.85f, grey * 0.95f);
        return c + (toned - c) * (badWeather * 0.75f);
    }

    static void expectNear(const Point3D& got, const Point3D& want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 4.0f / 255.0f) << what;
        EXPECT_NEAR(got.y, want.y, 4.0f / 255.0f) << what;
        EXPECT_NEAR(got.z, want.z, 4.0f / 255.0f) << what;
    }

    Environment environment_;
};

TEST_F(CloudTechniquesTest, BeginReadsTheSkyLightAndClampsTheBadWeather) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    environment_.setBadWeatherFactor(1.0f);
    Cloud2DTechnique puffs;
    puffs.Init();
    ASSERT_TRUE(puffs.getShader());
    viewFloorFromAbove();
    puffs.Begin();
    EXPECT_TRUE(puffs.isBegun());
    puffs.End();
    const CloudLighting& l = puffs.getLighting();
    EXPECT_TRUE(l.ambient_color.compare(Point3D(0.1f, 0.15f, 0.2f)));
    EXPECT_TRUE(l.diffuse_color.compare(Point3D(0.3f, 0.3f, 0.25f)));
    EXPECT_TRUE(l.horizont_color.compare(Point3D(0.6f, 0.5f, 0.4f)));
    EXPECT_TRUE(l.light_dir.compare(Point3D(0.0f, 1.0f, 0.0f)));
    EXPECT_FLOAT_EQ(l.bad_weather, std::clamp(environment_.GetBadWeatherFactor(), 0.0f, 1.0f));
    const Point3D t = CloudTechnique::tangentLightDirection(l.model_view, l.light_dir);
    EXPECT_TRUE(l.tangent_light_dir.compare(t));
    const auto same = [](const matrix_t& a, const matrix_t& b) { return std::equal(a.m, a.m + 16, b.m); };
    EXPECT_TRUE(same(l.model_view, *renderer_->getViewMatrix()));
    EXPECT_TRUE(same(l.projection, *renderer_->getProjectionMatrix()));
}

TEST_F(CloudTechniquesTest, APuffSpreadsAboutItsCentreInViewSpace) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Cloud2DTechnique puffs;
    puffs.Init();
    ASSERT_TRUE(puffs.getShader());
    // All four corners at the floor's centre: only the view-space spread makes a quad.
    const Point3D centre[4] = {Point3D(0, 0, 0), Point3D(0, 0, 0), Point3D(0, 0, 0), Point3D(0, 0, 0)};
    ref_ptr<AbstractRenderTarget> out = draw(puffs, quad(centre, 3.0f, 1.0f));
    // At the centre the four corners' leans toward the sun cancel.
    expectNear(pixel(out, kSize / 2, kSize / 2), expected(0.0f, 0.0f), "centre");
    const Point3D beside = pixel(out, 1, 1);
    EXPECT_LT(beside.x + beside.y + beside.z, 3.0f / 255.0f);
    // Without cover nothing shows.
    const Point3D clear = pixel(draw(puffs, quad(centre, 3.0f, 0.0f)), kSize / 2, kSize / 2);
    EXPECT_LT(clear.x + clear.y + clear.z, 3.0f / 255.0f);
}

TEST_F(CloudTechniquesTest, OverTheFinishedPictureACloudShowsOnlyWhereTheSceneDepthIsTheSky) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Cloud2DTechnique puffs;
    puffs.Init();
    ASSERT_TRUE(puffs.getShader());
    // The scene's depth is a program-wide value: it goes back to none on every exit.
    struct Restore {
        ~Restore() { PostEffectEngine::last_screen_depth_ = nullptr; }
    } restore;
    const Point3D centre[4] = {Point3D(0, 0, 0), Point3D(0, 0, 0), Point3D(0, 0, 0), Point3D(0, 0, 0)};
    for (float depth : {1.0f, 0.5f}) {
        PostEffectEngine::last_screen_depth_ = filled("depth", depth, depth, depth, 1.0f)->getTexture(0);
        const Point3D got = pixel(draw(puffs, quad(centre, 3.0f, 1.0f)), kSize / 2, kSize / 2);
        if (depth == 1.0f)
            expectNear(got, expected(0.0f, 0.0f), "sky");
        else
            EXPECT_LT(got.x + got.y + got.z, 3.0f / 255.0f) << "in front of the sky";
    }
}

// With the scene's own depth bound under it, a cloud lies on the far plane and the depth test alone keeps it to
// the sky: the left half is sky (1), the right far ground (0.9999, behind the puff's own place over the floor but
// in front of the sky). The depth texture given to the program says ground everywhere, so a cloud that read it
// would show nowhere.
TEST_F(CloudTechniquesTest, UnderTheScenesBoundDepthACloudShowsOnlyOverTheSkyAndReadsNoDepth) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Cloud2DTechnique puffs;
    puffs.Init();
    ASSERT_TRUE(puffs.getShader());
    struct Restore {
        ~Restore() {
            PostEffectEngine::last_screen_depth_ = nullptr;
            CloudTechnique::sky_by_depth_test_ = false;
        }
    } restore;
    PostEffectEngine::last_screen_depth_ = filled("ground", 0.5f, 0.5f, 0.5f, 1.0f)->getTexture(0);
    RenderTargetDesc desc("sky and ground");
    desc.width = kSize;
    desc.height = kSize;
    desc.has_depth = true;
    ref_ptr<AbstractRenderTarget> out = renderer_->createRenderTarget();
    ASSERT_TRUE(out->create(desc));
    ref_ptr<AbstractRenderTarget> white = filled("atlas", 1.0f, 1.0f, 1.0f, 1.0f);
    ref_ptr<ManagedTexture2> atlas(new ManagedTexture2(ref_ptr<Texture>(white->getTexture(0).get())));
    EffectParams params;
    params.Set(EffectParams::TEXTURE_PARAM_0, atlas.get());
    // A puff spread over the whole view.
    const Point3D centre[4] = {Point3D(0, 0, 0), Point3D(0, 0, 0), Point3D(0, 0, 0), Point3D(0, 0, 0)};
    ref_ptr<VertexBuffer> vb = quad(centre, 30.0f, 1.0f);
    for (bool tested : {true, false}) {
        viewFloorFromAbove();
        renderer_->beginScene();
        out->bind(true);
        out->clear(0.0f, 0.0f, 0.0f, 0.0f);
        const D3DRECT right = {kSize / 2, 0, kSize, kSize};
        renderer_->getDevice()->Clear(1, &right, D3DCLEAR_ZBUFFER, 0, 0.9999f, 0);
        CloudTechnique::sky_by_depth_test_ = tested;
        puffs.Begin();
        puffs.FillBuffer(nullptr, params);
        if (puffs.isBegun()) vb->drawRange(0, 4);
        puffs.End();
        out->unbind(false);
        renderer_->endScene(false);
        const Point3D sky = pixel(out, kSize / 4, kSize / 2), ground = pixel(out, 3 * kSize / 4, kSize / 2);
        if (tested) {
            EXPECT_GT(sky.x + sky.y + sky.z, 0.3f) << "the cloud over the sky";
            EXPECT_LT(ground.x + ground.y + ground.z, 3.0f / 255.0f) << "behind the ground";
        } else {
            // Read from the program, the ground-only depth texture hides it everywhere.
            EXPECT_LT(sky.x + sky.y + sky.z, 3.0f / 255.0f) << "read, the depth texture hides the cloud";
        }
    }
}

TEST_F(CloudTechniquesTest, ALayerLiesWhereItsCornersAreAndGreysInBadWeather) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    CloudLayerTechnique layer;
    layer.Init();
    ASSERT_TRUE(layer.getShader());
    // The floor the camera looks down on is the plane y = 0.
    const Point3D sheet[4] = {Point3D(-2, 0, -2), Point3D(2, 0, -2), Point3D(2, 0, 2), Point3D(-2, 0, 2)};
    for (float badWeather : {0.0f, 1.0f}) {
        environment_.setBadWeatherFactor(badWeather);
        const float b = std::clamp(environment_.GetBadWeatherFactor(), 0.0f, 1.0f);
        // A sun straight above leans the whole layer half toward it; the spread is ignored.
        ref_ptr<AbstractRenderTarget> out = draw(layer, quad(sheet, 50.0f, 1.0f));
        // A layer covers at most 0.45 of what lies behind it; here a black target.
        expectNear(pixel(out, kSize / 2, kSize / 2), expected(0.5f, b) * 0.45f, "layer");
        const Point3D beside = pixel(out, 1, 1);
        EXPECT_LT(beside.x + beside.y + beside.z, 3.0f / 255.0f);
    }
}

TEST_F(CloudTechniquesTest, EachEffectOffersItsTechniqueForTheScenePassOnly) {
    CloudEffect puffs;
    puffs.Init(QS_MEDIUM);
    CloudLayerEffect layers;
    layers.Init(QS_MEDIUM);
    Technique* p = puffs.getSupportedTechnique(Effect::TT_FORWARD);
    Technique* l = layers.getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(dynamic_cast<Cloud2DTechnique*>(p), nullptr);
    ASSERT_NE(dynamic_cast<CloudLayerTechnique*>(l), nullptr);
    EXPECT_EQ(p->getTechniqueStage(), TS_SKY);
    EXPECT_EQ(l->getTechniqueStage(), TS_CLOUD_LAYERS);
    EXPECT_EQ(p->GetPriority(), 30);
    EXPECT_EQ(l->GetQuality(), QS_MEDIUM);
    EXPECT_EQ(puffs.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    EXPECT_EQ(layers.getSupportedTechnique(Effect::TT_ENVIRONMENT), nullptr);
    EXPECT_STREQ(puffs.GetName(), "CloudEffect");
    EXPECT_STREQ(layers.GetName(), "CloudLayerEffect");
}

}  // namespace
