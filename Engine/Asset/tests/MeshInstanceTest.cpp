// Mesh instances: construction, flags, poses, draw parameter blocks and ray
// casts checked against the world-space triangles by plain loop.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Asset/ms3d/M3DMesh.h"
#include "Renderer/Effect.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/MaterialConfig.h"
#include "Graphics/gfx/LightScene.h"
#include "SceneTestSupport.h"

namespace {

class MeshInstanceTest : public TriangleBaseFixture {
protected:
    void TearDown() override {
        Effect::setEffectType(Effect::TT_FORWARD);
        TriangleBaseFixture::TearDown();
    }

    // Two meshes: the second with a scaling, rotating local pose.
    ref_ptr<M3DBase> twoMeshBase() {
        MeshSpec a{soup(150, 1, 20.0f, 3.0f), matrix_t()};
        matrix_t scaled;
        scaled.identity();
        scaled.m[0] = 0.0f;
        scaled.m[1] = 2.0f;   // x -> 2y
        scaled.m[4] = -2.0f;  // y -> -2x
        scaled.m[5] = 0.0f;
        scaled.m[10] = 2.0f;
        scaled.setTrans(Point3D(5, 0, 0));
        MeshSpec b{soup(150, 2, 10.0f, 2.0f), scaled};
        return makeTriangleBase({a, b});
    }
};

std::vector<IndexedTriangle> worldTriangles(M3DInstance& inst) {
    std::vector<IndexedTriangle> out;
    inst.getTriangles(out, nullptr);
    return out;
}

}  // namespace

TEST_F(MeshInstanceTest, NewInstanceDefaults) {
    ref_ptr<M3DInstance> inst(new M3DInstance(twoMeshBase()));
    EXPECT_EQ(inst->getType(), M3D_SCENE_OBJECT_INSTANCE);
    EXPECT_EQ(inst->getLODDistanceNear(), 0.0f);
    EXPECT_EQ(inst->getLODDistanceFar(), 300.0f);
    EXPECT_EQ(inst->getMorph(), 0.0f);
    EXPECT_EQ(inst->getUniform0f(), 0.0f);
    // The constructor computes the mesh poses at once, so they are not stale.
    const uint32_t handles = LightScene::isLightHandleEnabled() ? M3DI_LIT_OBJECT_HANDLE : 0u;
    EXPECT_EQ(inst->getFlags(), static_cast<uint32_t>(M3DI_POSES_ON_SET_POSE | M3DI_POSES_WHILE_CULLED) | handles);
    EXPECT_FALSE(inst->isInvisible());
    EXPECT_EQ(inst->getGridID(), M3DSceneObject::kNoGridCell);
    EXPECT_TRUE(inst->callUpdate());
    EXPECT_EQ(inst->getNumMeshes(), 2);
    EXPECT_TRUE(inst->getBound().IsValid());
}

TEST_F(MeshInstanceTest, LodTypeAndInvisibility) {
    ref_ptr<M3DInstance> inst(new M3DInstance(twoMeshBase()));
    struct Case {
        uint32_t flags;
        M3DLODType type;
        bool invisible;
    } cases[] = {
        {0, M3D_LOD_NONE, false},
        {M3DI_LOD_TYPE_2, M3D_LOD_TYPE_2, false},
        {M3DI_LOD_TYPE_1, M3D_LOD_TYPE_1, true},
        {M3DI_LOD_TYPE_1 | M3DI_LOD_TYPE_2, M3D_LOD_TYPE_1, true},
        {M3DI_LOD_TYPE_1 | M3DI_MESH_POSES_BY_HAND, M3D_LOD_TYPE_1, false},
        {M3DI_LOD_TYPE_2 | M3DI_MESH_POSES_BY_HAND, M3D_LOD_TYPE_2, true},
        {M3DI_INVISIBLE, M3D_LOD_NONE, true},
    };
    const uint32_t mask = M3DI_LOD_TYPE_1 | M3DI_LOD_TYPE_2 | M3DI_MESH_POSES_BY_HAND | M3DI_INVISIBLE;
    for (size_t i = 0; i < std::size(cases); ++i) {
        inst->clearFlag(mask);
        inst->raiseFlag(cases[i].flags);
        EXPECT_EQ(inst->getLODType(), cases[i].type) << "case " << i;
        EXPECT_EQ(inst->isInvisible(), cases[i].invisible) << "case " << i;
    }
}

TEST_F(MeshInstanceTest, FadeValues) {
    ref_ptr<M3DInstance> inst(new M3DInstance(twoMeshBase()));
    const float table[][2] = {{270, 0.5f}, {0, 1.0f}, {300, 0.0f}, {330, -0.5f}};
    for (const auto& row : table) EXPECT_NEAR(inst->getLodFadeValue(row[0]), row[1], 1e-5f) << row[0];
    // A zero far distance must not produce a NaN or an infinity.
    inst->setLODDistances(0.0f, 0.0f);
    for (float d : {0.0f, 10.0f}) {
        EXPECT_TRUE(std::isfinite(inst->getLodFadeValue(d))) << d;
        EXPECT_LE(inst->getLodFadeValue(d), 0.0f) << d;
    }
}

TEST_F(MeshInstanceTest, SetPoseComparesAllButTheLastElement) {
    ref_ptr<M3DInstance> inst(new M3DInstance(twoMeshBase()));
    inst->setHasMoved(false);
    matrix_t same = inst->getPose();
    same.m[15] = 7.0f;
    inst->setPose(same);
    EXPECT_FALSE(inst->hasMoved());

    inst->clearFlag(M3DI_POSES_ON_SET_POSE);
    const matrix_t before = inst->getMeshPoseConst(0);
    matrix_t moved;
    moved.setTrans(Point3D(10, 0, 0));
    inst->setPose(moved);
    EXPECT_TRUE(inst->hasMoved());
    EXPECT_TRUE(inst->readFlag(M3DI_MESH_POSES_STALE));
    EXPECT_EQ(inst->getMeshPoseConst(0).m[12], before.m[12]);
    EXPECT_EQ(inst->getMeshPose(0).m[12], before.m[12] + 10.0f);
    EXPECT_FALSE(inst->readFlag(M3DI_MESH_POSES_STALE));
}

TEST_F(MeshInstanceTest, DrawBlocksCarryTheInstanceValues) {
    ref_ptr<M3DInstance> inst(new M3DInstance(twoMeshBase()));
    inst->setUniform0f(0.25f);
    inst->setUniform1f(0.5f);
    inst->setMorph(0.75f);
    inst->raiseFlag(M3DI_HIGHLIGHT_1);
    inst->update(0.0, "test");
    EXPECT_TRUE(inst->wasCulled());
    inst->createRenderCommands(0.0f, 50.0f);
    EXPECT_FALSE(inst->wasCulled());
    for (int m = 0; m < 2; ++m) {
        const GeoChunk* chunk = inst->getDrawChunk(m);
        ASSERT_NE(chunk, nullptr);
        const EffectParams& p = chunk->getEffectParams();
        EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_2), 0.25f);
        EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_3), 0.5f);
        EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_4), 0.75f);
        EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_5), 10000.0f);
        EXPECT_EQ(p.Get(EffectParams::VOID_PARAM_0), static_cast<void*>(static_cast<LitObject*>(inst.get())));
        EXPECT_TRUE(p.readFlag(EffectParams::FLAG_1));
        EXPECT_EQ(p.Get(EffectParams::MATRIX4_ARRAY_PARAM_0).matrices_, &inst->getMeshPoseConst(m));
    }
    inst->clearFlag(M3DI_HIGHLIGHT_1);
    inst->createRenderCommands(20.0f, 50.0f);
    const EffectParams& p = inst->getDrawChunk(0)->getEffectParams();
    EXPECT_NEAR(p.Get(EffectParams::FLOAT_PARAM_5), inst->getBound().Radius() / 20.0f, 1e-4f);
    EXPECT_FALSE(p.readFlag(EffectParams::FLAG_1));
}

// A textured mesh draws with its texture and material values in every
// instance, beneath the values the instance sets itself.
TEST_F(MeshInstanceTest, DrawBlocksStartFromTheirMeshTexturesAndMaterialValues) {
    ref_ptr<M3DBase> base = twoMeshBase();
    ref_ptr<ManagedTexture2> diffuse(new ManagedTexture2());
    MaterialConfig material;
    EffectParams& meshParams = base->getMesh(1)->getGeoChunk()->getEffectParams();
    meshParams.Set(EffectParams::TEXTURE_PARAM_0, diffuse.get());
    meshParams.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.75f, 0.25f, 0.5f));
    meshParams.Set(EffectParams::FLOAT_PARAM_2, 9.0f);
    base->getMesh(1)->getGeoChunk()->setMaterial(&material);
    ref_ptr<M3DInstance> inst(new M3DInstance(base));
    inst->setUniform0f(0.25f);
    inst->createRenderCommands(0.0f, 50.0f);
    const GeoChunk* textured = inst->getDrawChunk(1);
    ASSERT_NE(textured, nullptr);
    const EffectParams& p = textured->getEffectParams();
    EXPECT_EQ(p.Get(EffectParams::TEXTURE_PARAM_0), diffuse.get());
    EXPECT_EQ(p.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).x, 0.75f);
    EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_2), 0.25f) << "the instance's own value wins";
    EXPECT_EQ(textured->getMaterial(), &material);
    EXPECT_EQ(inst->getDrawChunk(0)->getEffectParams().Get(EffectParams::TEXTURE_PARAM_0), nullptr);
    inst = nullptr;
    base->getMesh(1)->getGeoChunk()->setMaterial(nullptr);
}

TEST_F(MeshInstanceTest, ShadowPassSkipsFlaggedInstancesAndUnloadedBasesDrawNothing) {
    ref_ptr<M3DInstance> inst(new M3DInstance(twoMeshBase()));
    inst->raiseFlag(M3DI_NO_SHADOW_DEPTH);
    Effect::setEffectType(Effect::TT_SHADOW_DEPTH);
    inst->createRenderCommands(10.0f, 20.0f);
    EXPECT_EQ(inst->getDrawChunk(0), nullptr);
    EXPECT_FALSE(inst->wasCulled());

    ref_ptr<M3DInstance> empty(new M3DInstance(ref_ptr<M3DBase>(new M3DBase())));
    Effect::setEffectType(Effect::TT_FORWARD);
    empty->createRenderCommands(10.0f, 20.0f);
    EXPECT_EQ(empty->getDrawChunk(0), nullptr);
    Point3D h, n;
    EXPECT_FALSE(empty->raycast(Ray{Point3D(0, 0, 0), Point3D(1, 0, 0)}, h, n));
}

TEST_F(MeshInstanceTest, RayCastsAgreeWithBruteForce) {
    ref_ptr<M3DInstance> inst(new M3DInstance(twoMeshBase()));
    matrix_t pose;
    pose.setTrans(Point3D(3, -2, 1));
    inst->setPose(pose);
    const std::vector<IndexedTriangle> tris = worldTriangles(*inst);
    ASSERT_EQ(tris.size(), 300u);
    std::mt19937 rng(4);
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        const Ray r = randomRay(rng, 35.0f);
        const BruteRayHit expected = bruteClosest(tris, r);
        EXPECT_EQ(inst->raycast(r), expected.hit) << "ray " << i;
        Point3D hit, normal;
        ASSERT_EQ(inst->raycast(r, hit, normal), expected.hit) << "ray " << i;
        if (!expected.hit) continue;
        ++hits;
        EXPECT_NEAR(std::sqrt(hit.dist2(r.origin)), std::sqrt(expected.d2), 1e-2f) << "ray " << i;
        EXPECT_NEAR(normal.mag(), 1.0f, 1e-4f) << "ray " << i;
        EXPECT_NEAR(std::fabs(normal.dot(expected.normal)), 1.0f, 1e-2f) << "ray " << i;
    }
    EXPECT_GT(hits, 500);
}

// A mesh's own pose places it in the model, and the instance's pose then
// places the model: a point of the turned, moved mesh lands where the local
// pose and then the instance's turn and move take it.
TEST_F(MeshInstanceTest, AMeshsOwnPoseActsBeforeTheInstancesPose) {
    ref_ptr<M3DBase> base = twoMeshBase();
    ref_ptr<M3DInstance> inst(new M3DInstance(base));
    matrix_t pose = MatrixRotateY(1.5707964f);
    pose.setTrans(Point3D(10, 0, -3));
    inst->setPose(pose);
    const matrix_t& local = inst->getMeshPoseLocal(1);
    for (const Point3D& p : {Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 2, 0), Point3D(0, 0, 3)}) {
        const Point3D expected = pose * (local * p);
        const Point3D got = inst->getMeshPose(1) * p;
        EXPECT_NEAR(got.x, expected.x, 1e-4f) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(got.y, expected.y, 1e-4f) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(got.z, expected.z, 1e-4f) << p.x << " " << p.y << " " << p.z;
    }
    // The mesh's origin is its local move, turned and moved with the model: (5, 0, 0) turned a quarter about y.
    const Point3D origin = inst->getMeshPose(1).getTrans();
    const Point3D turned = pose * Point3D(5, 0, 0);
    EXPECT_NEAR(origin.dist2(turned), 0.0f, 1e-6f);
}

TEST_F(MeshInstanceTest, PoseHashFollowsTheMeshPoses) {
    ref_ptr<M3DBase> base = twoMeshBase();
    ref_ptr<M3DInstance> a(new M3DInstance(base));
    ref_ptr<M3DInstance> b(new M3DInstance(base));
    EXPECT_EQ(a->getPoseHash(), b->getPoseHash());
    matrix_t moved;
    moved.setTrans(Point3D(0, 1, 0));
    b->setPose(moved);
    EXPECT_NE(a->getPoseHash(), b->getPoseHash());
    ref_ptr<M3DInstance> none(new M3DInstance(ref_ptr<M3DBase>(new M3DBase())));
    EXPECT_EQ(none->getPoseHash(), 0u);
}

TEST_F(MeshInstanceTest, MeshPosesByHandAndNames) {
    ref_ptr<M3DInstance> inst(new M3DInstance(twoMeshBase()));
    matrix_t m;
    m.setTrans(Point3D(0, 0, 9));
    inst->setMeshPoseAbsolute(5, m);  // out of range: ignored
    EXPECT_FALSE(inst->readFlag(M3DI_MESH_POSES_BY_HAND));
    inst->setMeshPoseAbsolute(1, m);
    EXPECT_TRUE(inst->readFlag(M3DI_MESH_POSES_BY_HAND));
    EXPECT_EQ(inst->getMeshPoseConst(1).m[14], 9.0f);
    inst->calculateMeshPoses(true);
    EXPECT_FALSE(inst->readFlag(M3DI_MESH_POSES_BY_HAND));
    EXPECT_EQ(inst->getMeshID("mesh1"), 1);
    EXPECT_EQ(inst->getMeshID("nothing"), -1);
    std::vector<std::string> names;
    inst->getMeshNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"mesh0", "mesh1"}));
}

TEST_F(MeshInstanceTest, MeshAnimationsMoveTheMeshPoses) {
    ref_ptr<M3DBase> base = twoMeshBase();
    ref_ptr<M3DInstance> inst(new M3DInstance(base));
    ref_ptr<M3DAnimation> none;
    inst->setAnimation(none, 0.0, 1.0f, false, -1, -1, false);
    EXPECT_EQ(inst->getActiveAnimations(), nullptr);

    ref_ptr<M3DAnimation> anim(new M3DAnimation());
    anim->tracks_.resize(2);
    for (int k = 0; k < 10; ++k) {
        for (auto& t : anim->tracks_) {
            t.positions.emplace_back(static_cast<float>(k), 0.0f, 0.0f);
            t.rotations.emplace_back(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    inst->setAnimation(anim, 0.0, 1.0f, false, -1, -1, false);
    ASSERT_NE(inst->getActiveAnimations(), nullptr);
    ASSERT_EQ(inst->getActiveAnimations()->size(), 1u);
    // Not drawn since the last update, so it animates only when asked to while culled.
    const double later = 5.5 * kM3DFrameTime;
    inst->update(later, "test");
    EXPECT_EQ(inst->getActiveAnimations()->front()->getCurrentFrame(), 0);
    inst->raiseFlag(M3DI_ANIMATE_WHILE_CULLED);
    inst->update(later, "test");
    const int frame = inst->getActiveAnimations()->front()->getCurrentFrame();
    ASSERT_GT(frame, 0);
    matrix_t expected;
    inst->getActiveAnimations()->front()->getTrackMatrix(0, false, expected);
    EXPECT_FLOAT_EQ(inst->getMeshPoseConst(0).m[12], expected.m[12]);
    EXPECT_NE(inst->getMeshPoseConst(0).m[12], 0.0f);

    // Finished and not kept: the set empties and reports nothing moved.
    M3DInstance::ControllerSet set{anim->createController(0.0, -1, -1, false)};
    set.front()->setLoop(false);
    set.front()->update(1000.0);
    ASSERT_TRUE(set.front()->isFinished());
    EXPECT_FALSE(M3DInstance::updateGenericAnimationSet(set, 1001.0));
    EXPECT_TRUE(set.empty());

    inst->clearAllAnims();
    EXPECT_TRUE(inst->getActiveAnimations()->empty());
    EXPECT_TRUE(inst->readFlag(M3DI_MESH_POSES_STALE));
    EXPECT_EQ(inst->getMeshPose(0).m[12], 0.0f);
}
