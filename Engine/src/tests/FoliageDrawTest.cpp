// The ground foliage's billboards on the GPU device: a plant under the camera
// shows its atlas texel lit by its baked light, faded by its cell's fade, and
// leaves the ground around its card as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "Core/Renderer/ManagedTexture2.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Engine/gfx/techniques/terrain/FoliageTechnique.h"
#include "Engine/tests/AssetSpecialFixture.h"

namespace {

class FoliageDrawTest : public AssetSpecialFixture {
protected:
    // One plant with its foot at (0, 0, -2): a card 4 wide and 4 tall on the
    // screen plane, which looks down along the world's z up the screen.
    ref_ptr<VertexBuffer> plant(uint16_t light) {
        ref_ptr<VertexBuffer> vb(renderer_->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "plant", false, 2));
        vb->setVertexDescription(&FoliageTechnique::vertexLayout());
        vb->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
        EXPECT_TRUE(vb->Allocate(4));
        auto* out = static_cast<uint8_t*>(vb->LockVertices("plant"));
        const int16_t z = static_cast<int16_t>(-2.0f / 2048.0f * 32767.0f);
        const int half = static_cast<int>(2.0f / 10.0f * 255.0f);  // 2 units either side
        const int top = static_cast<int>(4.0f / 10.0f * 255.0f);
        const int cornerX[4] = {127 - half, 127 + half, 127 + half, 127 - half};
        const int cornerY[4] = {0, 0, top, top};
        const int us[4] = {0, 255, 255, 0}, vs[4] = {255, 255, 0, 0};
        for (int k = 0; k < 4; ++k) {
            uint8_t* v = out + 12 * k;
            const int16_t p[4] = {0, 0, z, static_cast<int16_t>(light)};
            std::memcpy(v, p, 8);
            v[8] = static_cast<uint8_t>(cornerX[k]);
            v[9] = static_cast<uint8_t>(cornerY[k]);
            v[10] = static_cast<uint8_t>(us[k]);
            v[11] = static_cast<uint8_t>(vs[k]);
        }
        vb->UnlockVertices();
        vb->Upload(false);
        return vb;
    }
};

TEST_F(FoliageDrawTest, APlantShowsItsAtlasLitAndFadedByItsCell) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    FoliageTechnique technique(QS_MEDIUM, 10, TS_TERRAIN);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ref_ptr<AbstractRenderTarget> green = filled("atlas", 0.2f, 0.8f, 0.4f, 1.0f);
    ref_ptr<ManagedTexture2> atlas(new ManagedTexture2(ref_ptr<Texture>(green->getTexture(0).get())));
    const uint16_t fullLight = 31 * 1024 + 31 * 32 + 31, redless = 0 * 1024 + 31 * 32 + 31;
    const auto drawWith = [&](uint16_t light, float fade, bool withAtlas) {
        ref_ptr<VertexBuffer> vb = plant(light);
        ref_ptr<AbstractRenderTarget> out = filled("ground", 0, 0, 0, 0);
        EffectParams params;
        if (withAtlas) params.Set(EffectParams::TEXTURE_PARAM_0, atlas.get());
        params.Set(EffectParams::FLOAT_PARAM_2, fade);
        technique.addDrawCommandLegacyVBParams(vb.get(), 0, 4, params);
        execute(technique, out);
        return std::make_pair(pixel(out, kSize / 2, kSize / 2), pixel(out, 1, 1));
    };
    const auto [full, corner] = drawWith(fullLight, 1.0f, true);
    EXPECT_NEAR(full.x, 0.2f, 3.0f / 255.0f);
    EXPECT_NEAR(full.y, 0.8f, 3.0f / 255.0f);
    EXPECT_NEAR(full.z, 0.4f, 3.0f / 255.0f);
    // Beside the card the ground stays as it was.
    EXPECT_LT(corner.x + corner.y + corner.z, 3.0f / 255.0f);
    const Point3D faded = drawWith(fullLight, 0.5f, true).first;
    EXPECT_NEAR(faded.y, 0.4f, 3.0f / 255.0f);
    const Point3D unlitRed = drawWith(redless, 1.0f, true).first;
    EXPECT_LT(unlitRed.x, 2.0f / 255.0f);
    EXPECT_NEAR(unlitRed.y, 0.8f, 3.0f / 255.0f);
    const Point3D gone = drawWith(fullLight, 0.0f, true).first;
    EXPECT_LT(gone.x + gone.y + gone.z, 3.0f / 255.0f);
    // Without its atlas nothing is drawn.
    const Point3D bare = drawWith(fullLight, 1.0f, false).first;
    EXPECT_LT(bare.x + bare.y + bare.z, 3.0f / 255.0f);
    atlas = nullptr;
}

}  // namespace
