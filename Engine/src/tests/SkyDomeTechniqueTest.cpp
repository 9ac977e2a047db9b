// The sky dome technique: the shader it picks per render mode, the camera it
// draws the dome with, and on the GL device the dome's colours drawn behind a
// near far plane wherever the camera moves sideways.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/environment/Environment.h"
#include "Engine/environment/SkyDome.h"
#include "Engine/gfx/techniques/environment/SkyDomeTechnique.h"
#include "FloorViewFixture.h"

namespace {

// The bloom flag picks between two shaders in forward mode only; deferred mode gives the same one
// either way. A mode that is neither, here 2, yields null instead of falling back to some shader.
TEST(SkyDomeTechniqueChoice, TheShaderFollowsTheRenderModeAndTheBloom) {
    struct Case {
        int mode;
        bool bloom;
        const char* technique;
    };
    const Case cases[] = {{RENDER_MODE_FORWARD, true, "SkyDomeNormal"},
                          {RENDER_MODE_FORWARD, false, "SkyDomeLow"},
                          {RENDER_MODE_DEFERRED, true, "SkyDomeDeferred"},
                          {RENDER_MODE_DEFERRED, false, "SkyDomeDeferred"},
                          {2, true, nullptr}};
    for (const Case& c : cases) {
        const char* got = SkyDomeTechnique::shaderTechniqueFor(c.mode, c.bloom);
        if (!c.technique) {
            EXPECT_EQ(got, nullptr) << c.mode;
        } else {
            ASSERT_NE(got, nullptr) << c.mode;
            EXPECT_STREQ(got, c.technique) << c.mode << " " << c.bloom;
        }
    }
}

TEST(SkyDomeTechniqueChoice, TheDomeFollowsTheCameraSidewaysButKeepsItsHeight) {
    matrix_t camera;
    // The last row is the camera's position, and the rows above turn it a quarter way round the
    // vertical axis. With a turned camera, a dome matrix that dropped the rotation would fail the
    // direction checks. Of the position (120, 35, -80) only the height survives, giving (0, 35,
    // 0).
    camera.set(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 120.0f, 35.0f, -80.0f, 1);
    const matrix_t dome = SkyDomeTechnique::domeCamera(camera);
    EXPECT_EQ(dome.getTrans().x, 0.0f);
    EXPECT_EQ(dome.getTrans().y, 35.0f);
    EXPECT_EQ(dome.getTrans().z, 0.0f);
    EXPECT_TRUE(dome.getForward().compare(camera.getForward()));
    EXPECT_TRUE(dome.getUpward().compare(camera.getUpward()));
}

class SkyDomeTechniqueTest : public FloorViewFixture {
protected:
    SkyDomeTechniqueTest() : FloorViewFixture("sky_dome_technique_cache", true) {}

    // A camera at the point looking straight up, with a far plane far nearer than the dome.
    void lookUpFrom(const Point3D& at) {
        matrix_t camera;
        camera.set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, at.x, at.y, at.z, 1);
        renderer_->resetView();
        renderer_->setCameraMatrix(&camera);
        renderer_->setPerspective(10.0f, 1.0f, kNear, kFar);
    }

    // The dome drawn through the technique into a black target.
    ref_ptr<AbstractRenderTarget> drawDome(SkyDomeTechnique& technique) {
        ref_ptr<AbstractRenderTarget> out = filled("sky", 0.0f, 0.0f, 0.0f, 0.0f);
        renderer_->beginScene();
        out->bind(false);
        technique.Begin();
        // Begin can decline, and then nothing may be drawn. End is called in both cases, because
        // it also puts the camera back.
        if (technique.isBegun()) dome_->getVertexBuffer()->drawRange(0, Sky::SkyDome::kVertexCount);
        technique.End();
        out->unbind(false);
        renderer_->endScene(false);
        return out;
    }

    // Declared before the dome so that it outlives it, as members are destroyed in reverse order.
    Environment environment_;
    ref_ptr<Sky::SkyDome> dome_;
};

TEST_F(SkyDomeTechniqueTest, TheZenithShowsTheSkyColourBehindANearFarPlaneWhereverTheCameraStands) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    environment_.getSkyGradient().setSkyBaseCol(Point3D(0.2f, 0.4f, 0.7f));
    // The dome is never handed to the technique; that it exists is enough for Begin to succeed, as
    // the test without one shows from the other side.
    dome_ = new Sky::SkyDome();
    SkyDomeTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    float r = 0, g = 0, b = 0;
    environment_.GetSkyColor(0.0f, 0.0f, r, g, b);
    // A nearly black expected colour would match the black target even if nothing were drawn, so
    // the sky has to be visibly bright first.
    ASSERT_GT(r + g + b, 0.05f);
    // The second place is far off to the side; the same zenith colour there shows that sideways
    // movement does not shift the dome in the view.
    for (const Point3D& at : {Point3D(0, 2, 0), Point3D(1500, 2, -900)}) {
        lookUpFrom(at);
        // Taken by value, since the renderer's own matrix changes while the dome is drawn.
        const matrix_t before = *renderer_->getCameraMatrix();
        ref_ptr<AbstractRenderTarget> out = drawDome(technique);
        const Point3D got = pixel(out, kSize / 2, kSize / 2);
        EXPECT_NEAR(got.x, r, 3.0f / 255.0f) << at.x;
        EXPECT_NEAR(got.y, g, 3.0f / 255.0f) << at.x;
        EXPECT_NEAR(got.z, b, 3.0f / 255.0f) << at.x;
        // End gives the renderer its camera back.
        EXPECT_TRUE(renderer_->getCameraMatrix()->getTrans().compare(before.getTrans()));
    }
}

TEST_F(SkyDomeTechniqueTest, WithoutADomeNothingIsDrawnAndTheCameraStays) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SkyDomeTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    lookUpFrom(Point3D(300, 2, 40));
    technique.Begin();
    EXPECT_FALSE(technique.isBegun());
    // End after a Begin that declined must leave the camera alone. The x of 300 would read 0 if
    // the dome's camera were still set.
    technique.End();
    EXPECT_EQ(renderer_->getCameraMatrix()->getTrans().x, 300.0f);
}

TEST_F(SkyDomeTechniqueTest, TheEffectOffersOneTechniqueForTheScenePassesAndTheEnvironmentMaps) {
    SkyDomeEffect effect;
    effect.Init(QS_MEDIUM);
    Technique* forward = effect.getSupportedTechnique(Effect::TT_FORWARD);
    // Checked before the comparisons below, since missing techniques would all be null and so
    // compare equal. The same pointer for each kind means the passes share one technique object.
    ASSERT_NE(forward, nullptr);
    EXPECT_NE(dynamic_cast<SkyDomeTechnique*>(forward), nullptr);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_DEFERRED), forward);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_ENVIRONMENT), forward);
    EXPECT_EQ(forward->getTechniqueStage(), TS_SKY);
    EXPECT_STREQ(effect.GetName(), "SkyDomeEffect");
}

}  // namespace
