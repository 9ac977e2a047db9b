// The avatar instance's submission of its chunks: the parameter block each
// draw carries, the effect of the render mode, and face tones that stay with
// the queued draw when the avatar's tone set changes before it is played.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"
#include "NaturalMotion/AvatarInstance.h"

namespace {

// Keeps the blocks it is asked to draw.
class RecordingTechnique : public Technique {
public:
    // Offered at the same medium quality that the fixture's Init asks for.
    RecordingTechnique() : Technique(QS_MEDIUM, 10, TS_STAGE_7) {}
    void Init() override {}
    void Begin() override {}
    // Stores a copy of the parameters when a queued draw is played, not when it is submitted. That
    // lets a test see what the draw still carries after the avatar has changed.
    void FillBuffer(const GeoChunk*, const EffectParams& params) override { drawn_.push_back(params); }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
    std::vector<EffectParams> drawn_;
};

// An effect whose one technique serves the deferred pass, so a draw submitted in any other pass
// finds nothing to use.
class RecordingEffect : public Effect {
public:
    RecordingEffect() : Effect(0) {}
    Effect* Clone() override { return new RecordingEffect(); }
    const char* GetName() const override { return "AvatarInstanceTestEffect"; }
    void DefineTechniques() override {
        technique_ = new RecordingTechnique();
        AddTechnique(technique_, "AvatarInstanceTestTechnique", TT_DEFERRED);
    }
    // Kept so that tests can read the recorded draws. It is null until DefineTechniques has run,
    // so the effect must be initialised before a test follows it.
    RecordingTechnique* technique_ = nullptr;
};

// Tone i gets base + i in x, so a value names both its set and its place: 9 is tone 8 of the set
// with base 1, while the set with base 100 would give 108 there.
AvatarToneSet tones(float base) {
    AvatarToneSet t;
    for (int i = 0; i < AvatarToneSet::NUM_TONES; ++i) t.tones_[i] = Point4D(base + i, 0, 0, 1);
    return t;
}

class AvatarInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        effect_.Init(QS_MEDIUM);
        // The pass is a static setting shared by all effects, so TearDown puts the forward pass
        // back for tests that run later in the same process.
        Effect::setEffectType(Effect::TT_DEFERRED);
    }
    void TearDown() override {
        Effect::setEffectType(Effect::TT_FORWARD);
        gfx::Shutdown();
    }
    RecordingEffect effect_;
};

// Slots the avatar fills are laid over the chunk's parameters; a slot it leaves alone, here
// POINT3D_PARAM_0, keeps the chunk's value.
TEST_F(AvatarInstanceTest, ADrawCarriesTheInstancesValuesOverTheChunksOwn) {
    AvatarInstance avatar;
    ref_ptr<GeoChunk> chunk(new GeoChunk());
    EffectParams own;
    own.Set(EffectParams::POINT3D_PARAM_0, Point3D(0.5f, 0.5f, 0.5f));
    chunk->setEffectParams(own);
    const int index = avatar.addChunk(chunk);
    int meshInstance = 0;
    // Just an address that differs from the mesh instance's. No vertex buffer stands behind it, so
    // it may be compared but not followed.
    auto* joints = reinterpret_cast<VertexBuffer*>(&meshInstance + 1);
    avatar.setMeshInstance(&meshInstance);
    avatar.setJointBuffer(joints);
    avatar.setDirt(0.25f, Point3D(1, 2, 3));
    avatar.setFade(0.5f);
    ASSERT_TRUE(avatar.setViewDistance(50.0f));

    const EffectParams params = avatar.drawParams(index);
    EXPECT_EQ(params.Get(EffectParams::VOID_PARAM_0), &meshInstance);
    EXPECT_EQ(params.Get(EffectParams::VOID_PARAM_1), &avatar.getMaterialBlock());
    EXPECT_FLOAT_EQ(params.Get(EffectParams::FLOAT_PARAM_2), 0.25f);
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_2).z, 3.0f);
    EXPECT_FLOAT_EQ(params.Get(EffectParams::FLOAT_PARAM_4), 0.5f);
    // The draw carries the reciprocal of the distance: 1 / 50 = 0.02.
    EXPECT_FLOAT_EQ(params.Get(EffectParams::FLOAT_PARAM_5), 1.0f / 50.0f);
    EXPECT_FLOAT_EQ(params.Get(EffectParams::POINT3D_PARAM_0).x, 0.5f);
    // The joint buffer travels in the matrix slot with no matrices counted.
    EXPECT_EQ(reinterpret_cast<const void*>(params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0).matrices_), joints);
    EXPECT_EQ(params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0).count_, 0u);
    // A body part carries no tones.
    EXPECT_EQ(params.getRecord<FaceToneRecord>(), nullptr);
}

// A draw must own its tones. If it merely pointed at the avatar's set, clearing and refilling that
// set before playback would show up as 100 and 108 instead of 1 and 9.
TEST_F(AvatarInstanceTest, AQueuedHeadDrawKeepsTheTonesOfItsSubmission) {
    AvatarInstance avatar;
    const int index = avatar.addChunk(ref_ptr<GeoChunk>(new GeoChunk()));
    ASSERT_TRUE(avatar.setEffect(index, AvatarInstance::RENDER_MODE_NORMAL, &effect_));
    avatar.setToneSet(tones(1.0f));
    ASSERT_NE(avatar.getMaterialBlock().tone_set_, nullptr);
    ASSERT_TRUE(avatar.renderChunk(index));
    // The tone set is dropped and rebuilt before the frame plays.
    avatar.clearToneSet();
    EXPECT_EQ(avatar.getMaterialBlock().tone_set_, nullptr);
    avatar.setToneSet(tones(100.0f));
    // Plays the queue; until this call the technique has recorded nothing.
    effect_.executeDrawCommands();
    ASSERT_EQ(effect_.technique_->drawn_.size(), 1u);
    AvatarToneSet played;
    ASSERT_TRUE(avatar_records::faceTones(effect_.technique_->drawn_[0], played));
    EXPECT_FLOAT_EQ(played.tones_[AvatarToneSet::SKIN_TONE].x, 1.0f);
    EXPECT_FLOAT_EQ(played.tones_[AvatarToneSet::SKIN_FEATURE_2_TONE].x, 9.0f);
}

// Effects are held per render mode. With one set for the dull mode alone, the chunk draws only
// after the avatar is switched to that mode.
TEST_F(AvatarInstanceTest, OnlyTheEffectOfTheCurrentModeDraws) {
    AvatarInstance avatar;
    const int index = avatar.addChunk(ref_ptr<GeoChunk>(new GeoChunk()));
    ASSERT_TRUE(avatar.setEffect(index, AvatarInstance::RENDER_MODE_DULL, &effect_));
    EXPECT_FALSE(avatar.renderChunk(index));
    avatar.setRenderMode(AvatarInstance::RENDER_MODE_DULL);
    EXPECT_TRUE(avatar.renderChunk(index));
    // One command from two attempts: the refused draw left nothing in the queue.
    EXPECT_EQ(effect_.getNumDrawCommands(), 1u);
    // The effect has no technique for the forward pass.
    Effect::setEffectType(Effect::TT_FORWARD);
    EXPECT_FALSE(avatar.renderChunk(index));
    Effect::setEffectType(Effect::TT_DEFERRED);
    // Plays the command queued earlier, with the deferred pass selected again, before the avatar
    // and its chunk leave scope.
    effect_.executeDrawCommands();
}

// Refusals are reported by the return value and leave earlier settings as they were.
TEST_F(AvatarInstanceTest, BadChunksModesAndDistancesAreRefused) {
    AvatarInstance avatar;
    EXPECT_FALSE(avatar.renderChunk(0));
    EXPECT_FALSE(avatar.renderChunk(-1));
    // No chunk has been added yet, so index 0 is out of range even with a valid mode and effect.
    EXPECT_FALSE(avatar.setEffect(0, AvatarInstance::RENDER_MODE_NORMAL, &effect_));
    // A null chunk still takes an index and accepts an effect; it is refused only when it is to be
    // drawn.
    const int index = avatar.addChunk(ref_ptr<GeoChunk>());
    EXPECT_FALSE(avatar.setEffect(index, AvatarInstance::NUM_RENDER_MODES, &effect_));
    ASSERT_TRUE(avatar.setEffect(index, AvatarInstance::RENDER_MODE_NORMAL, &effect_));
    EXPECT_FALSE(avatar.renderChunk(index));
    const int good = avatar.addChunk(ref_ptr<GeoChunk>(new GeoChunk()));
    ASSERT_TRUE(avatar.setViewDistance(20.0f));
    // None of these has a usable reciprocal: zero would give infinity, infinity would give zero,
    // -5 a negative value and NaN another NaN.
    for (float bad : {0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        EXPECT_FALSE(avatar.setViewDistance(bad)) << bad;
    }
    // Still 1 / 20 = 0.05, so the four refused distances did not replace the accepted one.
    EXPECT_FLOAT_EQ(avatar.drawParams(good).Get(EffectParams::FLOAT_PARAM_5), 1.0f / 20.0f);
}

}  // namespace
