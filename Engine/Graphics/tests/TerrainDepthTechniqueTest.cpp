// The terrain's shared depth technique: the adapter rule for the trail
// displacement, one object a key for every effect, none with shadows off, and
// on the GPU device the depth of a chunk placed from its vertex numbers and
// the sun's depth of a ridge drawn coarser than the view draws it.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/VertexBuffer.h"
#include "RendererDX9/Texture2XBox.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"
#include "Graphics/gfx/techniques/terrain/PositionTexCoordAttributes.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialDistanceTechnique.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/RenderTargetFloats.h"
#include "Graphics/tests/TerrainChunkSquare.h"

namespace {

TEST(PositionTexCoordAttributesTest, AppendsPositionAndFourFloatCoordinate) {
    VertexDescription empty;
    addPositionTexCoordAttributes(empty);
    ASSERT_EQ(empty.getElements().size(), 2u);
    EXPECT_EQ(empty.getElements()[0], positionVertexElement());
    EXPECT_EQ(empty.getElements()[1], texCoordVertexElement());
    EXPECT_EQ(empty.getStride(), 28);
    EXPECT_EQ(empty.getComponentMask(), 17);
    // Appended after what is there: the stride grows, the mask is OR-ed.
    VertexDescription chunk;
    addTerrainVertexAttributes(chunk);
    addPositionTexCoordAttributes(chunk);
    EXPECT_EQ(chunk.getElements().size(), 5u);
    EXPECT_EQ(chunk.getStride(), 12 + 28);
    EXPECT_EQ(chunk.getComponentMask(), 112 | 17);
}

struct AdapterCase {
    const char* description;
    bool displaced;
};

class DepthOnlyAdapterTest : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(DepthOnlyAdapterTest, TheTrailDisplacementIsLeftOutOnlyForTheNineteenFiftyFamily) {
    EXPECT_EQ(DepthOnly_Technique::adapterTakesTrailDisplacement(GetParam().description), GetParam().displaced);
}

INSTANTIATE_TEST_SUITE_P(Adapters, DepthOnlyAdapterTest,
                         ::testing::Values(AdapterCase{"Radeon X1950 Pro", false}, AdapterCase{"X1950", false},
                                           AdapterCase{"Radeon X1900", true},
                                           AdapterCase{"Software Direct3D 9 adapter", true}, AdapterCase{"", true},
                                           AdapterCase{"19 50", true}));

// The light's depth gradient in the world, from the view-projection's depth column (row vectors).
TEST(DepthOnlyTechniqueTest, TheDepthAlongTheLightIsTheProjectionsDepthGradient) {
    const float nan = std::nanf("");
    const struct {
        Point3D column;
        Point3D direction;
        float perMetre;
    } cases[] = {{Point3D(0.0f, -0.02f, 0.0f), Point3D(0.0f, -1.0f, 0.0f), 0.02f},
                 {Point3D(0.03f, 0.0f, 0.04f), Point3D(0.6f, 0.0f, 0.8f), 0.05f},
                 {Point3D(0.0f, 0.0f, 0.0f), Point3D(0.0f, 0.0f, 0.0f), 0.0f},
                 {Point3D(nan, 0.0f, 1.0f), Point3D(0.0f, 0.0f, 0.0f), 0.0f}};
    for (const auto& c : cases) {
        matrix_t m;
        m(0, 2) = c.column.x;
        m(1, 2) = c.column.y;
        m(2, 2) = c.column.z;
        // The translation and the other columns do not move the gradient.
        m(3, 2) = 0.5f;
        m(0, 0) = 3.0f;
        Point3D direction(9.0f, 9.0f, 9.0f);
        float perMetre = 9.0f;
        DepthOnly_Technique::depthAlongLight(m, direction, perMetre);
        EXPECT_NEAR(perMetre, c.perMetre, 1e-7f) << c.column.x << ", " << c.column.y << ", " << c.column.z;
        EXPECT_TRUE(direction.compare(c.direction, 1e-6f)) << c.column.x << ", " << c.column.y;
    }
}

// A mirror (one axis turned, or three) flips the winding the faces turned to the viewer have, and so the mode
// that leaves out the others; a projection without a volume leaves every face.
TEST(DepthOnlyTechniqueTest, TheCulledWindingFollowsTheSignOfTheViewProjection) {
    matrix_t identity;
    matrix_t mirrored;
    mirrored(2, 2) = -1.0f;
    matrix_t turnedThrice;
    turnedThrice(0, 0) = turnedThrice(1, 1) = turnedThrice(2, 2) = -2.0f;
    matrix_t turnedTwice;
    turnedTwice(0, 0) = turnedTwice(1, 1) = -1.0f;
    // Rows swapped: a mirror however the rows are scaled.
    matrix_t swapped;
    swapped(0, 0) = swapped(1, 1) = 0.0f;
    swapped(0, 1) = 0.02f;
    swapped(1, 0) = 3.0f;
    matrix_t flat;
    flat(1, 1) = 0.0f;
    matrix_t broken;
    broken(0, 0) = std::nanf("");
    const struct {
        const char* name;
        const matrix_t& m;
        int mode;
    } cases[] = {{"identity", identity, SceneRenderJob::CULL_CCW},  {"mirrored", mirrored, SceneRenderJob::CULL_CW},
                 {"thrice", turnedThrice, SceneRenderJob::CULL_CW}, {"twice", turnedTwice, SceneRenderJob::CULL_CCW},
                 {"swapped", swapped, SceneRenderJob::CULL_CW},     {"flat", flat, SceneRenderJob::CULL_NONE},
                 {"not finite", broken, SceneRenderJob::CULL_NONE}};
    for (const auto& c : cases) EXPECT_EQ(DepthOnly_Technique::turnedAwayCullMode(c.m), c.mode) << c.name;
}

TEST(DepthOnlyTechniqueTest, ACompileErrorRetriesOnceWithoutTheTrailDisplacement) {
    DepthOnly_Technique technique;
    EXPECT_EQ(technique.GetQuality(), QS_MEDIUM);
    EXPECT_EQ(technique.GetPriority(), 40);
    EXPECT_EQ(technique.getTechniqueStage(), TS_TERRAIN);
    // Snow asks for the displacement until it has failed to compile once.
    technique.setFreshSnowAmount(0.5f);
    EXPECT_TRUE(technique.takesTrailDisplacement("Software Direct3D 9 adapter"));
    technique.getDefines()[DepthOnly_Technique::kTrailDefine] = "1";
    EXPECT_TRUE(technique.onShaderCompileError("error"));
    EXPECT_EQ(technique.getDefines().count(DepthOnly_Technique::kTrailDefine), 0u);
    EXPECT_FALSE(technique.takesTrailDisplacement("Software Direct3D 9 adapter"));
    EXPECT_FALSE(technique.onShaderCompileError("error"));
}

// The displacement reads the offset map once a vertex to lift the ground by the fresh snow: with none it adds nothing.
TEST(DepthOnlyTechniqueTest, OnlyFreshSnowOnAnAdapterThatTakesItAsksForTheTrailDisplacement) {
    const struct {
        float snow;
        const char* adapter;
        bool displaced;
    } cases[] = {{0.0f, "Software Direct3D 9 adapter", false},
                 {0.0f, nullptr, false},
                 {0.25f, "Software Direct3D 9 adapter", true},
                 {-0.25f, nullptr, true},
                 {0.25f, "Radeon X1950 Pro", false}};
    for (const auto& c : cases) {
        DepthOnly_Technique technique;
        technique.setFreshSnowAmount(c.snow);
        EXPECT_EQ(technique.takesTrailDisplacement(c.adapter), c.displaced) << c.snow;
    }
}

// An effect that offers the shared depth technique for both depth passes.
class DepthUser : public Effect {
public:
    DepthUser() : Effect(VertexElement::COMPONENT_POSITION) {}
    Effect* Clone() override { return new DepthUser(); }
    const char* GetName() const override { return "DepthUser"; }
    void DefineTechniques() override {
        useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, TT_SHADOW_DEPTH);
        useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, TT_DEPTH);
    }
};

class TerrainDepthTest : public AssetSpecialFixture {
protected:
    void SetUp() override {
        // The chunk code fills the shared layout at start-up, before any technique loads.
        terrainVertexDescription(true);
        AssetSpecialFixture::SetUp();
    }
    void shadows(bool on) {
        PerformanceSettings* settings = graphics_->getPerformanceSettings();
        ASSERT_NE(settings, nullptr);
        settings->calculateShadows(on);
    }
    ref_ptr<GeoChunk> corners(float height) { return squares_.make(*renderer_, height, height); }
    TerrainChunkSquares squares_;
};

TEST_F(TerrainDepthTest, TwoEffectsShareOneDepthTechniqueForBothDepthPasses) {
    shadows(true);
    DepthUser first, second;
    first.Init(QS_HIGH);
    second.Init(QS_HIGH);
    Technique* shared = gfx::GetTechnique(DepthOnly_Technique::kRegistryKey);
    ASSERT_NE(shared, nullptr);
    for (Effect* effect : {static_cast<Effect*>(&first), static_cast<Effect*>(&second)}) {
        EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), shared);
        EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEPTH), shared);
        EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    }
    EXPECT_EQ(asset_shader::findOrCreateTechnique<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey), shared);
}

TEST_F(TerrainDepthTest, WithShadowsOffNoEffectReceivesADepthTechnique) {
    shadows(false);
    DepthUser effect;
    effect.Init(QS_HIGH);
    EXPECT_FALSE(effect.IsValid(Effect::TT_SHADOW_DEPTH));
    EXPECT_FALSE(effect.IsValid(Effect::TT_DEPTH));
    EXPECT_EQ(gfx::GetTechnique(DepthOnly_Technique::kRegistryKey), nullptr);
    EXPECT_EQ(asset_shader::findOrCreateTechnique<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey), nullptr);
}

// The chunk rectangle in the draw's parameters places the vertices; the depth
// written is the one glm's projection gives the height (looking straight down).
TEST_F(TerrainDepthTest, AChunkIsPlacedFromItsVertexNumbersAtTheDepthOfItsHeight) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    shadows(true);
    DepthOnly_Technique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    // No fresh snow: the program has no trail displacement.
    EXPECT_EQ(technique.getDefines().count(DepthOnly_Technique::kTrailDefine), 0u);
    const glm::mat4 projection = glm::perspectiveLH_ZO(glm::radians(90.0f), 1.0f, 1.0f, 20.0f);
    const auto depthOf = [&](float height) {
        const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, kEyeHeight - height, 1.0f);
        return clip.z / clip.w;
    };
    const auto draw = [&](float height, float x0, float z0) {
        ref_ptr<GeoChunk> chunk = corners(height);
        EffectParams params;
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(x0, z0, 8.0f));
        params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
        ref_ptr<AbstractRenderTarget> out = filled("depth", 0, 0, 0, 0);
        technique.addDrawCommand(chunk.get(), params);
        execute(technique, out);
        return out;
    };
    for (const float height : {0.0f, 2.0f, 5.0f}) {
        SCOPED_TRACE(height);
        // An 8 x 8 square about the centre of the view, at the depth of its height.
        const ref_ptr<AbstractRenderTarget> out = draw(height, -4.0f, -4.0f);
        EXPECT_NEAR(pixel(out, kSize / 2, kSize / 2).x, depthOf(height), 2.0f / 255.0f);
        EXPECT_EQ(pixel(out, 1, 1).x, 0.0f);
    }
    // Moved along x by its origin alone, it leaves the centre of the view.
    EXPECT_EQ(pixel(draw(2.0f, 2.0f, -4.0f), kSize / 2, kSize / 2).x, 0.0f);
    // Fresh snow rebuilds the program with the displacement, which lifts the ground where the offset map holds no
    // trail (none is bound: it reads black); snow gone, the ground is back at its height.
    const bool displaces = DepthOnly_Technique::adapterTakesTrailDisplacement(renderer_->getAdapterDescription());
    for (const float snow : {1.5f, 0.0f}) {
        SCOPED_TRACE(snow);
        technique.setFreshSnowAmount(snow);
        const ref_ptr<AbstractRenderTarget> out = draw(2.0f, -4.0f, -4.0f);
        EXPECT_EQ(technique.getDefines().count(DepthOnly_Technique::kTrailDefine), displaces && snow != 0.0f ? 1u : 0u);
        EXPECT_NEAR(pixel(out, kSize / 2, kSize / 2).x, depthOf(displaces ? 2.0f + snow : 2.0f), 2.0f / 255.0f);
    }
    const Point4D* pose = technique.getBatchNodePose();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->z, 8.0f);
    EXPECT_EQ(pose->w, 8.0f);
}

// ---- the sun's depth of the ground ----

// The ground of the test: gently rolling, with a ridge along z at x = -8 that rises 6 m over 2 m on each side.
// Its vertices lie on both grids below, so both draw the same ridge; the rolling ground they draw differently.
float rollingGround(float x, float z, bool ridge) {
    const float roll = 0.4f * std::sin(0.9f * x) * std::sin(0.8f * z);
    return roll + (ridge ? std::max(0.0f, 6.0f - 3.0f * std::fabs(x + 8.0f)) : 0.0f);
}

// A chunk of the terrain entity's vertex over x and z from -16 to 16, cells of the given size, with the lowered
// skirt ring round it that the entity's chunks have.
class GroundGrid {
public:
    // Wound as the entity's chunks are, or the other way round: the same faces turned to look down.
    ref_ptr<GeoChunk> make(AbstractRenderer& renderer, float cell, const std::function<float(float, float)>& height,
                           bool turnedDown = false) {
        const int n = static_cast<int>(std::lround(32.0f / cell)) + 1;
        const int m = n + 2;
        ref_ptr<VertexBuffer> vb(renderer.createVertexBuffer(VertexBuffer::USAGE_DEVICE, "grid", false, 0));
        ref_ptr<IndexBuffer> ib(renderer.createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "g"));
        vb->setVertexDescription(TerrainMaterialBlendingTechnique::chunkVertexLayout());
        EXPECT_TRUE(vb->Allocate(m * m));
        EXPECT_TRUE(ib->Allocate(6 * (m - 1) * (m - 1)));
        auto* out = static_cast<uint8_t*>(vb->LockVertices("grid"));
        for (int j = -1; j <= n; ++j) {
            for (int i = -1; i <= n; ++i) {
                const int ci = std::clamp(i, 0, n - 1), cj = std::clamp(j, 0, n - 1);
                const float x = -16.0f + cell * static_cast<float>(ci), z = -16.0f + cell * static_cast<float>(cj);
                const float y = height(x, z) - ((ci != i || cj != j) ? 2.0f * cell : 0.0f);
                const float v[8] = {x, y, z, 0, 1, 0, 0, 0};
                const uint8_t weights[4] = {255, 0, 0, 0};
                uint8_t* vertex = out + (static_cast<size_t>(j + 1) * m + static_cast<size_t>(i + 1)) * 36;
                std::memcpy(vertex, v, sizeof v);
                std::memcpy(vertex + 32, weights, 4);
            }
        }
        std::vector<uint16_t> indices;
        for (int j = 0; j + 1 < m; ++j) {
            for (int i = 0; i + 1 < m; ++i) {
                const auto d = static_cast<uint16_t>(j * m + i);
                const auto across = static_cast<uint16_t>(d + m), next = static_cast<uint16_t>(d + 1),
                           diagonal = static_cast<uint16_t>(d + m + 1);
                if (turnedDown) {
                    indices.insert(indices.end(), {d, next, across, next, diagonal, across});
                } else {
                    indices.insert(indices.end(), {d, across, next, next, across, diagonal});
                }
            }
        }
        return held_.keepChunk(vb, ib, indices.data(), indices.size());
    }

private:
    TerrainChunkSquares held_;
};

class TerrainSunDepthTest : public TerrainDepthTest {
protected:
    static constexpr int kMapSize = 256;
    static constexpr float kLightRange = 80.0f;

    // The sun 30 degrees above the horizon, shining along +x: an orthographic light over the whole grid.
    void lookAlongTheSun() {
        const Point3D sun = Point3D(std::cos(0.5236f), -std::sin(0.5236f), 0.0f);
        // The view's depth grows along its forward axis, which this basis turns along the sun's light.
        matrix_t light = CascadedShadowMapRenderer::lightBasis(-sun);
        light.setTrans(Point3D(0.0f, 0.0f, 0.0f) - sun * (0.5f * kLightRange));
        matrix_t view;
        MatrixInverse(view, light);
        renderer_->resetView();
        renderer_->setViewMatrix(view);
        // The cascades' own projection.
        ref_ptr<CameraMatrixCalculator> calculator = renderer_->createCameraMatrixCalculator();
        ASSERT_TRUE(calculator);
        calculator->setOrtho(-24.0f, 24.0f, -24.0f, 24.0f, 0.0f, kLightRange);
        window_projection_ = *calculator->getProjectionMatrix();
        renderer_->setProjectionMatrix(&window_projection_);
    }
    // Shadows on, the effect tools made, the technique loaded and the view along the sun: each sun depth test's start.
    void prepareSunDepth(DepthOnly_Technique& technique) {
        shadows(true);
        gfx::GetNumEffects();
        ASSERT_NE(Effect::Tools(), nullptr);
        technique.Init();
        ASSERT_TRUE(technique.getShader());
        ASSERT_NO_FATAL_FAILURE(lookAlongTheSun());
    }
    // The chunk's depth in the pass given, as the cascades store it: one float per texel, row by row, 1 where
    // nothing was drawn.
    // With a rectangle, only it is drawn, as a cascade draws the texels the view reads.
    std::vector<float> depthOf(DepthOnly_Technique& technique, const ref_ptr<GeoChunk>& chunk,
                               Effect::TechniqueType pass, const CascadedShadowMapRenderer::TexelRect* rect = nullptr) {
        RenderTargetDesc desc("sun depth");
        desc.width = desc.height = kMapSize;
        desc.has_depth = true;
        desc.resolve = true;
        desc.target = Texture::TARGET_RENDER_COLOR;
        desc.color_format = Texture::FORMAT_R32F;
        desc.depth_format = Texture::FORMAT_DEPTH32;
        ref_ptr<AbstractRenderTarget> target = renderer_->createRenderTarget();
        if (!target || !target->create(desc)) return {};
        target->bind(true);
        target->clear(1.0f, 0.0f, 0.0f, 0.0f);
        target->unbind(true);
        Effect::setEffectType(pass);
        EffectParams params;
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(-16.0f, -16.0f, 32.0f));
        params.Set(EffectParams::FLOAT_PARAM_3, 32.0f);
        const matrix_t projection =
            rect ? CascadedShadowMapRenderer::cropProjection(window_projection_, *rect, kMapSize) : window_projection_;
        renderer_->setProjectionMatrix(&projection);
        if (rect) {
            target->setViewport(CascadedShadowMapRenderer::rectViewport(
                ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, *rect, kMapSize, kMapSize));
        }
        renderer_->beginScene();
        target->bind(true);
        technique.addDrawCommand(chunk.get(), params);
        technique.executeDrawCommands();
        target->unbind(true);
        renderer_->endScene(false);
        Effect::setEffectType(Effect::TT_FORWARD);
        renderer_->setProjectionMatrix(&window_projection_);
        return renderTargetFloats(*target);
    }
    GroundGrid grids_;
    matrix_t window_projection_;
};

// The sun's cascades draw the ground on a coarser grid (2 m cells) than the view (1 m cells). Every point of the
// view's ground the sun sees is lit by the coarser ground's depth, rolling ground included, and the ground the
// ridge hides from the sun lies in its shadow.
TEST_F(TerrainSunDepthTest, ARidgeShadowsTheGroundBehindItAndNoGroundShadowsItself) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    shadows(true);
    gfx::GetNumEffects();
    ASSERT_NE(Effect::Tools(), nullptr);
    // The cars' bias of the nearest cascade, as its job hands it on.
    Effect::Tools()->setDepthPassConstantA(0.00003f / kLightRange);
    Effect::Tools()->setDepthPassConstantB(0.0173f / kLightRange);
    DepthOnly_Technique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ASSERT_NO_FATAL_FAILURE(lookAlongTheSun());
    const auto withRidge = [](float x, float z) { return rollingGround(x, z, true); };
    const auto withoutRidge = [](float x, float z) { return rollingGround(x, z, false); };
    const std::vector<float> sun =
        depthOf(technique, grids_.make(*renderer_, 2.0f, withRidge), Effect::TT_SHADOW_DEPTH);
    ASSERT_NE(technique.getDetailBias(), nullptr);
    ASSERT_NE(technique.getDetailDepth(), nullptr);
    const float detail = *technique.getDetailBias(), detailDepth = *technique.getDetailDepth();
    const std::vector<float> seen = depthOf(technique, grids_.make(*renderer_, 1.0f, withRidge), Effect::TT_DEPTH);
    const std::vector<float> ground = depthOf(technique, grids_.make(*renderer_, 1.0f, withoutRidge), Effect::TT_DEPTH);
    ASSERT_EQ(sun.size(), size_t(kMapSize) * kMapSize);
    ASSERT_EQ(seen.size(), sun.size());
    ASSERT_EQ(ground.size(), sun.size());
    // A metre along the light, in the light's depth.
    const float metre = 1.0f / kLightRange;
    // What the sun sees at a texel: nothing, the open ground, or the ridge in front of the ground. Along the
    // ridge's outline the two grids cover texels differently, as any two drawings of an edge do: only texels
    // whose neighbours all show the same are judged.
    const auto kind = [&](int x, int y) {
        const size_t i = static_cast<size_t>(y) * kMapSize + x;
        if (seen[i] >= 1.0f) return 0;
        return seen[i] < ground[i] - 1e-6f ? 2 : 1;
    };
    int lit = 0, selfShadowed = 0, hidden = 0, shadowed = 0;
    for (int y = 1; y + 1 < kMapSize; ++y) {
        for (int x = 1; x + 1 < kMapSize; ++x) {
            const int k = kind(x, y);
            bool inside = k != 0;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx) inside = kind(x + dx, y + dy) == k;
            if (!inside) continue;
            const size_t i = static_cast<size_t>(y) * kMapSize + x;
            // What the sun sees of the view's ground is lit.
            ++lit;
            if (seen[i] > sun[i]) ++selfShadowed;
            // The ground well behind the ridge along the light is in its shadow.
            if (k == 2 && seen[i] < ground[i] - metre) {
                ++hidden;
                if (ground[i] > sun[i]) ++shadowed;
            }
        }
    }
    EXPECT_GT(lit, kMapSize * kMapSize / 5) << "the ground fills a good part of the sun's view";
    EXPECT_EQ(selfShadowed, 0) << "of " << lit << " texels of ground the sun sees";
    EXPECT_GT(hidden, lit / 20) << "the ridge hides a stretch of ground from the sun";
    EXPECT_EQ(shadowed, hidden) << "ground hidden from the sun by the ridge";
    // The detail bias reaches the fragments in the light's depth units: 1 / kLightRange a metre.
    EXPECT_GT(detail, 0.0f);
    EXPECT_NEAR(detailDepth, detail / kLightRange, 1e-7f);
    Effect::Tools()->setDepthPassConstantA(EffectTools::kDefaultDepthPassConstantA);
    Effect::Tools()->setDepthPassConstantB(EffectTools::kDefaultDepthPassConstantB);
}

// The nearest ground along the sun's light is always a face turned to the sun, so the sun's depth leaves out the
// faces turned from it. The rolling ground is nowhere steeper than the sun is high: wound the other way, all of
// it is turned from the sun and only the skirt of its far edge stays, turned to the sun then. The plain depth
// pass is the view's own and keeps every face.
// A cascade draws only the rectangle of its window the view reads, through the rectangle's viewport and its part of
// the projection: inside, to its edges, each texel holds the depth the whole window's drawing gives it (so a
// receiver at the edge keeps its caster's shadow); outside, the ground is there to draw but nothing is written.
TEST_F(TerrainSunDepthTest, ARectangleOfTheWindowHoldsTheWholeWindowsDepthAndNothingOutside) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    DepthOnly_Technique technique;
    ASSERT_NO_FATAL_FAILURE(prepareSunDepth(technique));
    const auto ground = [](float x, float z) { return rollingGround(x, z, true); };
    const ref_ptr<GeoChunk> chunk = grids_.make(*renderer_, 2.0f, ground);
    const std::vector<float> whole = depthOf(technique, chunk, Effect::TT_SHADOW_DEPTH);
    ASSERT_EQ(whole.size(), size_t(kMapSize) * kMapSize);
    using Rect = CascadedShadowMapRenderer::TexelRect;
    const Rect rects[] = {{64, 192, 80, 176}, {0, 101, 150, 256}, {128, 129, 0, kMapSize}, {37, 230, 128, 129}};
    for (const Rect& rect : rects) {
        const std::vector<float> part = depthOf(technique, chunk, Effect::TT_SHADOW_DEPTH, &rect);
        ASSERT_EQ(part.size(), whole.size());
        int outsideDrawn = 0, outsideGround = 0, insideGround = 0, edgeGround = 0, differing = 0;
        for (int y = 0; y < kMapSize; ++y) {
            for (int x = 0; x < kMapSize; ++x) {
                const size_t i = static_cast<size_t>(y) * kMapSize + x;
                const bool inside = x >= rect.column0 && x < rect.column1 && y >= rect.row0 && y < rect.row1;
                if (!inside) {
                    if (whole[i] < 1.0f) ++outsideGround;
                    if (part[i] != 1.0f) ++outsideDrawn;
                    continue;
                }
                if (whole[i] < 1.0f) {
                    ++insideGround;
                    if (x == rect.column0 || x + 1 == rect.column1 || y == rect.row0 || y + 1 == rect.row1)
                        ++edgeGround;
                }
                if (std::fabs(part[i] - whole[i]) > 1e-6f) ++differing;
            }
        }
        const std::string name = std::to_string(rect.column0) + ".." + std::to_string(rect.column1) + " x " +
                                 std::to_string(rect.row0) + ".." + std::to_string(rect.row1);
        EXPECT_GT(outsideGround, 0) << name;
        EXPECT_EQ(outsideDrawn, 0) << name;
        EXPECT_GT(insideGround, 0) << name;
        EXPECT_GT(edgeGround, 0) << name;
        EXPECT_EQ(differing, 0) << name << ": texels of " << insideGround;
    }
}

TEST_F(TerrainSunDepthTest, TheSunsDepthLeavesOutTheFacesTurnedFromTheSun) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    DepthOnly_Technique technique;
    ASSERT_NO_FATAL_FAILURE(prepareSunDepth(technique));
    const auto ground = [](float x, float z) { return rollingGround(x, z, false); };
    const auto stored = [](const std::vector<float>& depths) {
        return std::count_if(depths.begin(), depths.end(), [](float d) { return d < 1.0f; });
    };
    const ref_ptr<GeoChunk> up = grids_.make(*renderer_, 2.0f, ground);
    const ref_ptr<GeoChunk> down = grids_.make(*renderer_, 2.0f, ground, true);
    const std::vector<float> sunUp = depthOf(technique, up, Effect::TT_SHADOW_DEPTH);
    const std::vector<float> sunDown = depthOf(technique, down, Effect::TT_SHADOW_DEPTH);
    const std::vector<float> plainDown = depthOf(technique, down, Effect::TT_DEPTH);
    ASSERT_EQ(sunUp.size(), size_t(kMapSize) * kMapSize);
    ASSERT_EQ(sunDown.size(), sunUp.size());
    ASSERT_EQ(plainDown.size(), sunUp.size());
    EXPECT_GT(stored(sunUp), kMapSize * kMapSize / 5) << "the ground turned to the sun fills its view";
    EXPECT_LT(stored(sunDown), stored(sunUp) / 5) << "texels of ground turned from the sun";
    EXPECT_GT(stored(plainDown), kMapSize * kMapSize / 5) << "the plain depth pass draws either side";
}

// The slope's share of the sun's bias is the rasteriser's: while a sun's depth job draws, the device's slope-scaled
// depth bias is kShadowSlopeBias texels of the face's steepest depth step, none while the plain depth pass draws, and
// each pass puts back what it found.
TEST_F(TerrainSunDepthTest, TheSunsJobsTakeTheSlopeBiasFromTheDevice) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    DepthOnly_Technique technique;
    ASSERT_NO_FATAL_FAILURE(prepareSunDepth(technique));
    IDirect3DDevice9* device = renderer_->getDevice();
    ASSERT_NE(device, nullptr);
    const auto slope = [device] {
        DWORD bits = 0;
        if (FAILED(platform::d3d9::heldRenderState(device, D3DRS_SLOPESCALEDEPTHBIAS, &bits))) return -1.0f;
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    struct Restore {
        IDirect3DDevice9* device;
        ~Restore() {
            Effect::setEffectType(Effect::TT_FORWARD);
            device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
        }
    } restore{device};
    // Whatever the device held before a pass, the pass ends with it.
    for (const float before : {0.0f, 0.25f}) {
        SCOPED_TRACE(before);
        DWORD bits = 0;
        std::memcpy(&bits, &before, sizeof bits);
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, bits);
        for (const auto& [pass, expected] :
             {std::pair<Effect::TechniqueType, float>{Effect::TT_SHADOW_DEPTH, DepthOnly_Technique::kShadowSlopeBias},
              {Effect::TT_DEPTH, 0.0f}}) {
            Effect::setEffectType(pass);
            technique.Begin();
            EXPECT_EQ(slope(), expected) << "pass " << pass;
            technique.End();
            EXPECT_EQ(slope(), before) << "pass " << pass;
        }
    }
    EXPECT_EQ(DepthOnly_Technique::slopeScaledDepthBias(false), 0u);
}

// A tilted plane of ground, height slopeX x + slopeZ z, in the sun's depth (whole window or a rectangle of it). Each
// texel stores its plain depth plus the cars' bias, the detail's height along the light through the face (up to
// kShadowMostRaised heights, which a face nearly along the light reaches) and the slope bias of its depth's steepest
// step a texel. The fragments find the face from their depth's slope in the job's viewport alone, so a plane tilted
// either way, a face nearly along the light and a rectangle's own viewport each check how that slope turns back into
// the face.
struct TiltCase {
    float slopeX, slopeZ;
    bool rect;
};

class TerrainSunTiltTest : public TerrainSunDepthTest, public ::testing::WithParamInterface<TiltCase> {};

TEST_P(TerrainSunTiltTest, EachTexelStandsBackByItsFacesBiases) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const TiltCase& c = GetParam();
    shadows(true);
    gfx::GetNumEffects();
    ASSERT_NE(Effect::Tools(), nullptr);
    constexpr float kBiasA = 0.00003f / kLightRange, kBiasB = 0.0173f / kLightRange;
    Effect::Tools()->setDepthPassConstantA(kBiasA);
    Effect::Tools()->setDepthPassConstantB(kBiasB);
    DepthOnly_Technique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ASSERT_NO_FATAL_FAILURE(lookAlongTheSun());
    const auto plane = [&c](float x, float z) { return c.slopeX * x + c.slopeZ * z; };
    const ref_ptr<GeoChunk> chunk = grids_.make(*renderer_, 2.0f, plane);
    const CascadedShadowMapRenderer::TexelRect rect{40, 200, 56, 216};
    const std::vector<float> sun = depthOf(technique, chunk, Effect::TT_SHADOW_DEPTH, c.rect ? &rect : nullptr);
    ASSERT_NE(technique.getDetailDepth(), nullptr);
    const float detailDepth = *technique.getDetailDepth();
    const std::vector<float> plain = depthOf(technique, chunk, Effect::TT_DEPTH);
    ASSERT_EQ(sun.size(), size_t(kMapSize) * kMapSize);
    ASSERT_EQ(plain.size(), sun.size());
    Effect::Tools()->setDepthPassConstantA(EffectTools::kDefaultDepthPassConstantA);
    Effect::Tools()->setDepthPassConstantB(EffectTools::kDefaultDepthPassConstantB);
    // The face's normal and the light's direction in the world.
    Point3D normal(-c.slopeX, 1.0f, -c.slopeZ);
    normal.normalize();
    const Point3D light(std::cos(0.5236f), -std::sin(0.5236f), 0.0f);
    const float detail = detailDepth * std::min(std::fabs(normal.y) / std::fabs(normal.dot(light)),
                                                DepthOnly_Technique::kShadowMostRaised);
    ASSERT_GT(detail, 0.01f) << "the detail's share is what is judged";
    const auto at = [&](int x, int y) { return plain[static_cast<size_t>(y) * kMapSize + x]; };
    // The plane's own depth slope, at the world's origin in the middle of the window: the skirts (upright, with no
    // detail to stand back by) have others.
    const int middle = kMapSize / 2;
    const float planeX = at(middle + 1, middle) - at(middle, middle),
                planeY = at(middle, middle + 1) - at(middle, middle);
    int judged = 0, wrong = 0;
    float worst = 0.0f;
    for (int y = 2; y + 2 < kMapSize; ++y) {
        for (int x = 2; x + 2 < kMapSize; ++x) {
            if (c.rect && (x < rect.column0 || x >= rect.column1 || y < rect.row0 || y >= rect.row1)) continue;
            // Only texels of the plane itself, away from its skirts and the window's edge.
            bool ground = true;
            for (int dy = -2; dy <= 2 && ground; ++dy)
                for (int dx = -2; dx <= 2 && ground; ++dx) ground = at(x + dx, y + dy) < 1.0f;
            if (!ground) continue;
            const float stepX = at(x + 1, y) - at(x, y), stepY = at(x, y + 1) - at(x, y);
            if (std::fabs(at(x, y) - at(x - 1, y) - stepX) > 1e-6f ||
                std::fabs(at(x, y) - at(x, y - 1) - stepY) > 1e-6f || std::fabs(stepX - planeX) > 1e-6f ||
                std::fabs(stepY - planeY) > 1e-6f)
                continue;
            const float expected =
                std::min(at(x, y) + kBiasA + kBiasB + detail +
                             DepthOnly_Technique::kShadowSlopeBias * std::max(std::fabs(stepX), std::fabs(stepY)),
                         1.0f);
            const float off = std::fabs(sun[static_cast<size_t>(y) * kMapSize + x] - expected);
            ++judged;
            worst = std::max(worst, off);
            if (off > 2e-5f) ++wrong;
        }
    }
    // The plane faces the sun more or less squarely: a thousand texels of it at least.
    EXPECT_GT(judged, 1000);
    EXPECT_EQ(wrong, 0) << "of " << judged << " texels, the worst off by " << worst;
}

INSTANTIATE_TEST_SUITE_P(Tilts, TerrainSunTiltTest,
                         ::testing::Values(TiltCase{0.0f, 0.0f, false}, TiltCase{0.3f, 0.0f, false},
                                           TiltCase{0.0f, 0.35f, false}, TiltCase{-0.2f, -0.3f, false},
                                           TiltCase{-0.45f, 0.1f, false}, TiltCase{0.25f, -0.3f, true},
                                           TiltCase{-0.45f, 0.0f, true}));

struct DistanceCase {
    const char* label;
    bool full;
    bool shadows;
};

class TerrainDistanceEffectTest : public TerrainDepthTest, public ::testing::WithParamInterface<DistanceCase> {};

// Forward and environment passes share one distance technique of the effect's
// flag; the depth passes take the shared depth technique while shadows are on.
TEST_P(TerrainDistanceEffectTest, EachPassHasItsTechnique) {
    const DistanceCase& c = GetParam();
    shadows(c.shadows);
    ref_ptr<Effect> effect(c.full ? static_cast<Effect*>(new TerrainMaterialDistanceEffect())
                                  : static_cast<Effect*>(new TerrainMaterialDistanceBasicEffect()));
    effect->Init(QS_HIGH);
    EXPECT_EQ(effect->GetEffectComponentMask(), static_cast<uint32_t>(VertexElement::COMPONENT_POSITION));
    auto* forward = dynamic_cast<TerrainMaterialDistanceTechnique*>(effect->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward->isFull(), c.full);
    EXPECT_EQ(forward->GetPriority(), 10);
    EXPECT_EQ(forward->getTechniqueStage(), TS_TERRAIN_BATCH);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_ENVIRONMENT), forward);
    EXPECT_EQ(gfx::GetTechnique(c.full ? TerrainMaterialDistanceTechnique::kFullKey
                                       : TerrainMaterialDistanceTechnique::kBasicKey),
              forward);
    Technique* depth = gfx::GetTechnique(DepthOnly_Technique::kRegistryKey);
    EXPECT_EQ(depth != nullptr, c.shadows);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_SHADOW_DEPTH), depth);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEPTH), depth);
    for (const Effect::TechniqueType other :
         {Effect::TT_DEFERRED, Effect::TT_TERRAIN_CACHE_0, Effect::TT_TERRAIN_DECAL, Effect::TT_DEFERRED_REFLECTION}) {
        EXPECT_FALSE(effect->IsValid(other)) << other;
    }
    // The effect's clone is a new effect of its own class.
    ref_ptr<Effect> clone(effect->Clone());
    EXPECT_STREQ(clone->GetName(), effect->GetName());
    EXPECT_NE(clone.get(), effect.get());
}

INSTANTIATE_TEST_SUITE_P(Effects, TerrainDistanceEffectTest,
                         ::testing::Values(DistanceCase{"FullShadows", true, true},
                                           DistanceCase{"FullNoShadows", true, false},
                                           DistanceCase{"BasicShadows", false, true},
                                           DistanceCase{"BasicNoShadows", false, false}),
                         [](const ::testing::TestParamInfo<DistanceCase>& info) { return info.param.label; });

// The distance programs place the compact chunk vertex as the depth one does:
// the full one lighter the higher the ground, the basic one flat; nothing
// below the clip value.
TEST_F(TerrainDepthTest, TheDistanceProgramsDrawTheChunkWhereItsRectangleLies) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    const float savedSize = AbstractTerrain::terrain_world_size_;
    AbstractTerrain::terrain_world_size_ = 64.0f;
    const auto draw = [&](TerrainMaterialDistanceTechnique& technique, float height, float x0) {
        ref_ptr<GeoChunk> chunk = corners(height);
        EffectParams params;
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(x0, -4.0f, 8.0f));
        params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
        ref_ptr<AbstractRenderTarget> out = filled("distance", 0, 0, 0, 0);
        technique.addDrawCommand(chunk.get(), params);
        execute(technique, out);
        return pixel(out, kSize / 2, kSize / 2);
    };
    TerrainMaterialDistanceTechnique full(true), basic(false);
    full.Init();
    basic.Init();
    ASSERT_TRUE(full.getShader());
    ASSERT_TRUE(basic.getShader());
    const Point3D low = draw(full, 0.0f, -4.0f), high = draw(full, 4.0f, -4.0f);
    EXPECT_NEAR(low.x, 0.35f, 2.0f / 255.0f);
    EXPECT_NEAR(high.x, 0.35f + 0.25f * 0.5f, 2.0f / 255.0f);
    const Point3D flatLow = draw(basic, 0.0f, -4.0f), flatHigh = draw(basic, 4.0f, -4.0f);
    EXPECT_NEAR(flatLow.x, 0.4f, 2.0f / 255.0f);
    EXPECT_NEAR(flatHigh.x, flatLow.x, 1.0f / 255.0f);
    // Moved off the centre by its rectangle, the chunk leaves it empty.
    EXPECT_EQ(draw(basic, 0.0f, 2.0f).x, 0.0f);
    AbstractTerrain::terrain_world_size_ = savedSize;
}

}  // namespace
