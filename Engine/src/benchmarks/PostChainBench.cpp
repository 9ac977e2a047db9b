// What the post chain costs at 1280 x 720 on the GL device: the deferred
// demonstration's frame with its lights and fog, drawn with the chain off and
// with the chain of linear depth, ambient occlusion, fog, depth of field and
// bloom on. The difference of the two is the chain's share of a frame.
#include <benchmark/benchmark.h>

#include "DemoFrame.h"
#include "Engine/gfx/PostEffectEngine.h"
#include "Engine/gfx/techniques/post/BloomPostEffect.h"
#include "Engine/gfx/techniques/post/DepthOfField.h"
#include "Engine/gfx/techniques/post/SSAmbientOcclusionPostEffect.h"

namespace {

constexpr int kWarmUpFrames = 5;

// The chain's effects beside the fog the demonstration registers, each at its place in the game's order.
bool addChain(DemoFrame& frame) {
    auto* post = static_cast<PostEffectEngine*>(frame.graphics()->getPostEffectEngine());
    if (!post) return false;
    gfx::Register(new SSAmbientOcclusionPostEffect());
    gfx::Register(new DepthOfField());
    gfx::Register(new BloomPostEffect());
    const unsigned afterDepth = post->getInsertStage("LinearDepthPostEffect") + 1;
    if (!post->registerPostEffect(SSAmbientOcclusionPostEffect::kName, true, QS_MEDIUM, afterDepth)) return false;
    if (!post->registerPostEffect(DepthOfField::kName, true, QS_MEDIUM, PostEffectEngine::kAppend)) return false;
    if (!post->registerPostEffect(BloomPostEffect::kName, true, QS_MEDIUM, PostEffectEngine::kAppend)) return false;
    DepthOfField::resetViewports();
    DepthOfField::setViewportStrength(0, 1.0f);
    return true;
}

void run(benchmark::State& state, bool chain) {
    DemoFrame::Options options;
    options.shadows = false;
    options.lights_and_fog = true;
    DemoFrame frame(options);
    if (!frame.ok() || (chain && !addChain(frame))) {
        state.SkipWithError("no GL device or post chain");
        return;
    }
    auto* post = static_cast<PostEffectEngine*>(frame.graphics()->getPostEffectEngine());
    post->setEnablePostEffects(chain);
    for (int i = 0; i < kWarmUpFrames; ++i) frame.frame();
    for (auto _ : state) frame.frame();
    DepthOfField::resetViewports();
}

void BM_DemoFrameWithoutPostChain1280x720(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_DemoFrameWithoutPostChain1280x720)->Unit(benchmark::kMillisecond);

void BM_DemoFrameWithPostChain1280x720(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_DemoFrameWithPostChain1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
