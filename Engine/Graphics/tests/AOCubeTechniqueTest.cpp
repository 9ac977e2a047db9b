// The occlusion field technique on the GPU device: the shader of each render
// mode, the box a draw without one keeps, the target's depth read between
// Begin and End while it stays bound, each field's box tested against that
// depth and never writing it, the scene darkened only inside a field's box
// (in the G-buffer only its occlusion), and the one technique of both passes.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/EffectParams.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Graphics/gfx/techniques/assets/AOCubeTechnique.h"
#include "Graphics/tests/AssetSpecialFixture.h"

namespace {

using AOCubeTechniqueTest = AssetSpecialFixture;

TEST_F(AOCubeTechniqueTest, EachRenderModeLoadsItsShader) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    for (const auto& [mode, name] :
         {std::pair{RENDER_MODE_DEFERRED, "AOFieldDeferred"}, std::pair{RENDER_MODE_FORWARD, "AOField"}}) {
        graphics_->setRenderMode(mode);
        AOCubeTechnique technique(QS_MEDIUM);
        technique.Init();
        ASSERT_TRUE(technique.getShader()) << name;
        EXPECT_EQ(technique.getShader()->getTechniqueName(), name);
        EXPECT_EQ(technique.getTechniqueStage(), 12);
        EXPECT_EQ(technique.GetPriority(), 30);
    }
}

TEST_F(AOCubeTechniqueTest, ADrawWithoutABoxKeepsTheLastAndTheDepthStaysBound) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AOCubeTechnique technique(QS_MEDIUM);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ref_ptr<AbstractRenderTarget> scene = gl_technique_test::depthTarget(*renderer_, "scene", kSize, kSize);
    ASSERT_TRUE(scene);
    renderer_->beginScene();
    scene->bind(true);
    ASSERT_TRUE(scene->isDepthBound());
    technique.Begin();
    EXPECT_TRUE(scene->isDepthBound()) << "the depth is read and tested, not unbound";
    EXPECT_EQ(technique.getDepthStage()->getTexture().get(), scene->getDepthTexture().get());
    EXPECT_FLOAT_EQ(technique.getScreenSize().x, static_cast<float>(kSize));
    const matrix_t place;
    EffectParams boxed;
    boxed.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&place, 1});
    boxed.Set(EffectParams::POINT3D_PARAM_0, Point3D(-1, 0, -2));
    boxed.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(1, 2, 3));
    GeoChunk* box = renderer_->getPrimitivesRenderer()->getUnitBoxChunk().get();
    technique.FillBuffer(box, boxed);
    EffectParams unset;
    unset.Set(EffectParams::POINT3D_PARAM_0, Point3D(EffectParams::INVALID_FLOAT, 5, 5));
    technique.FillBuffer(box, unset);
    EXPECT_FLOAT_EQ(technique.getBoundMin().x, -1.0f);
    EXPECT_FLOAT_EQ(technique.getBoundMin().z, -2.0f);
    EXPECT_FLOAT_EQ(technique.getBoundMax().y, 2.0f);
    technique.End();
    EXPECT_TRUE(scene->isDepthBound());
    EXPECT_TRUE(scene->isBound());
    scene->unbind(false);
    renderer_->endScene(false);
}

// The boxes wait for End; a pass begun anew forgets those of one that never ended.
TEST_F(AOCubeTechniqueTest, TheBoxesWaitForTheEndOfTheirOwnPass) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AOCubeTechnique technique(QS_MEDIUM);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ref_ptr<AbstractRenderTarget> scene = gl_technique_test::depthTarget(*renderer_, "scene", kSize, kSize);
    ASSERT_TRUE(scene);
    IDirect3DDevice9* device = renderer_->getDevice();
    platform::d3d9::keepDrawRecords(device, true);
    platform::d3d9::takeDrawRecords(device);
    renderer_->beginScene();
    scene->bind(true);
    const matrix_t place;
    EffectParams boxed;
    boxed.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&place, 1});
    boxed.Set(EffectParams::POINT3D_PARAM_0, Point3D(-1, -1, -1));
    boxed.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(1, 1, 1));
    GeoChunk* box = renderer_->getPrimitivesRenderer()->getUnitBoxChunk().get();
    technique.Begin();
    technique.FillBuffer(box, boxed);
    EXPECT_TRUE(platform::d3d9::takeDrawRecords(device).empty()) << "drawn before End";
    technique.Begin();
    technique.FillBuffer(box, boxed);
    technique.End();
    EXPECT_EQ(platform::d3d9::takeDrawRecords(device).size(), 1u) << "the box of the pass that never ended is drawn";
    platform::d3d9::keepDrawRecords(device, false);
    scene->unbind(false);
    renderer_->endScene(false);
}

// The camera looks down from 10 above the origin onto a scene whose depth is a
// floor at height 0, world +z up the picture; a field whose samples keep a
// quarter of the light spans a box.
// Each render mode, under the fixture's plain view and the device's own culling, and as the game draws: its view
// (mirrored against the plain one) and its scene's culling.
class AOCubeDrawTest : public AOCubeTechniqueTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    static constexpr float kFloorDepth = 20.0f / 19.0f * (1.0f - 1.0f / kEyeHeight);  // distance 10, near 1, far 20
    static constexpr float kClear[3] = {0.8f, 0.6f, 0.4f};
    static constexpr uint8_t kLightLeft = 64;

    // A box and the share of light its field keeps; the fields of equal shares are one texture.
    struct FieldBox {
        Point3D lo, hi;
        uint8_t lightLeft = kLightLeft;
    };

    // Draws one field of the given box into a cleared target of `attachments`
    // colour textures and gives back the target; a `viewCull` of 0 or more is the view's culling instead.
    ref_ptr<AbstractRenderTarget> drawField(int attachments, const Point3D& lo, const Point3D& hi, int viewCull = -1) {
        return drawFields(attachments, {FieldBox{lo, hi}}, viewCull);
    }

    // As drawField for the boxes in their order, between one Begin and End.
    ref_ptr<AbstractRenderTarget> drawFields(int attachments, const std::vector<FieldBox>& boxes, int viewCull = -1) {
        graphics_->setRenderMode(attachments > 1 ? RENDER_MODE_DEFERRED : RENDER_MODE_FORWARD);
        AOCubeTechnique technique(QS_MEDIUM);
        technique.Init();
        EXPECT_TRUE(technique.getShader());
        RenderTargetDesc desc("scene");
        desc.width = kSize;
        desc.height = kSize;
        desc.has_depth = true;
        desc.num_textures = attachments;
        ref_ptr<AbstractRenderTarget> scene = renderer_->createRenderTarget();
        EXPECT_TRUE(scene->create(desc));
        std::vector<std::pair<uint8_t, ref_ptr<Texture3>>> fields;
        for (const FieldBox& box : boxes) {
            const auto same = [&box](const auto& f) { return f.first == box.lightLeft; };
            if (std::find_if(fields.begin(), fields.end(), same) != fields.end()) continue;
            const std::vector<uint8_t> samples(8, box.lightLeft);
            fields.emplace_back(
                box.lightLeft, renderer_->createTexture3D(Texture::FORMAT_L8, 2, 2, 2, samples.data(), "field", false));
            EXPECT_TRUE(fields.back().second);
        }
        if (std::get<1>(GetParam())) {
            lookDownAsTheGame();
            renderer_->setCullMode(SceneRenderJob::CULL_CW);
        }
        if (viewCull >= 0) renderer_->setCullMode(viewCull);
        renderer_->beginScene();
        if (attachments > 1) scene->beginMRT();
        scene->bind(true);
        renderer_->clearColorAndDepth(kClear[0], kClear[1], kClear[2], 1.0f, kFloorDepth);
        const matrix_t place;
        technique.Begin();
        for (const FieldBox& box : boxes) {
            const auto same = [&box](const auto& f) { return f.first == box.lightLeft; };
            EffectParams params;
            params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&place, 1});
            params.Set(EffectParams::VOID_PARAM_1,
                       static_cast<void*>(std::find_if(fields.begin(), fields.end(), same)->second.get()));
            params.Set(EffectParams::POINT3D_PARAM_0, box.lo);
            params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, box.hi);
            technique.FillBuffer(renderer_->getPrimitivesRenderer()->getUnitBoxChunk().get(), params);
        }
        technique.End();
        if (attachments > 1) scene->endMRT();
        scene->unbind(false);
        renderer_->endScene(false);
        return scene;
    }

    static Point3D colourOf(const ref_ptr<AbstractRenderTarget>& t, int attachment, int x, int y) {
        const DWORD c =
            platform::d3d9::surfacePixel(static_cast<RenderTargetXBox*>(t.get())->getColorBuffer(attachment),
                                         static_cast<UINT>(x), static_cast<UINT>(y));
        return Point3D(static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                       static_cast<float>(c & 0xFF)) /
               255.0f;
    }

    static void expectColour(const Point3D& got, const Point3D& want, const std::string& where) {
        constexpr float kTolerance = 3.0f / 255.0f;
        EXPECT_NEAR(got.x, want.x, kTolerance) << where;
        EXPECT_NEAR(got.y, want.y, kTolerance) << where;
        EXPECT_NEAR(got.z, want.z, kTolerance) << where;
    }
};

// The field keeps its samples' share of the light on the floor inside its box
// and leaves the rest: a box over the upper half of the picture darkens only
// that half, and a box the camera stands in darkens the floor as well.
TEST_P(AOCubeDrawTest, TheFieldDarkensOnlyWhatLiesInsideItsBox) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const bool deferred = std::get<0>(GetParam());
    const int attachments = deferred ? 3 : 1;
    const Point3D clear(kClear[0], kClear[1], kClear[2]);
    const float left = kLightLeft / 255.0f;
    struct Pixel {
        int x, y;
        bool darkened;
    };
    const struct {
        const char* box;
        Point3D lo, hi;
        std::vector<Pixel> pixels;
    } cases[] = {
        {"round the floor",
         Point3D(-30, -2, -30),
         Point3D(30, 2, 30),
         {{kSize / 2, kSize / 2, true}, {4, 4, true}, {kSize - 5, 9, true}, {9, kSize - 5, true}}},
        {"above the floor",
         Point3D(-30, 3, -30),
         Point3D(30, 6, 30),
         {{kSize / 2, kSize / 2, false}, {4, 4, false}, {kSize - 5, kSize - 5, false}}},
        {"over the upper half",
         Point3D(-30, -2, 0),
         Point3D(30, 2, 30),
         {{kSize / 2, 6, true}, {6, 10, true}, {kSize / 2, kSize - 7, false}, {kSize - 7, kSize - 11, false}}},
        {"round the camera",
         Point3D(-30, -5, -30),
         Point3D(30, 12, 30),
         {{kSize / 2, kSize / 2, true}, {4, kSize - 5, true}}},
    };
    for (const auto& c : cases) {
        ref_ptr<AbstractRenderTarget> drawn = drawField(attachments, c.lo, c.hi);
        for (const Pixel& p : c.pixels) {
            for (int a = 0; a < attachments; ++a) {
                const std::string where = std::string("box ") + c.box + ", attachment " + std::to_string(a) + " at " +
                                          std::to_string(p.x) + ", " + std::to_string(p.y);
                Point3D want = clear;
                if (p.darkened && !deferred) want = clear * left;
                if (p.darkened && deferred && a == 2) want.y = clear.y * left;  // the G-buffer's occlusion
                expectColour(colourOf(drawn, a, p.x, p.y), want, where);
            }
        }
    }
}

// The box's far faces are tested against the scene depth the program reads, which keeps the pixels whose scene
// lies behind the box from the program: the draw tests, and never writes, the target's own depth buffer, and the
// depth it samples is that buffer's. The depth buffer keeps the scene's depth.
TEST_P(AOCubeDrawTest, TheBoxIsTestedAgainstTheSceneDepthItReads) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const int attachments = std::get<0>(GetParam()) ? 3 : 1;
    IDirect3DDevice9* device = renderer_->getDevice();
    platform::d3d9::keepDrawRecords(device, true);
    platform::d3d9::takeDrawRecords(device);
    ref_ptr<AbstractRenderTarget> drawn = drawField(attachments, Point3D(-30, -2, -30), Point3D(30, 2, 30));
    const std::vector<platform::d3d9::DrawRecord> records = platform::d3d9::takeDrawRecords(device);
    platform::d3d9::keepDrawRecords(device, false);
    ASSERT_EQ(records.size(), 1u);
    const platform::d3d9::DrawRecord& r = records[0];
    EXPECT_EQ(r.renderStates[D3DRS_ZENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(r.renderStates[D3DRS_ZFUNC], static_cast<DWORD>(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(r.renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(FALSE));
    IDirect3DSurface9* depth = static_cast<RenderTargetXBox*>(drawn.get())->getDepthBuffer();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(r.depthStencil, platform::d3d9::resourceId(depth));
    EXPECT_NE(std::find(r.textures.begin(), r.textures.end(), r.depthStencil), r.textures.end())
        << "the depth tested is the depth read";
    for (const UINT at : {0u, static_cast<UINT>(kSize / 2), static_cast<UINT>(kSize - 1)}) {
        EXPECT_NEAR(platform::d3d9::surfaceDepth(depth, at, at), kFloorDepth, 1e-5f) << "at " << at;
    }
}

// The box culls its own near faces, whatever the view culls: a floor inside a box, and inside one the camera
// stands in, keeps the field's share of the light once, not twice and not never.
TEST_P(AOCubeDrawTest, EachPixelIsDarkenedOnceWhateverTheViewCulls) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const bool deferred = std::get<0>(GetParam());
    const int attachments = deferred ? 3 : 1;
    const float left = kLightLeft / 255.0f;
    const Point3D clear(kClear[0], kClear[1], kClear[2]);
    const Point3D once = deferred ? Point3D(clear.x, clear.y * left, clear.z) : clear * left;
    const struct {
        const char* box;
        Point3D lo, hi;
    } boxes[] = {{"round the floor", Point3D(-30, -2, -30), Point3D(30, 2, 30)},
                 {"round the camera", Point3D(-30, -5, -30), Point3D(30, 12, 30)}};
    for (const int cull : {SceneRenderJob::CULL_NONE, SceneRenderJob::CULL_CW, SceneRenderJob::CULL_CCW}) {
        for (const auto& b : boxes) {
            ref_ptr<AbstractRenderTarget> drawn = drawField(attachments, b.lo, b.hi, cull);
            for (const auto& [x, y] : {std::pair{kSize / 2, kSize / 2}, std::pair{5, kSize - 6}}) {
                const std::string where = std::string("box ") + b.box + ", view culling " + std::to_string(cull) +
                                          " at " + std::to_string(x) + ", " + std::to_string(y);
                expectColour(colourOf(drawn, deferred ? 2 : 0, x, y), once, where);
            }
        }
    }
}

// The draw culls as the box's placement in the view asks, and the view's own culling is back once the pass ends.
TEST_P(AOCubeDrawTest, TheDrawCullsTheNearFacesAndGivesTheViewItsCullingBack) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const int attachments = std::get<0>(GetParam()) ? 3 : 1;
    IDirect3DDevice9* device = renderer_->getDevice();
    for (const int cull : {SceneRenderJob::CULL_NONE, SceneRenderJob::CULL_CW}) {
        platform::d3d9::keepDrawRecords(device, true);
        platform::d3d9::takeDrawRecords(device);
        drawField(attachments, Point3D(-30, -2, -30), Point3D(30, 2, 30), cull);
        const std::vector<platform::d3d9::DrawRecord> records = platform::d3d9::takeDrawRecords(device);
        platform::d3d9::keepDrawRecords(device, false);
        ASSERT_EQ(records.size(), 1u);
        const matrix_t* viewProjection = renderer_->getWorldViewProjectionMatrix();
        ASSERT_NE(viewProjection, nullptr);
        static const DWORD kModes[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
        const int wanted = AOCubeTechnique::nearFacesCullMode(matrix_t(), *viewProjection);
        ASSERT_NE(wanted, SceneRenderJob::CULL_NONE);
        EXPECT_EQ(records[0].renderStates[D3DRS_CULLMODE], kModes[wanted]) << "view culling " << cull;
        DWORD after = 0;
        ASSERT_EQ(platform::d3d9::heldRenderState(device, D3DRS_CULLMODE, &after), D3D_OK);
        EXPECT_EQ(after, kModes[cull]) << "view culling " << cull;
    }
}

// The boxes of one field are drawn together, so that its texture is bound once (the rasteriser finishes its queue
// whenever the textures change, the depth read among them), and each keeps its own box and field.
TEST_P(AOCubeDrawTest, TheBoxesOfOneFieldAreDrawnTogether) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const bool deferred = std::get<0>(GetParam());
    const int attachments = deferred ? 3 : 1;
    constexpr uint8_t kOther = 128;
    const std::vector<FieldBox> boxes = {{Point3D(-30, -2, -30), Point3D(30, 2, 30), kLightLeft},
                                         {Point3D(-30, -2, 0), Point3D(30, 2, 30), kOther},
                                         {Point3D(-30, -2, -30), Point3D(30, 2, 0), kLightLeft}};
    IDirect3DDevice9* device = renderer_->getDevice();
    platform::d3d9::keepDrawRecords(device, true);
    platform::d3d9::takeDrawRecords(device);
    ref_ptr<AbstractRenderTarget> drawn = drawFields(attachments, boxes);
    const std::vector<platform::d3d9::DrawRecord> records = platform::d3d9::takeDrawRecords(device);
    platform::d3d9::keepDrawRecords(device, false);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].textures, records[1].textures) << "the two boxes of the first field follow each other";
    EXPECT_NE(records[1].textures, records[2].textures);
    const float left = kLightLeft / 255.0f, other = kOther / 255.0f;
    const Point3D clear(kClear[0], kClear[1], kClear[2]);
    const struct {
        const char* where;
        int x, y;
        float kept;
    } pixels[] = {{"the upper half", kSize / 2, 6, left * other},
                  {"the lower half", kSize / 2, kSize - 7, left * left}};
    for (const auto& p : pixels) {
        const Point3D want = deferred ? Point3D(clear.x, clear.y * p.kept, clear.z) : clear * p.kept;
        expectColour(colourOf(drawn, deferred ? 2 : 0, p.x, p.y), want, p.where);
    }
}

INSTANTIATE_TEST_SUITE_P(BothRenderModesAndViews, AOCubeDrawTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "Deferred" : "Forward") +
                                    (std::get<1>(info.param) ? "AsTheGame" : "Plain");
                         });

// A mirrored placement or view turns the box's winding over, and a flat one still culls a side.
TEST_F(AOCubeTechniqueTest, TheNearFacesAreFoundFromTheWholePlacement) {
    matrix_t view;
    view.makeLookAt(Point3D(0, kEyeHeight, -8), Point3D(0, 1, 0), Point3D(0, 0, 0));
    matrix_t projection;
    projection.makePerspective(1.2f, 1.0f, 1.0f, 100.0f);
    const matrix_t viewProjection = view * projection;
    matrix_t mirrored;
    mirrored.m[0] = -1.0f;
    matrix_t flat;
    flat.m[5] = 0.0f;
    matrix_t moved;
    moved.m[12] = 3.0f;
    moved.m[14] = 2.0f;
    const int plain = AOCubeTechnique::nearFacesCullMode(matrix_t(), viewProjection);
    ASSERT_NE(plain, SceneRenderJob::CULL_NONE);
    const int opposite = plain == SceneRenderJob::CULL_CW ? SceneRenderJob::CULL_CCW : SceneRenderJob::CULL_CW;
    const struct {
        const char* what;
        matrix_t field, viewProjection;
        int cull;
    } cases[] = {
        {"a moved placement", moved, viewProjection, plain},
        {"a mirrored placement", mirrored, viewProjection, opposite},
        {"a mirrored view", matrix_t(), mirrored * viewProjection, opposite},
        {"both mirrored", mirrored, mirrored * viewProjection, plain},
        {"a flat placement", flat, viewProjection, SceneRenderJob::CULL_CCW},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AOCubeTechnique::nearFacesCullMode(c.field, c.viewProjection), c.cull) << c.what;
    }
}

TEST_F(AOCubeTechniqueTest, BothPassesShareOneTechnique) {
    gfx::Register(new AOCubeEffect());
    gfx::Init();
    Effect* effect = gfx::GetEffect(AOCubeEffect::kName);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetEffectComponentMask(), 17u);
    Technique* forward = effect->getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEFERRED), forward);
    EXPECT_EQ(gfx::GetTechnique("AOCubeTechnique(QS_MEDIUM)"), forward);
}

}  // namespace
