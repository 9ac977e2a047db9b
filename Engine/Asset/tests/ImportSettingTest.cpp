// The application's "DisableFBXImport" reaches the collision-mesh cache
// through the asset entity and the mesh loader through the mesh scene, both
// made while the engine's host offers the settings: with it set, a cooked
// collision file older than its model is still the one taken.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "MeshTestSupport.h"
#include "TestGraphicsHost.h"
#include "TestSupport/LogCapture.h"

namespace {

constexpr const char* kModel = "media:/assets/box.obj";

// The file, physics and resource engines a started engine has, its host offering the settings, then the mesh scene
// and the asset entity, as the engine makes them.
class ImportSettingTest : public MeshFileFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MeshFileFixture::SetUp();
        savedChannels_ = Log::getInstance().activeChannels();
        Log::getInstance().activateRuntimeOutput(Log::LOADING);
        Log::getInstance().setOutputTargets(0);
        previousOS_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        folder_.write("media/assets/box.obj", closedBoxObj());
        mapMediaFolders();
        physics_ = new PhysicEngine();
        ASSERT_TRUE(physics_->createScene("", ""));
        resources_ = new ResourceEngine();
        host_.settings.disable_fbx_import_ = GetParam();
        scene_ = new M3DScene();
        entity_ = new AssetEntity();
    }
    void TearDown() override {
        entity_ = nullptr;
        scene_ = nullptr;
        delete resources_;
        resources_ = nullptr;
        delete physics_;
        physics_ = nullptr;
        Thread::setThreadOSInterface(previousOS_);
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
        Log::getInstance().activateRuntimeOutput(savedChannels_);
        MeshFileFixture::TearDown();
    }
    // Not kept in the cache, so every call asks the files again.
    static ref_ptr<CollisionMeshBase> get() { return getCachedCollisionMeshBase(kModel, 1.0f, true, 0, 0.0f, false); }

    TestGraphicsHost host_;
    Win32ThreadOS os_;
    ThreadOSInterface* previousOS_ = nullptr;
    PhysicEngine* physics_ = nullptr;
    ResourceEngine* resources_ = nullptr;
    ref_ptr<M3DScene> scene_;
    ref_ptr<AssetEntity> entity_;
    uint32_t savedChannels_ = 0;
};

TEST_P(ImportSettingTest, TheSettingDecidesWhetherAnOutdatedCookedFileStands) {
    const bool disabled = GetParam();
    EXPECT_EQ(scene_->getFileLoader()->isImportDisabled(), disabled);
    {
        LogCapture log;
        ASSERT_NE(get(), nullptr);  // no cooked file yet: cooked either way
        EXPECT_TRUE(log.has({"cooked from"}));
    }
    const std::string path = getCollisionCachePath(kModel, 1.0f, true);
    const std::filesystem::path cacheFile = folder_ / ("pmedia/" + path.substr(IO_PMEDIA_PREFIX.size()));
    ASSERT_TRUE(std::filesystem::exists(cacheFile)) << cacheFile;
    // The model is now newer than its cooked file.
    std::filesystem::last_write_time(cacheFile,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(100));
    LogCapture log;
    ASSERT_NE(get(), nullptr);
    EXPECT_EQ(log.has({"cooked from"}), !disabled);
    EXPECT_EQ(log.has({"loaded"}), disabled);
    // The setting lives with the entity: once it is gone imports are on again.
    EXPECT_EQ(isCollisionMeshImportDisabled(), disabled);
    entity_ = nullptr;
    EXPECT_FALSE(isCollisionMeshImportDisabled());
}

INSTANTIATE_TEST_SUITE_P(ImportsOnAndOff, ImportSettingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Disabled") : std::string("Enabled");
                         });

}  // namespace
