// Entering the application start creates the one mesh scene, which meshes
// then load through and which the engine tears down with its entities.
#include <gtest/gtest.h>

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DFileLoader.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateOptions.h"
#include "Graphics/GraphicsEngine.h"
#include "GUI/UserNotifyNode.h"
#include "Scene/EventModule.h"
#include "Tarvisk/gamestates/AppStartGameState.h"

namespace {

// Gives each test a fresh engine with log output switched off. The targets saved in outputs_ are
// put back in TearDown, so that later tests in the same process still log.
class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        outputs_ = Log::getInstance().outputTargets();
        Log::getInstance().setOutputTargets(0);
        ASSERT_NE(GameEngine::createInstance(), nullptr);
    }
    void TearDown() override {
        // The first test has already deleted the engine when this runs, so the fixture relies on a
        // second call with no instance left.
        GameEngine::deleteInstance();
        Log::getInstance().setOutputTargets(outputs_);
    }
    int outputs_ = 0;
};

}  // namespace

TEST_F(AppStartTest, CreatesTheMeshSceneOnceAndTheEngineTearsItDown) {
    ASSERT_EQ(M3DScene::getInstance(), nullptr);
    ref_ptr<AppStartGameState> state(new AppStartGameState());
    state->onEnter("AppStartGameState", GameStateOptions());
    GameEngine& engine = engineAccess();
    // This reference keeps the scene alive independently of the engine, which is why it has to be
    // dropped before the teardown checks.
    ref_ptr<M3DScene> scene = engine.getEntityAs<M3DScene>("M3DScene");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(M3DScene::getInstance(), scene.get());
    EXPECT_STREQ(scene->GetType(), "M3DScene");
    EXPECT_EQ(scene->GetRenderStage(), 6);
    // Meshes find their materials in the engine's manager and their loader in the resource engine.
    EXPECT_EQ(M3DBase::getMaterialManager(), engine.getGraphicsEngine()->getMaterialManager());
    EXPECT_NE(M3DBase::getStreamedBaseSet(), nullptr);
    ASSERT_NE(scene->getFileLoader(), nullptr);
    EXPECT_TRUE(scene->getFileLoader()->isExtensionSupported("m3d"));

    // Entering again finds the scene and makes no second one.
    state->onEnter("AppStartGameState", GameStateOptions());
    EXPECT_EQ(engine.getEntityAs<M3DScene>("M3DScene").get(), scene.get());
    EXPECT_EQ(M3DScene::getInstance(), scene.get());
    // With the test still holding a reference, the scene would outlive the engine and
    // getInstance() could not be expected to return null below.
    scene = nullptr;

    // Deleted here, ahead of TearDown, so the test can look at the static pointers that the
    // teardown must reset.
    GameEngine::deleteInstance();
    EXPECT_EQ(M3DScene::getInstance(), nullptr);
    EXPECT_EQ(M3DBase::getMaterialManager(), nullptr);
    EXPECT_EQ(M3DBase::getStreamedBaseSet(), nullptr);
}

TEST_F(AppStartTest, RegistersTheNotificationNodeSoScenesCreateItByItsTypeName) {
    ref_ptr<AppStartGameState> state(new AppStartGameState());
    state->onEnter("AppStartGameState", GameStateOptions());
    EventModule* events = EventModule::getInstance();
    ASSERT_NE(events, nullptr);
    // The node is looked up by its type name alone, and the caller owns the result, hence the
    // delete at the end.
    AbstractEventNode* node = events->createNode("UserNotifyNode");
    ASSERT_NE(node, nullptr);
    auto* notify = dynamic_cast<UserNotifyNode*>(node);
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->getTitle(), "EMPTY TITLE");
    delete node;
}
