// The sky box technique: the shader it picks per render mode, the camera it
// draws the box with, and on the GL device the yard's sky box cube drawn
// behind a near far plane, with its gamma and brightness, wherever the
// camera stands.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "Renderer/TextureCube.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/gfx/techniques/environment/SkyBoxTechnique.h"
#include "FloorViewFixture.h"

namespace {

// Two tests call static functions of the technique and need no device; the others run in a fixture
// built on FloorViewFixture, and the two that call Begin skip when there is no GL device. None of
// them hands the box to the technique: constructing a SkyBox is enough for Begin to find it. Begin
// swaps the renderer's camera for the box's own and End puts it back, so End has to follow every
// Begin, even one that did not take. Draw calls belong between the two, and only while isBegun is
// true.
TEST(SkyBoxTechniqueChoice, TheShaderFollowsTheRenderMode) {
    EXPECT_STREQ(SkyBoxTechnique::shaderTechniqueFor(RENDER_MODE_FORWARD), "SkyBoxNormal");
    EXPECT_STREQ(SkyBoxTechnique::shaderTechniqueFor(RENDER_MODE_DEFERRED), "SkyBoxDeferred");
    EXPECT_EQ(SkyBoxTechnique::shaderTechniqueFor(2), nullptr);
}

TEST(SkyBoxTechniqueChoice, TheBoxIsDrawnAroundTheCameraAtTheOrigin) {
    matrix_t camera;
    // The first three rows are a turned set of axes and the last row is the position (120, 35,
    // -80). The box must lose the position and keep the axes, so a plain identity camera would not
    // tell a right result from a wrong one.
    camera.set(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 120.0f, 35.0f, -80.0f, 1);
    const matrix_t box = SkyBoxTechnique::boxCamera(camera);
    EXPECT_TRUE(box.getTrans().compare(Point3D(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(box.getForward().compare(camera.getForward()));
    EXPECT_TRUE(box.getUpward().compare(camera.getUpward()));
}

class SkyBoxTechniqueTest : public FloorViewFixture {
protected:
    SkyBoxTechniqueTest() : FloorViewFixture("sky_box_technique_cache", true) {}

    Point3D drawnZenith(SkyBoxTechnique& technique) {
        ref_ptr<AbstractRenderTarget> out = filled("sky", 0.0f, 0.0f, 0.0f, 0.0f);
        renderer_->beginScene();
        out->bind(false);
        technique.Begin();
        // The top, the four sides and the bottom, as the box draws them.
        const unsigned faces[3][2] = {{0, 4}, {4, 14}, {14, 18}};
        // The three ranges run on from one another over 18 vertices: 4, then 10, then 4. If Begin
        // did not take, the target keeps its zero fill and the caller's colour checks fail.
        if (technique.isBegun())
            for (const auto& f : faces) box_->getVertexBuffer()->drawRange(f[0], f[1]);
        technique.End();
        out->unbind(false);
        renderer_->endScene(false);
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. A centre pixel with the
        // low bytes 38 6B C7 (hex) is 56, 107, 199, which divided by 255 gives about (0.22, 0.42,
        // 0.78).
        const DWORD c = pixelOf(out, kSize / 2, kSize / 2);
        return Point3D(static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                       static_cast<float>(c & 0xFF)) /
               255.0f;
    }

    // Declared before the box, so it is destroyed after the box reference below has been released.
    Environment environment_;
    ref_ptr<Sky::SkyBox> box_;
};

TEST_F(SkyBoxTechniqueTest, TheZenithShowsTheCubeWithItsGammaAndBrightnessWhereverTheCameraStands) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    box_ = new Sky::SkyBox();
    ref_ptr<Texture> cube = yardCube();
    ASSERT_TRUE(cube);
    box_->setCubeMap(cube);
    SkyBoxTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    // The yard's cube is (0.22, 0.42, 0.78) straight up.
    const Point3D zenith(0.22f, 0.42f, 0.78f);
    struct Case {
        float gamma;
        Point3D brightness;
        float mult;
        Point3D at;
    };
    // The first case leaves the cube's colour as it is. The second squares it, doubles it and
    // halves green: 0.0484 x 2 = 0.097, 0.1764 x 0.5 x 2 = 0.176, and 0.6084 x 2 = 1.217, which
    // the target can only show as 1.
    const Case cases[] = {{1.0f, Point3D(1, 1, 1), 1.0f, Point3D(0, 2, 0)},
                          {2.0f, Point3D(1, 0.5f, 1), 2.0f, Point3D(1500, 40, -900)}};
    for (const Case& c : cases) {
        box_->setSkyGamma(c.gamma);
        box_->setskyBrightnessColor(c.brightness);
        box_->setSkyBrightnessColorMult(c.mult);
        lookUpFrom(c.at);
        const Point3D got = drawnZenith(technique);
        const Point3D want = Point3D(std::pow(zenith.x, c.gamma) * c.brightness.x * c.mult,
                                     std::pow(zenith.y, c.gamma) * c.brightness.y * c.mult,
                                     std::pow(zenith.z, c.gamma) * c.brightness.z * c.mult);
        EXPECT_NEAR(got.x, std::min(want.x, 1.0f), 4.0f / 255.0f) << c.gamma;
        EXPECT_NEAR(got.y, std::min(want.y, 1.0f), 4.0f / 255.0f) << c.gamma;
        EXPECT_NEAR(got.z, std::min(want.z, 1.0f), 4.0f / 255.0f) << c.gamma;
        // End gives the renderer its camera back.
        EXPECT_TRUE(renderer_->getCameraMatrix()->getTrans().compare(c.at));
    }
}

TEST_F(SkyBoxTechniqueTest, WithoutABoxNothingIsDrawnAndTheCameraStays) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SkyBoxTechnique technique;
    technique.Init();
    // With the shader and its cube stage present, the missing box is the reason left for Begin to
    // refuse.
    ASSERT_TRUE(technique.getShader());
    ASSERT_NE(technique.getCubeMapStage(), nullptr);
    lookUpFrom(Point3D(300, 2, 40));
    technique.Begin();
    EXPECT_FALSE(technique.isBegun());
    technique.End();
    EXPECT_EQ(renderer_->getCameraMatrix()->getTrans().x, 300.0f);
}

TEST_F(SkyBoxTechniqueTest, TheEffectOffersOneTechniqueForTheScenePassesAndTheEnvironmentMaps) {
    SkyBoxEffect effect;
    effect.Init(QS_MEDIUM);
    Technique* forward = effect.getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(forward, nullptr);
    EXPECT_NE(dynamic_cast<SkyBoxTechnique*>(forward), nullptr);
    // These compare pointers: one technique object serves the three passes, so state kept in it is
    // shared between them.
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_DEFERRED), forward);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_ENVIRONMENT), forward);
    EXPECT_EQ(forward->getTechniqueStage(), TS_STAGE_7);
    EXPECT_EQ(forward->GetPriority(), 30);
    EXPECT_STREQ(effect.GetName(), "SkyBoxEffect");
    EXPECT_EQ(effect.GetEffectComponentMask(), VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0);
}

}  // namespace
