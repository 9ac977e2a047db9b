// What the technique units hold from start-up to exit: the tree wind at
// identity, the crowd's empty animation list and the camera shutter untouched
// before anything runs, and
// containers of pooled nodes that are still full at exit freeing into a pool
// that is still alive. Each check runs in a fresh process, so no earlier test
// has touched the statics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "Kernel/SmallObjStlAllocator.h"
#include "Kernel/matrix_t.h"
#include "Graphics/SpectatorListener.h"
#include "Graphics/gfx/techniques/assets/AssetTreeTechniques.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"

namespace {

// 0 when every wind matrix is the identity at a wind time of 0, the crowd has no animations and no shutter
// value would fade the bloom's frame.
int startupState() {
    const matrix_t identity;
    for (int i = 0; i < TreeWind::NUM_MATRICES; ++i) {
        if (std::memcmp(TreeWind::matrix(static_cast<TreeWind::Matrix>(i)).m, identity.m, sizeof identity.m) != 0) {
            return 1;
        }
    }
    if (TreeWind::time() != 0.0f) return 2;
    if (!SpectatorListener::effect_animation_container_.empty()) return 3;
    // The bloom fades the frame by the shutter value even when no shutter effect runs: at start-up it must let
    // the whole picture through (a fade of 1 or more), or bloom alone gives black frames.
    for (float shutter : CamShutDownPostEffect::shutdown_value_) {
        if (shutter < 1.0f) return 4;
    }
    return 0;
}

// Containers of 12-, 16-, 28- and 36-byte nodes, static and full when the process ends.
void fillStaticContainers() {
    using Small = std::set<int32_t, std::less<int32_t>, SmallObjStlAllocator<int32_t>>;
    using Pair =
        std::map<int32_t, int64_t, std::less<int32_t>, SmallObjStlAllocator<std::pair<const int32_t, int64_t>>>;
    static Small small;
    static Pair pairs;
    for (int32_t i = 0; i < 200; ++i) {
        small.insert(i);
        pairs[i] = i;
    }
}

class TechniqueStartupStateTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TechniqueStartupStateTest, TheWindStartsAtIdentityTheCrowdWithoutAnimationsAndTheShutterOpen) {
    EXPECT_EXIT(std::exit(startupState()), ::testing::ExitedWithCode(0), "");
}

TEST_F(TechniqueStartupStateTest, PooledContainersStillFullAtExitFreeIntoALivePool) {
    // A pool destroyed before its containers would be used after its end: the sanitizer fails the exit.
    EXPECT_EXIT(
        {
            fillStaticContainers();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TreeWindTest, TreesDrawnBeforeAnyWindBlendTheIdentity) {
    TreeWind::reset();
    // The blend of the start-up matrices is the identity, whatever the phase.
    const matrix_t identity;
    const matrix_t blend = MatrixLerp(TreeWind::matrix(TreeWind::SLOW_A), TreeWind::matrix(TreeWind::SLOW_B), 0.3f);
    EXPECT_EQ(std::memcmp(blend.m, identity.m, sizeof identity.m), 0);
    // The first rebuild replaces them.
    TreeWind::advance(1, 500.0f);
    EXPECT_NE(std::memcmp(TreeWind::matrix(TreeWind::SLOW_A).m, identity.m, sizeof identity.m), 0);
    TreeWind::reset();
}

}  // namespace
