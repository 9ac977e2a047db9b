/*
 * Checks a parameter block as a set of slots in which a reserved value stands for unset, then the
 * two merges, the typed record and the draw command array that copies blocks. Each test builds its
 * own blocks, so no test depends on another having run first. The texture pointers are made-up
 * numbers that are compared and not followed. The last test stands apart and pins the values a
 * fresh GlobalIlluminationObject holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Renderer/EffectParams.h"
#include "Renderer/GlobalIlluminationObject.h"
#include "Renderer/Technique.h"

namespace {
// The result serves only for comparison: there is no object behind it, so nothing in a test may
// dereference it.
ManagedTexture2* fakeTexture(uintptr_t n) { return reinterpret_cast<ManagedTexture2*>(n); }
}  // namespace

TEST(EffectParams, EmptyBlockHasNothingSet) {
    EffectParams p;
    for (int i = 0; i < EffectParams::NUM_FLOAT_PARAMS; ++i) EXPECT_FALSE(p.IsSet(EffectParams::EFloatParam(i)));
    for (int i = 0; i < EffectParams::NUM_POINT3D_PARAMS; ++i) EXPECT_FALSE(p.IsSet(EffectParams::EPoint3DParam(i)));
    for (int i = 0; i < EffectParams::NUM_TEXTURE_PARAMS; ++i) EXPECT_FALSE(p.IsSet(EffectParams::ETextureParam(i)));
    for (int i = 0; i < EffectParams::NUM_VOID_PARAMS; ++i) EXPECT_FALSE(p.IsSet(EffectParams::EVoidParam(i)));
    EXPECT_FALSE(p.IsSet(EffectParams::MATRIX4_ARRAY_PARAM_0));
    // Flags are bits of a mask, so the shift visits sixteen of them, from 0x1 to 0x8000.
    for (int bit = 0; bit < 16; ++bit) EXPECT_FALSE(p.readFlag(EffectParams::EFlagParam(1u << bit)));
    uint32_t bits;
    const float invalid = EffectParams::INVALID_FLOAT;
    // The bit pattern is compared, not the float value, so the marker is pinned exactly: it is the
    // largest finite float, not a NaN or infinity, and can therefore be tested with a plain ==.
    std::memcpy(&bits, &invalid, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
    // An unset vector reads y as plain 0, not as INVALID_FLOAT, so y alone can't tell whether the
    // slot was set.
    EXPECT_FLOAT_EQ(EffectParams::createEmptyEffectParams().Get(EffectParams::POINT3D_PARAM_0).y, 0.f);
    EXPECT_FALSE(EffectParams::emtpy_params_.IsSet(EffectParams::FLOAT_PARAM_0));
}

TEST(EffectParams, SettingTheUnsetValueUnsets) {
    EffectParams p;
    p.Set(EffectParams::FLOAT_PARAM_2, 3.5f);
    EXPECT_TRUE(p.IsSet(EffectParams::FLOAT_PARAM_2));
    EXPECT_FLOAT_EQ(p.Get(EffectParams::FLOAT_PARAM_2), 3.5f);
    // Writing the reserved value is what empties the slot, which also means that INVALID_FLOAT
    // can't be stored as an ordinary value.
    p.Set(EffectParams::FLOAT_PARAM_2, EffectParams::INVALID_FLOAT);
    EXPECT_FALSE(p.IsSet(EffectParams::FLOAT_PARAM_2));
    p.Set(EffectParams::TEXTURE_PARAM_3, fakeTexture(8));
    p.Set(EffectParams::TEXTURE_PARAM_3, nullptr);
    EXPECT_FALSE(p.IsSet(EffectParams::TEXTURE_PARAM_3));
    p.raiseFlag(EffectParams::FLAG_3);
    p.setFlag(EffectParams::FLAG_5, true);
    // A mask of several flags reads true as soon as one of them is raised: FLAG_3 is up and FLAG_4
    // is not.
    EXPECT_TRUE(p.readFlag(EffectParams::EFlagParam(EffectParams::FLAG_3 | EffectParams::FLAG_4)));
    p.clearFlag(EffectParams::FLAG_3);
    p.setFlag(EffectParams::FLAG_5, false);
    // False needs both bits down, so this one check covers clearFlag as well as setFlag with
    // false.
    EXPECT_FALSE(p.readFlag(EffectParams::EFlagParam(EffectParams::FLAG_3 | EffectParams::FLAG_5)));
}

TEST(EffectParams, MergesTakeSetSlotsButNeverMatricesOrFlags) {
    const matrix_t bones[2];
    EffectParams source;
    source.Set(EffectParams::FLOAT_PARAM_0, 1.f);
    source.Set(EffectParams::TEXTURE_PARAM_1, fakeTexture(16));
    source.Set(EffectParams::VOID_PARAM_1, reinterpret_cast<void*>(32));
    // A vector counts as set by its x alone, and travels whole.
    source.Set(EffectParams::POINT3D_PARAM_2, Point3D(2.f, EffectParams::INVALID_FLOAT, EffectParams::INVALID_FLOAT));
    // The matrix array and the flag are set in the source alone, so finding either in a result
    // would mean that the merge had copied it.
    source.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{bones, 2});
    source.raiseFlag(EffectParams::FLAG_1);

    EffectParams target;
    target.Set(EffectParams::FLOAT_PARAM_0, 9.f);
    target.Set(EffectParams::FLOAT_PARAM_1, 7.f);
    // Slot 0 is set on both sides and slot 1 only in the target. Overriding gives 1 and 7, while
    // inserting into the same target further down keeps the 9.
    EffectParams overridden = target;
    overridden.overrideParams(source);
    EXPECT_FLOAT_EQ(overridden.Get(EffectParams::FLOAT_PARAM_0), 1.f);
    EXPECT_FLOAT_EQ(overridden.Get(EffectParams::FLOAT_PARAM_1), 7.f);
    EXPECT_EQ(overridden.Get(EffectParams::TEXTURE_PARAM_1), fakeTexture(16));
    EXPECT_EQ(overridden.Get(EffectParams::VOID_PARAM_1), reinterpret_cast<void*>(32));
    EXPECT_TRUE(overridden.IsSet(EffectParams::POINT3D_PARAM_2));
    EXPECT_EQ(overridden.Get(EffectParams::POINT3D_PARAM_2).y, EffectParams::INVALID_FLOAT);
    EXPECT_FALSE(overridden.IsSet(EffectParams::MATRIX4_ARRAY_PARAM_0));
    EXPECT_FALSE(overridden.readFlag(EffectParams::FLAG_1));

    EffectParams inserted = target;
    // Inserting fills only what the target leaves unset: the texture slot was empty and takes the
    // source's pointer.
    inserted.insertParams(source);
    EXPECT_FLOAT_EQ(inserted.Get(EffectParams::FLOAT_PARAM_0), 9.f);
    EXPECT_EQ(inserted.Get(EffectParams::TEXTURE_PARAM_1), fakeTexture(16));
    EXPECT_FALSE(inserted.IsSet(EffectParams::MATRIX4_ARRAY_PARAM_0));
    EXPECT_FALSE(inserted.readFlag(EffectParams::FLAG_1));

    EffectParams unchanged = target;
    unchanged.overrideParams(EffectParams());
    // Comparing raw bytes also covers what the slot checks above would miss, such as the flags and
    // the matrix array.
    EXPECT_EQ(std::memcmp(&unchanged, &target, sizeof target), 0);
    EffectParams empty;
    empty.insertParams(source);
    EXPECT_FLOAT_EQ(empty.Get(EffectParams::FLOAT_PARAM_0), 1.f);
    // Even a target with nothing in it doesn't receive the matrices, so whoever merges blocks has
    // to hand them over separately.
    EXPECT_FALSE(empty.IsSet(EffectParams::MATRIX4_ARRAY_PARAM_0));
}

namespace {
// Nine rows of four floats against the four floats of RegionRecord, so the two records differ in
// size as well as in type.
struct ToneRecord {
    float tones[9][4];
};
struct RegionRecord {
    float x, y, width, height;
};
}  // namespace

TEST(EffectParams, ARecordIsReadBackOnlyAsItsOwnType) {
    EffectParams p;
    EXPECT_FALSE(p.hasRecord());
    EXPECT_EQ(p.getRecord<RegionRecord>(), nullptr);
    p.setRecord(RegionRecord{0.25f, 0.5f, 0.5f, 0.25f});
    ASSERT_NE(p.getRecord<RegionRecord>(), nullptr);
    EXPECT_FLOAT_EQ(p.getRecord<RegionRecord>()->width, 0.5f);
    // A mismatched type gives null instead of the stored bytes seen as something else, so callers
    // have to test the pointer.
    EXPECT_EQ(p.getRecord<ToneRecord>(), nullptr);
    // A record of another type replaces it.
    ToneRecord tones{};
    // The last element of the larger record: reading it back shows that the whole record was
    // stored, not just as much as the smaller one took up.
    tones.tones[8][3] = 7.0f;
    p.setRecord(tones);
    EXPECT_EQ(p.getRecord<RegionRecord>(), nullptr);
    ASSERT_NE(p.getRecord<ToneRecord>(), nullptr);
    EXPECT_FLOAT_EQ(p.getRecord<ToneRecord>()->tones[8][3], 7.0f);
    p.clearRecord();
    EXPECT_EQ(p.getRecord<ToneRecord>(), nullptr);
}

TEST(EffectParams, TheDrawCommandOwnsACopyOfTheRecord) {
    DrawCommandArray commands;
    {
        // The block is on the heap and dies with this scope, so a command that merely pointed to
        // it would be left with freed memory.
        auto caller = std::make_unique<EffectParams>();
        caller->setRecord(RegionRecord{0.1f, 0.2f, 0.3f, 0.4f});
        commands.push(nullptr, *caller);
        // The caller's block changes and goes before the command is played.
        caller->setRecord(RegionRecord{9, 9, 9, 9});
    }
    // The source array is cleared before the checks, so the record has to survive two copies: into
    // the command, then into this array.
    std::unique_ptr<DrawCommandArray> recorded = commands.copyExact();
    commands.clear();
    ASSERT_EQ(recorded->size(), 1u);
    const RegionRecord* region = (*recorded)[0].params.getRecord<RegionRecord>();
    ASSERT_NE(region, nullptr);
    EXPECT_FLOAT_EQ(region->x, 0.1f);
    EXPECT_FLOAT_EQ(region->height, 0.4f);
}

// A command queued with an overlay holds the parameters with the overlay's set values over them, as the merge of
// the two would; neither block given is changed.
TEST(EffectParams, ACommandQueuedWithAnOverlayHoldsTheMergedBlock) {
    EffectParams own;
    own.Set(EffectParams::FLOAT_PARAM_0, 1.0f);
    own.Set(EffectParams::FLOAT_PARAM_2, 2.0f);
    // The overlay has no record, so the queued command must still hold this one.
    own.setRecord(RegionRecord{1, 2, 3, 4});
    EffectParams overlay;
    overlay.Set(EffectParams::FLOAT_PARAM_2, 5.0f);
    int paint = 0;
    overlay.Set(EffectParams::VOID_PARAM_1, &paint);
    DrawCommandArray commands;
    // Past the first capacity, so the array grows between the two kinds of push.
    for (int i = 0; i < 3; ++i) commands.push(nullptr, own);
    // Slot 2 goes from 2 to 5 for this command, and slot 0, which the overlay leaves unset, stays
    // 1. The entry before it is checked at the end, to show that growing and merging left it
    // alone.
    commands.push(nullptr, own, overlay);
    ASSERT_EQ(commands.size(), 4u);
    EffectParams merged = own;
    merged.overrideParams(overlay);
    const EffectParams& queued = commands[3].params;
    EXPECT_EQ(queued.Get(EffectParams::FLOAT_PARAM_0), merged.Get(EffectParams::FLOAT_PARAM_0));
    EXPECT_EQ(queued.Get(EffectParams::FLOAT_PARAM_2), 5.0f);
    EXPECT_EQ(queued.Get(EffectParams::VOID_PARAM_1), &paint);
    ASSERT_NE(queued.getRecord<RegionRecord>(), nullptr);
    EXPECT_FLOAT_EQ(queued.getRecord<RegionRecord>()->width, 3.0f);
    EXPECT_EQ(own.Get(EffectParams::FLOAT_PARAM_2), 2.0f);
    EXPECT_EQ(own.Get(EffectParams::VOID_PARAM_1), nullptr);
    EXPECT_EQ(commands[2].params.Get(EffectParams::FLOAT_PARAM_2), 2.0f);
}

// The record is merged as a whole. Overriding takes the source's record if there is one; inserting
// takes it only if the target has none. With x at 1 in the source and 5 in the target, the results
// are 1 and 5.
TEST(EffectParams, MergesCarryTheRecordLikeAnyOtherSlot) {
    EffectParams withRecord;
    withRecord.setRecord(RegionRecord{1, 2, 3, 4});
    EffectParams other;
    other.setRecord(RegionRecord{5, 6, 7, 8});

    EffectParams overridden = other;
    overridden.overrideParams(withRecord);
    EXPECT_FLOAT_EQ(overridden.getRecord<RegionRecord>()->x, 1.0f);
    EffectParams kept = other;
    kept.overrideParams(EffectParams());
    EXPECT_FLOAT_EQ(kept.getRecord<RegionRecord>()->x, 5.0f);

    EffectParams inserted = other;
    inserted.insertParams(withRecord);
    EXPECT_FLOAT_EQ(inserted.getRecord<RegionRecord>()->x, 5.0f);
    EffectParams filled;
    filled.insertParams(withRecord);
    ASSERT_NE(filled.getRecord<RegionRecord>(), nullptr);
    EXPECT_FLOAT_EQ(filled.getRecord<RegionRecord>()->height, 4.0f);
}

// The starting values are not all zero: horizon visibility and shadow begin at 1 and direct light
// at 0.5, so zeroing the memory is no substitute for constructing the object.
TEST(GlobalIlluminationObject, ConstructionValues) {
    GlobalIlluminationObject gi;
    EXPECT_FLOAT_EQ(gi.position_.x, 0.f);
    EXPECT_FLOAT_EQ(gi.color_.w, 0.f);
    EXPECT_FLOAT_EQ(gi.horizon_visibility_, 1.f);
    EXPECT_FLOAT_EQ(gi.shadow_, 1.f);
    EXPECT_FLOAT_EQ(gi.direct_light_, 0.5f);
    EXPECT_FALSE(gi.keep_visibility_);
}
