/*
 * Checks render resources, which hold one model for each level of detail, and the instances made
 * from them. LentModels puts ready-made triangle models where loaded ones would be, so flags,
 * distances, poses and animations can be tested without model files. The instances enter the
 * static or dynamic list of the scene that the fixture creates beforehand, and the tests read
 * those lists to see where a group belongs. Instances come back as raw pointers that the tests own
 * and delete.
 */
#include <gtest/gtest.h>

#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DAnimation.h"
#include "Asset/ms3d/M3DScene.h"
#include "SceneTestSupport.h"

namespace {

// A resource that lends its models without loading them, to place instances of known bases.
class LentModels : public AssetRenderResourceM3D {
public:
    // The lent models stay in a separate list and reach models_ only through lend(), so a resource
    // made this way holds no models until an instance is asked for. There should be one model for
    // each level.
    LentModels(const std::vector<AssetDefinitionFileElementM3D>& levels, std::vector<ref_ptr<M3DBase>> models)
        : AssetRenderResourceM3D(levels), lent_(std::move(models)) {}
    AssetRenderInstance* createWith(const matrix_t& pose, bool isStatic, bool noCap) {
        lend();
        return createRenderInstance(pose, isStatic, noCap);
    }
    void lend() { models_ = lent_; }

private:
    std::vector<ref_ptr<M3DBase>> lent_;
};

class AssetRenderInstanceTest : public TriangleBaseFixture {
protected:
    // Instances are never handed the scene, yet they appear in its lists, so it has to exist
    // before the first one is made.
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        scene_ = new M3DScene();
    }
    // The scene is let go before the base fixture is taken down, the reverse of the set-up.
    void TearDown() override {
        scene_ = nullptr;
        TriangleBaseFixture::TearDown();
    }
    // One mesh whose bound runs from the origin to the corner.
    ref_ptr<M3DBase> spanning(const Point3D& corner, int meshes = 1) {
        std::vector<MeshSpec> specs(static_cast<size_t>(meshes));
        for (MeshSpec& s : specs) {
            IndexedTriangle t;
            // The three corners lie on the bound's own edges, so for a corner with no negative
            // coordinate the box is exactly origin to corner. Each mesh adds one triangle, which
            // the byte size test counts on.
            t.p0 = Point3D(0, 0, 0);
            t.p1 = corner;
            t.p2 = Point3D(corner.x, 0, 0);
            s.triangles.push_back(t);
        }
        return makeTriangleBase(specs);
    }
    ref_ptr<M3DScene> scene_;
};

TEST(AssetRenderResourceTest, TheBaseAnswersLoadAndUnloadAndAcceptsNull) {
    // Defines just the two methods without a default, so load, unload and releaseRenderInstance
    // are the base class's own.
    struct Minimal : AssetRenderResource {
        AssetRenderInstance* createRenderInstance(const matrix_t&, bool, bool) override { return nullptr; }
        unsigned int getByteSize() override { return 3; }
    };
    ref_ptr<AssetRenderResource> r(new Minimal());
    EXPECT_TRUE(r->load(1.0f));
    EXPECT_TRUE(r->unload());
    r->releaseRenderInstance(nullptr);
    EXPECT_EQ(r->getByteSize(), 3u);
}

TEST(AssetRenderResourceTest, HalfDiagonalEstimateIsCloseToTheExactValue) {
    for (float d : {0.5f, 5.0f, 10.0f, 123.0f}) {
        // Sides of 0.6 d and 0.8 d make the diagonal exactly d. For d = 10 the box is 6 by 8, the
        // exact half is 5 and the estimate may be off by 0.1.
        const AABB box(Point3D(0, 0, 0), Point3D(d * 0.6f, d * 0.8f, 0));
        EXPECT_NEAR(AssetRenderResourceM3D::estimateHalfDiagonal(box), d * 0.5f, d * 0.5f * 0.02f)
            << d;  // two one-step estimates: about 1.3 %
    }
    // A box without size must give exactly 0; a NaN from dividing by its length would fail the
    // comparison.
    EXPECT_EQ(AssetRenderResourceM3D::estimateHalfDiagonal(AABB(Point3D(1, 1, 1), Point3D(1, 1, 1))), 0.0f);
}

// A level whose file is missing makes the load fail, and asking for an instance then gives null
// rather than an empty group. A resource with no levels at all has nothing that can fail, so it
// counts as loaded.
TEST_F(AssetRenderInstanceTest, AResourceWithoutModelsFailsToLoadAndMakesNoInstance) {
    AssetDefinitionFileElementM3D level;
    level.model_path_ = "assets/none.obj";
    AssetRenderResourceM3D resource({level, level});
    EXPECT_FALSE(resource.load(1.0f));
    EXPECT_EQ(resource.createRenderInstance(matrix_t(), true, false), nullptr);
    EXPECT_EQ(resource.getByteSize(), 0u);
    EXPECT_TRUE(AssetRenderResourceM3D({}).load(1.0f));
}

// Distances of -1 mean unset: near becomes 0 and far 300. A diagonal of 10 keeps the 300, one of 5
// is capped to about 200, and noCap brings the 300 back for the same small box. Only the capped
// row needs a tolerance.
TEST_F(AssetRenderInstanceTest, LevelDistancesAreCappedByTheBoundSize) {
    AssetDefinitionFileElementM3D unset;
    unset.near_ = -1.0f;
    unset.far_ = -1.0f;
    const struct {
        Point3D corner;  // diagonal 10 or 5
        bool noCap;
        float far;
        float tolerance;
    } cases[] = {{Point3D(6, 8, 0), false, 300.0f, 0.0f},
                 {Point3D(3, 4, 0), false, 200.0f, 3.0f},
                 {Point3D(3, 4, 0), true, 300.0f, 0.0f}};
    for (const auto& c : cases) {
        LentModels resource({unset}, {spanning(c.corner)});
        std::unique_ptr<AssetRenderInstance> instance(resource.createWith(matrix_t(), true, c.noCap));
        ASSERT_NE(instance, nullptr);
        auto* m3d = static_cast<AssetRenderInstanceM3D*>(instance.get());
        ASSERT_EQ(m3d->getNumLods(), 1);
        EXPECT_EQ(m3d->getLodInstances()[0]->getLODDistanceNear(), 0.0f);
        EXPECT_NEAR(m3d->getLodInstances()[0]->getLODDistanceFar(), c.far, c.tolerance) << c.corner.x;
        // Releasing does not delete the instance; the unique_ptr still owns it and does so at the
        // end of the loop body.
        resource.releaseRenderInstance(instance.get());
    }
}

// The two levels set different options, so a value copied to the wrong level would show.
TEST_F(AssetRenderInstanceTest, DefinitionFlagsReachEveryLevel) {
    AssetDefinitionFileElementM3D a, b;
    a.no_dynamic_shadow_ = a.cast_static_shadow_ = a.lod_overlap_ = true;
    a.lod_type_ = 1;
    b.disable_terrain_occlusion_ = b.static_light_bound_ = b.disable_fetch_terrain_shadow_ = true;
    b.lod_type_ = 2;
    LentModels resource({a, b}, {spanning(Point3D(1, 1, 0)), spanning(Point3D(1, 1, 0))});
    std::unique_ptr<AssetRenderInstance> instance(resource.createWith(matrix_t(), false, false));
    auto* m3d = static_cast<AssetRenderInstanceM3D*>(instance.get());
    ASSERT_EQ(m3d->getNumLods(), 2);
    const uint32_t first = m3d->getLodInstances()[0]->getFlags();
    const uint32_t second = m3d->getLodInstances()[1]->getFlags();
    // The mask is the union of the bits expected on either level. Comparing the masked value
    // therefore also proves that the other level's bits are absent, not just that its own are set.
    EXPECT_EQ(first & 0x1981C0u, 0x40u | 0x100u | 0x10000u | 0x100000u);
    EXPECT_EQ(second & 0x1981C0u, 0x80u | 0x8000u | 0x80000u);
    EXPECT_TRUE(second & 0x200u);
    // Setting a flag on the group passes it on to its levels: the set is checked on the second
    // level and the clear on the first.
    m3d->setFlag(0x800000u, true);
    EXPECT_TRUE(m3d->getLodInstances()[1]->getFlags() & 0x800000u);
    m3d->setFlag(0x800000u, false);
    EXPECT_FALSE(m3d->getLodInstances()[0]->getFlags() & 0x800000u);
}

// Posing a single mesh by hand takes the whole group out of the static list and into the dynamic
// one. The second such pose must not enter it again, so the dynamic count stays at 1.
TEST_F(AssetRenderInstanceTest, AHandSetMeshPoseMakesAStaticGroupDynamicOnce) {
    LentModels resource({AssetDefinitionFileElementM3D()}, {spanning(Point3D(1, 1, 0), 2)});
    std::unique_ptr<AssetRenderInstance> instance(resource.createWith(matrix_t(), true, false));
    auto* m3d = static_cast<AssetRenderInstanceM3D*>(instance.get());
    ASSERT_EQ(scene_->getStaticInstances().size(), 1u);
    matrix_t moved;
    moved.setTrans(Point3D(0, 5, 0));
    m3d->setMeshMatrixAbsolute(0, 1, moved);
    EXPECT_FALSE(m3d->isStatic());
    EXPECT_EQ(scene_->getStaticInstances().size(), 0u);
    EXPECT_EQ(scene_->getDynamicInstances().size(), 1u);
    EXPECT_TRUE(m3d->getLodInstances()[0]->getFlags() & 0x4000u);
    m3d->setMeshMatrix(0, 0, matrix_t());
    EXPECT_EQ(scene_->getDynamicInstances().size(), 1u);
    // Posing mesh 0 has left the pose of mesh 1 alone; m[13] is the y translation of 5 set above.
    EXPECT_EQ(m3d->getMeshMatrix(1).m[13], 5.0f);
    m3d->setMeshMatrix(3, 0, moved);  // no such level: nothing
    // Destroying the instance also takes it out of the scene's list.
    instance.reset();
    EXPECT_EQ(scene_->getDynamicInstances().size(), 0u);
}

TEST_F(AssetRenderInstanceTest, OutOfRangeQueriesAnswerNeutralValues) {
    LentModels resource({AssetDefinitionFileElementM3D(), AssetDefinitionFileElementM3D()},
                        {spanning(Point3D(1, 1, 0), 2), spanning(Point3D(1, 1, 0), 1)});
    std::unique_ptr<AssetRenderInstance> instance(resource.createWith(matrix_t(), false, false));
    EXPECT_EQ(instance->getNumLods(), 2);
    EXPECT_EQ(instance->getNumMeshes(5), 0);
    EXPECT_EQ(instance->getNumMeshes(-1), 0);
    EXPECT_EQ(instance->getNumMeshes(1), 1);
    // Without a level the answer is 2, the count of the first level, and not the total of 3.
    EXPECT_EQ(instance->getNumMeshes(), 2u);
    EXPECT_EQ(instance->getMeshName(1, 0), "mesh1");
    EXPECT_EQ(instance->getMeshName(1, 1), "");
    EXPECT_EQ(instance->getMeshName(0, 7), "");
    EXPECT_EQ(instance->getMeshMatrix(9).m[12], 0.0f);
    EXPECT_EQ(instance->getCurrentAnimationFrame(0), 0);
    EXPECT_EQ(instance->getNumAnimations(), 0);
    // Three meshes of one triangle have nine corners: 9 * 44 = 396 and 4 * 9 = 36, together 432
    // bytes.
    EXPECT_EQ(resource.getByteSize(), (6u + 3u) * 44u + 4u * 9u);
}

TEST_F(AssetRenderInstanceTest, AnimationsStartOnlyForAnIndexBelowTheCount) {
    ref_ptr<M3DBase> model = spanning(Point3D(1, 1, 0));
    ref_ptr<M3DAnimation> animation(new M3DAnimation());
    animation->tracks_.resize(1);
    // Each track needs positions and rotations for the same frames; here 30 of each, moving along
    // x without turning.
    for (int k = 0; k < 30; ++k) {
        animation->tracks_[0].positions.emplace_back(float(k), 0.0f, 0.0f);
        animation->tracks_[0].rotations.emplace_back(0.0f, 0.0f, 0.0f, 1.0f);
    }
    model->addAnimation(animation);
    LentModels resource({AssetDefinitionFileElementM3D()}, {model});
    std::unique_ptr<AssetRenderInstance> instance(resource.createWith(matrix_t(), true, false));
    auto* m3d = static_cast<AssetRenderInstanceM3D*>(instance.get());
    EXPECT_TRUE(m3d->hasAnimations());
    EXPECT_EQ(instance->getNumAnimations(), 1);
    // Valid indices run from 0 to the count less one. With one animation, index 1 is refused and
    // no list of active animations is made.
    instance->startAnimation(true, 0, -1, 1);  // index = count
    EXPECT_FALSE(instance->isAnimationActive());
    EXPECT_EQ(m3d->getLodInstances()[0]->getActiveAnimations(), nullptr);
    instance->startAnimation(true, 0, -1, 0);
    EXPECT_TRUE(instance->isAnimationActive());
    // Hiding makes the group report no active animation but does not drop the running one, so
    // showing it again is enough. Only the reset below ends it.
    instance->setVisible(false);
    EXPECT_FALSE(instance->isAnimationActive());
    instance->setVisible(true);
    EXPECT_TRUE(instance->isAnimationActive());  // recomputed: the looping controller runs on
    instance->resetAnimation();
    EXPECT_FALSE(instance->isAnimationActive());
}

// The last argument of setMatrix decides: false moves the group within the static list and carries
// its bound along, true turns it dynamic.
TEST_F(AssetRenderInstanceTest, MovingAStaticGroupKeepsOrLeavesTheStaticList) {
    LentModels resource({AssetDefinitionFileElementM3D()}, {spanning(Point3D(1, 1, 0))});
    std::unique_ptr<AssetRenderInstance> instance(resource.createWith(matrix_t(), true, false));
    auto* m3d = static_cast<AssetRenderInstanceM3D*>(instance.get());
    matrix_t pose;
    pose.setTrans(Point3D(10, 0, 0));
    instance->setMatrix(pose, true, false);
    EXPECT_TRUE(m3d->isStatic());
    EXPECT_EQ(instance->getMatrix().m[12], 10.0f);
    EXPECT_NEAR(instance->getAABB().GetMin().x, 10.0f, 1e-4f);
    instance->setMatrix(matrix_t(), true, true);
    EXPECT_FALSE(m3d->isStatic());
    EXPECT_EQ(scene_->getDynamicInstances().size(), 1u);
    instance->resetCulled();
    // After a reset the group counts as culled, not as visible.
    EXPECT_TRUE(instance->isCulled());
}

}  // namespace
