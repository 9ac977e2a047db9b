/*
 * Cooks the triangles of small hand-made models into collision files, reads them back and puts the
 * result into a physics scene. The usual path runs from triangles to a model base, through
 * cookCollisionMeshes into a byte buffer, through readCollisionMeshFile into a CollisionMeshBase,
 * and from there to instances or a compound actor. Other tests enter through the table of cached
 * bases, which picks between a base in memory, a cache file and a fresh cook. A second fixture
 * adds the resource engine and a model on disk so that cooking from a path works. The thread
 * interface, physics engine, table and import switch are shared by the process, so the fixtures
 * set them up and undo them in a fixed order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "Asset/AssetRenderInstance.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/MemoryStreams.h"
#include "Physic/PhysicEngine.h"
#include "SceneTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

using namespace physx;

// Hulls cooked from mesh points are inflated by the cooking skin width: a cube of side a grows by its face slabs,
// edge prisms and corner pieces.
float inflatedCubeVolume(float a) {
    // The skin width comes from the live cooking object, so a physics engine must exist when this
    // is called.
    const float s = PhysicEngine::getCooking()->params_.skinWidth;
    // The terms are the cube, six face slabs, twelve edge prisms of half a square section and
    // eight corner tetrahedra. With a = 2 and a skin of 0.1 they give 8 + 2.4 + 0.12 + 0.0013,
    // about 10.521.
    return a * a * a + 6.0f * a * a * s + 12.0f * a * s * s * 0.5f + 8.0f * s * s * s / 6.0f;
}

// Gives each test a physics engine with an empty scene, mapped media folders and an empty table of
// collision bases.
class CollisionMeshTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        previousOS_ = Thread::getThreadOSInterface();
        // The thread interface is installed before the physics engine is created and put back
        // after the engine is deleted, so the engine runs its whole life on the same interface.
        Thread::setThreadOSInterface(&os_);
        mapMediaFolders();
        engine_ = new PhysicEngine();
        ASSERT_TRUE(engine_->createScene("", ""));
        createCollisionMeshCache();
    }
    void TearDown() override {
        // The table goes before the engine, because the bases it holds own geometry that was
        // created through that engine.
        destroyCollisionMeshCache();
        delete engine_;
        engine_ = nullptr;
        Thread::setThreadOSInterface(previousOS_);
        TriangleBaseFixture::TearDown();
    }

    // A closed box of twelve triangles, centred on the point.
    static std::vector<IndexedTriangle> box(const Point3D& c, float h) {
        Point3D p[8];
        // The three low bits of i choose the sign on x, y and z. Corner 5, binary 101, is (+h, -h,
        // +h).
        for (int i = 0; i < 8; ++i) p[i] = c + Point3D((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
        // The corners of each triangle run so that the right-handed normal points out of the box.
        // For the first one, 0 2 1, the edges are +y and +x and their cross product points to -z,
        // the side it lies on.
        const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                  {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        std::vector<IndexedTriangle> out;
        for (const auto& f : faces) {
            IndexedTriangle t;
            t.p0 = p[f[0]];
            t.p1 = p[f[1]];
            t.p2 = p[f[2]];
            out.push_back(t);
        }
        return out;
    }
    // A flat square of two triangles at height 0.
    static std::vector<IndexedTriangle> slab(float h) {
        // Both triangles wind so that their right-handed normal points up along y, which makes the
        // upper side the front of the ground.
        IndexedTriangle a, b;
        a.p0 = Point3D(-h, 0, -h);
        a.p1 = Point3D(-h, 0, h);
        a.p2 = Point3D(h, 0, -h);
        b.p0 = Point3D(h, 0, -h);
        b.p1 = Point3D(-h, 0, h);
        b.p2 = Point3D(h, 0, h);
        return {a, b};
    }
    // Cooks a model and reads the bytes back with the same scale, kind, hull limit and skin. They
    // have to match, since the reader returns null for a file cooked with other parameters. A
    // caller that passes bytes also receives a copy of the cooked file.
    ref_ptr<CollisionMeshBase> cookAndRead(const ref_ptr<M3DBase>& model, bool convex, ByteWriter* bytes = nullptr) {
        ByteWriter w;
        EXPECT_TRUE(cookCollisionMeshes(*model, 1.0f, convex, 0, 0.0f, w));
        if (bytes) *bytes = w;
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
        return readCollisionMeshFile(r, 1.0f, convex, 0, 0.0f);
    }
    // Runs n simulation steps. Results still pending are fetched before the next frame move, and
    // once more after the loop, so that poses read by the caller belong to a finished step.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            if (PhysicEngine::isSimulating()) engine_->FetchResults();
            engine_->FrameMove();
            engine_->Simulate(1000.0f / 60.0f, 4);
        }
        if (PhysicEngine::isSimulating()) engine_->FetchResults();
    }

    Win32ThreadOS os_;
    // The interface found at SetUp, kept so that TearDown can put it back.
    ThreadOSInterface* previousOS_ = nullptr;
    PhysicEngine* engine_ = nullptr;
};

TEST_F(CollisionMeshTest, CacheNamesCarryScaleKindAndTheModelsFolder) {
    const std::string rock = getCollisionCachePath("media:/assets/yard/rock.m3d", 1.0f, true);
    EXPECT_EQ(rock.rfind("pmedia:/physic/rock.m3d_", 0), 0u) << rock;
    // The number is the bit pattern of the scale as a float: 1.0f is 0x3F800000, or 1065353216,
    // and 0.5f is 0x3F000000, or 1056964608. The letter is c for convex and a for triangles, and
    // the compared tail is 17 characters long.
    EXPECT_EQ(rock.substr(rock.size() - 17), "_1065353216_c.col");
    EXPECT_NE(getCollisionCachePath("media:/assets/yard/rock.m3d", 0.5f, false).find("_1056964608_a.col"),
              std::string::npos);
    // The cache files share one folder, so two models with the same file name in different folders
    // need different names there. Letter case and slash direction must not count as a difference.
    EXPECT_NE(getCollisionCachePath("media:/assets/other/rock.m3d", 1.0f, true), rock);
    EXPECT_EQ(getCollisionCachePath("media:/Assets\\Yard\\rock.m3d", 1.0f, true), rock);
}

TEST_F(CollisionMeshTest, CookedMeshesReadBackAsConvexOrTriangleGeometry) {
    ref_ptr<M3DBase> model =
        makeTriangleBase({{box(Point3D(0, 0, 0), 1.0f), matrix_t()}, {box(Point3D(3, 0, 0), 0.5f), matrix_t()}});
    ref_ptr<CollisionMeshBase> convex = cookAndRead(model, true);
    ASSERT_NE(convex, nullptr);
    ASSERT_EQ(convex->getMeshes().size(), 2u);
    EXPECT_EQ(convex->getMeshes()[1].name, "mesh1");
    for (const CollisionMeshEntry& e : convex->getMeshes()) {
        ASSERT_NE(e.geometry, nullptr);
        EXPECT_EQ(e.geometry->getType(), PxGeometryType::eCONVEXMESH);
    }
    // The first box has a half size of 1, hence the side of 2 given to the volume formula.
    EXPECT_NEAR(static_cast<PxConvexMeshGeometry*>(convex->getMeshes()[0].geometry)->convexMesh->getVolume(),
                inflatedCubeVolume(2.0f), 1e-3f);
    ref_ptr<CollisionMeshBase> triangles = cookAndRead(model, false);
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(triangles->getMeshes()[0].geometry->getType(), PxGeometryType::eTRIANGLEMESH);
    // A triangle mesh keeps the surface as it was given: all twelve triangles of the box are still
    // there.
    EXPECT_EQ(static_cast<PxTriangleMeshGeometry*>(triangles->getMeshes()[0].geometry)->triangleMesh->getNbTriangles(),
              12u);
}

TEST_F(CollisionMeshTest, OtherParametersOrVersionsAreNotRead) {
    ref_ptr<M3DBase> model = makeTriangleBase({{box(Point3D(0, 0, 0), 1.0f), matrix_t()}});
    ByteWriter w;
    ASSERT_TRUE(cookCollisionMeshes(*model, 1.0f, true, 0, 0.0f, w));
    // Reads the same bytes with a new reader on each call, so the parameters are the one thing
    // that differs between the checks below.
    const auto read = [&](float scale, bool convex, int32_t limit, float skin) {
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
        return readCollisionMeshFile(r, scale, convex, limit, skin);
    };
    EXPECT_NE(read(1.0f, true, 0, 0.0f), nullptr);
    // From here each call changes one parameter from the cooked set, which shows that scale, kind,
    // hull limit and skin are each compared.
    EXPECT_EQ(read(2.0f, true, 0, 0.0f), nullptr);
    EXPECT_EQ(read(1.0f, false, 0, 0.0f), nullptr);
    EXPECT_EQ(read(1.0f, true, 16, 0.0f), nullptr);
    EXPECT_EQ(read(1.0f, true, 0, 0.01f), nullptr);
    const int32_t seven = 7;
    // Overwrites the last four bytes of the 12-byte header, which hold the version. The parameters
    // then match again, so the refusal comes from the header.
    std::memcpy(w.getBuffer() + 8, &seven, 4);
    EXPECT_EQ(read(1.0f, true, 0, 0.0f), nullptr);
}

TEST_F(CollisionMeshTest, ARefusedCookedBlockIsSkippedAndLaterMeshesRead) {
    ref_ptr<M3DBase> model =
        makeTriangleBase({{box(Point3D(0, 0, 0), 1.0f), matrix_t()}, {box(Point3D(3, 0, 0), 0.5f), matrix_t()}});
    ByteWriter w;
    ASSERT_TRUE(cookCollisionMeshes(*model, 1.0f, true, 0, 0.0f, w));
    // The first mesh's block starts after the header, the parameters, the count, its name, matrix and size.
    const size_t first = 12 + 13 + 4 + 6 + 64 + 4;
    ASSERT_EQ(std::memcmp(w.getBuffer() + first, "CVXH", 4), 0);
    // Just the block's tag is damaged. The size stored ahead of it stays right, which is what lets
    // the reader step over the block to mesh1.
    w.getBuffer()[first] = 'X';
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    LogCapture log;
    ref_ptr<CollisionMeshBase> base = readCollisionMeshFile(r, 1.0f, true, 0, 0.0f);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getMeshes().size(), 1u);
    EXPECT_EQ(base->getMeshes()[0].name, "mesh1");
    EXPECT_TRUE(log.has({"mesh0", "refused"}));
}

TEST_F(CollisionMeshTest, CutAndLyingFilesGiveNoBase) {
    ref_ptr<M3DBase> model = makeTriangleBase({{box(Point3D(0, 0, 0), 1.0f), matrix_t()}, {slab(2.0f), matrix_t()}});
    ByteWriter w;
    ASSERT_TRUE(cookCollisionMeshes(*model, 1.0f, false, 0, 0.0f, w));
    // Offers the reader shorter and shorter-cut prefixes in steps of 5 bytes, starting with an
    // empty one. A cut file may still give the meshes that are complete, but it cannot give both.
    for (int32_t n = 0; n < w.getBufferSize(); n += 5) {
        ByteReader r(w.getBuffer(), static_cast<uint32_t>(n), false);
        ref_ptr<CollisionMeshBase> base = readCollisionMeshFile(r, 1.0f, false, 0, 0.0f);
        EXPECT_TRUE(base == nullptr || base->getMeshes().size() < 2u) << n;
    }
    const int32_t lie = 0x7FFFFFFF;
    // The count sits at byte 25, after the header and the parameters. A count of 2147483647 cannot
    // be met by the bytes that follow, and the expected answer is no base at all, not one with the
    // meshes that could be read.
    std::memcpy(w.getBuffer() + 12 + 13, &lie, 4);  // the mesh count
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    EXPECT_EQ(readCollisionMeshFile(r, 1.0f, false, 0, 0.0f), nullptr);
}

TEST_F(CollisionMeshTest, ADynamicInstanceKeepsANullActorForATriangleEntry) {
    ref_ptr<M3DBase> solid = makeTriangleBase({{box(Point3D(0, 0, 0), 0.5f), matrix_t()}});
    ref_ptr<M3DBase> flat = makeTriangleBase({{slab(1.0f), matrix_t()}});
    ref_ptr<CollisionMeshBase> hull = cookAndRead(solid, true), ground = cookAndRead(flat, false);
    ASSERT_TRUE(hull && ground);
    // A base of a triangle entry between two hull entries, as a mixed model would give.
    std::vector<CollisionMeshEntry> entries(3);
    PxConvexMeshGeometry* c = static_cast<PxConvexMeshGeometry*>(hull->getMeshes()[0].geometry);
    PxTriangleMeshGeometry* t = static_cast<PxTriangleMeshGeometry*>(ground->getMeshes()[0].geometry);
    // Two new geometries share the hull and one shares the triangle mesh, so the reference counts
    // are raised by hand by the same numbers. Without this the mixed base and the two source bases
    // would release the same references twice.
    c->convexMesh->refs_ += 2;
    t->triangleMesh->refs_ += 1;
    entries[0] = {"a", new PxConvexMeshGeometry(c->convexMesh), matrix_t()};
    entries[1] = {"b", new PxTriangleMeshGeometry(t->triangleMesh), matrix_t()};
    entries[2] = {"c", new PxConvexMeshGeometry(c->convexMesh), matrix_t()};
    ref_ptr<CollisionMeshBase> mixed(new CollisionMeshBase(std::move(entries)));
    // A triangle mesh cannot be simulated as the shape of a moving body in PhysX, so the middle
    // entry gets no actor.
    ref_ptr<CollisionMeshInstance> instance = mixed->createInstance(nullptr, true, PHYT_Dynamic);
    ASSERT_NE(instance, nullptr);
    // Indices follow the entries of the base, gaps included: three meshes, null at 1, and null
    // again for 3, which is past the end. getActors leaves the gap out and has two.
    EXPECT_EQ(instance->getNumMeshes(), 3u);
    EXPECT_NE(instance->getActor(0), nullptr);
    EXPECT_EQ(instance->getActor(1), nullptr);
    EXPECT_NE(instance->getActor(2), nullptr);
    EXPECT_EQ(instance->getActor(3), nullptr);
    EXPECT_EQ(instance->getActors().size(), 2u);
    matrix_t pose;
    // Without an actor there is no pose to read, and the call says so by returning false.
    EXPECT_FALSE(instance->getMeshPose(pose, 1));
    EXPECT_TRUE(instance->getMeshPose(pose, 2));
    EXPECT_TRUE(instance->isDynamicPhysic());
    EXPECT_TRUE(instance->isSleeping());
    EXPECT_FALSE(instance->isKinematic());
    // Static, the same base makes an actor for every entry.
    ref_ptr<CollisionMeshInstance> still = mixed->createInstance(nullptr, false, PHYT_Static);
    ASSERT_NE(still, nullptr);
    EXPECT_NE(still->getActor(1), nullptr);
    EXPECT_TRUE(still->isKinematic());
    EXPECT_TRUE(still->isSleeping());
    EXPECT_FALSE(still->isDynamicPhysic());
}

TEST_F(CollisionMeshTest, SetPoseStoresOrMovesTheActors) {
    ref_ptr<CollisionMeshBase> base = cookAndRead(makeTriangleBase({{box(Point3D(0, 0, 0), 0.5f), matrix_t()}}), true);
    ASSERT_NE(base, nullptr);
    matrix_t start;
    start.setTrans(Point3D(1, 2, 3));
    ref_ptr<CollisionMeshInstance> instance = base->createInstance(&start, true, PHYT_Dynamic);
    ASSERT_NE(instance, nullptr);
    matrix_t stored;
    stored.setTrans(Point3D(5, 0, 0));
    // With these flags the pose is just stored: the stored x becomes 5 while the actor stays at
    // the x of 1 it was created with. The translation is in m[12] to m[14].
    instance->setPose(&stored, false, true);
    EXPECT_EQ(instance->getPose().m[12], 5.0f);
    matrix_t actor;
    ASSERT_TRUE(instance->getMeshPose(actor, 0));
    EXPECT_NEAR(actor.m[12], 1.0f, 1e-5f);
    matrix_t moved;
    moved.setTrans(Point3D(0, 7, 0));
    // With the flags swapped the actor moves to y = 7 and wakes up, as the sleeping check below
    // shows.
    instance->setPose(&moved, true, false);
    ASSERT_TRUE(instance->getMeshPose(actor, 0));
    EXPECT_NEAR(actor.m[13], 7.0f, 1e-5f);
    EXPECT_EQ(instance->getPose().m[12], 5.0f);  // moving the actors leaves the stored pose
    EXPECT_FALSE(instance->isSleeping());
    instance->disable();
    // Disabling takes the actor out of the scene without destroying it, so the same actor can be
    // put back by enable.
    EXPECT_EQ(instance->getActor(0)->getScene(), nullptr);
    instance->enable();
    EXPECT_NE(instance->getActor(0)->getScene(), nullptr);
    // The reset returns the actor to the stored pose, (5, 0, 0). The pose at creation had y = 2,
    // so the 0 expected below tells the two apart.
    instance->reset();
    ASSERT_TRUE(instance->getMeshPose(actor, 0));
    EXPECT_NEAR(actor.m[13], 0.0f, 1e-5f);
}

TEST_F(CollisionMeshTest, ACrateComesToRestOnATriangleGround) {
    ref_ptr<CollisionMeshBase> ground = cookAndRead(makeTriangleBase({{slab(10.0f), matrix_t()}}), false);
    ref_ptr<CollisionMeshBase> crate = cookAndRead(makeTriangleBase({{box(Point3D(0, 0, 0), 0.5f), matrix_t()}}), true);
    ASSERT_TRUE(ground && crate);
    ref_ptr<CollisionMeshInstance> floor = ground->createInstance(nullptr, false, PHYT_Static);
    matrix_t above;
    above.setTrans(Point3D(0, 3, 0));
    ref_ptr<CollisionMeshInstance> box = crate->createInstance(&above, true, PHYT_Dynamic);
    ASSERT_TRUE(floor && box);
    // A dynamic instance starts asleep and would hang at height 3 if nothing woke it.
    box->setPose(&above, true, false);  // wakes it
    frames(300);
    matrix_t rest;
    ASSERT_TRUE(box->getMeshPose(rest, 0));
    // The half size of 0.5 and the skin added by cooking separate the crate's centre from the
    // ground. The margin of 0.03 leaves room for the solver's contact gap.
    EXPECT_NEAR(rest.m[13], 0.5f + PhysicEngine::getCooking()->params_.skinWidth, 0.03f);
}

TEST_F(CollisionMeshTest, TheTableServesACacheFileAndForgetsUnusedBases) {
    ref_ptr<M3DBase> model = makeTriangleBase({{box(Point3D(0, 0, 0), 1.0f), matrix_t()}});
    ByteWriter w;
    ASSERT_TRUE(cookCollisionMeshes(*model, 1.0f, true, 0, 0.0f, w));
    const std::string path = getCollisionCachePath("media:/assets/crate.obj", 1.0f, true);
    ASSERT_EQ(io_.writeEntireFileBlocking(path, w), IOSTATUS_OK);
    // No model file: its time is 0, so the cache file is used.
    ref_ptr<CollisionMeshBase> first = getCachedCollisionMeshBase("media:/assets/crate.obj", 1.0f, true, 0, 0.0f, true);
    ASSERT_NE(first, nullptr);
    // A second request gives the very same object, not an equal one read again from the file.
    EXPECT_EQ(getCachedCollisionMeshBase("media:/assets/crate.obj", 1.0f, true, 0, 0.0f, true), first);
    // Another hull limit is not the base in the table; without the model nothing can be cooked for it.
    EXPECT_EQ(getCachedCollisionMeshBase("media:/assets/crate.obj", 1.0f, true, 8, 0.0f, true), nullptr);
    // Kept just to compare addresses. The reference in first is what makes the base count as used
    // during the release that follows.
    CollisionMeshBase* held = first.get();
    releaseUnusedCollisionMeshes();
    EXPECT_EQ(getCachedCollisionMeshBase("media:/assets/crate.obj", 1.0f, true, 0, 0.0f, true).get(), held);
    first = nullptr;
    releaseUnusedCollisionMeshes();
    // The last outside reference is gone and the table has let the base go, so this request has to
    // be served from the cache file again.
    EXPECT_NE(getCachedCollisionMeshBase("media:/assets/crate.obj", 1.0f, true, 0, 0.0f, false), nullptr);
}

}  // namespace

namespace {
// Models read through the resource engine and the mesh loader the mesh scene registers.
class CollisionMeshCookingTest : public CollisionMeshTest {
protected:
    // The mesh scene comes after the resource engine because it registers its mesh loader there.
    // TearDown releases them in the reverse order, before the base fixture removes the physics
    // engine.
    void SetUp() override {
        CollisionMeshTest::SetUp();
        resources_ = new ResourceEngine();
        scene_ = new M3DScene();
        folder_.write("media/assets/crate.obj", closedBoxObj());
    }
    void TearDown() override {
        // The switch outlives a test, so it is turned back on even for tests that did not touch
        // it.
        setCollisionMeshImportDisabled(false);
        scene_ = nullptr;
        delete resources_;
        resources_ = nullptr;
        CollisionMeshTest::TearDown();
    }
    // Sets a file's time relative to now, negative for the past. Shifts of 100 seconds give a
    // clear order of ages even where the file system stores times coarsely.
    void age(const std::string& relative, int seconds) {
        std::filesystem::last_write_time(folder_ / relative,
                                         std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds));
    }
    ref_ptr<CollisionMeshBase> get(int32_t limit = 0) {
        return getCachedCollisionMeshBase("media:/assets/crate.obj", 1.0f, true, limit, 0.0f, true);
    }
    // Turns the storage path of the cache file into a path relative to the test folder, by
    // replacing the storage prefix with the folder the storage is mapped to.
    std::string cacheFile() const {
        const std::string path = getCollisionCachePath("media:/assets/crate.obj", 1.0f, true);
        return "pmedia/" + path.substr(IO_PMEDIA_PREFIX.size());
    }

    ResourceEngine* resources_ = nullptr;
    ref_ptr<M3DScene> scene_;
};

TEST_F(CollisionMeshCookingTest, AModelIsCookedOnceAndItsCacheLoadedAfterwards) {
    {
        LogCapture log;
        ref_ptr<CollisionMeshBase> base = get();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->getMeshes().size(), 1u);
        EXPECT_TRUE(log.has({"cooked from", "media:/assets/crate.obj"}));
        EXPECT_TRUE(folder_.exists(cacheFile()));
    }
    // Rebuilding the table forgets the base in memory, so the next request must go to the disk.
    // The model is then made older than its cache file, which keeps the file valid.
    destroyCollisionMeshCache();
    createCollisionMeshCache();
    age("media/assets/crate.obj", -100);
    {
        LogCapture log;
        ASSERT_NE(get(), nullptr);
        EXPECT_TRUE(log.has({"loaded"}));
        EXPECT_FALSE(log.has({"cooked from"}));
    }
    // Another hull limit is another base, and the file written for it.
    {
        LogCapture log;
        // The cache name carries no hull limit, so the file of the earlier limit is found under
        // the same name. Its parameters do not match a limit of 8 and the model is cooked again.
        ASSERT_NE(get(8), nullptr);
        EXPECT_TRUE(log.has({"cooked from"}));
    }
}

TEST_F(CollisionMeshCookingTest, WithImportsOffAnOutdatedCacheIsUsedAndAMissingOneStillCooked) {
    setCollisionMeshImportDisabled(true);
    {
        LogCapture log;
        ASSERT_NE(get(), nullptr);  // no cache file yet: cooked
        EXPECT_TRUE(log.has({"cooked from"}));
    }
    destroyCollisionMeshCache();
    createCollisionMeshCache();
    // By age alone the model would have to be cooked again; the import switch overrides that
    // comparison.
    age(cacheFile(), -100);  // the model is now newer than its cache
    LogCapture log;
    ASSERT_NE(get(), nullptr);
    EXPECT_TRUE(log.has({"loaded"}));
    EXPECT_FALSE(log.has({"cooked from"}));
}

TEST_F(CollisionMeshCookingTest, AFailedCacheWriteIsReportedAndTheCookedBaseStillServes) {
    // With a plain file in place of the folder, no cache file can be created below it, whatever
    // rights the test runs with.
    std::filesystem::remove_all(folder_ / "pmedia/physic");
    folder_.write("pmedia/physic", "a file where the folder should be");
    ByteWriter cooked;
    // The return value covers the write as well as the cooking, so it is false here although the
    // cooked bytes are handed out.
    EXPECT_FALSE(cookCollisionMesh("media:/assets/crate.obj", 1.0f, true, 0, 0.0f, &cooked));
    EXPECT_GT(cooked.getBufferSize(), 0);
    LogCapture log;
    ref_ptr<CollisionMeshBase> base = get();
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(log.has({"cannot be written"}));
    EXPECT_FALSE(cookCollisionMesh("media:/assets/missing.obj", 1.0f, true, 0, 0.0f));
    // A scale of zero is refused even though the model exists.
    EXPECT_FALSE(cookCollisionMesh("media:/assets/crate.obj", 0.0f, true, 0, 0.0f));
}
}  // namespace

namespace {
// The fuzzer's seed files are laid out by hand, field by field, outside this code.
TEST_F(CollisionMeshTest, HandLaidCacheFilesRead) {
    // A file that cannot be opened gives an empty vector, which then fails at the null check of
    // the base. Seeds longer than 4096 bytes would be cut.
    const auto readSeed = [](const char* name) {
        FILE* file = std::fopen(
            (std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/collision_mesh_fuzzer/" + name).c_str(), "rb");
        std::vector<uint8_t> bytes(4096);
        bytes.resize(file ? std::fread(bytes.data(), 1, bytes.size(), file) : 0);
        if (file) std::fclose(file);
        return bytes;
    };
    std::vector<uint8_t> convex = readSeed("convex_two.col");
    ByteReader r(convex.data(), static_cast<uint32_t>(convex.size()), false);
    ref_ptr<CollisionMeshBase> base = readCollisionMeshFile(r, 1.0f, true, 0, 0.0f);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getMeshes().size(), 3u);
    EXPECT_EQ(base->getMeshes()[1].name, "lid");
    // An entry without geometry is kept with its name and a null pointer, so entries keep their
    // positions. Users of getMeshes have to check for null.
    EXPECT_EQ(base->getMeshes()[1].geometry, nullptr);
    ASSERT_NE(base->getMeshes()[2].geometry, nullptr);
    // The hull comes ready made from the file, so its volume is exactly 8 and no cooking skin is
    // added as it is for hulls cooked from points.
    EXPECT_NEAR(static_cast<PxConvexMeshGeometry*>(base->getMeshes()[2].geometry)->convexMesh->getVolume(), 8.0f,
                1e-5f);
    std::vector<uint8_t> ground = readSeed("ground_triangles.col");
    ByteReader g(ground.data(), static_cast<uint32_t>(ground.size()), false);
    ref_ptr<CollisionMeshBase> floor = readCollisionMeshFile(g, 1.0f, false, 0, 0.0f);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->getMeshes()[0].geometry->getType(), PxGeometryType::eTRIANGLEMESH);
    // A ray at the hand-laid ground from above hits it at height 0.
    ref_ptr<CollisionMeshInstance> instance = floor->createInstance(nullptr, false, PHYT_Static);
    ASSERT_NE(instance, nullptr);
    PxRaycastBuffer hit;
    // The ray starts at height 5 and is 10 long, so it reaches the ground halfway. The instance
    // has to stay referenced until then, because its actor is what the ray hits.
    ASSERT_TRUE(PhysicEngine::getScene()->raycast(PxVec3(2, 5, 3), PxVec3(0, -1, 0), 10.0f, hit));
    EXPECT_NEAR(hit.block.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-5f);
}
}  // namespace

namespace {
TEST_F(CollisionMeshTest, ACompoundActorCarriesEveryHullOfTheBase) {
    ref_ptr<CollisionMeshBase> base = cookAndRead(
        makeTriangleBase({{box(Point3D(0, 0, 0), 0.5f), matrix_t()}, {box(Point3D(2, 0, 0), 0.5f), matrix_t()}}), true);
    ASSERT_NE(base, nullptr);
    // Both groups are set before the actor is created, since its shapes take their filter data
    // from the base at that point.
    base->setActorGroup(3);
    base->setCollisionGroup(5);
    PxRigidActor* actor = base->createCompoundActor(matrix_t(), true, 1.0f, 0.0f);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->getType(), PxActorType::eRIGID_DYNAMIC);
    EXPECT_EQ(actor->getNbShapes(), 2u);
    // With 1.0 passed for the density the mass equals the volume: two inflated cubes of side 1.
    EXPECT_NEAR(static_cast<PxRigidDynamic*>(actor)->getMass(), 2.0f * inflatedCubeVolume(1.0f), 1e-3f);
    PxShape* shapes[2];
    actor->getShapes(shapes, 2);
    // The second shape is checked to show that the groups reach more than the first one. The
    // collision group goes to word0 and the actor group to word1.
    EXPECT_EQ(shapes[1]->getSimulationFilterData().word0, 5u);
    EXPECT_EQ(shapes[1]->getSimulationFilterData().word1, 3u);
    EXPECT_EQ(actor->getScene(), PhysicEngine::getScene());
    // The caller owns a compound actor. It is taken out of the scene and released by hand, before
    // TearDown deletes the physics engine.
    PhysicEngine::getScene()->removeActor(*actor, true);
    actor->release();
}
}  // namespace

namespace {
// The render side of the same model: the resource loads it through the resource engine.
TEST_F(CollisionMeshCookingTest, ARenderResourceLoadsItsLevelsThroughTheResourceEngine) {
    AssetDefinitionFileElementM3D level;
    level.model_path_ = "assets/crate.obj";
    level.far_ = -1.0f;
    AssetDefinitionFileElementM3D outside = level;
    outside.model_path_ = "../crate.obj";
    AssetRenderResourceM3D refused({level, outside});
    // One bad level makes the whole load report failure, yet the level that could be read stays in
    // the resource.
    EXPECT_FALSE(refused.load(1.0f));  // the name leaving the media storage is not opened
    EXPECT_EQ(refused.getModels().size(), 1u);
    AssetRenderResourceM3D resource({level});
    ASSERT_TRUE(resource.load(1.0f));
    EXPECT_GT(resource.getByteSize(), 0u);
    // The returned instance belongs to the caller, who reports it through releaseRenderInstance
    // before destroying it and before unloading the resource.
    std::unique_ptr<AssetRenderInstance> instance(resource.createRenderInstance(matrix_t(), true, false));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getNumLods(), 1);
    // A box of side 2: half diagonal sqrt(3), so far is capped near 80 sqrt(3).
    auto* m3d = static_cast<AssetRenderInstanceM3D*>(instance.get());
    // The expected distance is about 138.6, and the margin of 3 absorbs small differences in the
    // measured bounds.
    EXPECT_NEAR(m3d->getLodInstances()[0]->getLODDistanceFar(), 80.0f * std::sqrt(3.0f), 3.0f);
    resource.releaseRenderInstance(instance.get());
    instance.reset();
    EXPECT_TRUE(resource.unload());
    // After unloading there are no models to build from and the result is null. Loading once more
    // makes the resource usable again.
    EXPECT_EQ(resource.createRenderInstance(matrix_t(), true, false), nullptr);
    ASSERT_TRUE(resource.load(1.0f));
    std::unique_ptr<AssetRenderInstance> again(resource.createRenderInstance(matrix_t(), false, false));
    EXPECT_NE(again, nullptr);
}
}  // namespace
