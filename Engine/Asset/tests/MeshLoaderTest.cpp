/*
 * Checks that a mesh written to disk comes back through StreamedM3DFileLoader as the same mesh.
 * The fixture cooks a known two-mesh base into a temporary file and keeps the base, so a test can
 * load the file and compare buffers, animations and skeleton with it. The loader is driven inline
 * by buildFromLoader, by the memory manager's one-shot queue, or stage by stage by hand. Other
 * tests cover the choice of reader by path, summaries whose flags differ, an abort between stages,
 * and missing or cut files.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"

#include "Asset/ms3d/M3DFileDispatch.h"
#include "Asset/ms3d/StreamedM3DFileLoader.h"

namespace {

class MeshLoaderTest : public MeshFileFixture {
protected:
    void SetUp() override {
        MeshFileFixture::SetUp();
        // Needs the renderer and the temporary folder, so the parent's SetUp has to run first. Of
        // the 72 indices, the first mesh gets 69 and the second the last 3.
        original_ = makeBase(skinnedMeshVertexDescription(), 48, 72, IndexBuffer::INDEX_16);
        path_ = writeFile("truck.m3d", cook(*original_, kFlags));
    }
    // An empty path stands for the file the fixture cooked. The flags default to the ones that
    // file was written with.
    ref_ptr<StreamedM3DFileLoader> makeLoader(M3DLoadingFlags flags = kFlags, const std::string& path = "") {
        return ref_ptr<StreamedM3DFileLoader>(
            new StreamedM3DFileLoader(path.empty() ? path_ : path, "media:/tex/", "default.mcfg", 1, 2, 1.0f, flags));
    }
    // The ASSERT lines guard the pointers used below them. They leave just this helper, so the
    // calling test goes on after a failure here.
    void expectLikeOriginal(const M3DBase& base) {
        ASSERT_EQ(base.getNumMeshes(), 2);
        EXPECT_EQ(base.getMesh(0)->getName(), "Body");
        ASSERT_NE(base.getVertexBuffer(), nullptr);
        ASSERT_NE(base.getIndexBuffer(), nullptr);
        EXPECT_EQ(bytesOf(base.getVertexBuffer()), bytesOf(original_->getVertexBuffer()));
        EXPECT_EQ(indicesOf(base.getIndexBuffer()), indicesOf(original_->getIndexBuffer()));
        EXPECT_EQ(base.getNumAnimations(), 1);
        EXPECT_EQ(base.getNumBoneAnimations(), 1);
        ASSERT_NE(base.getSkeleton(), nullptr);
        EXPECT_EQ(base.getSkeleton()->getNumBones(), 3);
        EXPECT_TRUE(base.isValid());
    }

    // Used both to cook the file and to load it; a loader that asks for other flags is refused the
    // summary.
    static constexpr M3DLoadingFlags kFlags = 0x2;
    ref_ptr<M3DBase> original_;
    std::string path_;
};

struct DispatchCase {
    const char* path;
    bool cooked;
    bool anyReader;
};

TEST_F(MeshLoaderTest, DispatchBySubstringInOrder) {
    LogCapture log;
    const DispatchCase cases[] = {
        {"media:/meshes/car.m3d", true, true},   {"media:/meshes/car.m3d.obj", true, true},
        {"media:/x.obj/car.m3d", true, true},    {"media:/meshes/CAR.M3D", false, false},
        {"media:/meshes/car.ms3d", false, true}, {"media:/meshes/car.obj", false, true},
        {"media:/meshes/car.fbx", false, true},  {"media:/meshes/car.txt", false, false},
    };
    for (const DispatchCase& c : cases) {
        // The caller owns the reader. It is null when no reader fits, and the dynamic_cast below
        // then gives null too.
        std::unique_ptr<M3DFile> file(createM3DFile(c.path));
        EXPECT_EQ(dynamic_cast<CookedM3D*>(file.get()) != nullptr, c.cooked) << c.path;
        EXPECT_EQ(file != nullptr, c.anyReader) << c.path;
    }
}

TEST_F(MeshLoaderTest, StagesInlineWithoutSummary) {
    ref_ptr<StreamedM3DFileLoader> loader = makeLoader();
    ref_ptr<M3DBase> base(new M3DBase());
    ASSERT_TRUE(base->buildFromLoader(*loader));
    expectLikeOriginal(*base);
    // Once the base is built, the loader holds neither the reader nor any file data.
    EXPECT_EQ(loader->getFile(), nullptr);
    EXPECT_EQ(loader->getDataSize(), 0u);
    EXPECT_FALSE(loader->hasFailed());
    EXPECT_EQ(base->getFileName(), path_);
}

TEST_F(MeshLoaderTest, StagesInlineWithSummaryFirst) {
    ref_ptr<StreamedM3DFileLoader> loader = makeLoader();
    ref_ptr<M3DFileInfoContent> info = loader->readFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(loader->getNeededMemorySize(), info->byte_size);
    EXPECT_EQ(info->byte_size, original_->getByteSize());
    // Lets go of the reader that served the summary, so the build cannot lean on it being open.
    loader->releaseFile();
    ref_ptr<M3DBase> base(new M3DBase());
    ASSERT_TRUE(base->buildFromLoader(*loader));
    expectLikeOriginal(*base);
}

TEST_F(MeshLoaderTest, SummaryOfOtherFlagsIsDroppedUnlessAny) {
    // The file carries 0x2, so asking for 0x10 yields no summary and leaves no reader behind.
    // M3D_LOAD_ANY accepts the file and reports the flags found in it.
    ref_ptr<StreamedM3DFileLoader> other = makeLoader(0x10);
    EXPECT_FALSE(other->readFileInfo());
    EXPECT_EQ(other->getFile(), nullptr);
    EXPECT_FALSE(other->getFileInfo());
    ref_ptr<StreamedM3DFileLoader> any = makeLoader(static_cast<M3DLoadingFlags>(M3D_LOAD_ANY));
    ASSERT_TRUE(any->readFileInfo());
    EXPECT_EQ(any->getFileInfo()->flags, kFlags);
}

TEST_F(MeshLoaderTest, StagesThreadedThroughTheMemoryManager) {
    auto manager = std::make_unique<MemoryManager>();
    manager->enableStreaming();
    ref_ptr<StreamedM3DFileLoader> loader = makeLoader();
    ASSERT_TRUE(loader->readFileInfo());
    loader->releaseFile();
    EXPECT_TRUE(manager->addOneShotLoader(loader.get()));
    // Returns with the loader through its stages: back at stage 0, not in progress, but still
    // holding its reader, since no base has taken it yet. The build below picks it up from there.
    manager->finishAllOneShots();
    EXPECT_EQ(loader->getStage(), 0);
    EXPECT_FALSE(loader->inProgress());
    ASSERT_NE(loader->getFile(), nullptr);
    ref_ptr<M3DBase> base(new M3DBase());
    ASSERT_TRUE(base->buildFromLoader(*loader));
    expectLikeOriginal(*base);
    // Streaming is stopped before the manager goes away. The two counters are static and outlive
    // it, so they are put back by hand for the tests that follow.
    EXPECT_TRUE(manager->disableStreaming(true));
    manager.reset();
    MemoryManager::used_memory_.store(MemoryManager::kInitialUsedMemory);
    MemoryManageable::unload_under_priority_.store(-1);
}

// A reader that reads from a buffer has the whole file read on the IO
// stage; a cooked mesh reads its file itself when its buffers are locked, so
// it holds no data before filling. Aborted before filling, neither loads.
TEST_F(MeshLoaderTest, AbortBeforeFillingFreesTheData) {
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const struct {
        const char* name;
        std::string path;
        bool dataBeforeFilling;
    } cases[] = {{"cooked", path_, false},
                 {"obj", writeFile("triangle.obj", std::vector<uint8_t>(obj.begin(), obj.end())), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<StreamedM3DFileLoader> loader = makeLoader(kFlags, c.path);
        // The stages are called in their order: IO, lock, fill, unlock. The abort is raised after
        // IO, so the data read there must already be gone after the lock stage, while the reader
        // itself stays until releaseFile.
        loader->streamedIOLoading();
        ASSERT_NE(loader->getFile(), nullptr);
        EXPECT_EQ(loader->getDataSize() > 0, c.dataBeforeFilling);
        loader->setAbortLoading(true);
        loader->contextLocking();
        EXPECT_EQ(loader->getDataSize(), 0u);
        loader->streamedFilling();
        loader->contextUnlocking();
        ASSERT_NE(loader->getFile(), nullptr);
        // The cooked reader's meshes come from the file alone.
        if (!c.dataBeforeFilling) {
            EXPECT_EQ(loader->getFile()->getNumMeshes(), 0);
            EXPECT_FALSE(loader->getFile()->buildMeshIndexBuffer());
        }
        loader->releaseFile();
        loader->setAbortLoading(false);
    }
}

TEST_F(MeshLoaderTest, MissingAndDamagedFilesFail) {
    LogCapture log;
    ref_ptr<StreamedM3DFileLoader> missing = makeLoader(kFlags, folder_ / "none.m3d");
    // The same base serves all the failing loads in this test.
    ref_ptr<M3DBase> base(new M3DBase());
    EXPECT_FALSE(base->buildFromLoader(*missing));
    EXPECT_TRUE(missing->hasFailed());
    EXPECT_EQ(missing->getFile(), nullptr);

    std::vector<uint8_t> bytes = cook(*original_, kFlags);
    // Half the file is kept, so it can be opened and the failure has to come from its contents
    // ending early. The log must name the file.
    bytes.resize(bytes.size() / 2);
    ref_ptr<StreamedM3DFileLoader> damaged = makeLoader(kFlags, writeFile("half.m3d", bytes));
    EXPECT_FALSE(base->buildFromLoader(*damaged));
    EXPECT_TRUE(damaged->hasFailed());
    EXPECT_EQ(damaged->getFile(), nullptr);
    EXPECT_TRUE(log.has({"half.m3d"}));

    ref_ptr<StreamedM3DFileLoader> noReader = makeLoader(kFlags, folder_ / "mesh.dat");
    EXPECT_FALSE(base->buildFromLoader(*noReader));
    EXPECT_TRUE(noReader->hasFailed());
}

TEST_F(MeshLoaderTest, WrittenBackBaseEqualsTheFile) {
    ref_ptr<StreamedM3DFileLoader> loader = makeLoader();
    ref_ptr<M3DBase> base(new M3DBase());
    ASSERT_TRUE(base->buildFromLoader(*loader));
    // Byte equality covers all that the format stores. It can hold because cook uses a fixed time
    // stamp by default, so both results carry the same one.
    EXPECT_EQ(cook(*base, kFlags), cook(*original_, kFlags));
}

}  // namespace
