// The sun's shadow pass ("PS_SHADOWMAP") of the deferred demo's frame at a
// shadow map resolution of 1024 on the headless GPU device, against a plain
// GL program drawing the depth of the same boxes with the same three light
// matrices into a 3072 x 1024 single-channel float target. Both are timed
// from a finished GPU to a finished GPU.
#include <benchmark/benchmark.h>
#include <d3d9_platform.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "BenchSupport/PlainGl.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Renderer/RenderProfiler.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "DemoFrame.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DeferredDemoScene.h"

namespace {

using namespace deferred_demo;
using Clock = std::chrono::steady_clock;

// Sets both the engine's shadow maps and the plain target, so the two benchmarks fill the same
// number of texels.
constexpr int kResolution = 1024;
// Has to match the engine's cascade count: cascadeViewProjections() refuses any other, and the
// plain target is this many squares wide, 3 * 1024 = 3072.
constexpr int kCascades = 3;
constexpr int kShadowPassWarmUpFrames = 3;

// The fence is signalled once all commands issued before it are done. The flush bit sends it on
// its way, without which the polling might never end. Each poll has a timeout of zero and yields
// in between, leaving the processor to other threads, such as those of a software rasteriser. A
// failed wait also ends the loop. A GL context must be current.
void finishGpu() {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) std::this_thread::yield();
    glDeleteSync(fence);
}

// Times the shadow pass of each frame, the GPU's work included.
class ShadowPassTimer : public ProfilerPassObserver {
public:
    void passBegun(int pass) override {
        if (pass != RenderProfiler::PS_SHADOWMAP) return;
        // Work queued by earlier passes is drained first, or its time would be charged to the
        // shadow pass.
        finishGpu();
        start_ = Clock::now();
    }
    void passEnded(int pass) override {
        if (pass != RenderProfiler::PS_SHADOWMAP) return;
        // Without this wait the clock would show only how long it took to issue the commands.
        finishGpu();
        // Adds up rather than overwrites: two shadow passes of 2 ms and 3 ms between calls of
        // take() are reported as 5 ms.
        seconds_ += std::chrono::duration<double>(Clock::now() - start_).count();
        ++passes_;
    }
    // Resets the time but not passes_, which runs on so that the benchmark can check the total at
    // the end.
    double take() {
        const double s = seconds_;
        seconds_ = 0.0;
        return s;
    }
    int passes() const { return passes_; }

private:
    Clock::time_point start_;
    double seconds_ = 0.0;
    int passes_ = 0;
};

// The demo's frame with the sun cascades on, its shadow pass timed.
class ShadowFrame {
public:
    ShadowFrame() : frame_(options()) {
        // The scene is given a plain pointer to timer_, which stays a member of this object.
        if (frame_.ok()) frame_.graphics()->getScene3D()->setPassObserver(&timer_);
    }
    bool ok() const { return frame_.ok(); }
    // One frame; the seconds its shadow pass took.
    double frame() {
        frame_.frame();
        return timer_.take();
    }
    int passes() const { return timer_.passes(); }
    // The clip transform each cascade's depth job drew with.
    bool cascadeViewProjections(matrix_t out[kCascades]) {
        CascadedShadowMaps* maps = CascadedShadowMaps::instance;
        AbstractRenderer* renderer = frame_.graphics()->getRenderer();
        if (!maps || !renderer || maps->getCount() != kCascades) return false;
        for (int i = 0; i < kCascades; ++i) {
            ref_ptr<ShadowCascadeCam> camera = maps->getRenderer()->getCamera(i);
            if (!camera) return false;
            // The renderer itself combines the two matrices, so the plain program gets the product
            // in the engine's own order and layout.
            renderer->setCameraMatrix(&camera->GetCameraMatrix());
            renderer->setProjectionMatrix(&camera->GetProjectionMatrix());
            out[i] = *renderer->getViewProjectionMatrix();
        }
        return true;
    }

private:
    // Static because it runs in the constructor's initializer list, before frame_ exists.
    static DemoFrame::Options options() {
        DemoFrame::Options o;
        o.shadows = true;
        o.shadow_map_resolution = kResolution;
        return o;
    }
    // Declared before frame_ and so destroyed after it, which keeps the observer pointer valid
    // while the frame is torn down.
    ShadowPassTimer timer_;
    DemoFrame frame_;
};

void BM_EngineShadowPass(benchmark::State& state) {
    ShadowFrame frame;
    if (!frame.ok()) {
        state.SkipWithError("the demo frame could not start on the GPU device");
        return;
    }
    for (int i = 0; i < kShadowPassWarmUpFrames; ++i) frame.frame();
    const int before = frame.passes();
    for (auto _ : state) state.SetIterationTime(frame.frame());
    // A frame without a shadow pass would report 0 seconds and flatter the average. With 3 passes
    // from the warm-up and 100 iterations the count must reach 103; more passes than iterations
    // fail the check too.
    if (frame.passes() - before != static_cast<int>(state.iterations())) {
        state.SkipWithError("a frame drew no shadow pass");
    }
}
// Manual time makes the reported figure the seconds given to SetIterationTime, not the length of
// the whole frame.
BENCHMARK(BM_EngineShadowPass)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same depth from a program of its own: one context, one program, the
// unit box, and a float colour target with a depth buffer of the atlas size.
class PlainDepth {
public:
    // Any early return leaves ok_ false, and pass() may be called only when ok() is true.
    explicit PlainDepth(const matrix_t viewProjections[kCascades]) {
        for (int i = 0; i < kCascades; ++i) view_projections_[i] = viewProjections[i];
        if (!context_.current()) return;
        // Each corner coordinate is 0 or 1, so mix() picks the box's minimum or maximum per axis.
        // The matrices give Direct3D clip depth, 0 to w, while GL clips from -w to w, hence 2z -
        // w: with w = 1, z = 0.25 becomes -0.5, which GL's depth range maps back to 0.25. vDepth
        // is taken before that step, so the colour target receives the unconverted z / w.
        const char* vs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
uniform vec3 uMin;
uniform vec3 uMax;
out vec2 vDepth;
void main() {
    gl_Position = uViewProjection * vec4(mix(uMin, uMax, aPosition), 1.0);
    vDepth = gl_Position.zw;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";
        const char* fs = R"(#version 330 core
in vec2 vDepth;
out vec4 oDepth;
void main() { oDepth = vec4(vDepth.x / vDepth.y, 0.0, 0.0, 1.0); }
)";
        program_ = linkPlainGlProgram(vs, fs);
        if (!program_) return;
        view_projection_ = glGetUniformLocation(program_, "uViewProjection");
        min_ = glGetUniformLocation(program_, "uMin");
        max_ = glGetUniformLocation(program_, "uMax");

        const float corners[8][3] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1},
                                     {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}};
        const GLushort faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vertices_);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glGenBuffers(1, &indices_);
        // The vertex array object records this binding and the attribute layout. It stays bound,
        // so pass() can draw without binding any buffer again.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof faces, faces, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        glEnableVertexAttribArray(0);

        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, kCascades * kResolution, kResolution, 0, GL_RED, GL_FLOAT, nullptr);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, kCascades * kResolution, kResolution);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        // The program, framebuffer and tests are set once, since this context draws nothing else;
        // pass() changes only viewport, scissor and uniforms.
        glUseProgram(program_);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_SCISSOR_TEST);
        // Red holds the depth, so 1 marks a texel that no box covers as farthest away.
        glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~PlainDepth() {
        // Deleting needs the context current. Names still 0 after an early return are ignored by
        // GL.
        if (!context_.current()) return;
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &depth_);
        glDeleteTextures(1, &colour_);
        glDeleteBuffers(1, &vertices_);
        glDeleteBuffers(1, &indices_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }
    bool ok() const { return ok_; }
    // The three cascades, each cleared to the largest depth and given every box.
    double pass() {
        finishGpu();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kCascades; ++i) {
            // Cascade i gets the square starting at x = i * 1024, that is 0, 1024 or 2048.
            glViewport(i * kResolution, 0, kResolution, kResolution);
            // glClear heeds the scissor but not the viewport; without this, clearing one cascade
            // would wipe those drawn before it.
            glScissor(i * kResolution, 0, kResolution, kResolution);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glUniformMatrix4fv(view_projection_, 1, GL_FALSE, view_projections_[i].m);
            for (const Box& box : kBoxes) {
                glUniform3f(min_, box.min.x, box.min.y, box.min.z);
                glUniform3f(max_, box.max.x, box.max.y, box.max.z);
                glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        finishGpu();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    // First among the members, so the context exists before any GL call of the constructor and
    // outlasts the deletions in the destructor.
    PlainGlContext context_;
    matrix_t view_projections_[kCascades];
    GLuint program_ = 0, vao_ = 0, vertices_ = 0, indices_ = 0, colour_ = 0, depth_ = 0, fbo_ = 0;
    GLint view_projection_ = -1, min_ = -1, max_ = -1;
    bool ok_ = false;
};

void BM_PlainGlDepth(benchmark::State& state) {
    matrix_t viewProjections[kCascades];
    {
        // The light matrices of the engine's own frame; the engine is gone before the plain context starts.
        ShadowFrame frame;
        if (!frame.ok()) {
            state.SkipWithError("the demo frame could not start on the GPU device");
            return;
        }
        // The cascades are fitted while a frame is drawn, so one is needed before their matrices
        // can be read.
        frame.frame();
        if (!frame.cascadeViewProjections(viewProjections)) {
            state.SkipWithError("the frame fitted no cascades");
            return;
        }
    }
    PlainDepth gl(viewProjections);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Same number of untimed runs as for the engine, so both start equally warm.
    for (int i = 0; i < kShadowPassWarmUpFrames; ++i) gl.pass();
    for (auto _ : state) state.SetIterationTime(gl.pass());
}
BENCHMARK(BM_PlainGlDepth)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
