/*
 * Feeds points to terrain tracks made without an effect and checks the strip of vertices each one
 * builds. A point passes from addPoint into a ring of vertices, where index 0 is the newest and
 * higher indices are older; upload then copies the ring in that order, changing values for drawing
 * only in the copy. Pending vertices and their bound gather between uploads and are cleared by
 * one. Later tests put a sloping terrain under the track and ask an empty trail manager its
 * queries. Most expected numbers follow from the step between points, the spacing and the width.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Renderer/EffectParams.h"
#include "Graphics/AbstractTerrain.h"
#include "ParticleModule/TerrainTrack.h"
#include "ParticleModule/VertexTrailManager.h"

namespace {

using Vertex = TerrainTrack::TrackVertex;

// The raw pointer converts into the returned ref_ptr, so a test holds its track by reference and
// deletes nothing. A ring of 300 is far more than these short strips fill, so vertices are
// overwritten only where a test asks for a small ring.
ref_ptr<TerrainTrack> makeTrack(int32_t vertices, float spacing,
                                TerrainTrack::TrackType type = TerrainTrack::TERRAIN_TRACK) {
    return new TerrainTrack(vertices, spacing, nullptr, nullptr, type);
}

Point3D at(const Vertex& v) { return Point3D(v.position[0], v.position[1], v.position[2]); }

// The tolerance is absolute and suits coordinates of a few units. Near 100 neighbouring floats
// already lie about 7.6e-6 apart, so a test placed far from the origin would need a wider one.
void expectAt(const Vertex& v, float x, float y, float z) {
    EXPECT_NEAR(v.position[0], x, 1e-5f);
    EXPECT_NEAR(v.position[1], y, 1e-5f);
    EXPECT_NEAR(v.position[2], z, 1e-5f);
}

// A single point has no travel yet, so it gives one vertex at the point itself, not a pair of
// edges. It is stored in slot 0 but leaves nothing pending.
TEST(TerrainTrack, TheFirstPointWritesOneVertexAndCountsNothingPending) {
    ref_ptr<TerrainTrack> track = makeTrack(300, 0.5f);
    track->addPoint(Point3D(3.0f, 1.0f, 2.0f), 0.5f, 0.8f);
    ASSERT_EQ(track->getCount(), 1);
    EXPECT_EQ(track->getHead(), 0);
    EXPECT_EQ(track->getPendingVertices(), 0);
    EXPECT_FALSE(track->getPendingBound().IsValid());
    const Vertex& v = track->getVertex(0);
    expectAt(v, 3.0f, 1.0f, 2.0f);
    EXPECT_EQ(v.side, 0.0f);
    EXPECT_EQ(v.distance, 0.0f);
    EXPECT_FLOAT_EQ(v.value, 0.8f);
    // Read with the packing checked in DirectionsPackIntoBytes, 128 is a component of 0 and byte 0
    // is one of -1 or less, so a lone point carries a direction along negative x.
    EXPECT_EQ(v.direction[0], 0);
    EXPECT_EQ(v.direction[1], 128);
    EXPECT_EQ(v.direction[2], 128);
    EXPECT_EQ(v.alpha, 0);
}

// The count goes from 1 to 3, but only the new pair is pending. The left edge (side 0) is written
// before the right (side 1), which is why the right one has index 0. The width passed is the
// offset to each side: 0.5 gives z of -0.5 and 0.5.
TEST(TerrainTrack, PointsFartherThanTheSpacingAddTwoEdgesAcrossTheTravel) {
    ref_ptr<TerrainTrack> track = makeTrack(300, 0.5f);
    track->addPoint(Point3D(0.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    track->addPoint(Point3D(2.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    ASSERT_EQ(track->getCount(), 3);
    EXPECT_EQ(track->getPendingVertices(), 2);
    EXPECT_FLOAT_EQ(track->getDistance(), 2.0f);
    // Travel along x on flat ground: the edges lie half the width to either side along z.
    const Vertex& left = track->getVertex(1);
    const Vertex& right = track->getVertex(0);
    expectAt(left, 2.0f, 0.0f, -0.5f);
    expectAt(right, 2.0f, 0.0f, 0.5f);
    EXPECT_EQ(left.side, 0.0f);
    EXPECT_EQ(right.side, 1.0f);
    EXPECT_FLOAT_EQ(right.distance, 2.0f);
    EXPECT_EQ(right.direction[0], 255) << "a component of 1 keeps to its byte";
    EXPECT_EQ(right.direction[1], 128);
    EXPECT_EQ(right.direction[2], 128);
    EXPECT_TRUE(track->getPendingBound().Contains(Point3D(2.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(track->isUploaded());
}

TEST(TerrainTrack, CloserPointsStretchTheNewestEdgesOnceTheStripHasBegun) {
    ref_ptr<TerrainTrack> track = makeTrack(300, 0.5f);
    track->addPoint(Point3D(0.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    track->addPoint(Point3D(1.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    // Three vertices in use: too few to stretch, so the close point is added and moves the texture by 1.
    track->addPoint(Point3D(1.2f, 0.0f, 0.0f), 0.5f, 1.0f);
    // The texture distance grows by a whole 1 here, from 1 to 2, although the wheel moved only
    // 0.2.
    ASSERT_EQ(track->getCount(), 5);
    EXPECT_FLOAT_EQ(track->getDistance(), 2.0f);
    // Now the newest edges move with the wheel, and nothing is added.
    track->addPoint(Point3D(1.5f, 0.0f, 0.1f), 0.5f, 1.0f);
    EXPECT_EQ(track->getCount(), 5);
    // A stretch counts its two rewritten vertices as pending again: 2 + 2 from the added pairs and
    // 2 more make 6, while the count stays at 5.
    EXPECT_EQ(track->getPendingVertices(), 6);
    EXPECT_FLOAT_EQ(track->getDistance(), 2.0f);
    // Both edges keep their offset of 0.5 along z around the new centre (1.5, 0, 0.1), even though
    // this step is slanted. The pair before them, at x = 1, must not move.
    expectAt(track->getVertex(1), 1.5f, 0.0f, -0.4f);
    expectAt(track->getVertex(0), 1.5f, 0.0f, 0.6f);
    expectAt(track->getVertex(2), 1.0f, 0.0f, 0.5f);
    // The strip goes on from the first point reached before the stretch.
    track->addPoint(Point3D(2.1f, 0.0f, 0.0f), 0.5f, 1.0f);
    EXPECT_EQ(track->getCount(), 7);
    // The length is measured from x = 1.2, the point that added the newest pair, and not from the
    // stretched 1.5: 2.1 - 1.2 = 0.9. Measuring from 1.5 would lose the stretched part of the way.
    EXPECT_NEAR(track->getDistance(), 2.0f + 0.9f, 1e-5f);
}

// The limit itself still bridges: a step of exactly 4 adds one visible pair. Above it four
// vertices of value 0 are added, two to close the old strip and two to open the new one, so the
// ribbon stays one strip but shows nothing across the jump.
TEST(TerrainTrack, AStepLongerThanFourUnitsLeavesAnInvisibleGap) {
    const struct {
        float step;
        int added;
    } cases[] = {{4.0f, 2}, {4.5f, 4}, {10.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ref_ptr<TerrainTrack> track = makeTrack(300, 0.5f);
        track->addPoint(Point3D(0.0f, 0.0f, 0.0f), 0.5f, 1.0f);
        track->addPoint(Point3D(c.step, 0.0f, 0.0f), 0.5f, 1.0f);
        ASSERT_EQ(track->getCount(), 1 + c.added);
        EXPECT_EQ(track->getPendingVertices(), c.added);
        for (int i = 0; i < c.added; ++i) {
            EXPECT_EQ(track->getVertex(i).value, c.added == 4 ? 0.0f : 1.0f);
            // The sides alternate 0, 1 in the order of writing, and the index runs backwards from
            // the newest. With four added, index 3 gives (4 - 1 - 3) % 2 = 0 and index 0 gives 1.
            EXPECT_EQ(track->getVertex(i).side, static_cast<float>((c.added - 1 - i) % 2));
        }
        if (c.added == 4) {
            // The gap's outermost vertices sit on the points themselves, without the offset of 0.5
            // to the side.
            expectAt(track->getVertex(3), 0.0f, 0.0f, 0.0f);
            expectAt(track->getVertex(0), c.step, 0.0f, 0.0f);
        }
    }
}

TEST(TerrainTrack, ADirtyMarkEndsTheStripAtTheNextPoint) {
    ref_ptr<TerrainTrack> track = makeTrack(300, 0.5f);
    track->addPoint(Point3D(0.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    track->addPoint(Point3D(1.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    track->addPoint(Point3D(2.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    ASSERT_EQ(track->getCount(), 5);
    // The wheel leaves the ground and lands close by: the strip must not be stretched or bridged.
    track->markTrailDirty();
    // The step of 0.2 is below the spacing and five vertices are in use, so without the mark this
    // point would stretch the newest pair. With it, four invisible vertices are added, 5 + 4 = 9,
    // and the mark is used up.
    track->addPoint(Point3D(2.2f, 0.0f, 0.0f), 0.5f, 1.0f);
    EXPECT_FALSE(track->isDirty());
    ASSERT_EQ(track->getCount(), 9);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(track->getVertex(i).value, 0.0f) << i;
    expectAt(track->getVertex(3), 2.0f, 0.0f, 0.0f);
    expectAt(track->getVertex(0), 2.2f, 0.0f, 0.0f);
    // The last visible edge before the gap stays where it was, now four places older.
    expectAt(track->getVertex(4), 2.0f, 0.0f, 0.5f);
    // The next strip begins with visible edges again.
    track->addPoint(Point3D(3.2f, 0.0f, 0.0f), 0.5f, 1.0f);
    EXPECT_EQ(track->getVertex(0).value, 1.0f);
}

TEST(TerrainTrack, TheRingKeepsTheNewestVerticesUpToItsSize) {
    ref_ptr<TerrainTrack> track = makeTrack(6, 0.1f);
    for (int i = 0; i < 10; ++i) track->addPoint(Point3D(static_cast<float>(i), 0.0f, 0.0f), 0.5f, 1.0f);
    // 1 + 2 x 9 vertices were written into 6 slots.
    EXPECT_EQ(track->getCount(), 6);
    // The head is the slot of the newest vertex: 19 writes end at write number 18 counted from 0,
    // which wraps to slot 0.
    EXPECT_EQ(track->getHead(), 18 % 6);
    // The integer division pairs the two edges of a point: indices 0 to 5 expect x of 9, 9, 8, 8,
    // 7, 7.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(at(track->getVertex(i)).x, 9.0f - static_cast<float>(i / 2), 1e-5f) << i;
    track->upload();
    ASSERT_EQ(track->getUploadedVertices().size(), 6u);
    EXPECT_NEAR(track->getUploadedVertices()[5].position[0], 7.0f, 1e-5f);
    EXPECT_LE(track->getCount(), track->getMaxVertices());
}

// The fade covers a fifth of the ring and rises from 0 at the oldest vertex. A ring of 11 fades 2
// vertices, with factors 0/2 and 1/2; one of 21 fades 4, starting 0/4 and 1/4. In a ring of 5 the
// fifth is a single vertex, and nothing is faded.
TEST(TerrainTrack, TheUploadFadesTheOldestFifthAndHidesTheNewestPair) {
    const struct {
        int32_t ring;
        float oldest;  // factor of the oldest vertex when the ring is full
        float second;  // of the one before it
    } cases[] = {{11, 0.0f, 0.5f}, {5, 1.0f, 1.0f}, {21, 0.0f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ring);
        ref_ptr<TerrainTrack> track = makeTrack(c.ring, 0.1f);
        // 40 points write 1 + 2 x 39 = 79 vertices, enough to fill each of these rings, so the
        // last index really is the oldest vertex of a full ring.
        for (int i = 0; i < 40; ++i) track->addPoint(Point3D(static_cast<float>(i), 0.0f, 0.0f), 0.5f, 1.0f);
        ASSERT_EQ(track->getCount(), c.ring);
        track->upload();
        const std::vector<Vertex>& drawn = track->getUploadedVertices();
        ASSERT_EQ(static_cast<int32_t>(drawn.size()), c.ring);
        EXPECT_EQ(drawn[0].value, 0.0f);
        EXPECT_EQ(drawn[1].value, 0.0f);
        EXPECT_FLOAT_EQ(drawn[2].value, 1.0f);
        EXPECT_FLOAT_EQ(drawn[static_cast<size_t>(c.ring - 1)].value, c.oldest);
        EXPECT_FLOAT_EQ(drawn[static_cast<size_t>(c.ring - 2)].value, c.second);
        EXPECT_TRUE(track->isUploaded());
        EXPECT_EQ(track->getPendingVertices(), 0);
        EXPECT_FALSE(track->getPendingBound().IsValid());
        EXPECT_TRUE(track->getBound().Contains(Point3D(39.0f, 0.0f, 0.0f)));
        // The ring itself keeps its values for the next upload.
        EXPECT_FLOAT_EQ(track->getVertex(0).value, 1.0f);
    }
}

// A tyre track narrower than 0.5 is weakened in proportion: 0.3 / 0.5 = 0.6. A beam puts both
// edges on the centre line and carries its width in alpha instead, 0.4 x 255 = 102, held at 255
// for a width of 3. The colour variance type is offset like a tyre but keeps its value unscaled.
TEST(TerrainTrack, TheTypeDecidesWidthValueAndAlpha) {
    const struct {
        TerrainTrack::TrackType type;
        float width;
        float halfWidth;
        float value;
        uint8_t alpha;
    } cases[] = {{TerrainTrack::TERRAIN_TRACK, 0.5f, 0.5f, 2.0f, 0},
                 {TerrainTrack::TERRAIN_TRACK, 0.3f, 0.3f, 2.0f * 0.6f, 0},
                 {TerrainTrack::BEAM, 0.4f, 0.0f, 2.0f, 102},
                 {TerrainTrack::BEAM, 3.0f, 0.0f, 2.0f, 255},
                 {TerrainTrack::BEAM_COLOR_VARIANCE, 0.3f, 0.3f, 2.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.width);
        ref_ptr<TerrainTrack> track = makeTrack(300, 0.5f, c.type);
        track->addPoint(Point3D(0.0f, 0.0f, 0.0f), c.width, 2.0f);
        track->addPoint(Point3D(0.0f, 0.0f, 2.0f), c.width, 2.0f);
        // Travel along z: the edges lie along x.
        EXPECT_NEAR(track->getVertex(1).position[0], c.halfWidth, 1e-5f);
        EXPECT_NEAR(track->getVertex(0).position[0], -c.halfWidth, 1e-5f);
        EXPECT_FLOAT_EQ(track->getVertex(0).value, c.value);
        EXPECT_EQ(track->getVertex(0).alpha, c.alpha);
    }
}

// A beam and a colour variance track start with parameters of their own, while the tyre leaves
// those checked here unset. The setters overwrite the same slots: the second colour replaces the
// lighting vector that began with y = 0.7, and the intensity replaces 0.2.
TEST(TerrainTrack, EffectParametersFollowTheTypeAndTheSetters) {
    ref_ptr<TerrainTrack> tyre = makeTrack(10, 0.5f);
    EXPECT_FALSE(tyre->getEffectParams().IsSet(EffectParams::POINT3D_PARAM_0));
    EXPECT_FALSE(tyre->getEffectParams().IsSet(EffectParams::FLOAT_PARAM_4));
    ref_ptr<TerrainTrack> beam = makeTrack(10, 0.5f, TerrainTrack::BEAM);
    EXPECT_FLOAT_EQ(beam->getEffectParams().Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).y, 0.7f);
    EXPECT_FLOAT_EQ(beam->getEffectParams().Get(EffectParams::FLOAT_PARAM_2), 10.0f);
    EXPECT_FLOAT_EQ(beam->getEffectParams().Get(EffectParams::FLOAT_PARAM_4), 0.2f);
    ref_ptr<TerrainTrack> variance = makeTrack(10, 0.5f, TerrainTrack::BEAM_COLOR_VARIANCE);
    EXPECT_FLOAT_EQ(variance->getEffectParams().Get(EffectParams::POINT3D_PARAM_0).x, 2.0f);
    EXPECT_FLOAT_EQ(variance->getEffectParams().Get(EffectParams::FLOAT_PARAM_3), 0.5f);
    beam->setFirstColor(0.1f, 0.2f, 0.3f);
    beam->setSecondColor(0.4f, 0.5f, 0.6f);
    beam->setIntensity(0.9f);
    EXPECT_FLOAT_EQ(beam->getEffectParams().Get(EffectParams::POINT3D_PARAM_0).z, 0.3f);
    EXPECT_FLOAT_EQ(beam->getEffectParams().Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.4f);
    EXPECT_FLOAT_EQ(beam->getEffectParams().Get(EffectParams::FLOAT_PARAM_4), 0.9f);
}

TEST(TerrainTrack, AResetOrInactiveTrackTakesNoPointsAndNothingIsDrawnWithoutAnEffect) {
    ref_ptr<TerrainTrack> track = makeTrack(10, 0.5f);
    for (int i = 0; i < 3; ++i) track->addPoint(Point3D(static_cast<float>(i), 0.0f, 0.0f), 0.5f, 1.0f);
    // The upload happens even though drawing fails, so a false result does not mean the vertices
    // are still pending.
    EXPECT_FALSE(track->draw()) << "no renderer and no trail effect here";
    EXPECT_TRUE(track->isUploaded());
    // A reset also takes the ring's size down to 0, so the track can't be filled again by adding
    // points; an inactive track keeps its size but ignores them.
    track->reset();
    EXPECT_EQ(track->getMaxVertices(), 0);
    EXPECT_EQ(track->getCount(), 0);
    EXPECT_FALSE(track->getBound().IsValid());
    track->addPoint(Point3D(5.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    EXPECT_EQ(track->getCount(), 0);
    ref_ptr<TerrainTrack> idle = makeTrack(10, 0.5f);
    idle->setActive(false);
    idle->addPoint(Point3D(5.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    EXPECT_EQ(idle->getCount(), 0);
}

TEST(TerrainTrack, DirectionsPackIntoBytes) {
    const struct {
        float d;
        uint8_t packed;
    } cases[] = {{-1.0f, 0}, {0.0f, 128}, {0.5f, 192}, {1.0f, 255}, {-2.0f, 0}, {std::nanf(""), 0}};
    // The values fit d x 128 + 128 held to 0..255: 0.5 gives 192, 1 would give 256 and becomes
    // 255, -2 would give -128 and becomes 0. Converting a NaN to an integer is undefined in C++,
    // so it needs a fixed byte as well.
    for (const auto& c : cases) EXPECT_EQ(TerrainTrack::packDirection(c.d), c.packed) << c.d;
}

// A terrain sloping across the x axis that records the regions it is told changed.
class SlopedTerrain : public AbstractTerrain {
public:
    // Registering itself as the current terrain is what lets a track find it, since makeTrack is
    // given no terrain.
    SlopedTerrain() { current_terrain_ = this; }
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    ENTITY_TYPE_OPERATIONS(SlopedTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool getNormal(float, float, Point3D& n) const override {
        // Scaled to length 1, so that edges laid across the normal keep the full offset of 0.5.
        n = Point3D(1.0f, 1.0f, 0.0f) * (1.0f / std::sqrt(2.0f));
        return true;
    }
    void updateTerrainDetailTexture(const AABB& box) override { changed_.push_back(box); }
    std::vector<AABB> changed_;
};

TEST(TerrainTrack, TyreTracksLieAcrossTheTerrainNormalAndTellTheTerrainWhereTheyPressed) {
    SlopedTerrain terrain;
    ref_ptr<TerrainTrack> track = makeTrack(300, 0.5f);
    track->addPoint(Point3D(0.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    track->addPoint(Point3D(0.0f, 0.0f, 2.0f), 0.5f, 1.0f);
    // Travel along z on a normal of (1, 1, 0) / sqrt 2: the edges lie along (-1, 1, 0) / sqrt 2.
    const float h = 0.5f / std::sqrt(2.0f);
    expectAt(track->getVertex(1), h, -h, 2.0f);
    expectAt(track->getVertex(0), -h, h, 2.0f);
    // Each of the two points reports a region, the first one included although it makes no edges.
    // The second region reaches 0.1 to either side of z = 2.
    ASSERT_EQ(terrain.changed_.size(), 2u);
    EXPECT_NEAR(terrain.changed_[1].GetMin().z, 1.9f, 1e-5f);
    EXPECT_NEAR(terrain.changed_[1].GetMax().z, 2.1f, 1e-5f);
    ref_ptr<TerrainTrack> beam = makeTrack(300, 0.5f, TerrainTrack::BEAM);
    beam->addPoint(Point3D(0.0f, 0.0f, 0.0f), 0.5f, 1.0f);
    EXPECT_EQ(terrain.changed_.size(), 2u) << "beams press nothing into the ground";
}

// Removing null or a track the manager never held must do nothing. With no trail effect
// registered, Init leaves the cascades null, and Render has to return normally in that state.
TEST(VertexTrailManagerQueries, AnEmptyManagerFindsNoTrackAndRemovingNothingKeepsItEmpty) {
    ref_ptr<VertexTrailManager> trails = new VertexTrailManager();
    const AABB box(Point3D(-10.0f, -10.0f, -10.0f), Point3D(10.0f, 10.0f, 10.0f));
    EXPECT_FALSE(trails->onTrack(Point3D(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(trails->isRegionDirty(box));
    EXPECT_FALSE(trails->isVBDirty(box));
    trails->removeTrack(nullptr);
    ref_ptr<TerrainTrack> stranger = makeTrack(10, 0.5f, TerrainTrack::BEAM);
    trails->removeTrack(stranger);
    // The casts rely on the track types being numbered from 0 without gaps up to kTrackTypeCount.
    for (int type = 0; type < TerrainTrack::kTrackTypeCount; ++type) {
        EXPECT_TRUE(trails->getTracks(static_cast<TerrainTrack::TrackType>(type)).empty());
        EXPECT_TRUE(trails->getVisibleTracks(static_cast<TerrainTrack::TrackType>(type)).empty());
    }
    trails->Init("");
    EXPECT_EQ(trails->getCascades(), nullptr);
    EXPECT_EQ(VertexTrailManager::terrain_track_effect_, nullptr) << "no trail effect is registered here";
    trails->Render();
}

}  // namespace
