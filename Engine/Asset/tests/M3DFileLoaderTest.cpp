// The mesh resource loader end to end over a temporary media folder: cooked
// copies made, taken, refused and replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileIO/IOInterfaceMappingDesc.h"

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"

#include "Asset/ms3d/M3DCookedCache.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Renderer/MaterialConfig.h"

namespace {

class M3DFileLoaderTest : public MeshFileFixture {
protected:
    void SetUp() override {
        MeshFileFixture::SetUp();
        folder_.write("pmedia/meshes/.keep", "");
        folder_.write("media/cars/.keep", "");
        io_.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", folder_ / "pmedia/", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc("media:/", folder_ / "media/", plain_, '\\'));
        original_ = makeBase(meshVertexDescription(), 20, 30, IndexBuffer::INDEX_16);
        writeFile("media/cars/body.m3d", cook(*original_, 0));
    }
    ref_ptr<M3DBase> load(const ResourceLoaderParams* params = nullptr) {
        return ref_ptr<M3DBase>(dynamic_cast<M3DBase*>(loader_.load(kSource, params)));
    }
    std::string cooked(float scale = 1.0f, M3DLoadingFlags flags = 0) const {
        return cookedCopyPath(kSource, scale, flags);
    }
    bool exists(const std::string& path) { return io_.getLastFileWriteTime(path) != 0; }

    static constexpr const char* kSource = "media:/cars/body.m3d";
    M3DFileLoader loader_;
    ref_ptr<M3DBase> original_;
};

TEST_F(M3DFileLoaderTest, ExtensionsAndFlags) {
    struct Case {
        const char* extension;
        bool supported;
    };
    const Case cases[] = {{"FBX", true}, {"M3D", true},   {"ms3d", true},  {"3ds", true},
                          {"obj", true}, {"3DS2", false}, {"m3d ", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(loader_.isExtensionSupported(c.extension), c.supported) << c.extension;
    EXPECT_EQ(loader_.getPriority(), 10);
    EXPECT_FALSE(loader_.doAddDefaultPath());
    ResourceLoaderParams p;
    EXPECT_EQ(M3DFileLoader::loadingFlagsOf(nullptr), 0u);
    p.flags_ = 0xFFFF & ~0x200u;
    EXPECT_EQ(M3DFileLoader::loadingFlagsOf(&p), 0x1DFu);
    p.flags_ = 0x204;
    EXPECT_EQ(M3DFileLoader::loadingFlagsOf(&p), static_cast<M3DLoadingFlags>(M3D_LOAD_ANY));
    ASSERT_NE(loader_.getHeaderDatabase(), nullptr);
    EXPECT_EQ(loader_.getHeaderDatabase()->getDatabasePath(), "pmedia:/meshes/m3d_mesh_header_db.bin");
}

TEST_F(M3DFileLoaderTest, HeaderDatabaseKeepsNothing) {
    M3DMeshHeaderDatabase* db = loader_.getHeaderDatabase();
    EXPECT_EQ(M3DMeshHeaderDatabase::getInstance(), db);
    ref_ptr<M3DFileInfoContent> summary(new M3DFileInfoContent());
    db->setFileInfo("media:/a.m3d", summary);
    EXPECT_EQ(db->findFileInfo("media:/a.m3d"), nullptr);
    EXPECT_EQ(db->size(), 0u);
    EXPECT_FALSE(db->saveDatabase("pmedia:/meshes/m3d_mesh_header_db.bin"));
    EXPECT_FALSE(exists("pmedia:/meshes/m3d_mesh_header_db.bin"));
}

TEST_F(M3DFileLoaderTest, SourceLoadWritesACopyThatTheNextLoadTakes) {
    ref_ptr<M3DBase> first = load();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(first->getFileLoader(), nullptr);
    EXPECT_EQ(first->getFileName(), kSource);
    ASSERT_TRUE(exists(cooked()));
    CookedSourceRecord record;
    ASSERT_TRUE(readCookedSourceRecord(cooked(), record));
    EXPECT_EQ(record.stamp, io_.getLastFileWriteTime(kSource));
    ref_ptr<M3DBase> second = load();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getFileName(), cooked()) << "built from the cooked copy";
    EXPECT_EQ(bytesOf(second->getVertexBuffer()), bytesOf(original_->getVertexBuffer()));
    EXPECT_EQ(indicesOf(second->getIndexBuffer()), indicesOf(original_->getIndexBuffer()));
}

TEST_F(M3DFileLoaderTest, ABadCopyFailsAndTheSourceIsCookedAnew) {
    ASSERT_TRUE(load());
    std::vector<uint8_t> copy;
    {
        uint8_t* data = nullptr;
        uint64_t count = 0;
        ASSERT_EQ(io_.readEntireFileBlocking(cooked(), data, count, nullptr), IOSTATUS_OK);
        copy.assign(data, data + count);
        delete[] data;
    }
    // Cut after the source record: the record still matches, the data do not read.
    std::vector<uint8_t> cut(copy.begin(), copy.begin() + copy.size() / 2 + 40);
    ASSERT_EQ(io_.writeEntireFileBlocking(cooked(), cut.data(), cut.size()), IOSTATUS_OK);
    LogCapture log;
    ref_ptr<M3DBase> again = load();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getFileName(), kSource);
    EXPECT_TRUE(log.has({"cooked anew"}));
    uint8_t* data = nullptr;
    uint64_t count = 0;
    ASSERT_EQ(io_.readEntireFileBlocking(cooked(), data, count, nullptr), IOSTATUS_OK);
    EXPECT_EQ(std::vector<uint8_t>(data, data + count), copy) << "the copy is whole again";
    delete[] data;
}

TEST_F(M3DFileLoaderTest, ACopyOfAnotherSourceStateIsNotTaken) {
    ASSERT_TRUE(load());
    // The source changes size: its recorded size no longer matches.
    ref_ptr<M3DBase> bigger = makeBase(meshVertexDescription(), 24, 30, IndexBuffer::INDEX_16);
    writeFile("media/cars/body.m3d", cook(*bigger, 0));
    ref_ptr<M3DBase> reloaded = load();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->getFileName(), kSource);
    EXPECT_EQ(reloaded->getVertexBuffer()->GetNumVertices(), 24);
    // With imports switched off any copy will do.
    writeFile("media/cars/body.m3d", cook(*original_, 0));
    loader_.setImportDisabled(true);
    ref_ptr<M3DBase> stale = load();
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->getFileName(), cooked());
    EXPECT_EQ(stale->getVertexBuffer()->GetNumVertices(), 24);
}

TEST_F(M3DFileLoaderTest, NoCacheFlagNeitherReadsNorWrites) {
    ResourceLoaderParams p;
    p.flags_ = M3DFileLoader::kParamNoCache;
    ASSERT_TRUE(load(&p));
    EXPECT_FALSE(exists(cooked()));
    EXPECT_FALSE(exists(cooked(1.0f, 0)));
}

TEST_F(M3DFileLoaderTest, ScaleAndFlagsNameTheirOwnCopy) {
    ResourceLoaderParams p;
    p.floatParams_["scale"] = 0.5f;
    p.flags_ = 0x200;
    ASSERT_TRUE(load(&p));
    const std::string path = cooked(0.5f, M3D_LOAD_ANY);
    EXPECT_NE(path.find(".1056964608.-2147483648."), std::string::npos) << path;
    EXPECT_TRUE(exists(path));
    EXPECT_FALSE(exists(cooked()));
}

TEST_F(M3DFileLoaderTest, MissingOrUnknownFilesGiveNothing) {
    LogCapture log;
    EXPECT_EQ(loader_.load("media:/cars/none.m3d", nullptr), nullptr);
    EXPECT_EQ(loader_.load("media:/cars/body.txt", nullptr), nullptr);
}

TEST_F(M3DFileLoaderTest, WriteReportsItsResult) {
    ref_ptr<M3DBase> base = load();
    ASSERT_TRUE(base);
    ASSERT_TRUE(loader_.write(base.get(), "pmedia:/meshes/out.m3d", nullptr));
    uint8_t* data = nullptr;
    uint64_t count = 0;
    ASSERT_EQ(io_.readEntireFileBlocking("pmedia:/meshes/out.m3d", data, count, nullptr), IOSTATUS_OK);
    std::vector<uint8_t> written(data, data + count);
    delete[] data;
    EXPECT_EQ(written, cook(*original_, 0, false, ~0ull));
    LogCapture log;
    std::filesystem::create_directories(folder_ / "pmedia/meshes/blocked.m3d/inside");
    EXPECT_FALSE(loader_.write(base.get(), "pmedia:/meshes/blocked.m3d", nullptr));
    ref_ptr<MaterialConfig> other(new MaterialConfig());
    EXPECT_FALSE(loader_.write(other.get(), "pmedia:/meshes/x.m3d", nullptr));
}

}  // namespace
