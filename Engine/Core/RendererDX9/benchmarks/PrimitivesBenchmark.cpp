// The batcher's frame at 1280 x 720: queue and flush of 30,000 3-D lines,
// 10,000 anti-aliased lines, 1,000 boxes and 200 text lines, and its line and
// triangle rates beside Cairo drawing the same aliased primitives into an
// image surface of the same size. Argument 0 runs on the GPU device, 1 on the
// software reference device.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <d3d9_platform.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "../smoke/DemoScene.h"
#include "../smoke/RecordingTextEngine.h"

namespace {

constexpr int kLines = 30000;
constexpr int kLinesAA = 10000;
constexpr int kBoxes = 1000;
constexpr int kTexts = 200;
// An anti-aliased line is drawn as a quad of two triangles, so 10,000 lines count as 20,000.
constexpr int kTriangles = 2 * kLinesAA;

// Everything one benchmark run needs, from the file mappings to the renderer and its text engine.
// When ready stays false the renderer or its batcher did not start, and the benchmark must skip
// without drawing.
struct Scene {
    std::filesystem::path scratch;
    IOEngine io;
    ref_ptr<IODirectInterface> plain;
    std::unique_ptr<RendererXBox> renderer;
    std::unique_ptr<RecordingTextEngine> text;
    bool ready = false;

    explicit Scene(platform::d3d9::DeviceKind kind) {
        std::random_device rd;
        // The random suffix keeps runs at the same time out of each other's directory.
        scratch = std::filesystem::temp_directory_path() / ("tarvisk_primbench_" + std::to_string(rd()));
        std::filesystem::create_directories(scratch);
        // The global engine pointer refers to a member of this object, so the destructor has to
        // clear it. It is set and mapped before the renderer starts, so that files opened during
        // initialize go through it.
        IOEngine::instance_ = &io;
        demo::mapMedia(io, plain, TARVISK_SOURCE_ROOT, scratch.string());
        // Chosen before the renderer is made, since that is when the device is created; the
        // destructor clears the choice for the next run.
        platform::d3d9::setDeviceKind(kind);
        renderer = std::make_unique<RendererXBox>();
        // The order of the conditions matters: the batcher is asked for only after initialize
        // succeeded, and asked whether it is ready only if it exists.
        ready = renderer->initialize(demo::kWidth, demo::kHeight, nullptr, false, 1024,
                                     AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false) &&
                renderer->getPrimitivesRenderer() && renderer->getPrimitivesRenderer()->isReady2D();
        if (ready) {
            text = std::make_unique<RecordingTextEngine>();
            renderer->getPrimitivesRenderer()->setTextRenderEngine(text.get());
        }
    }
    ~Scene() {
        // The batcher was given a plain pointer to the text engine, so it is detached before the
        // engine is destroyed. The renderer goes next, while the file system is still installed,
        // and the scratch directory last.
        if (renderer && renderer->getPrimitivesRenderer())
            renderer->getPrimitivesRenderer()->setTextRenderEngine(nullptr);
        text.reset();
        renderer.reset();
        platform::d3d9::clearDeviceKind();
        IOEngine::instance_ = nullptr;
        std::filesystem::remove_all(scratch);
    }
    AbstractPrimitives* p() const { return renderer->getPrimitivesRenderer(); }
    // Ends the batcher's frame first and then draws inside a scene of its own. The benchmarks call
    // this twice after queueing once, so one iteration covers two scenes, the second with nothing
    // newly queued.
    void flush() {
        p()->onFrameEnd();
        renderer->beginScene();
        renderer->clearColorAndDepth(0, 0, 0, 1, 1);
        demo::setCamera(renderer.get());
        p()->drawPrimitives();
        renderer->endScene(true);
        // Waiting here puts the device's drawing into the measured time and not just its
        // submission. The deferred deletes follow once the GPU has finished.
        renderer->waitUntilGPUIdle();
        renderer->processDeferredDeletes();
    }
};

// Scatters positions without a random generator, so each iteration and each run draws the same
// picture. With a span of 200, i = 1 gives 7919 % 200 = 119. The largest index used, a little over
// 30,000, gives a product near 238 million, which fits an int.
float coord(int i, int span) { return static_cast<float>((i * 7919) % span); }

void queueLines(AbstractPrimitives* p) {
    for (int i = 0; i < kLines; ++i) {
        // Maps 0 to 199 onto -5 to 4.95. The shift of 17 keeps z from equalling x: for i = 0, x is
        // -5 while z is 23 * 0.05 - 5 = -3.85.
        const float x = coord(i, 200) * 0.05f - 5.0f, z = coord(i + 17, 200) * 0.05f - 5.0f;
        p->drawLine(Point3D(x, 0, z), Point3D(x + 0.5f, 0.5f, z + 0.5f), RGBA_float(1, 1, 1, 1), 1, false);
    }
}

void queueLinesAA(AbstractPrimitives* p) {
    for (int i = 0; i < kLinesAA; ++i) {
        // The spans stop short of the frame so that the 80 by 10 segment stays inside: at a width
        // of 1280 the largest x is 1179 and its end 1259.
        const float x = coord(i, demo::kWidth - 100), y = coord(i + 5, demo::kHeight - 20);
        p->drawLine2DAA(Point2D(x, y), Point2D(x + 80, y + 10), 0.5f, 3, RGBA_float(0, 1, 0, 1), 1);
    }
}

void deviceKindLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "GPU device" : "reference device");
}

// Has to agree with deviceKindLabel on what argument 0 means, or the results carry the wrong name.
platform::d3d9::DeviceKind kindOf(const benchmark::State& state) {
    return state.range(0) == 0 ? platform::d3d9::DeviceKind::Gl : platform::d3d9::DeviceKind::Reference;
}

void BM_BatcherFrame(benchmark::State& state) {
    Scene scene(kindOf(state));
    if (!scene.ready) {
        // SkipWithError does not leave the function, so the return is needed to keep the loop from
        // drawing with a renderer that did not start.
        state.SkipWithError("the renderer or the batcher's effects did not start");
        return;
    }
    // The first text call of each line loads nothing more once the font is cached.
    scene.p()->drawText2D(0, 0, 10, RGBA_float(1, 1, 1, 1), "load", "");
    for (auto _ : state) {
        queueLines(scene.p());
        queueLinesAA(scene.p());
        for (int i = 0; i < kBoxes; ++i) {
            matrix_t pose;
            pose.setTrans(coord(i, 100) * 0.1f - 5.0f, 0.5f, coord(i + 3, 100) * 0.1f - 5.0f);
            scene.p()->drawBoxSolid(pose, Point3D(0.2f, 0.2f, 0.2f), RGBA_float(1, 0, 0, 0.5f));
        }
        for (int i = 0; i < kTexts; ++i) {
            scene.p()->drawText2D(coord(i, 1000), coord(i + 1, 700), 10, RGBA_float(1, 1, 1, 1), "text line", "");
        }
        scene.flush();
        scene.flush();
    }
    deviceKindLabel(state);
    // Counts iterations, so the two flushes of one iteration make a single frame in this rate.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// UseRealTime bases the rates on wall-clock time; the time spent waiting for the GPU would hardly
// show in this thread's CPU time.
BENCHMARK(BM_BatcherFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatcherLines(benchmark::State& state) {
    Scene scene(kindOf(state));
    if (!scene.ready) {
        state.SkipWithError("the renderer or the batcher's effects did not start");
        return;
    }
    for (auto _ : state) {
        queueLines(scene.p());
        scene.flush();
        scene.flush();
    }
    deviceKindLabel(state);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatcherLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatcherTriangles(benchmark::State& state) {
    Scene scene(kindOf(state));
    if (!scene.ready) {
        state.SkipWithError("the renderer or the batcher's effects did not start");
        return;
    }
    for (auto _ : state) {
        // The anti-aliased lines serve as the triangle load, two for each line.
        queueLinesAA(scene.p());
        scene.flush();
        scene.flush();
    }
    deviceKindLabel(state);
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTriangles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatcherTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cairo draws the same counts unantialiased: the 3-D lines as their projected 2-D segments, each
// anti-aliased line's quad as two filled triangles.
void BM_CairoLines(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, demo::kWidth, demo::kHeight);
    cairo_t* cr = cairo_create(surface);
    // Without antialiasing, to match the aliased primitives on the batcher's side.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (int i = 0; i < kLines; ++i) {
            // The half pixel added below puts the ends on pixel centres, and the margin of 40
            // keeps the 30 by 20 segment inside the image.
            const double x = coord(i, demo::kWidth - 40), y = coord(i + 17, demo::kHeight - 40);
            cairo_move_to(cr, x + 0.5, y + 0.5);
            cairo_line_to(cr, x + 30.5, y + 20.5);
            // Stroking also clears the path, so each line is a drawing call of its own and not
            // part of one long path.
            cairo_stroke(cr);
        }
        // Completes pending drawing inside the timed loop.
        cairo_surface_flush(surface);
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLines, benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CairoTriangles(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, demo::kWidth, demo::kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 1, 0);
        for (int i = 0; i < kLinesAA; ++i) {
            const double x = coord(i, demo::kWidth - 100), y = coord(i + 5, demo::kHeight - 20);
            // The quad of an 80-pixel line 3 pixels thick, as two triangles.
            cairo_move_to(cr, x, y - 1.5);
            cairo_line_to(cr, x + 80, y + 8.5);
            cairo_line_to(cr, x, y + 1.5);
            cairo_close_path(cr);
            cairo_fill(cr);
            // The second half of the quad shares the slanted edge from (x + 80, y + 8.5) to (x, y
            // + 1.5) with the first. The fill above cleared the path, so this triangle starts a
            // new one.
            cairo_move_to(cr, x + 80, y + 8.5);
            cairo_line_to(cr, x + 80, y + 11.5);
            cairo_line_to(cr, x, y + 1.5);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTriangles, benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
