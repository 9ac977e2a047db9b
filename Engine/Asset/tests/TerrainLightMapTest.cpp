// The terrain's occlusion and shadow maps: which bytes are written, the
// shadows of the terrain and of assets, smoothing, cancels and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "LightingCookerSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// The height field and the map share this edge length, so one map texel stands for one field cell
// and the map holds 16 * 16 * 4 = 1024 bytes.
constexpr int kSize = 16;
// Differs from both 0 and 255, the values the tests expect in fully shadowed and fully lit texels,
// so a byte that still holds it there was not written.
constexpr uint8_t kUntouched = 0xAB;

// Gives each test a fresh 16 x 16 field with a vertex spacing of 1 and a four-channel map filled
// with the marker. The base SetUp runs first; cooker_, scene_ and place() come from the base
// class.
class TerrainLightMapTest : public LightingCookerFixture {
protected:
    void SetUp() override {
        LightingCookerFixture::SetUp();
        field_.setVertexSpacing(1.0f);
        map_.assign(kSize * kSize * 4, kUntouched);
    }
    // Texels lie row by row with four bytes each: (4, 4, 3) is byte (4 * 16 + 4) * 4 + 3 = 275.
    // The index is not range checked, so x = 16 would quietly read the next row.
    uint8_t& byteAt(int x, int y, int channel) { return map_[(static_cast<size_t>(y) * kSize + x) * 4 + channel]; }

    HeightFieldT<float*> field_{kSize, kSize};
    std::vector<uint8_t> map_;
};

// A progress report returns true to go on and false to cancel, so this cancels exactly when the
// cooker reports the named pass. The text must match the cooker's wording to the letter, or
// nothing is cancelled.
bool cancelAt(const char* text, const char* what) { return std::strcmp(text, what) != 0; }
bool cancelAssetPass(const char* text, int32_t, int32_t, float) { return cancelAt(text, "casting asset shadows"); }
bool cancelTerrainPass(const char* text, int32_t, int32_t, float) { return cancelAt(text, "casting terrain shadows"); }
// Goes on until a fifth of the work is reported, late enough for the first row to be written and
// too early for the last.
bool cancelOcclusion(const char*, int32_t, int32_t, float fraction) { return fraction < 0.2f; }
// A clock that stands still, so that the throttle passes every rising report.
double terrainLightMapStoppedClock() { return 1.0; }

// The light direction points up at the sun and nothing stands in the way, so occlusion and sun
// both come out as 255. The chosen channel is 1; byte 3 takes the sun whichever channel is asked
// for.
TEST_F(TerrainLightMapTest, OcclusionWritesTheChannelAndTheSunByteOnly) {
    LightingCookerTestAccess::setPrimaryLightDirection(Point3D(0, 1, 0));
    LightingCooker::setOcclusionSettings(16, 1, 0, 0, 0, 0, 0);
    ASSERT_TRUE(cooker_->fillOcclusionData(field_, 0, map_.data(), kSize, 2, 3, 6, 7, 1));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The rectangle is half open: 2, 3, 6, 7 covers x from 2 to 5 and y from 3 to 6, which
            // is 16 texels.
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
            EXPECT_EQ(byteAt(x, y, 0), kUntouched);
            EXPECT_EQ(byteAt(x, y, 2), kUntouched);
            EXPECT_EQ(byteAt(x, y, 1), inside ? 255 : kUntouched);
            EXPECT_EQ(byteAt(x, y, 3), inside ? 255 : kUntouched);
        }
    }
    // Without sun samples the sun byte is left alone.
    map_.assign(map_.size(), kUntouched);
    LightingCooker::setOcclusionSettings(16, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(cooker_->fillOcclusionData(field_, 0, map_.data(), kSize, 0, 0, 4, 4, 1));
    EXPECT_EQ(byteAt(1, 1, 1), 255);
    EXPECT_EQ(byteAt(1, 1, 3), kUntouched);
}

// A square hangs 1.5 above texel (4, 4). Its four quarters meet straight above the texel and block
// equal shares of the sky, hence 1 minus four times one corner's view factor. The result is
// sampled with rays, so it may be off by 8 of 255, while the sun byte must be exactly 0 under the
// square and 255 far from it.
TEST_F(TerrainLightMapTest, OcclusionUnderAnOccluderAndAgainstTheTerrain) {
    LightingCookerTestAccess::setPrimaryLightDirection(Point3D(0, 1, 0));
    LightingCooker::setOcclusionSettings(400, 1, 0, 0, 0, 0, 0);
    float wx, wz;
    field_.mapToWorld(4, 4, wx, wz);
    place(horizontalSquare(wx, 1.5f, wz, 1, true), M3DI_STATIC_SHADOW_CASTER);
    ASSERT_TRUE(cooker_->fillOcclusionData(field_, 0, map_.data(), kSize, 0, 0, kSize, kSize, 0));
    const double open = 1.0 - 4.0 * cornerViewFactor(1, 1, 1.5);
    EXPECT_NEAR(byteAt(4, 4, 0), 255.0 * open, 8.0);
    EXPECT_EQ(byteAt(4, 4, 3), 0);
    EXPECT_GE(byteAt(12, 12, 0), 250);
    EXPECT_EQ(byteAt(12, 12, 3), 255);
    // With a terrain every ray asks it first.
    FieldTerrain terrain(&field_);
    AbstractTerrain::current_terrain_ = &terrain;
    ASSERT_TRUE(cooker_->fillOcclusionData(field_, 0, map_.data(), kSize, 10, 10, 11, 11, 0));
    // The rectangle holds one texel, so the terrain is asked once for each sky ray and once for
    // the single sun ray. The sky rays come from countSampleRays because the number cast need not
    // equal the 400 asked for.
    EXPECT_EQ(terrain.shadow_queries_, LightingCooker::countSampleRays(400) + 1);
}

// The first three calls are refused for their arguments while the tree still exists: an edge of 17
// on a map of 16, channel 4 where 0 to 3 are valid, and a null map. The scene is dropped only
// afterwards, so the last refusal can come from nothing but the missing tree. One comparison at
// the end covers all four.
TEST_F(TerrainLightMapTest, OcclusionWithoutATreeOrWithBadInputWritesNothing) {
    const std::vector<uint8_t> before = map_;
    EXPECT_FALSE(cooker_->fillOcclusionData(field_, 0, map_.data(), kSize, 0, 0, kSize + 1, 4, 0));
    EXPECT_FALSE(cooker_->fillOcclusionData(field_, 0, map_.data(), kSize, 0, 0, 4, 4, 4));
    EXPECT_FALSE(cooker_->fillOcclusionData(field_, 0, nullptr, kSize, 0, 0, 4, 4, 0));
    scene_ = nullptr;
    LogCapture log;
    EXPECT_FALSE(cooker_->fillOcclusionData(field_, 0, map_.data(), kSize, 0, 0, 4, 4, 0));
    EXPECT_TRUE(log.has({"no occlusion tree"}));
    EXPECT_EQ(map_, before);
}

// A cancelled occlusion run is not rolled back: rows finished before the cancel stay in the map. A
// caller that gets false must therefore treat the rectangle as partly written.
TEST_F(TerrainLightMapTest, CancelledOcclusionFailsAndKeepsTheRowsWritten) {
    LightingCooker::setOcclusionSettings(4, 0, 0, 0, 0, 0, 0);
    LightingCooker::setClock(&terrainLightMapStoppedClock);
    cooker_->setProgressReport(&cancelOcclusion);
    EXPECT_FALSE(cooker_->fillOcclusionData(field_, 0, map_.data(), kSize, 0, 0, kSize, kSize, 0));
    EXPECT_EQ(byteAt(0, 0, 0), 255);
    EXPECT_EQ(byteAt(0, kSize - 1, 0), kUntouched);
}

// The march runs against the light, so the direction is negated and then divided by the larger of
// |x| and |z|. For (-2, -1, 0.5) that gives (2, 1, -0.5) / 2 = (1, 0.5, -0.25), one whole texel
// along x at each step.
TEST_F(TerrainLightMapTest, MarchingDirectionStepsOneTexelAlongTheMainAxis) {
    const Point3D d = LightingCooker::marchingDirection(Point3D(1, -1, 1));
    EXPECT_FLOAT_EQ(d.x, -1.0f);
    EXPECT_FLOAT_EQ(d.y, 1.0f);
    EXPECT_FLOAT_EQ(d.z, -1.0f);
    const Point3D e = LightingCooker::marchingDirection(Point3D(-2, -1, 0.5f));
    EXPECT_FLOAT_EQ(e.x, 1.0f);
    EXPECT_FLOAT_EQ(e.z, -0.25f);
    // Straight down: the march goes straight up.
    const Point3D v = LightingCooker::marchingDirection(Point3D(0, -3, 0));
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
}

// The square reaches 1.5 to each side of texel (8, 8), so (7, 7), one unit away on both axes, is
// dark, while (12, 8), four units away, is lit. Only channel 2 may change.
TEST_F(TerrainLightMapTest, AVerticalLightLightsAFlatFieldAndShadowsStraightDown) {
    float wx, wz;
    field_.mapToWorld(8, 8, wx, wz);
    place(horizontalSquare(wx, 3, wz, 1.5f, true), M3DI_STATIC_SHADOW_CASTER);
    cooker_->setQuality(LightingCooker::LQ_MEDIUM);
    cooker_->setShadowSettings(Point3D(0, 1, 0), 2.0f, 2.0f, false, 0.0f);
    ASSERT_TRUE(cooker_->fillShadowMapData(Point3D(0, -1, 0), field_, map_.data(), kSize, 0, 0, kSize, kSize, 2));
    EXPECT_EQ(byteAt(8, 8, 2), 0);
    EXPECT_EQ(byteAt(7, 7, 2), 0);
    EXPECT_EQ(byteAt(3, 3, 2), 255);
    EXPECT_EQ(byteAt(12, 8, 2), 255);
    EXPECT_EQ(byteAt(3, 3, 0), kUntouched);
}

TEST_F(TerrainLightMapTest, TerrainCastsItsShadowAwayFromTheSun) {
    // A ridge along column 4; the sun low in the -x direction.
    for (uint32_t y = 0; y < kSize; ++y) field_.setHeightAt(4, y, 6.0f);
    cooker_->setQuality(LightingCooker::LQ_LOW);
    cooker_->setShadowSettings(Point3D(0, 1, 0), 2.0f, 2.0f, false, 0.0f);
    // The light falls 0.5 for each texel it moves along x, so a ridge of height 6 throws its
    // shadow up to 12 texels towards larger x. Columns 5 and 6 lie in it, column 2 faces the sun,
    // and the ridge must not shadow itself.
    ASSERT_TRUE(cooker_->fillShadowMapData(Point3D(1, -0.5f, 0), field_, map_.data(), kSize, 0, 0, kSize, kSize, 0));
    EXPECT_EQ(byteAt(6, 8, 0), 0);
    EXPECT_EQ(byteAt(5, 8, 0), 0);
    EXPECT_EQ(byteAt(2, 8, 0), 255);
    EXPECT_EQ(byteAt(4, 8, 0), 255);
}

// Rebuilds the expected bytes from the same terrain march and a 3 x 3 blend. Asset shadows are
// switched off so that the terrain is the sole source of darkness.
TEST_F(TerrainLightMapTest, SmoothingBlendsInteriorTexelsOnly) {
    for (uint32_t y = 0; y < kSize; ++y) field_.setHeightAt(4, y, 6.0f);
    LightingCooker::QualitySettings q;
    q.smooth_shadows = true;
    q.terrain_sample_spacing = 2.0f;
    q.terrain_step_factor = 0.5f;
    q.asset_shadows = false;
    cooker_->setQuality(q);
    const Point3D light(1, -0.5f, 0.3f);
    ASSERT_TRUE(cooker_->fillShadowMapData(light, field_, map_.data(), kSize, 1, 1, 15, 15, 0));
    // What the terrain pass holds before the write, from the same march.
    field_.calcMaxHeight();
    const Point3D d = LightingCooker::marchingDirection(light);
    // Samples at the texel's centre, hence the half added to both coordinates, and returns the
    // value on the 0 to 255 scale before it is cut to a byte.
    auto b = [&](int x, int y) {
        const float v = field_.getShadowValueFast(x + 0.5f, y + 0.5f, d, q.terrain_step_factor);
        return std::min(v * 255.0f, 255.0f);
    };
    int smoothed = 0;
    for (int y = 1; y < 15; ++y) {
        for (int x = 1; x < 15; ++x) {
            const float c = b(x, y);
            // The filled rectangle runs from 1 to 14, and its outermost texels keep their raw
            // value because part of their neighbourhood lies outside it. Interior means 2 to 13.
            const bool interior = x > 1 && x < 14 && y > 1 && y < 14;
            float expected = c;
            // Texels below 1 are left dark, so smoothing softens the lit side of an edge without
            // thinning the shadow.
            if (interior && c >= 1.0f) {
                const float edges = b(x - 1, y) + b(x + 1, y) + b(x, y - 1) + b(x, y + 1);
                const float corners = b(x - 1, y - 1) + b(x + 1, y - 1) + b(x - 1, y + 1) + b(x + 1, y + 1);
                // The weights add up to 2 + 4 + 4 * 0.7071 = 8.8284, and times 0.11332086 that is
                // 1.0004. Nine texels of 255 thus give 255.11, which rounds to 255, so a lit area
                // keeps its value.
                expected = std::floor((2.0f * c + edges + 0.70710677f * corners) * 0.11332086f + 0.5f);
                if (static_cast<uint8_t>(expected) != static_cast<uint8_t>(c)) ++smoothed;
            }
            EXPECT_EQ(byteAt(x, y, 0), static_cast<uint8_t>(std::min(expected, 255.0f))) << x << "," << y;
        }
    }
    // Without a texel whose byte really changed, the loop above would pass even if no smoothing
    // took place.
    EXPECT_GT(smoothed, 0);
    // A fully lit interior texel among lit ones stays 255.
    EXPECT_EQ(byteAt(2, 8, 0), 255);
    EXPECT_EQ(byteAt(0, 0, 0), kUntouched);
}

// The low quality leaves asset shadows out, so the same square darkens (8, 8) only at the high
// one. That quality stays set for the cancels, since the asset pass must run in order to be
// cancelled. Unlike occlusion, a cancel in either pass leaves the whole map as it was.
TEST_F(TerrainLightMapTest, AssetShadowsNeedTheQualityAndCancelLeavesTheMapAlone) {
    float wx, wz;
    field_.mapToWorld(8, 8, wx, wz);
    place(horizontalSquare(wx, 3, wz, 2.0f, true), M3DI_STATIC_SHADOW_CASTER);
    cooker_->setQuality(LightingCooker::LQ_LOW);
    ASSERT_TRUE(cooker_->fillShadowMapData(Point3D(0, -1, 0), field_, map_.data(), kSize, 0, 0, kSize, kSize, 1));
    EXPECT_EQ(byteAt(8, 8, 1), 255);
    cooker_->setQuality(LightingCooker::LQ_HIGH);
    ASSERT_TRUE(cooker_->fillShadowMapData(Point3D(0, -1, 0), field_, map_.data(), kSize, 0, 0, kSize, kSize, 1));
    EXPECT_EQ(byteAt(8, 8, 1), 0);

    map_.assign(map_.size(), kUntouched);
    for (LightingCooker::ProgressReport cancel : {&cancelAssetPass, &cancelTerrainPass}) {
        cooker_->setProgressReport(cancel);
        EXPECT_FALSE(cooker_->fillShadowMapData(Point3D(0, -1, 0), field_, map_.data(), kSize, 0, 0, kSize, kSize, 1));
        EXPECT_EQ(map_, std::vector<uint8_t>(map_.size(), kUntouched));
    }
}

// Refused in turn: a light without direction, a rectangle starting at -1, and one whose left edge
// 5 lies beyond its right edge 4.
TEST_F(TerrainLightMapTest, ShadowMapRefusesBadInput) {
    const std::vector<uint8_t> before = map_;
    EXPECT_FALSE(cooker_->fillShadowMapData(Point3D(0, 0, 0), field_, map_.data(), kSize, 0, 0, 4, 4, 0));
    EXPECT_FALSE(cooker_->fillShadowMapData(Point3D(0, -1, 0), field_, map_.data(), kSize, -1, 0, 4, 4, 0));
    EXPECT_FALSE(cooker_->fillShadowMapData(Point3D(0, -1, 0), field_, map_.data(), kSize, 5, 0, 4, 4, 0));
    EXPECT_EQ(map_, before);
}

TEST_F(TerrainLightMapTest, SubSampledAssetRaysCountTheOpenShare) {
    // A roof over everything left of the texel's centre line.
    const float x = 8.0f, y = 8.0f;
    float edge, wz;
    // The roof ends at map x 7.75: a ray from 7.5 meets it and one from 8 passes. In the
    // half-spacing case two of four rays are open, a share of 0.5; in the others the single ray
    // starts at 7.5 and the share is 0.
    field_.mapToWorldF(x - 0.25f, y, edge, wz);
    std::vector<IndexedTriangle> roof;
    const Point3D a(edge - 100, 5, -100), b(edge - 100, 5, 100), c(edge, 5, -100), dd(edge, 5, 100);
    roof.push_back({a, b, c, 0});
    roof.push_back({b, dd, c, 1});
    M3DBoundNodeTriangleClass tree(nullptr);
    tree.addContentContainer(roof);
    const Point3D up(0, 1, 0);
    struct Case {
        float spacing;
        float open;
    };
    // 4 rays at 0.5 (two under the roof), 1 ray at (-0.5, -0.5) for 1 and above; 0 counts as 1.
    const Case cases[] = {{0.5f, 0.5f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 0.0f}, {-1.0f, 0.0f}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.spacing);
        LightingCooker::QualitySettings q;
        q.asset_sample_spacing = cs.spacing;
        cooker_->setQuality(q);
        EXPECT_FLOAT_EQ(cooker_->getTerrainAlignedSceneShadowAA(x, y, up, field_, &tree), cs.open);
    }
    // The fast variant casts from the point itself, without the half-texel shift: 8 is past the
    // roof's edge and 7.5 is under it.
    EXPECT_FLOAT_EQ(cooker_->getTerrainAlignedSceneShadowFast(x, y, up, field_, &tree), 1.0f);
    EXPECT_FLOAT_EQ(cooker_->getTerrainAlignedSceneShadowFast(x - 0.5f, y, up, field_, &tree), 0.0f);
}

TEST_F(TerrainLightMapTest, EstimateSamplesSmallRectanglesToo) {
    LightingCooker::setOcclusionSettings(4, 0, 0, 0, 0, 0, 0);
    const uint32_t before = LightingCooker::getSampleState();
    const float seconds = cooker_->guessOcclusionCalculationTime(field_, 0, 0, 0, 8, 8);
    EXPECT_TRUE(std::isfinite(seconds));
    EXPECT_GE(seconds, 0.0f);
    // Steps of 1 on an 8 x 8 rectangle: 7 x 7 points of 4 rays each.
    uint32_t s = before;
    // The generator multiplies its state by 16807 and wraps at 32 bits, and each ray takes two
    // draws, so 49 points of 4 rays advance it 392 times. Matching the final state proves the
    // number of rays without counting them.
    for (int i = 0; i < 2 * 49 * 4; ++i) s *= 16807u;
    EXPECT_EQ(LightingCooker::getSampleState(), s);
    EXPECT_EQ(map_, std::vector<uint8_t>(map_.size(), kUntouched));
    // A rectangle from 3 to 3 has no width and must give an estimate of 0.
    EXPECT_FLOAT_EQ(cooker_->guessOcclusionCalculationTime(field_, 0, 3, 3, 3, 8), 0.0f);
}

}  // namespace
