// The sky's draw commands recorded for the render thread: each holds the
// vertex buffer it draws, so a sky dome or sky box freed (and its buffer
// released by the renderer) and loaded again between the recording and its
// playback still plays a live buffer, and the picture shows the sky it drew.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "Renderer/EffectRegistry.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/environment/SkyBoxTechnique.h"
#include "Graphics/gfx/techniques/environment/SkyDomeTechnique.h"
#include "FloorViewFixture.h"

namespace {

struct SkyKind {
    const char* name;
    bool box;
    int stage;
    unsigned commands;  // the dome draws once, the box a command a face group
};

class SkyRecordedDrawTest : public FloorViewFixture, public ::testing::WithParamInterface<SkyKind> {
protected:
    SkyRecordedDrawTest() : FloorViewFixture("sky_recorded_draw_cache", true) {}

    void SetUp() override {
        FloorViewFixture::SetUp();
        if (!gl_) return;
        // The dome draws straight into the scene, not into a sky texture for a fog pass.
        graphics_->getPerformanceSettings()->setUseFogPostEffect(false);
        environment_.getSkyGradient().setSkyBaseCol(Point3D(0.2f, 0.4f, 0.7f));
        gfx::Register(new SkyDomeEffect());
        gfx::Register(new SkyBoxEffect());
        gfx::Init();
    }
    void TearDown() override {
        sky_ = nullptr;
        FloorViewFixture::TearDown();
    }

    // A new sky of the kind, made current and ready to draw; the box with the yard's cube at full brightness.
    void load() {
        if (GetParam().box) {
            ref_ptr<Sky::SkyBox> box(new Sky::SkyBox());
            box->Init(nullptr);
            box->setCubeMap(yardCube());
            box->setSkyBrightnessColorMult(1.0f);
            sky_ = box.get();
            buffer_ = box->getVertexBuffer();
        } else {
            ref_ptr<Sky::SkyDome> dome(new Sky::SkyDome());
            dome->Init(nullptr);
            sky_ = dome.get();
            buffer_ = dome->getVertexBuffer();
        }
    }

    // The zenith of the recorded sky played into a black target, looking straight up.
    Point3D playedZenith(RecordedRenderJob& recorded) {
        matrix_t camera;
        camera.set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 30, 2, -40, 1);
        renderer_->resetView();
        renderer_->setCameraMatrix(&camera);
        renderer_->setPerspective(10.0f, 1.0f, kNear, kFar);
        ref_ptr<AbstractRenderTarget> out = filled("sky", 0.0f, 0.0f, 0.0f, 0.0f);
        renderer_->beginScene();
        out->bind(false);
        recorded.playStageRange(GetParam().stage, GetParam().stage);
        out->unbind(false);
        renderer_->endScene(false);
        return pixel(out, kSize / 2, kSize / 2);
    }

    Environment environment_;
    ref_ptr<AbstractEntity> sky_;
    VertexBuffer* buffer_ = nullptr;
};

TEST_P(SkyRecordedDrawTest, ASkyFreedAndLoadedAgainBeforePlaybackStillPlaysTheBufferItRecorded) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const SkyKind& kind = GetParam();
    load();
    ASSERT_NE(buffer_, nullptr);
    VertexBuffer* recordedBuffer = buffer_;
    const int held = recordedBuffer->referenceCount();
    sky_->Render();
    ASSERT_EQ(gfx::CountDrawCommands(kind.stage, kind.stage), kind.commands);
    RecordedRenderJob recorded;
    gfx::PullDrawCommands(kind.stage, kind.stage, recorded.getStages());
    EXPECT_EQ(gfx::CountDrawCommands(kind.stage, kind.stage), 0u);
    EXPECT_EQ(recordedBuffer->referenceCount(), held + static_cast<int>(kind.commands))
        << "every recorded command holds the buffer";

    // The level reloads its sky: the old one goes, the renderer frees what nobody holds, a new one comes.
    sky_ = nullptr;
    renderer_->processDeferredDeletes();
    EXPECT_EQ(recordedBuffer->referenceCount(), static_cast<int>(kind.commands));
    load();
    ASSERT_NE(buffer_, recordedBuffer);

    // The render thread plays the recording: the old buffer, still alive, draws the sky.
    const Point3D got = playedZenith(recorded);
    Point3D want(0.22f, 0.42f, 0.78f);  // the yard's cube straight up
    if (!kind.box) environment_.GetSkyColor(0.0f, 0.0f, want.x, want.y, want.z);
    EXPECT_NEAR(got.x, want.x, 4.0f / 255.0f);
    EXPECT_NEAR(got.y, want.y, 4.0f / 255.0f);
    EXPECT_NEAR(got.z, want.z, 4.0f / 255.0f);
    EXPECT_TRUE(recorded.getStages()[kind.stage].front().legacy_commands.empty())
        << "a played chunk lets its buffers go";
    renderer_->processDeferredDeletes();
}

INSTANTIATE_TEST_SUITE_P(DomeAndBox, SkyRecordedDrawTest,
                         ::testing::Values(SkyKind{"Dome", false, TS_SKY, 1}, SkyKind{"Box", true, TS_STAGE_7, 3}),
                         [](const ::testing::TestParamInfo<SkyKind>& info) { return info.param.name; });

}  // namespace
