// The spectator crowd: packed animation values, tiles walked in turn,
// clusters and their grid split, reactions by distance and side, their
// playback and return to idle, and the baked animation textures against
// skinning matrices made with glm.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DSkeleton.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "Vehicle/tests/ReferenceDevice.h"
#include "Renderer/Texture2.h"
#include "Korvane/components/SpectatorListener.h"

using CrowdListener = korvane::SpectatorListener;
using korvane::SpectatorBase;

// Reaches listener members the tests cannot use directly. It stands outside the unnamed namespace,
// since a class inside one would be a different type in each source file.
class SpectatorListenerTestAccess {
public:
    static void addBase(CrowdListener& l, AssetRenderResourceM3D* r, const ComponentParamList& p) {
        l.addSpectatorBase(r, p);
    }
    static size_t activeClusters(const CrowdListener& l) { return l.active_clusters_.size(); }
};

namespace {

// Copies the bit pattern instead of converting the value. A packed uniform is a bit container: id
// 0 with frame 12.5 has the bits 12500, which read as a float is almost zero, so comparing floats
// would say little.
uint32_t bitsOf(float packed) {
    uint32_t bits = 0;
    std::memcpy(&bits, &packed, sizeof bits);
    return bits;
}

class SpectatorListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends any graphics state an earlier test left behind before the listener is made.
        gfx::Shutdown();
        listener_ = new CrowdListener();
    }
    void TearDown() override {
        // The listener goes first. The animation container and the clock are static and outlive
        // it, so without the two resets the lengths and the time set by one test would reach the
        // next.
        listener_ = nullptr;
        CrowdListener::effect_animation_container_.clear();
        CrowdListener::setClock(0.0);
        gfx::Shutdown();
    }

    // A member standing at the position, its box 0.5 wide and 1.8 high, its
    // forward axis along +z or, turned, along -z.
    ref_ptr<M3DInstanceLoded> member(float x, float z, bool turned = false, AssetRenderResourceM3D* type = nullptr) {
        // The base gets bounds but no mesh, which is enough here because clustering and reactions
        // work from boxes and poses.
        ref_ptr<M3DBase> base(new M3DBase());
        base->setBounds(AABB(Point3D(-0.25f, 0.0f, -0.25f), Point3D(0.25f, 1.8f, 0.25f)));
        ref_ptr<M3DInstance> level(new M3DInstance(base));
        matrix_t pose;
        if (turned) {
            // Negating the x and z axes together is a half turn about y; negating only one would
            // mirror the member.
            pose.m[0] = -1.0f;
            pose.m[10] = -1.0f;
        }
        pose.m[12] = x;
        pose.m[14] = z;
        level->setPose(pose);
        ref_ptr<M3DInstanceLoded> lod(new M3DInstanceLoded());
        lod->addLodInstance(level);
        // A null type is allowed and registers the member without a tile range.
        listener_->addSpectatorFromInstance(lod, type);
        return lod;
    }
    // Rebuilds the clusters from the members registered so far and returns their number. Some
    // tests call it only for the rebuild, because avoidObject finds members through the clusters.
    int clusters() {
        listener_->calculateCluster(CrowdListener::kClusterGap);
        return listener_->getHirachicalClusterScene()->getCount();
    }
    static uint32_t idOf(const ref_ptr<M3DInstanceLoded>& m) { return CrowdListener::getAnimID(m->getUniform0f()); }

    ref_ptr<CrowdListener> listener_;
};

TEST_F(SpectatorListenerTest, PackedValuesHoldTheIdInTheTopBitsAndTheFrameTimesAThousand) {
    const float packed = CrowdListener::createAnimFrameUniform(2, 12.5f);
    // 12.5 times 1000 is 12500 in the low 28 bits, and id 2 sits above them.
    EXPECT_EQ(bitsOf(packed), (2u << 28) | 12500u);
    EXPECT_EQ(CrowdListener::getAnimID(packed), 2u);
    EXPECT_NEAR(CrowdListener::getAnimFrame(packed), 12.5f, 1e-4f);
    EXPECT_EQ(bitsOf(CrowdListener::createAnimFrameUniform(0, 0.0f)), 0u);
    EXPECT_EQ(bitsOf(CrowdListener::createAnimFrameUniform(1, 0.0019f)), (1u << 28) | 1u) << "cut toward zero";
    // Frames past the 28 bits never spill into the id.
    EXPECT_EQ(CrowdListener::getAnimID(CrowdListener::createAnimFrameUniform(3, 1.0e6f)), 3u);
    // A negative frame becomes 0; its sign bits would otherwise overwrite the id.
    EXPECT_EQ(CrowdListener::getAnimFrame(CrowdListener::createAnimFrameUniform(3, -4.0f)), 0.0f);
    EXPECT_STREQ(listener_->getComponentName(), "Avatar");
    EXPECT_EQ(CrowdListener::getInstance(), listener_.get());
    // The reaction ids used below run from 1 to 4 and 0 means idle, which makes five entries.
    EXPECT_EQ(CrowdListener::getEffectAnimationContainer().size(), 5u) << "one list, five animations";
}

TEST_F(SpectatorListenerTest, MembersOfATypeWalkThroughItsTilesInTurn) {
    AssetRenderResourceM3D ranged({}), plain({}), backwards({});
    SpectatorListenerTestAccess::addBase(*listener_, &ranged, {{"start_tile", "2"}, {"end_tile", "5"}});
    // The second registration of the same resource changes nothing: the tiles below still start at
    // 2, not at 7.
    SpectatorListenerTestAccess::addBase(*listener_, &ranged, {{"start_tile", "7"}});
    SpectatorListenerTestAccess::addBase(*listener_, &plain, {});
    // A range given backwards is swapped, so 9 to 8 is kept as 8 to 9.
    SpectatorListenerTestAccess::addBase(*listener_, &backwards, {{"start_tile", "9"}, {"end_tile", "8"}});
    ASSERT_EQ(listener_->getSpectatorBases().size(), 3u) << "one record per type";
    std::vector<int> tiles;
    // The uniform holds the tile as a sixteenth, so tile 5 arrives as 0.3125 and dividing by
    // 0.0625 restores it.
    for (int i = 0; i < 5; ++i)
        tiles.push_back(static_cast<int>(member(0, 3.0f * i, false, &ranged)->getUniform1f() / 0.0625f));
    EXPECT_EQ(tiles, (std::vector<int>{2, 3, 4, 5, 2}));
    const SpectatorBase& plainType = listener_->getSpectatorBases()[1];
    // Without parameters a type uses all sixteen tiles, 0 to 15.
    EXPECT_EQ(plainType.start_tile, 0);
    EXPECT_EQ(plainType.end_tile, 15);
    EXPECT_EQ(listener_->getSpectatorBases()[2].start_tile, 8);
    EXPECT_EQ(listener_->getSpectatorBases()[2].end_tile, 9);
    // The index counts the members served and is not wrapped to the range: after five members it
    // is 5, although the last tile handed out was 2.
    EXPECT_EQ(listener_->getSpectatorBases()[0].next_index, 5);
    EXPECT_EQ(member(40, 0)->getUniform1f(), 0.0f) << "a member of no type gets tile value 0";
}

TEST_F(SpectatorListenerTest, MembersOneAndAHalfApartShareAClusterAndOneSixApartDoNot) {
    member(0, 0);
    // The gap is measured between boxes, not centres. Centres 2.0 apart, less half a width of 0.25
    // on either side, leave 1.5.
    member(0.5f + 1.5f, 0);
    EXPECT_EQ(clusters(), 1);
    // Forgets the first pair, which would otherwise be counted with the second.
    listener_->onReleaseComponentsFromLevel();
    member(0, 0);
    member(0.5f + 1.6f, 0);
    EXPECT_EQ(clusters(), 2);
}

TEST_F(SpectatorListenerTest, WideClustersAreCutIntoTenMetreCellsAndSmallOnesStayWhole) {
    // Four rows, 25 wide and 5 deep together: three cells along x, one along z.
    for (int i = 0; i < 25; ++i) {
        // Neighbouring boxes are 0.5 apart along x and 1.0 along z, so all hundred members join
        // into one cluster before the split. It spans 0 to 24.5 along x and 0 to 5 along z.
        for (float z : {0.25f, 1.75f, 3.25f, 4.75f}) member(0.25f + i, z);
    }
    EXPECT_EQ(clusters(), 3);
    listener_->onReleaseComponentsFromLevel();
    // These eight span 7.5 by 2.5, which fits into one cell.
    for (int i = 0; i < 8; ++i) member(0.25f + i, 0.25f + (i % 3));
    EXPECT_EQ(clusters(), 1);
}

TEST_F(SpectatorListenerTest, AnIdleMemberReactsCloserThanThreeAndNotAtThree) {
    ref_ptr<M3DInstanceLoded> near = member(2.9f, 0.0f);
    // This member's box begins at 2.75, yet it must not react: the distance is taken to the
    // member's position, and exactly 3 is already too far.
    ref_ptr<M3DInstanceLoded> far = member(0.0f, -3.0f);
    listener_->avoidObject(Ray{Point3D(), Point3D(1, 0, 0)});
    EXPECT_EQ(idOf(near), 0u) << "no clusters before they are made";
    clusters();
    listener_->avoidObject(Ray{Point3D(), Point3D(1, 0, 0)});
    EXPECT_NE(idOf(near), 0u);
    EXPECT_EQ(idOf(far), 0u);
}

TEST_F(SpectatorListenerTest, TheReactionFollowsTheSideAndTheFacingOfTheMember) {
    // The direction counts in the member's own frame. Ids 1 and 3 answer a ball moving along the
    // member's own +x, ids 2 and 4 one along its own -x. A turned member's +x is the world's -x,
    // hence the opposite signs in the last two cases.
    struct Case {
        bool turned;
        float direction;
        uint32_t id;
    } cases[] = {{false, 1.0f, 1}, {false, -1.0f, 2}, {true, -1.0f, 3}, {true, 1.0f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Removes the member of the previous case, so that each round has one member in one
        // cluster.
        listener_->onReleaseComponentsFromLevel();
        ref_ptr<M3DInstanceLoded> m = member(0.0f, 2.0f, c.turned);
        listener_->calculateCluster(CrowdListener::kClusterGap);
        listener_->avoidObject(Ray{Point3D(), Point3D(c.direction, 0, 0)});
        EXPECT_EQ(idOf(m), c.id);
        // A reacting member is drawn with the active effect; the override is null again once it is
        // idle.
        EXPECT_EQ(m->getLevels().front()->getEffectOverride(), CrowdListener::getActiveEffect());
    }
}

TEST_F(SpectatorListenerTest, AReactionPlaysWhileItsClusterIsFoundHoldsNearItsEndAndThenReturnsToIdle) {
    TextureAnimation fifty;
    fifty.length = 50.0f;
    // Gives all five entries a known length, since the reaction id depends on the side and the
    // playback limit on the length.
    CrowdListener::effect_animation_container_.assign(5, fifty);
    ref_ptr<M3DInstanceLoded> m = member(1.0f, 0.0f);
    clusters();
    const Ray ball{Point3D(), Point3D(0, 0, 1)};
    listener_->avoidObject(ball);
    const uint32_t id = idOf(m);
    ASSERT_NE(id, 0u);
    // Finding the same cluster twice before an update must not list it twice.
    listener_->avoidObject(ball);
    EXPECT_EQ(SpectatorListenerTestAccess::activeClusters(*listener_), 1u);
    // 999 times 0.03003003 is about 30 frames.
    listener_->update(999.0f);
    EXPECT_NEAR(CrowdListener::getAnimFrame(m->getUniform0f()), 30.0f, 1e-3f);
    // Already reacting: found again, it is not restarted.
    listener_->avoidObject(ball);
    EXPECT_EQ(idOf(m), id);
    // Another 30 frames would reach 60, past the length of 50, so the frame stays at 30. The
    // avoidObject call before it is needed, because each update uses up what was found.
    listener_->update(999.0f);
    EXPECT_NEAR(CrowdListener::getAnimFrame(m->getUniform0f()), 30.0f, 1e-3f) << "held short of the end";
    // Not found before this update: idle again.
    listener_->update(16.0f);
    EXPECT_EQ(bitsOf(m->getUniform0f()), 0u);
    EXPECT_EQ(m->getLevels().front()->getEffectOverride(), nullptr);
    // The clock adds up all three updates, about 60.5 frames, and runs on while the reaction is
    // held.
    EXPECT_NEAR(CrowdListener::getClock(), (999.0 * 2 + 16.0) * 0.03003003, 1e-6);
}

TEST_F(SpectatorListenerTest, ReleasingAnInstanceWithoutRenderInstanceForgetsTheCrowd) {
    member(0, 0);
    member(5, 0);
    clusters();
    ASSERT_NE(listener_->getHirachicalClusterScene(), nullptr);
    // The null argument leaves this instance without a render instance. It is not one of the
    // members, yet its release drops the whole crowd and the cluster scene.
    ref_ptr<AssetInstance> bare(new AssetInstance(nullptr, matrix_t(), "bare-1"));
    EXPECT_TRUE(listener_->onReleaseComponentsFromInstance(bare.get()));
    EXPECT_TRUE(listener_->getSpectators().empty());
    EXPECT_EQ(listener_->getHirachicalClusterScene(), nullptr);
}

// ---- baked animation textures ----

class CrowdAnimationBakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The renderer comes first, so that the resource engine and the baked textures find a
        // device.
        renderer_.reset(vehicle_test::startReferenceRenderer());
        ASSERT_TRUE(renderer_);
        resources_ = std::make_unique<ResourceEngine>();
    }
    void TearDown() override {
        // Undoes the setup in reverse, letting go of resources while the renderer still exists.
        resources_.reset();
        gfx::Shutdown();
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
    }

    // Two bones, each turning and moving a little more every frame.
    static ref_ptr<M3DBase> scene(int frames) {
        ref_ptr<M3DBase> base(new M3DBase());
        ref_ptr<M3DSkeleton> skeleton(new M3DSkeleton());
        skeleton->resize(2);
        // Only bone 1 gets a bind pose of its own, 0.5 up and turned by 0.4 radians about z, so
        // the test covers both a plain and a moved bone.
        skeleton->bone_transforms_[1].translation[1] = 0.5f;
        const glm::quat bind1 = glm::angleAxis(0.4f, glm::normalize(glm::vec3(0, 0, 1)));
        skeleton->bone_transforms_[1].rotation[0] = bind1.x;
        skeleton->bone_transforms_[1].rotation[1] = bind1.y;
        skeleton->bone_transforms_[1].rotation[2] = bind1.z;
        skeleton->bone_transforms_[1].rotation[3] = bind1.w;
        base->setSkeleton(skeleton);
        ref_ptr<M3DAnimation> animation(new M3DAnimation());
        animation->tracks_.resize(2);
        for (int f = 0; f < frames; ++f) {
            for (int b = 0; b < 2; ++b) {
                // Every frame differs, so a wrong row is noticed: five frames turn a bone by 0.1
                // radians, which shifts some stored bytes by several steps, well over the
                // tolerance of one.
                const glm::quat q = glm::angleAxis(0.02f * f + b, glm::normalize(glm::vec3(1, 2, 3)));
                animation->tracks_[b].positions.emplace_back(0.01f * f, 0.3f * b, -0.005f * f);
                animation->tracks_[b].rotations.emplace_back(q.x, q.y, q.z, q.w);
            }
        }
        base->addBoneAnimation(animation);
        return base;
    }

    // The skinning matrix with glm: the inverse bind pose, then the key. The
    // skeleton keeps its bind rotations in the opposite sense to the keys'
    // (its matrices are the transposed rotation), hence the conjugate.
    static glm::mat4 skinning(const M3DBase& base, int bone, int frame) {
        const M3DBoneTransform& bind = base.getSkeleton()->bone_transforms_[bone];
        // glm's constructor takes w first, while the skeleton and the tracks store x, y, z, w.
        const glm::quat bindRotation(bind.rotation[3], bind.rotation[0], bind.rotation[1], bind.rotation[2]);
        const glm::mat4 bindPose =
            glm::translate(glm::mat4(1.0f), glm::vec3(bind.translation[0], bind.translation[1], bind.translation[2])) *
            glm::mat4_cast(glm::conjugate(bindRotation));
        const M3DAnimationTrack& track = base.getBoneAnimation(0)->tracks_[bone];
        const Point3D& p = track.positions[frame];
        const Point4D& r = track.rotations[frame];
        const glm::mat4 key =
            glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z)) * glm::mat4_cast(glm::quat(r.w, r.x, r.y, r.z));
        return key * glm::inverse(bindPose);
    }

    std::unique_ptr<RendererXBox> renderer_;
    std::unique_ptr<ResourceEngine> resources_;
};

TEST_F(CrowdAnimationBakeTest, RowsHoldEveryFifthFrameAsGlmsSkinningMatricesPacked) {
    // 100 frames give (100 + 4) / 5 = 20 sampled rows and 101 give 21, the cases on either side of
    // a full step.
    for (int frames : {100, 101}) {
        SCOPED_TRACE(frames);
        ref_ptr<M3DBase> base = scene(frames);
        ref_ptr<Texture2> texture = CrowdListener::bakeAnimationTexture(*base);
        ASSERT_TRUE(texture);
        // Two bones of twelve bytes make 24 bytes a row, held in six texels of four bytes.
        EXPECT_EQ(texture->getWidth(), 6u);
        // The height is 21 for both frame counts. With 100 frames only the first 20 rows are
        // compared.
        EXPECT_EQ(texture->getHeight(), 21u);
        ASSERT_TRUE(texture->lock(0, false));
        const Texture2Data data = texture->getLockedData(0);
        const int rows = (frames + 4) / 5;
        EXPECT_EQ(rows, frames == 100 ? 20 : 21);
        int worst = 0;
        for (int row = 0; row < rows; ++row) {
            for (int bone = 0; bone < 2; ++bone) {
                const glm::mat4 skin = skinning(*base, bone, row * 5);
                const float* m = glm::value_ptr(skin);
                // glm stores columns one after another, so these indices read the top three rows
                // across. The fourth row is 0, 0, 0, 1 and is not stored.
                static const int order[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
                for (int i = 0; i < 12; ++i) {
                    // Maps -2 to 0, 0 to 128 and 1 to 192. A value of 2 would give 256, so the
                    // result is capped at 255.
                    const int expected = static_cast<int>(std::fmin((m[order[i]] * 0.5f + 1.0f) * 128.0f, 255.0f));
                    // Rows are stepped by the pitch, which may be wider than the 24 bytes used.
                    const int stored = data.data[static_cast<size_t>(row) * data.row_pitch + bone * 12 + i];
                    worst = std::max(worst, std::abs(expected - stored));
                }
            }
        }
        texture->unlock(0);
        // Rounding of the two products may move a byte by one.
        EXPECT_LE(worst, 1);
        // The length follows from the texture's height alone: (21 - 1) * 5 = 100 for either frame
        // count.
        const TextureAnimation animation = [&] {
            TextureAnimation a;
            a.texture = new ManagedTexture2(ref_ptr<Texture>(texture.get()));
            a.length = (static_cast<float>(texture->getHeight()) - 1.0f) * 5.0f;
            return a;
        }();
        EXPECT_EQ(animation.length, 100.0f);
    }
}

TEST_F(CrowdAnimationBakeTest, AScenePathNamesItsCacheWithThePathsHash) {
    const std::string a = CrowdListener::getAnimationCacheName("spectators/sp_avoid_01.fbx");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(a.rfind("pmedia:/textures/sp_avoid_01.fbx.", 0), 0u) << a;
    // Same file name in another folder: only the hash of the whole path keeps the two caches
    // apart.
    EXPECT_NE(a, CrowdListener::getAnimationCacheName("other/sp_avoid_01.fbx"));
    ref_ptr<M3DBase> empty(new M3DBase());
    EXPECT_FALSE(CrowdListener::bakeAnimationTexture(*empty)) << "no bone animation, no bake";
}

}  // namespace
