/*
 * Exercises the vertex trail manager and its tracks through the manager's static effect pointers
 * and its static instance. That state outlives a single object, so the checks depend on the order
 * of calls: effects are registered first, Init then looks them up, and the tracks are made after
 * that. A manager becomes the instance when it is constructed, and the pointer is cleared once the
 * current one has gone. Tracks are built directly here, because the manager hands out none of its
 * own.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Renderer/Effect.h"
#include "Renderer/tests/NamedEffect.h"
#include "Renderer/EffectRegistry.h"
#include "ParticleModule/TerrainTrack.h"
#include "ParticleModule/VertexTrailManager.h"

namespace {

// The manager takes the three trail effects the renderer has registered by their names, and each kind of track
// draws with its own; before they are registered, and once the registry is gone, a fresh look-up finds none.
TEST(VertexTrail, TheManagerTakesTheRegisteredTrailEffectsAndEachTrackKindDrawsWithItsOwn) {
    ref_ptr<VertexTrailManager> trails = new VertexTrailManager();
    // The effect registry is shared state, so it is emptied first; effects left over from
    // elsewhere would otherwise make the null checks below fail.
    gfx::Shutdown();
    trails->Init("");
    EXPECT_EQ(VertexTrailManager::terrain_track_effect_, nullptr);
    EXPECT_EQ(VertexTrailManager::beam_effect_, nullptr);
    EXPECT_EQ(VertexTrailManager::beam_color_variance_effect_, nullptr);
    // Another decal effect of a like name is not taken for a trail's.
    ref_ptr<Effect> other(new NamedEffect("TerrainDecalNormalTrailEffect"));
    ref_ptr<Effect> tyre(new NamedEffect(VertexTrailManager::kTerrainTrackEffectName));
    ref_ptr<Effect> beam(new NamedEffect(VertexTrailManager::kBeamEffectName));
    ref_ptr<Effect> variance(new NamedEffect(VertexTrailManager::kBeamColorVarianceEffectName));
    // The order of registration differs from the order of the checks, so only a look-up by name
    // gives each pointer its own effect. The local references keep all four effects alive until
    // the test ends.
    for (const ref_ptr<Effect>& e : {other, variance, tyre, beam}) ASSERT_TRUE(gfx::Register(e.get()));
    trails->Init("");
    EXPECT_EQ(VertexTrailManager::terrain_track_effect_, tyre.get());
    EXPECT_EQ(VertexTrailManager::beam_effect_, beam.get());
    EXPECT_EQ(VertexTrailManager::beam_color_variance_effect_, variance.get());
    const struct {
        TerrainTrack::TrackType type;
        Effect* effect;
    } kinds[] = {{TerrainTrack::TERRAIN_TRACK, tyre.get()},
                 {TerrainTrack::BEAM, beam.get()},
                 {TerrainTrack::BEAM_COLOR_VARIANCE, variance.get()}};
    for (const auto& k : kinds) {
        ref_ptr<TerrainTrack> track = new TerrainTrack(10, 1.0f, nullptr, nullptr, k.type);
        EXPECT_EQ(track->getEffect(), k.effect) << int(k.type);
    }
    gfx::Shutdown();
    // A second Init has to replace the earlier results with null, or the statics would go on
    // naming effects that this test is about to release.
    trails->Init("");
    EXPECT_EQ(VertexTrailManager::terrain_track_effect_, nullptr);
    EXPECT_EQ(VertexTrailManager::beam_effect_, nullptr);
    EXPECT_EQ(VertexTrailManager::beam_color_variance_effect_, nullptr);
}

TEST(VertexTrail, TheManagerIsTheInstanceWhileItLivesAndHandsOutNoTrack) {
    // Holds only while no other manager is alive, so a manager leaked by an earlier test would
    // show up here.
    EXPECT_EQ(VertexTrailManager::getInstance(), nullptr);
    {
        ref_ptr<VertexTrailManager> trails = new VertexTrailManager();
        EXPECT_EQ(VertexTrailManager::getInstance(), trails.get());
        EXPECT_STREQ(trails->GetType(), "VertexTrailManager");
        trails->Init("");
        ref_ptr<Texture> none;
        ref_ptr<ManagedTexture2> texture = new ManagedTexture2(none);
        struct Case {
            int32_t vertices;
            float spacing;
            TerrainTrack::TrackType type;
        } cases[] = {{300, 0.5f, TerrainTrack::TERRAIN_TRACK},
                     {0, 0.0f, TerrainTrack::BEAM},
                     {-5, std::numeric_limits<float>::quiet_NaN(), TerrainTrack::BEAM_COLOR_VARIANCE}};
        // An ordinary request, a zero one and one with a negative count and a NaN spacing all get
        // the same empty reference.
        for (const Case& c : cases) {
            EXPECT_FALSE(trails->createTrack(c.vertices, c.spacing, texture, texture, c.type).valid()) << c.vertices;
        }
        // The textures are not kept.
        EXPECT_EQ(texture->referenceCount(), 1);
        trails->removeTrack(nullptr);
        ref_ptr<TerrainTrack> own = new TerrainTrack(10, 1.0f, nullptr, nullptr, TerrainTrack::TERRAIN_TRACK);
        trails->removeTrack(own);
        // The one reference left is the local one: removing a track the manager does not hold
        // neither keeps nor releases it.
        EXPECT_EQ(own->referenceCount(), 1);
        // A clone is a new manager, which becomes the instance.
        ref_ptr<AbstractEntity> clone = trails->Clone();
        EXPECT_NE(clone.get(), trails.get());
        EXPECT_EQ(VertexTrailManager::getInstance(), clone.get());
        // The earlier manager going does not unregister the current one.
        trails = nullptr;
        EXPECT_EQ(VertexTrailManager::getInstance(), clone.get());
    }
    // The clone was the last manager, and its reference ended with the block.
    EXPECT_EQ(VertexTrailManager::getInstance(), nullptr);
}

TEST(VertexTrail, ATrackKeepsItsSettingsAndIsMarkedWhenBroken) {
    ref_ptr<ManagedTexture2> a = new ManagedTexture2(ref_ptr<Texture>());
    ref_ptr<TerrainTrack> track = new TerrainTrack(300, 0.5f, a, nullptr, TerrainTrack::BEAM);
    EXPECT_EQ(track->getMaxVertices(), 300);
    EXPECT_EQ(track->getMinSpacing(), 0.5f);
    EXPECT_EQ(track->getTextureA().get(), a.get());
    EXPECT_FALSE(track->getTextureB().valid());
    EXPECT_EQ(track->getType(), TerrainTrack::BEAM);
    // A new track starts unbroken, and only the explicit mark changes that.
    EXPECT_FALSE(track->isDirty());
    track->markTrailDirty();
    EXPECT_TRUE(track->isDirty());
    ref_ptr<TerrainTrack> none = new TerrainTrack(-1, 0.0f, nullptr, nullptr, TerrainTrack::TERRAIN_TRACK);
    EXPECT_EQ(none->getMaxVertices(), 0) << "a negative vertex limit holds nothing";
}

}  // namespace
