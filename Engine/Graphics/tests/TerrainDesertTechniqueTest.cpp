// The desert technique: its shared colours and scales as they start, replaced
// whole by every material mapped to it, and on the GPU device a flat chunk
// drawn in the sand colours the values give.
#include <gtest/gtest.h>

#include <string>

#include "Renderer/MaterialConfig.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/terrain/DesertTechnique.h"
#include "Graphics/tests/AssetSpecialFixture.h"
#include "Graphics/tests/TerrainChunkSquare.h"

namespace {

// Every test leaves the shared values as the program starts with them.
struct DesertValuesGuard {
    // The reset sits in a destructor so that it also runs when a failed ASSERT leaves the test
    // early. The colours and scales are static, so without it a mapped material would reach every
    // later test in the process, the one on the starting values included.
    ~DesertValuesGuard() { DesertTechnique::resetDesertValues(); }
};

// Takes the channels on the 0 to 255 scale and compares them divided by 255, so 232 is expected as
// about 0.91. The text in what names the colour in the failure message, since all failures report
// the lines of this helper.
void expectColor(const Point3D& c, float r, float g, float b, const char* what) {
    EXPECT_FLOAT_EQ(c.x, r / 255.0f) << what;
    EXPECT_FLOAT_EQ(c.y, g / 255.0f) << what;
    EXPECT_FLOAT_EQ(c.z, b / 255.0f) << what;
}

TEST(DesertTechniqueTest, TheSharedValuesStartAsTheDesertsOwn) {
    expectColor(DesertTechnique::sand_color_1_, 232, 128, 72, "sand 1");
    expectColor(DesertTechnique::sand_color_2_, 255, 200, 122, "sand 2");
    expectColor(DesertTechnique::rock_color_1_, 112, 74, 50, "rock 1");
    expectColor(DesertTechnique::rock_color_2_, 142, 78, 44, "rock 2");
    expectColor(DesertTechnique::sand_tone_layer_color_, 202, 128, 72, "tone layer");
    expectColor(DesertTechnique::errosion_color_, 255, 200, 122, "erosion");
    EXPECT_FLOAT_EQ(DesertTechnique::mat_sand_angle_, 0.78f);
    EXPECT_FLOAT_EQ(DesertTechnique::mat_sand_tone_layer_01_angle_, 0.88f);
    EXPECT_FLOAT_EQ(DesertTechnique::rock_coord_scale_, 0.3f);
    EXPECT_FLOAT_EQ(DesertTechnique::sand_coord_scale_, 200.0f);
    EXPECT_FLOAT_EQ(DesertTechnique::sand_coord_scale_2_, 400.0f);
    // Only constructed, without Init, so these three answers need no shader and no GPU device.
    DesertTechnique technique;
    EXPECT_EQ(technique.GetQuality(), QS_MEDIUM);
    EXPECT_EQ(technique.GetPriority(), DesertTechnique::kPriority);
    EXPECT_EQ(technique.getTechniqueStage(), TS_TERRAIN);
}

TEST(DesertTechniqueTest, AMappedMaterialReplacesEveryColourAndScale) {
    // Declared before the first mapping, so the starting values come back however the test ends.
    DesertValuesGuard guard;
    struct ColorKey {
        const char* prefix;
        Point3D* value;
    };
    // Each row ties the prefix of a material key to the static it must land in. The loops below
    // set and check through this one table, so a new shared colour needs only a row here to be
    // covered.
    const ColorKey colors[] = {
        {"sand_color_1", &DesertTechnique::sand_color_1_},
        {"sand_color_2", &DesertTechnique::sand_color_2_},
        {"rock_color_1", &DesertTechnique::rock_color_1_},
        {"rock_color_2", &DesertTechnique::rock_color_2_},
        {"sand_tone_layer_color", &DesertTechnique::sand_tone_layer_color_},
        {"errosion_color", &DesertTechnique::errosion_color_},
    };
    struct FloatKey {
        const char* key;
        float* value;
    };
    // These keys are used whole, while the colour prefixes get _r, _g and _b appended.
    const FloatKey floats[] = {
        {"mat_sand_angle", &DesertTechnique::mat_sand_angle_},
        {"mat_sand_tone_layer_01_angle", &DesertTechnique::mat_sand_tone_layer_01_angle_},
        {"rock_coord_scale", &DesertTechnique::rock_coord_scale_},
        {"sand_coord_scale", &DesertTechnique::sand_coord_scale_},
        {"sand_coord_scale_2", &DesertTechnique::sand_coord_scale_2_},
    };
    ref_ptr<MaterialConfig> full = new MaterialConfig();
    // Every parameter gets a number of its own: the six colours take 1 to 18, the five floats 19
    // to 23. Two keys swapped in the mapping therefore show up as wrong values, which equal
    // numbers would hide.
    float next = 1.0f;
    for (const ColorKey& c : colors) {
        full->setParam(std::string(c.prefix) + "_r", next);
        full->setParam(std::string(c.prefix) + "_g", next + 1.0f);
        full->setParam(std::string(c.prefix) + "_b", next + 2.0f);
        next += 3.0f;
    }
    for (const FloatKey& f : floats) full->setParam(f.key, next++);
    DesertTechnique technique;
    EffectParams params;
    technique.MapMaterialToEffectParams(full.get(), &params);
    // Counting starts again at 1 and walks the tables in the same order, so each expected value is
    // the one set above.
    next = 1.0f;
    for (const ColorKey& c : colors) {
        // Colours arrive divided by 255: the first one was set to 1, 2, 3 and is expected as
        // 1/255, 2/255, 3/255.
        expectColor(*c.value, next, next + 1.0f, next + 2.0f, c.prefix);
        next += 3.0f;
    }
    // Floats are mapped as they stand, with no division: mat_sand_angle is expected to be 19.
    for (const FloatKey& f : floats) EXPECT_FLOAT_EQ(*f.value, next++) << f.key;
    // What a material lacks reads as 0: nothing of the last one survives.
    ref_ptr<MaterialConfig> bare = new MaterialConfig();
    // One channel alone is given, so the zeros expected in red and blue show that channels are
    // replaced singly too, not just whole colours.
    bare->setParam("sand_color_1_g", 255.0f);
    technique.MapMaterialToEffectParams(bare.get(), &params);
    expectColor(DesertTechnique::sand_color_1_, 0, 255, 0, "sand 1 from the bare material");
    for (const ColorKey& c : colors) {
        // The first sand colour is left out because its green is 255 and was checked just above.
        if (c.value != &DesertTechnique::sand_color_1_) expectColor(*c.value, 0, 0, 0, c.prefix);
    }
    for (const FloatKey& f : floats) EXPECT_FLOAT_EQ(*f.value, 0.0f) << f.key;
    // No material, no change.
    technique.MapMaterialToEffectParams(nullptr, &params);
    // Green still being 255 tells an untouched value from one reset to the start, where it would
    // be 128/255, or to zero.
    expectColor(DesertTechnique::sand_color_1_, 0, 255, 0, "after no material");
}

class DesertDrawTest : public AssetSpecialFixture {
protected:
    void SetUp() override {
        // The chunk code fills the shared layout at start-up, before any technique loads.
        terrainVertexDescription(true);
        AssetSpecialFixture::SetUp();
    }
    // A flat 8 x 8 chunk about the centre of the view, drawn into a black target.
    ref_ptr<AbstractRenderTarget> draw(DesertTechnique& technique) {
        // The local reference keeps the chunk alive until execute has returned, as the draw
        // command is given only a raw pointer.
        ref_ptr<GeoChunk> chunk = squares_.make(*renderer_, 0.0f, 0.0f);
        EffectParams params;
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(-4.0f, -4.0f, 8.0f));
        params.Set(EffectParams::FLOAT_PARAM_3, 8.0f);
        // The target starts black, so a pixel the chunk does not cover reads exactly 0, on which
        // the check outside the chunk relies.
        ref_ptr<AbstractRenderTarget> out = filled("desert", 0, 0, 0, 1);
        // The command has to be added before execute, which does the drawing into the target. The
        // colours come from the technique's static values, not from these params, so a mapping
        // made between two calls of draw changes the second picture.
        technique.addDrawCommand(chunk.get(), params);
        execute(technique, out);
        return out;
    }
    TerrainChunkSquares squares_;
};

TEST_F(DesertDrawTest, FlatGroundIsSandAndAMappedMaterialRecoloursTheNextDraw) {
    // The skip comes before anything is mapped or loaded, so a machine without a device leaves no
    // state behind.
    if (!gl_) GTEST_SKIP() << "no GPU device";
    DesertValuesGuard guard;
    DesertTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    // Three steps of an 8 bit channel, about 0.012, leave room for rounding in the shader and the
    // target.
    constexpr float kTolerance = 3.0f / 255.0f;
    // On the ripples' node at the origin the sand is half of each colour.
    ref_ptr<AbstractRenderTarget> out = draw(technique);
    const Point3D centre = pixel(out, kSize / 2, kSize / 2);
    // Worked out from the starting values: red (232 + 255) / 2 / 255 is about 0.955, green 0.643
    // and blue 0.380.
    const Point3D half = (DesertTechnique::sand_color_1_ + DesertTechnique::sand_color_2_) * 0.5f;
    EXPECT_NEAR(centre.x, half.x, kTolerance);
    EXPECT_NEAR(centre.y, half.y, kTolerance);
    EXPECT_NEAR(centre.z, half.z, kTolerance);
    // Compared without tolerance, because nothing is drawn here and the black fill must be
    // unchanged.
    const Point3D outside = pixel(out, 1, 1);
    EXPECT_EQ(outside.x + outside.y + outside.z, 0.0f) << "outside the chunk";

    ref_ptr<MaterialConfig> material = new MaterialConfig();
    // One sand colour is pure red and the other pure blue. Half of each gives 0.5, 0, 0.5, so the
    // result shows that both colours were taken over and mixed.
    material->setParam("sand_color_1_r", 255.0f);
    material->setParam("sand_color_2_b", 255.0f);
    // The angles and scales repeat the starting values because a mapping replaces everything: left
    // out, they would become 0 and the flat ground would turn to rock, as the last part of this
    // test shows.
    material->setParam("mat_sand_angle", 0.78f);
    material->setParam("mat_sand_tone_layer_01_angle", 0.88f);
    material->setParam("sand_coord_scale", 200.0f);
    material->setParam("sand_coord_scale_2", 400.0f);
    EffectParams params;
    technique.MapMaterialToEffectParams(material.get(), &params);
    // The same technique draws again without another Init, so new values must take effect from the
    // shared statics alone.
    const Point3D recoloured = pixel(draw(technique), kSize / 2, kSize / 2);
    EXPECT_NEAR(recoloured.x, 0.5f, kTolerance);
    EXPECT_NEAR(recoloured.y, 0.0f, kTolerance);
    EXPECT_NEAR(recoloured.z, 0.5f, kTolerance);

    // With no sand angle left, flat ground is past both angles: rock, half of each on the strata's node.
    ref_ptr<MaterialConfig> rocky = new MaterialConfig();
    // Both rock colours are pure green, so half of each adds up to 1.0. The sand colours are
    // missing and read as 0, so any sand left in the mix would darken the green.
    rocky->setParam("rock_color_1_g", 255.0f);
    rocky->setParam("rock_color_2_g", 255.0f);
    technique.MapMaterialToEffectParams(rocky.get(), &params);
    const Point3D rock = pixel(draw(technique), kSize / 2, kSize / 2);
    EXPECT_NEAR(rock.x, 0.0f, kTolerance);
    EXPECT_NEAR(rock.y, 1.0f, kTolerance);
    EXPECT_NEAR(rock.z, 0.0f, kTolerance);
}

}  // namespace
