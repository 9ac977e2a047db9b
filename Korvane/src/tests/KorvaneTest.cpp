/*
 * Drives the making of the shared default texture through three states: no effect state, an effect
 * state without a resource engine, and a running engine. The first two must return false, and the
 * third must leave a texture that is then locked and read back texel by texel. The cases depend on
 * the fixture shutting the effect state down first, since that state outlives a single test.
 */
#include <gtest/gtest.h>

#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture2.h"
#include "EngineSettings/ApplicationSettings.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/Korvane.h"

namespace {

// Each test leaves neither the shared effect state nor an engine behind; the
// state goes first, so its texture is released while the renderer exists.
class DefaultTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Shutdown();
        // Saved before the output is set to 0, because TearDown hands this value back to the log
        // shared by the tests.
        channels_ = Log::getInstance().activeChannels();
        Log::getInstance().activateRuntimeOutput(0);
    }
    void TearDown() override {
        gfx::Shutdown();
        GameEngine::deleteInstance();
        Log::getInstance().activateRuntimeOutput(channels_);
    }
    // Any registry call sets up the shared effect state.
    static void setUpEffectState() { gfx::GetEffect("none"); }

    int channels_ = 0;
};

TEST_F(DefaultTextureTest, WithoutTheSharedEffectStateNothingIsMade) {
    ASSERT_EQ(Effect::Tools(), nullptr);
    EXPECT_FALSE(Korvane::createDefaultTextures());
}

TEST_F(DefaultTextureTest, WithoutAResourceEngineTheStateKeepsNoTexture) {
    setUpEffectState();
    ASSERT_NE(Effect::Tools(), nullptr);
    ASSERT_EQ(ResourceEngine::getInstance(), nullptr);
    EXPECT_FALSE(Korvane::createDefaultTextures());
    EXPECT_FALSE(Effect::Tools()->getDefaultTexture());
}

TEST_F(DefaultTextureTest, AGreenTextureBecomesTheSharedDefault) {
    GameEngine* engine = GameEngine::createInstance();
    ASSERT_NE(engine, nullptr);
    ApplicationSettings settings;
    settings.resolution_width_ = 320;
    settings.resolution_height_ = 240;
    engine->Initialize(settings);
    setUpEffectState();

    ASSERT_TRUE(Korvane::createDefaultTextures());
    ref_ptr<Texture> installed = Effect::Tools()->getDefaultTexture();
    ASSERT_TRUE(installed);
    auto* texture = dynamic_cast<Texture2*>(installed.get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 32u);
    EXPECT_EQ(texture->getHeight(), 32u);
    ASSERT_TRUE(texture->lock(0, false));
    const Texture2Data data = texture->getLockedData(0);
    ASSERT_NE(data.data, nullptr);
    int wrong = 0;
    for (unsigned y = 0; y < 32; ++y) {
        // Rows are stepped by row_pitch, which may be larger than 32 * 4 = 128 bytes. Texel (3, 2)
        // therefore starts at 2 * row_pitch + 12.
        const unsigned char* row = data.data + static_cast<size_t>(y) * static_cast<size_t>(data.row_pitch);
        for (unsigned x = 0; x < 32; ++x) {
            const unsigned char* texel = row + x * 4;
            if (texel[0] != 128 || texel[1] != 255 || texel[2] != 128 || texel[3] != 255) ++wrong;
        }
    }
    // Unlocked before the count is judged, and the EXPECT checks after the lock cannot leave the
    // test early.
    texture->unlock(0);
    EXPECT_EQ(wrong, 0) << "texels that are not (128, 255, 128, 255)";
}

}  // namespace
