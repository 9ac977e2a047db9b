/*
 * Tests how environment cube maps are chosen, stored and captured. Items with a position and a box
 * size go into the engine; each call with the viewer's position picks one, waits for its map to
 * load and then blends to it through the shared render state, on a clock the test moves by hand.
 * The item list is written to bytes and read back, in memory and on disk, with broken input
 * refused. Captures are checked in two steps: the six jobs the engine queues, with their cameras
 * and destinations, and then single jobs, which record the scene in prepare and replay it in
 * execute. Fakes note the copies and draw calls, so these tests judge order and content rather
 * than pixels.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/TextureCube.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/EnvironmentMapEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "TestSupport/LogCapture.h"
#include "SceneTestSupport.h"
#include "Renderer/tests/TokenTexture.h"
#include "TestSupport/TempFolder.h"

namespace {

// A capture destination that notes each copy into it.
class RecordingCube : public TextureCube {
public:
    // The overrides are stubs that do nothing or report failure, apart from the copy of one face
    // from a render target, which is noted. No device is needed to make one.
    RecordingCube() : TextureCube(TARGET_CUBE) {}
    unsigned int getByteSize() const override { return 0; }
    void bind(int) override {}
    void unbind() override {}
    void destroy() override {}
    unsigned char* getFileInMemory(EFileFormat, unsigned&) override { return nullptr; }
    bool saveTexture(std::string, EFileFormat) const override { return false; }
    bool isSupportedFormat(const EFormat&) const override { return true; }
    bool lockFace(int, int, bool) override { return false; }
    Texture2Data getLockedFaceData(int, int) override { return Texture2Data(); }
    Texture2Data getLockedData(int) override { return Texture2Data(); }
    void unlockFace(int, int) override {}
    bool isLocked() const override { return false; }
    void setImage(uintptr_t) override {}
    void copyFacesFromRenderTarget(ref_ptr<AbstractRenderTarget>) override {}
    void copyFaceFromTexture(ref_ptr<Texture2>, int) override {}
    void copyFaceFromRenderTarget(ref_ptr<AbstractRenderTarget> target, int textureIndex, int face) override {
        // Keeps a bare pointer to compare identities with; it does not hold the target alive.
        copies_.push_back({target.get(), textureIndex, face});
    }
    void copyFaceFromRegion(int, ref_ptr<Texture2>, int, int, int) override {}
    ref_ptr<Texture2> getFaceTexture() override { return nullptr; }
    void bindToShader(CubeTextureBinding*) override {}

    struct Copy {
        AbstractRenderTarget* target;
        int texture;
        int face;
    };
    std::vector<Copy> copies_;
};

// A streamed cube map whose load state the test moves by hand.
class ScriptedCubeMap : public ManagedTexture2 {
public:
    // Starts as not loaded although its texture is already there, so a test can tell whether the
    // engine goes by the load state or by the mere presence of a texture.
    explicit ScriptedCubeMap(ref_ptr<Texture> texture) : ManagedTexture2(texture) { setLoaded(false); }
    void setLoaded(bool on) { setCurrentState(on ? LS_LOADED : LS_NOT_LOADED); }
};

class EnvironmentMapEngineTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The engine asks this function for the time, so a blend moves on just when a test changes
        // clock_. The lambda reads the fixture's member at each call and must not outlive the
        // fixture.
        engine_ = std::make_unique<EnvironmentMapEngine>(gfx_.get(), [this] { return clock_; });
    }
    void TearDown() override {
        // The engine works with the graphics engine that the base fixture owns, so it goes before
        // the base tear-down.
        engine_.reset();
        SceneFixture::TearDown();
    }
    ref_ptr<ScriptedCubeMap> cube() {
        // Each call makes a new texture, so that tests can tell maps apart by their address.
        ref_ptr<Texture> t(new TokenTexture(Texture::TARGET_2D));
        return ref_ptr<ScriptedCubeMap>(new ScriptedCubeMap(t));
    }
    // The render state shared by the effects. The engine publishes the current map, the next map
    // and the blend here, and the tests read them back.
    EffectTools& state() { return *Effect::Tools(); }

    double clock_ = 10.0;
    std::unique_ptr<EnvironmentMapEngine> engine_;
};

TEST_F(EnvironmentMapEngineTest, TakesTheNearerItemAndTheEarlierOnATie) {
    auto* a = new EnvironmentMapItem("a.dds", Point3D(0, 0, 0), 100.0f);
    auto* b = new EnvironmentMapItem("b.dds", Point3D(10, 0, 0), 100.0f);
    auto* c = new EnvironmentMapItem("c.dds", Point3D(10, 0, 0), 100.0f);
    for (auto* item : {a, b, c}) engine_->addEnvironmentMapItem(item, ref_ptr<ManagedTexture2>());
    // At x = 8 the distances are 8 to a and 2 to both b and c, so b wins as the earlier of the
    // tied pair. At x = 5 a and b are both 5 away and a, added first, is taken.
    engine_->setNextCubeMapOnTrack(Point3D(8, 0, 0));
    EXPECT_EQ(engine_->getCurrentItem(), b);
    engine_->setNextCubeMapOnTrack(Point3D(5, 0, 0));
    EXPECT_EQ(engine_->getCurrentItem(), a);
    // Outside every box: the choice stays.
    engine_->setNextCubeMapOnTrack(Point3D(500, 0, 0));
    EXPECT_EQ(engine_->getCurrentItem(), a);
    // The box edge belongs to the item.
    engine_->setNextCubeMapOnTrack(Point3D(60, 0, 0));
    // The size is the full edge of the box, so 100 reaches 50 to each side. x = 60 is the outer
    // edge of b and c, centred on 10, and lies beyond a, which ends at 50.
    EXPECT_EQ(engine_->getCurrentItem(), b);
}

TEST_F(EnvironmentMapEngineTest, SwitchesOnlyOnceLoadedAndBlendsOverOneAndAHalfSeconds) {
    ref_ptr<ScriptedCubeMap> map = cube();
    ref_ptr<Texture> before(new TokenTexture(Texture::TARGET_2D));
    state().setEnvironmentCubeMap(before);
    engine_->addEnvironmentMapItem(new EnvironmentMapItem("a.dds", Point3D(0, 0, 0), 100.0f),
                                   ref_ptr<ManagedTexture2>(map.get()));
    // Choosing and switching are separate steps. The first call makes the item the pending choice,
    // and later calls look at whether its map has loaded. Until then the old map stays in place,
    // so an unloaded texture is not shown.
    engine_->setNextCubeMapOnTrack(Point3D(1, 0, 0));  // chosen
    engine_->setNextCubeMapOnTrack(Point3D(1, 0, 0));  // not loaded yet
    EXPECT_EQ(state().getEnvironmentCubeMap().get(), before.get());
    map->setLoaded(true);
    engine_->setNextCubeMapOnTrack(Point3D(1, 0, 0));
    EXPECT_EQ(state().getEnvironmentCubeMap().get(), map->getTexture().get());
    // On the switch the new map becomes the current one at once, the old one moves to the second
    // slot, and the blend starts from 0.
    EXPECT_EQ(state().getNextEnvironmentCubeMap().get(), before.get());
    EXPECT_FLOAT_EQ(state().getEnvironmentBlend(), 0.0f);
    struct Step {
        double after;
        float blend;
    } steps[] = {{0.75, 0.5f}, {1.5, 1.0f}, {4.0, 1.0f}};
    // The blend is the time since the switch divided by 1.5 seconds and held at 1: 0.75 gives 0.5,
    // 1.5 gives 1, and 4 still gives 1. The steps count from this saved time and not from one
    // another.
    const double switched = clock_;
    for (const Step& s : steps) {
        clock_ = switched + s.after;
        // Outside every box the blend keeps rising.
        engine_->setNextCubeMapOnTrack(Point3D(900, 0, 0));
        EXPECT_NEAR(state().getEnvironmentBlend(), s.blend, 1e-6f) << s.after;
    }
}

TEST_F(EnvironmentMapEngineTest, AChangedListDropsTheChoice) {
    ref_ptr<ScriptedCubeMap> map = cube();
    auto* a = new EnvironmentMapItem("a.dds", Point3D(0, 0, 0), 100.0f);
    engine_->addEnvironmentMapItem(a, ref_ptr<ManagedTexture2>(map.get()));
    engine_->setNextCubeMapOnTrack(Point3D(1, 0, 0));
    ASSERT_EQ(engine_->getCurrentItem(), a);
    // The new item's box, 10 wide round x = 500, is nowhere near the viewer, yet adding it still
    // drops the choice. The next call with a position chooses afresh from the whole list.
    engine_->addEnvironmentMapItem(new EnvironmentMapItem("b.dds", Point3D(500, 0, 0), 10.0f),
                                   ref_ptr<ManagedTexture2>());
    EXPECT_EQ(engine_->getCurrentItem(), nullptr);
    engine_->setNextCubeMapOnTrack(Point3D(1, 0, 0));
    ASSERT_EQ(engine_->getCurrentItem(), a);
    engine_->clearEnvironmentMapItems();
    EXPECT_EQ(engine_->getCurrentItem(), nullptr);
    EXPECT_EQ(engine_->getLastCubemapName(), "");
    // A pending map of a cleared list never becomes current.
    map->setLoaded(true);
    // The map was pending when the list was cleared and has finished loading since. A pending
    // choice that survived the clearing would be switched in by this call.
    engine_->setNextCubeMapOnTrack(Point3D(1, 0, 0));
    EXPECT_NE(state().getEnvironmentCubeMap().get(), map->getTexture().get());
}

TEST_F(EnvironmentMapEngineTest, RemovedItemGoesBackToTheCaller) {
    auto* a = new EnvironmentMapItem("a.dds", Point3D(0, 0, 0), 100.0f);
    // The test's own reference keeps the item alive after the engine lets go of it. A count of 1
    // after the removal shows that the engine gave back what it took, and the last unref then
    // frees the item.
    a->ref();
    engine_->addEnvironmentMapItem(a, ref_ptr<ManagedTexture2>());
    engine_->setNextCubeMapOnTrack(Point3D(1, 0, 0));
    engine_->removeEnvironmentMapItem(a);
    EXPECT_EQ(engine_->getNumLoadedEnvironmentMapItems(), 0u);
    EXPECT_EQ(engine_->getCurrentItem(), nullptr);
    EXPECT_EQ(a->referenceCount(), 1);
    a->unref();
}

// Copies the writer's buffer, so that the bytes can be cut short or kept without touching the
// writer.
std::vector<uint8_t> bytesOf(const ByteWriter& w) {
    const uint8_t* p = static_cast<const uint8_t*>(w.getBuffer());
    return std::vector<uint8_t>(p, p + w.getBufferSize());
}

TEST_F(EnvironmentMapEngineTest, ListRoundTripKeepsNamesPositionsSizesAndOrder) {
    // One name has folders and one has none, and a negative and some fractional numbers are
    // included. The floats are stored as they are, so they are compared for exact equality.
    std::vector<EnvironmentMapItem*> items = {new EnvironmentMapItem("terrain/cubemaps/one.dds", Point3D(1, 2, 3), 50),
                                              new EnvironmentMapItem("two.dds", Point3D(-4, 5.5f, 6), 75.25f)};
    ByteWriter w;
    EnvironmentMapEngine::writeList(w, items);
    std::vector<uint8_t> bytes = bytesOf(w);
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    std::vector<EnvironmentMapEngine::ListEntry> read;
    ASSERT_TRUE(EnvironmentMapEngine::readList(r, read));
    ASSERT_EQ(read.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(read[i].name, items[i]->getName());
        EXPECT_EQ(read[i].position.x, items[i]->getPosition().x);
        EXPECT_EQ(read[i].position.y, items[i]->getPosition().y);
        EXPECT_EQ(read[i].position.z, items[i]->getPosition().z);
        EXPECT_EQ(read[i].size, items[i]->getSize());
    }
    // No engine has taken these items, so the test takes a reference and drops it again to free
    // each one.
    for (auto* item : items) {
        item->ref();
        item->unref();
    }
}

TEST_F(EnvironmentMapEngineTest, ListReaderRefusesWhatItsBytesCannotHold) {
    struct Case {
        const char* what;
        int32_t version;
        int32_t count;
        const char* name;
        bool cut;
    } cases[] = {
        {"newer version", 2, 1, "a.dds", false},
        {"count beyond the bytes", 1, 1000000, "a.dds", false},
        {"negative count", 1, -1, "a.dds", false},
        {"cut inside an item", 1, 1, "a.dds", true},
        {"parent folder", 1, 1, "../secret.dds", false},
        {"absolute", 1, 1, "/etc/x.dds", false},
        {"drive", 1, 1, "c:/x.dds", false},
        {"backslash", 1, 1, "a\\b.dds", false},
    };
    // Each case writes a complete item with a single flaw, so a refusal can be put down to that
    // flaw. The count of 1000000 has to be checked against the bytes that are left, before it is
    // trusted for a loop or an allocation.
    for (const Case& c : cases) {
        ByteWriter w;
        w.writeBufferValidate(EnvironmentMapEngine::kListType, c.version);
        w.writeInt(c.count);
        w.writeString(std::string(c.name));
        w.writePoint3D(Point3D(1, 2, 3));
        w.writeFloat(4.0f);
        std::vector<uint8_t> bytes = bytesOf(w);
        // Takes three of the four bytes of the size, the last value written, so the name and the
        // position can still be read and the reader has to notice the end inside the item.
        if (c.cut) bytes.erase(bytes.end() - 3, bytes.end());
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        std::vector<EnvironmentMapEngine::ListEntry> read;
        EXPECT_FALSE(EnvironmentMapEngine::readList(r, read)) << c.what;
        // A refused list must hand nothing over, not even the items read before the flaw.
        EXPECT_TRUE(read.empty()) << c.what;
    }
}

TEST_F(EnvironmentMapEngineTest, ItemsWithNamesOutsideTheMediaFolderAreRefused) {
    // The same rule on names holds for items added by code as for items read from a list, and the
    // name of the list file itself is checked too.
    engine_->addEnvironmentMapItem(new EnvironmentMapItem("../../x.dds", Point3D(0, 0, 0), 1.0f),
                                   ref_ptr<ManagedTexture2>());
    EXPECT_EQ(engine_->getNumLoadedEnvironmentMapItems(), 0u);
    EXPECT_FALSE(engine_->loadEnvironmentMapItems("../list.bin"));
}

TEST_F(EnvironmentMapEngineTest, FaceCamerasLookAlongTheCubeFaces) {
    // A camera looks along the negative of its forward row.
    const Point3D looks[6] = {Point3D(0, 1, 0),  Point3D(0, -1, 0), Point3D(1, 0, 0),
                              Point3D(-1, 0, 0), Point3D(0, 0, 1),  Point3D(0, 0, -1)};
    const Point3D at(7, 8, 9);
    // The capture has no destination, yet the engine's own face cameras must still have the
    // orientation used with one. Face 2 looks along +x, so the forward row of its camera is (-1,
    // 0, 0).
    engine_->processEnvironmentMapRendering(nullptr, at, false);
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 6u);
    for (int face = 0; face < 6; ++face) {
        const matrix_t& m = engine_->getFaceCamera(face)->GetCameraMatrix();
        const Point3D f = m.getForward(), u = m.getUpward(), s = m.getSideways(), t = m.getTrans();
        EXPECT_FLOAT_EQ(-f.x, looks[face].x) << face;
        EXPECT_FLOAT_EQ(-f.y, looks[face].y) << face;
        EXPECT_FLOAT_EQ(-f.z, looks[face].z) << face;
        // Sideways = forward x upward.
        EXPECT_FLOAT_EQ(s.x, f.y * u.z - f.z * u.y) << face;
        EXPECT_FLOAT_EQ(s.y, f.z * u.x - f.x * u.z) << face;
        EXPECT_FLOAT_EQ(s.z, f.x * u.y - f.y * u.x) << face;
        EXPECT_EQ(t.x, at.x);
        EXPECT_EQ(t.y, at.y);
        EXPECT_EQ(t.z, at.z);
    }
    // Without a destination faces 2 and 3 swap their forward rows.
    EXPECT_FLOAT_EQ(EnvironmentMapEngine::faceCameraMatrix(2, at, false).getForward().x, 1.0f);
    EXPECT_FLOAT_EQ(EnvironmentMapEngine::faceCameraMatrix(3, at, false).getForward().x, -1.0f);
    // The faces are 0 to 5. A request for face 6 is dropped without a job, so the queue keeps the
    // six from above.
    engine_->updateEnvironmentMapFace(nullptr, at, 6, false);
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 6u);
}

// Casters 20 units from the capture point on every side: each face camera
// sees the one straight ahead, not the one behind, and every caster lands in
// exactly one face.
TEST_F(EnvironmentMapEngineTest, EveryCasterAroundACaptureIsSeenByExactlyOneFace) {
    const Point3D at(7, 8, 9);
    const Point3D sides[6] = {Point3D(1, 0, 0),  Point3D(-1, 0, 0), Point3D(0, 1, 0),
                              Point3D(0, -1, 0), Point3D(0, 0, 1),  Point3D(0, 0, -1)};
    // Both orientations are tried because faces 2 and 3 are swapped without a destination. A swap
    // that changed just one of the two would leave one side seen twice and the opposite side not
    // at all.
    for (bool withDestination : {true, false}) {
        SCOPED_TRACE(withDestination ? "with a destination" : "without a destination");
        engine_->processEnvironmentMapRendering(nullptr, at, false);
        // Counted by caster and not by face: seen[side] is the number of face cameras that have
        // that caster at least partly in view.
        int seen[6] = {0, 0, 0, 0, 0, 0};
        for (int face = 0; face < 6; ++face) {
            EnvironmentMapCam* camera = engine_->getFaceCamera(face);
            const matrix_t frame =
                EnvironmentMapEngine::faceCameraMatrix(static_cast<unsigned>(face), at, withDestination);
            // Built from the matrix for this orientation and the camera's own projection, because
            // the engine's face camera does not take on the swap.
            const Frustum frustum(frame, camera->GetProjectionMatrix());
            const Point3D looks = -frame.getForward();
            AABB ahead;
            ahead.Set(at + looks * 20.0f, 2.0f, 2.0f, 2.0f);
            AABB behind;
            behind.Set(at - looks * 20.0f, 2.0f, 2.0f, 2.0f);
            EXPECT_EQ(frustum.AABBInFrustum(ahead), Frustum::CULL_INSIDE) << face;
            EXPECT_EQ(frustum.AABBInFrustum(behind), Frustum::CULL_OUTSIDE) << face;
            if (withDestination) {
                // The engine's own face camera, as the scene culls against it.
                EXPECT_EQ(camera->AABBInFrustum(ahead), AbstractCamera::CULL_INSIDE) << face;
                EXPECT_EQ(camera->AABBInFrustum(behind), AbstractCamera::CULL_OUTSIDE) << face;
                EXPECT_EQ(camera->getFrustum().AABBInFrustum(ahead), Frustum::CULL_INSIDE) << face;
            }
            // The casters lie on the axes, each in the middle of one face's view, so their small
            // boxes stay clear of the seams where neighbouring views meet and a count of exactly 1
            // can be asked for.
            for (int side = 0; side < 6; ++side) {
                AABB caster;
                caster.Set(at + sides[side] * 20.0f, 2.0f, 2.0f, 2.0f);
                if (frustum.AABBInFrustum(caster) != Frustum::CULL_OUTSIDE) ++seen[side];
            }
        }
        for (int side = 0; side < 6; ++side) EXPECT_EQ(seen[side], 1) << "caster " << side;
        // Empties the queue so that the second orientation does not pile six more jobs on top of
        // these.
        scene().clearRenderJobs();
    }
}

TEST_F(EnvironmentMapEngineTest, ACaptureIntoACubeHandsEveryFaceItsDestinationAndContent) {
    ref_ptr<RecordingCube> cube(new RecordingCube());
    engine_->processEnvironmentMapRendering(ref_ptr<TextureCube>(cube.get()), Point3D(1, 2, 3), false);
    const std::vector<SceneRenderJob*>& jobs = scene().getQueuedJobs(Scene3D::RJS_DEFAULT);
    ASSERT_EQ(jobs.size(), 6u);
    for (int face = 0; face < 6; ++face) {
        auto* job = dynamic_cast<EnvironmentMapRenderPass*>(jobs[static_cast<size_t>(face)]);
        ASSERT_NE(job, nullptr);
        // The six jobs share one cube, and the face index alone tells them apart. A job with the
        // wrong index would overwrite another face.
        EXPECT_EQ(job->destination_cube_.get(), cube.get());
        EXPECT_EQ(job->color_index_, face);
        EXPECT_EQ(job->content_, EnvironmentMapEngine::kDestinationCaptureContent);
        EXPECT_EQ(job->keep_sun_, 0);
    }
    EXPECT_EQ(engine_->getLastDestinationTexture().get(), cube.get());
    scene().clearRenderJobs();

    // A single face keeps the plain capture content and leaves the last destination alone.
    ref_ptr<RecordingCube> other(new RecordingCube());
    // Updating one face is a smaller request than a full capture: its job draws the plain capture
    // content, and the cube remembered as the last destination remains that of the full capture.
    engine_->updateEnvironmentMapFace(ref_ptr<TextureCube>(other.get()), Point3D(), 2, false);
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 1u);
    auto* job = dynamic_cast<EnvironmentMapRenderPass*>(scene().getQueuedJobs(Scene3D::RJS_DEFAULT)[0]);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->destination_cube_.get(), other.get());
    EXPECT_EQ(job->content_, EnvironmentMapEngine::kCaptureContent);
    EXPECT_EQ(engine_->getLastDestinationTexture().get(), cube.get());
    scene().clearRenderJobs();
}

TEST_F(EnvironmentMapEngineTest, TheDeferredModeCapturesThroughTheDeferredPipeline) {
    // The render mode at the time of the request decides the type of the jobs, so it is set before
    // the capture is asked for and put back at the end.
    gfx_->setRenderMode(RENDER_MODE_DEFERRED);
    ref_ptr<RecordingCube> cube(new RecordingCube());
    engine_->processEnvironmentMapRendering(ref_ptr<TextureCube>(cube.get()), Point3D(), true);
    const std::vector<SceneRenderJob*>& jobs = scene().getQueuedJobs(Scene3D::RJS_DEFAULT);
    ASSERT_EQ(jobs.size(), 6u);
    for (int face = 0; face < 6; ++face) {
        // The cast tells the two pipelines apart: it gives null for a forward job. A deferred job
        // draws all content, unlike the forward capture with its own content set.
        auto* job = dynamic_cast<DeferredEnvironmentMapRenderPass*>(jobs[static_cast<size_t>(face)]);
        ASSERT_NE(job, nullptr) << face;
        EXPECT_EQ(job->destination_cube_.get(), cube.get());
        EXPECT_EQ(job->content_, SceneRenderJob::kAllContent);
    }
    EXPECT_EQ(engine_->getLastDestinationTexture().get(), cube.get());
    scene().clearRenderJobs();
    // A single face is always a forward pass.
    engine_->updateEnvironmentMapFace(ref_ptr<TextureCube>(cube.get()), Point3D(), 1, false);
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 1u);
    EXPECT_NE(dynamic_cast<EnvironmentMapRenderPass*>(scene().getQueuedJobs(Scene3D::RJS_DEFAULT)[0]), nullptr);
    scene().clearRenderJobs();
    gfx_->setRenderMode(RENDER_MODE_FORWARD);
}

class ListOnDisk : public EnvironmentMapEngineTest {
protected:
    void SetUp() override {
        EnvironmentMapEngineTest::SetUp();
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        // Names under the media prefix now lead into the temporary folder, so saving and loading
        // touch real files without reaching the project's media.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(EnvironmentMapEngine::kMediaPrefix, folder_.path() + "/", plain, 0));
    }
    void TearDown() override {
        // The engine goes before the IO engine it reads and writes through. The base tear-down
        // resets the same pointer again, which does nothing on an empty one.
        engine_.reset();
        IOEngine::deleteInstance();
        EnvironmentMapEngineTest::TearDown();
    }
    TempFolder folder_{"tarvisk_envmaps"};
};

TEST_F(ListOnDisk, SaveThenLoadGivesTheSameItemsAndAMissingFileFails) {
    engine_->addEnvironmentMapItem(new EnvironmentMapItem("one.dds", Point3D(1, 2, 3), 40.0f),
                                   ref_ptr<ManagedTexture2>());
    engine_->addEnvironmentMapItem(new EnvironmentMapItem("sub/two.dds", Point3D(4, 5, 6), 80.0f),
                                   ref_ptr<ManagedTexture2>());
    ASSERT_TRUE(engine_->saveEnvironmentMapItems("track.envmaps"));
    // A second engine does the loading, so the items it ends up with can have come from the file
    // alone. Its clock stands still because no blend is looked at.
    EnvironmentMapEngine other(gfx_.get(), [] { return 0.0; });
    ASSERT_TRUE(other.loadEnvironmentMapItems("track.envmaps"));
    ASSERT_EQ(other.getNumLoadedEnvironmentMapItems(), 2u);
    EXPECT_EQ(other.getEnvironmentMapItems()[0]->getName(), "one.dds");
    EXPECT_EQ(other.getEnvironmentMapItems()[1]->getName(), "sub/two.dds");
    EXPECT_EQ(other.getEnvironmentMapItems()[1]->getSize(), 80.0f);
    // The name remembered is that of the last item added, so after a load it is the last one in
    // the list.
    EXPECT_EQ(other.getLastCubemapName(), "sub/two.dds");
    EXPECT_EQ(other.getEnvironmentMapListFilename(), "track.envmaps");
    // A failed load does not bring the old list back: the two items from before are gone as well.
    EXPECT_FALSE(other.loadEnvironmentMapItems("missing.envmaps"));
    EXPECT_EQ(other.getNumLoadedEnvironmentMapItems(), 0u);
}

TEST_F(ListOnDisk, TheWeatherSettingLoadsANamedListAndAnEmptyOneClearsIt) {
    engine_->addEnvironmentMapItem(new EnvironmentMapItem("one.dds", Point3D(1, 2, 3), 40.0f),
                                   ref_ptr<ManagedTexture2>());
    ASSERT_TRUE(engine_->saveEnvironmentMapItems("weather.envmaps"));
    EnvironmentMapEngine other(gfx_.get(), [] { return 0.0; });
    EXPECT_TRUE(other.applyEnvironmentMapListSetting("weather.envmaps"));
    EXPECT_EQ(other.getNumLoadedEnvironmentMapItems(), 1u);
    EXPECT_EQ(other.getEnvironmentMapListFilename(), "weather.envmaps");
    // An empty setting is a valid request for no list, so it succeeds and clears both the items
    // and the file name. A name that can't be loaded also leaves no items but returns false, so a
    // caller can tell the two apart.
    EXPECT_TRUE(other.applyEnvironmentMapListSetting(""));
    EXPECT_EQ(other.getNumLoadedEnvironmentMapItems(), 0u);
    EXPECT_EQ(other.getEnvironmentMapListFilename(), "");
    LogCapture log;
    EXPECT_FALSE(other.applyEnvironmentMapListSetting("absent.envmaps"));
    EXPECT_EQ(other.getNumLoadedEnvironmentMapItems(), 0u);
}

// Writes state changes into the shared call log in place of touching a device, so that a test can
// count them and see their order among the draws.
class StateLogRenderer : public RendererXBox {
public:
    void setCullMode(int mode) override { scenetest::note("cull " + std::to_string(mode)); }
    void defaultStates() override { scenetest::note("default states"); }
};

// A capture target with a colour texture per face.
class SixFaceTarget : public scenetest::FakeTarget {
public:
    // The number of colour textures is what the passes look at: six give the forward capture one
    // per face, and four serve the deferred capture and the case of a missing texture.
    explicit SixFaceTarget(int textures) { desc_.num_textures = textures; }
};

class CapturePassTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        faces_ = new SixFaceTarget(EnvironmentMapEngine::kNumFaces);
        // The fake renderer goes in before the parts that work with it, and the effect is
        // registered before gfx::Init. The entity then draws through that effect and appears in
        // the log as draw5.
        gfx_->setRenderer(new StateLogRenderer());
        auto jobs = std::make_unique<RenderjobEngine>(gfx_.get());
        // The graphics engine takes ownership in the next step; this bare pointer stays for the
        // tests to reach the clip value and is cleared in TearDown.
        jobs_ = jobs.get();
        gfx_->setRenderjobEngine(std::move(jobs));
        engine_ = std::make_unique<EnvironmentMapEngine>(gfx_.get(), [] { return 0.0; });
        gfx::Register(new scenetest::StageEffect("stage5", 5));
        gfx::Init();
        scene().addEntity(ref_ptr<AbstractEntity>(new scenetest::DrawingEntity("shiny", 4, {"stage5"})));
    }
    void TearDown() override {
        engine_.reset();
        jobs_ = nullptr;
        faces_ = nullptr;
        SceneFixture::TearDown();
    }
    // Fills in by hand the fields that the engine sets when it queues a capture, so that a test
    // can run a single face. There is no destination cube until a test adds one.
    std::unique_ptr<EnvironmentMapRenderPass> face(int index) {
        auto job = std::make_unique<EnvironmentMapRenderPass>(engine_.get(), gfx_.get());
        job->target_ = faces_;
        job->color_index_ = index;
        job->content_ = EnvironmentMapEngine::kCaptureContent;
        job->camera_matrix_ = EnvironmentMapEngine::faceCameraMatrix(static_cast<unsigned>(index), Point3D(), true);
        job->camera_ = camera();
        return job;
    }
    RenderjobEngine* jobs_ = nullptr;
    ref_ptr<SixFaceTarget> faces_;
    std::unique_ptr<EnvironmentMapEngine> engine_;
};

TEST_F(CapturePassTest, FaceRecordsWhenPreparedAndReplaysWhenExecuted) {
    std::unique_ptr<EnvironmentMapRenderPass> job = face(4);
    AbstractRenderer* renderer = gfx_->getRenderer();
    job->prepare(renderer);
    EXPECT_EQ(scenetest::countCalls("draw5"), 0u);
    // The entity is gone before execute, so the one draw noted afterwards must come from what
    // prepare recorded. A pass that went through the scene again would draw nothing.
    ASSERT_TRUE(scene().removeEntity("shiny"));
    // Set between the two steps, this value must be the same after the face has run, so a capture
    // can't disturb the clip plane of a reflection.
    jobs_->setReflectionClipValue(5.0f);
    job->execute(renderer);
    EXPECT_EQ(scenetest::countCalls("draw5"), 1u);
    // The order in the log is the rule: clear, then draw, then resolve. Clearing later would wipe
    // the face, and resolving earlier would copy it without its content.
    EXPECT_LT(scenetest::indexOf("clear 0,0,1,1"), scenetest::indexOf("draw5"));
    EXPECT_LT(scenetest::indexOf("draw5"), scenetest::indexOf("unbind resolve"));
    EXPECT_EQ(faces_->getCurrentTextureIndex(), 4);
    EXPECT_EQ(jobs_->getReflectionClipValue(), 5.0f);
    EXPECT_FALSE(engine_->isEnvironmentMapAvailable());
}

// Face 5 is the last of the six, and running it marks the map as available. The test before ran
// face 4 and the map stayed unavailable, so a half-finished cube is not offered.
TEST_F(CapturePassTest, TheLastFaceMakesTheMapAvailable) {
    std::unique_ptr<EnvironmentMapRenderPass> job = face(5);
    job->prepare(gfx_->getRenderer());
    job->execute(gfx_->getRenderer());
    EXPECT_TRUE(engine_->isEnvironmentMapAvailable());
}

TEST_F(CapturePassTest, ACapturedFaceGoesIntoItsCubeFaceAndTheSunIsDrawnAgain) {
    // The passes are not handed this object, yet they change its sun flag, so it has to live
    // through all the cases.
    Environment environment;
    struct Case {
        int face;
        uint8_t keepSun;
        bool sunAfter;
    } cases[] = {{0, 0, true}, {3, 0, true}, {5, 1, false}};
    // The sun is switched off before each face. A pass with keep_sun_ at 0 turns it on again when
    // it has run, and one with 1 leaves it off. The texture index and the cube face are the same
    // number in a forward capture, so texture 3 goes to face 3.
    for (const Case& c : cases) {
        ref_ptr<RecordingCube> cube(new RecordingCube());
        environment.setRenderSun(false);
        std::unique_ptr<EnvironmentMapRenderPass> job = face(c.face);
        job->destination_cube_ = ref_ptr<TextureCube>(cube.get());
        job->keep_sun_ = c.keepSun;
        job->prepare(gfx_->getRenderer());
        job->execute(gfx_->getRenderer());
        ASSERT_EQ(cube->copies_.size(), 1u) << c.face;
        EXPECT_EQ(cube->copies_[0].target, faces_.get());
        EXPECT_EQ(cube->copies_[0].texture, c.face);
        EXPECT_EQ(cube->copies_[0].face, c.face);
        EXPECT_EQ(environment.RenderSun(), c.sunAfter) << c.face;
    }
}

TEST_F(CapturePassTest, ADeferredFaceLightsAfterTheGBufferAndCopiesTheFoggedTexture) {
    Environment environment;
    // The sun and the fog's own target are switched on first because the capture turns them off
    // for its fog. Starting from off, the checks at the end could not show that they were put
    // back.
    environment.setRenderSun(true);
    FogPostEffect::setUseEffectTarget(true);
    // Four textures are enough although the face is 5: here the index names the face of the cube,
    // not a texture of the target. The finished picture is in texture 1 for whichever face is
    // drawn.
    faces_ = new SixFaceTarget(4);
    gfx::Register(new scenetest::StageEffect("light21", 21));
    gfx::Init();
    scene().addEntity(ref_ptr<AbstractEntity>(new scenetest::DrawingEntity("lights", 4, {"light21"})));
    ref_ptr<RecordingCube> cube(new RecordingCube());
    DeferredEnvironmentMapRenderPass job(engine_.get(), gfx_.get());
    job.target_ = faces_;
    job.color_index_ = 5;
    job.camera_ = camera();
    job.destination_cube_ = ref_ptr<TextureCube>(cube.get());
    job.prepare(gfx_->getRenderer());
    EXPECT_EQ(scenetest::countCalls("draw5"), 0u);
    // The prepared commands must be held by the job itself. Any left in the shared queues would be
    // drawn by the next view as well.
    EXPECT_EQ(gfx::CountDrawCommands(1, 31), 0u);
    ASSERT_TRUE(scene().removeEntity("shiny"));
    ASSERT_TRUE(scene().removeEntity("lights"));
    job.execute(gfx_->getRenderer());
    EXPECT_EQ(scenetest::countCalls("draw5"), 1u);
    EXPECT_EQ(scenetest::countCalls("draw21"), 1u);
    // The geometry has to be drawn between beginMRT and endMRT, which fill the G-buffer. The light
    // reads that buffer, so it comes after, and the resolve follows once the light is in.
    EXPECT_LT(scenetest::indexOf("beginMRT"), scenetest::indexOf("draw5"));
    EXPECT_LT(scenetest::indexOf("draw5"), scenetest::indexOf("endMRT"));
    EXPECT_LT(scenetest::indexOf("endMRT"), scenetest::indexOf("draw21"));
    EXPECT_LT(scenetest::indexOf("draw21"), scenetest::indexOf("unbind resolve"));
    ASSERT_EQ(cube->copies_.size(), 1u);
    EXPECT_EQ(cube->copies_[0].texture, 1);
    EXPECT_EQ(cube->copies_[0].face, 5);
    EXPECT_TRUE(engine_->isEnvironmentMapAvailable());
    // What the capture switched off for its fog is back.
    EXPECT_TRUE(environment.RenderSun());
    EXPECT_TRUE(FogPostEffect::getUseEffectTarget());
    // The effect type is global, so a capture that left it at deferred would make later effects
    // pick the wrong technique.
    EXPECT_EQ(Effect::getEffectType(), Effect::TT_FORWARD);
    EXPECT_EQ(scenetest::countCalls("default states"), 1u);
}

TEST_F(CapturePassTest, ADeferredFaceWithoutATargetDoesNothing) {
    DeferredEnvironmentMapRenderPass job(engine_.get(), gfx_.get());
    // The last face is used on purpose: without a target even this one must not mark the map as
    // available. The empty call log shows that neither step got as far as a clear or a bind.
    job.color_index_ = 5;
    job.camera_ = camera();
    job.prepare(gfx_->getRenderer());
    job.execute(gfx_->getRenderer());
    EXPECT_TRUE(scenetest::calls().empty());
    EXPECT_FALSE(engine_->isEnvironmentMapAvailable());
}

TEST_F(CapturePassTest, AFaceWithoutAColourTextureDrawsNothing) {
    // A forward face takes the texture of its own number, and with four textures number 5 does not
    // exist. The pass has to stop before binding, or it would draw into another face's picture.
    faces_ = new SixFaceTarget(4);
    std::unique_ptr<EnvironmentMapRenderPass> job = face(5);
    LogCapture log;
    job->prepare(gfx_->getRenderer());
    job->execute(gfx_->getRenderer());
    EXPECT_EQ(scenetest::countCalls("draw5"), 0u);
    EXPECT_EQ(scenetest::countCalls("bind"), 0u);
    EXPECT_FALSE(engine_->isEnvironmentMapAvailable());
    // One message for prepare and execute together, so a capture repeated each frame does not log
    // the same thing twice per face.
    EXPECT_EQ(log.count("has no colour texture"), 1u);
}

// The fuzzer's seeds are the writer's own output; TARVISK_WRITE_ENVMAP_CORPUS rewrites them.
TEST(EnvironmentMapSeeds, SeedsAreWhatTheWriterWritesAndTheyRead) {
    // Covers an empty list, a single item, and three items with and without a folder in the name,
    // so the seeds reach the reader's loop with none, one and several rounds.
    struct Seed {
        const char* file;
        std::vector<std::pair<std::string, float>> items;
    } seeds[] = {
        {"empty.envmaps", {}},
        {"one.envmaps", {{"terrain/cubemaps/start.dds", 120.0f}}},
        {"three.envmaps", {{"a.dds", 50.0f}, {"terrain/cubemaps/b.dds", 75.5f}, {"c.dds", 1000.0f}}},
    };
    for (const Seed& seed : seeds) {
        std::vector<EnvironmentMapItem*> items;
        // Counts up with the items, so their positions start at x = 0, 1 and 2. The values are
        // fixed because the stored files must match byte for byte.
        float x = 0.0f;
        for (const auto& [name, size] : seed.items)
            items.push_back(new EnvironmentMapItem(name, Point3D(x++, 2, 3), size));
        ByteWriter w;
        EnvironmentMapEngine::writeList(w, items);
        const std::vector<uint8_t> bytes = bytesOf(w);
        for (auto* item : items) {
            item->ref();
            item->unref();
        }
        const std::string path =
            std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/environment_maps_fuzzer/" + seed.file;
        // With the variable set, the file is replaced first and then compared with the same bytes.
        // Without it, a change in the written format shows up as a mismatch with the stored seed.
        if (std::getenv("TARVISK_WRITE_ENVMAP_CORPUS")) {
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
        // Stays empty if the file can't be opened, and the comparison below then fails with the
        // name of the seed.
        std::vector<uint8_t> stored;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            // An int and not a char, so that a byte of 255 is not taken for EOF and does not end
            // the reading early.
            int c;
            while ((c = std::fgetc(f)) != EOF) stored.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        }
        EXPECT_EQ(stored, bytes) << seed.file;
        // Reads the bytes from the stored file and not those just written, which proves that the
        // seeds in the corpus are themselves valid lists.
        ByteReader r(stored.data(), static_cast<uint32_t>(stored.size()), false);
        std::vector<EnvironmentMapEngine::ListEntry> read;
        EXPECT_TRUE(EnvironmentMapEngine::readList(r, read)) << seed.file;
        EXPECT_EQ(read.size(), seed.items.size()) << seed.file;
    }
}

}  // namespace
