/*
 * Feeds hand-made PhysX line buffers to the debug renderer and checks the vertices, line counts
 * and drawn frames that result, then checks a video entity that keeps a file name without playing
 * it. The renderer is driven either directly through buildRenderData or through FrameMove and
 * Render, which follow the scene's visualisation scale. Its instance is shared by the whole class,
 * so the tests hold renderers in ref_ptr and rely on the release to clear it.
 */
#include <gtest/gtest.h>

#include <PxPhysicsAPI.h>

#include "Physic/PhysicEngine.h"
#include "Renderer/VertexBuffer.h"
#include "Korvane/DebugPhysicRenderer.h"
#include "Korvane/VideoPlayerEntity.h"
#include "KorvaneFixture.h"
#include "Scene/FrameClock.h"

namespace {
using DebugPhysicRendererTest = KorvaneEngineTest;

// Line i stands at x = i and is one unit tall, so no two lines coincide. Reserving first spares
// the buffer repeated growth when hundreds of thousands are added.
physx::PxRenderBuffer lineBuffer(size_t count, uint32_t colour) {
    physx::PxRenderBuffer buffer;
    buffer.reserveLines(count);
    for (size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i);
        buffer.addLine(physx::PxDebugLine(physx::PxVec3(x, 0, 0), physx::PxVec3(x, 1, 0), colour));
    }
    return buffer;
}

// Writing through a byte pointer puts b0 at the lowest address on every machine, whereas the
// layout of a plain hex literal would depend on the byte order.
uint32_t wordOfBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    uint32_t word = 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&word);
    bytes[0] = b0;
    bytes[1] = b1;
    bytes[2] = b2;
    bytes[3] = b3;
    return word;
}
}  // namespace

TEST_F(DebugPhysicRendererTest, LinesAreCappedAndColouredFromTheirSecondWord) {
    startEngine();
    ref_ptr<DebugPhysicRenderer> renderer(new DebugPhysicRenderer());
    renderer->Init("");
    ASSERT_TRUE(renderer->getVertexBuffer());
    // The count is above the cap, so the surplus is dropped. Each kept line needs two vertices,
    // which gives 1000000.
    renderer->buildRenderData(lineBuffer(600000, 0));
    EXPECT_EQ(renderer->getLineCount(), DebugPhysicRenderer::kMaxLines);
    EXPECT_EQ(renderer->getVertexBuffer()->GetNumVertices(), 2 * 500000);

    physx::PxRenderBuffer one;
    physx::PxDebugLine line(physx::PxVec3(1, 2, 3), physx::PxVec3(4, 5, 6), 0);
    // The constructor left color0 at 0. Reading that word instead would give red 1 and alpha 0, so
    // the values expected below tell the two words apart.
    line.color1 = wordOfBytes(255, 0, 0, 255);
    one.addLine(line);
    renderer->buildRenderData(one);
    EXPECT_EQ(renderer->getLineCount(), 1u);
    // The buffer only grows.
    EXPECT_EQ(renderer->getVertexBuffer()->GetNumVertices(), 2 * 500000);
    const auto* vertices =
        static_cast<const DebugPhysicRenderer::Vertex*>(renderer->getVertexBuffer()->getCpuVertices());
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices[0].x, 1.0f);
    EXPECT_EQ(vertices[1].z, 6.0f);
    // Both ends carry the same colour. The first three bytes are inverted and alpha is not: 255,
    // 0, 0, 255 becomes 0, 1, 1, 1.
    for (int v = 0; v < 2; ++v) {
        EXPECT_EQ(vertices[v].r, 0.0f);
        EXPECT_EQ(vertices[v].g, 1.0f);
        EXPECT_EQ(vertices[v].b, 1.0f);
        EXPECT_EQ(vertices[v].a, 1.0f);
    }
    float r, g, b, a;
    // The middle value pins the scaling: 1 - 51 / 255 = 0.8.
    DebugPhysicRenderer::lineColour(wordOfBytes(0, 51, 255, 0), r, g, b, a);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 0.8f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_FLOAT_EQ(a, 0.0f);
    // The line effect of the extension layer's media was found.
    EXPECT_TRUE(renderer->getShader());
}

TEST_F(DebugPhysicRendererTest, VisualisationScaleDecidesWhatIsBuiltNearTheCamera) {
    startEngine();
    ASSERT_TRUE(physicAccess()->createScene("", ""));
    physx::PxScene* scene = PhysicEngine::getScene();
    ASSERT_NE(scene, nullptr);
    ref_ptr<DebugPhysicRenderer> renderer(new DebugPhysicRenderer());
    renderer->Init("");
    // Filling the scene's own buffer gives FrameMove known lines without running a simulation
    // step.
    scene->editRenderBuffer() = lineBuffer(3, 0xFFFFFFFFu);

    scene->setVisualizationParameter(physx::PxVisualizationParameter::eSCALE, 0.0f);
    renderer->FrameMove(FrameClock::frame());
    EXPECT_EQ(renderer->getVertexBuffer()->GetNumVertices(), 0);
    renderer->Render();
    EXPECT_EQ(renderer->getDrawnFrames(), 0u);

    scene->setVisualizationParameter(physx::PxVisualizationParameter::eSCALE, 1.0f);
    renderer->FrameMove(FrameClock::frame());
    EXPECT_EQ(renderer->getLineCount(), 3u);
    // FrameMove also switches on PhysX's box culling, which limits the visualisation PhysX
    // generates to the box checked next.
    EXPECT_EQ(scene->getVisualizationParameter(physx::PxVisualizationParameter::eCULLING_BOX), 1.0f);
    const physx::PxBounds3& box = scene->getVisualizationCullingBox();
    EXPECT_FLOAT_EQ(box.maximum.x - box.minimum.x, 120.0f);
    EXPECT_FLOAT_EQ(box.maximum.y - box.minimum.y, 120.0f);
    renderer->Render();
    // A frame counts as drawn only when the line effect was found, so the expectation follows the
    // shader.
    EXPECT_EQ(renderer->getDrawnFrames(), renderer->getShader() ? 1u : 0u);

    scene->setVisualizationParameter(physx::PxVisualizationParameter::eSCALE, 0.0f);
    // Three lines were built before, so a count of zero shows that switching the scale off also
    // empties older vertices.
    renderer->FrameMove(FrameClock::frame());
    EXPECT_EQ(renderer->getVertexBuffer()->GetNumVertices(), 0);
}

TEST_F(DebugPhysicRendererTest, ASecondRendererIsRefusedAndTheInstanceGoesOnlyWithItsOwner) {
    ref_ptr<DebugPhysicRenderer> first(new DebugPhysicRenderer());
    EXPECT_EQ(DebugPhysicRenderer::getInstance(), first.get());
    ref_ptr<DebugPhysicRenderer> second(new DebugPhysicRenderer());
    EXPECT_EQ(DebugPhysicRenderer::getInstance(), first.get());
    EXPECT_FALSE(second->isTheInstance());
    EXPECT_GE(logged("second debug physics renderer is refused"), 1u);
    // Init on the refused renderer must not create a vertex buffer.
    second->Init("");
    EXPECT_FALSE(second->getVertexBuffer());
    second = nullptr;
    EXPECT_EQ(DebugPhysicRenderer::getInstance(), first.get());
    // Init was never called on the first renderer, so this state follows from construction alone.
    EXPECT_TRUE(DebugPhysicRenderer::isInitialized());
    first = nullptr;
    EXPECT_EQ(DebugPhysicRenderer::getInstance(), nullptr);
    EXPECT_FALSE(DebugPhysicRenderer::isInitialized());
}

TEST_F(DebugPhysicRendererTest, VideoPlayerEntityRecordsTheFileAndPlaysNothing) {
    ref_ptr<VideoPlayerEntity> video(new VideoPlayerEntity());
    EXPECT_EQ(video->getName(), "");
    video->Init("ignored");
    EXPECT_EQ(video->GetRenderStage(), VideoPlayerEntity::kRenderStage);
    EXPECT_FALSE(video->isFileRequested());
    // The call reports failure because nothing plays, yet the request and the name are still
    // recorded.
    EXPECT_FALSE(video->openFile("movies/intro.bik"));
    EXPECT_TRUE(video->isFileRequested());
    EXPECT_EQ(video->getFileName(), "movies/intro.bik");
    EXPECT_FALSE(video->hasPlayer());
    EXPECT_STREQ(video->GetType(), "VideoPlayerEntity");
    ref_ptr<AbstractEntity> clone(video->Clone());
    EXPECT_TRUE(clone->compareType(typeid(VideoPlayerEntity)));
    EXPECT_FALSE(clone->compareType(typeid(DebugPhysicRenderer)));
}
