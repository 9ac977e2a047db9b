// The lobby page of the shipped menu movie, eight slots filled, drawn on the
// GL device at 1280 x 720 through the movie service and its device canvas,
// against the primitive batcher drawing the same rectangles and strings
// (recorded once from the same file) in the same font sizes. Both frames
// clear, present and wait for the device, so they differ only in the drawing.
// The goal: the canvas's frame runs at 0.8 times the batcher's speed or better.
#include <benchmark/benchmark.h>

#include <d3d9_platform.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RendererDX9/smoke/DemoScene.h"
#include "GUI/RodadTextRenderEngine.h"
#include "rodadu/Renderer.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu_fontface/TypeFace.h"
#include "GUI/ScaleformDeviceCanvas.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"

namespace {

constexpr int kWidth = demo::kWidth, kHeight = demo::kHeight;

// Binary mode keeps the movie's bytes unchanged. The temporary stream lives to the end of the full
// expression, so its buffer is still open while it is copied.
std::string menuMovieBytes() {
    std::stringstream bytes;
    bytes << std::ifstream(std::filesystem::path(TARVISK_SOURCE_ROOT) / "Tarvisk/media/hud/frontend_menu.swf",
                           std::ios::binary)
                 .rdbuf();
    return bytes.str();
}

// Row 0 reads Driver, Player 1, 3, READY; rows 5 to 7 have an empty last column. The recording and
// the live movie both take these rows, so their text matches.
std::vector<swf::Value> slotRows() {
    std::vector<swf::Value> rows;
    for (int slot = 0; slot < 8; ++slot) {
        rows.push_back(swf::Value::ofArray({swf::Value::ofText(slot % 2 ? "Shooter" : "Driver"),
                                            swf::Value::ofText("Player " + std::to_string(slot + 1)),
                                            swf::Value::ofText(std::to_string(3 + slot)),
                                            swf::Value::ofText(slot < 5 ? "READY" : "")}));
    }
    return rows;
}

// What the lobby page asks to draw, as the device canvas would be handed it.
struct Recorder : swf::Canvas {
    struct Box {
        float x, y, w, h;
        uint32_t colour;
    };
    struct Line {
        float x, y, h;
        std::string text;
        uint32_t colour;
    };
    std::vector<Box> boxes;
    std::vector<Line> lines;
    void drawText(float x, float y, float, float h, const std::string& t, const swf::TextStyle& s) override {
        lines.push_back({x, y, h, t, s.colour});
    }
    // Images and marks are not kept, so the batcher's side consists of rectangles and strings.
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}
    void drawRectangle(float x, float y, float w, float h, uint32_t c) override { boxes.push_back({x, y, w, h, c}); }
};

// Sets the same page, name and rows as the movie calls in Stage; a change on one side must be made
// on the other, or the two benchmarks draw different things.
void showLobby(swf::MovieState& state) {
    state.setClipVisible("page_home", false);
    state.setClipVisible("page_lobby", true);
    state.setText("root.game_lobby.lobby_name", "Evening Race");
    state.replaceArray("root.lobby_slot_rows", slotRows());
}

// Starts the renderer, text engine and movie and records the page once. The constructor returns
// early when a step fails, with ready still false, so the destructor has to cope with members that
// are null.
struct Stage {
    std::filesystem::path scratch;
    IOEngine io;
    ref_ptr<IODirectInterface> plain;
    std::unique_ptr<RendererXBox> renderer;
    std::unique_ptr<RodadTextRenderEngine> text;
    std::unique_ptr<ScaleformModule> module;
    ref_ptr<ScaleformMovieInstance> movie;
    Recorder recorded;
    bool ready = false;

    Stage() {
        std::random_device rd;
        scratch = std::filesystem::temp_directory_path() / ("tarvisk_moviebench_" + std::to_string(rd()));
        std::filesystem::create_directories(scratch);
        IOEngine::instance_ = &io;
        demo::mapMedia(io, plain, TARVISK_SOURCE_ROOT, scratch.string());
        // The device kind has to be set before the renderer is created and initialised, and it is
        // cleared after the renderer has gone.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        renderer = std::make_unique<RendererXBox>();
        if (!renderer->initialize(kWidth, kHeight, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                  false, false, false) ||
            !renderer->getPrimitivesRenderer() || !renderer->getPrimitivesRenderer()->isReady2D())
            return;
        Rodad::registerXBoxRenderer();
        if (!Rodad::Renderer::current()) Rodad::createGuiRenderer(Rodad::Renderer::XBOX);
        if (!Rodad::Renderer::current()) return;
        text = std::make_unique<RodadTextRenderEngine>(Rodad::Renderer::current());
        // The renderer gets a bare pointer to the text engine, which stays owned here; the
        // destructor therefore unhooks it before freeing it.
        renderer->getPrimitivesRenderer()->setTextRenderEngine(text.get());

        swf::MovieFile file;
        if (!file.parse(menuMovieBytes())) return;
        swf::MovieState state;
        state.setContent(file.getContent());
        for (const swf::TextField& field : file.getTextFields()) state.addTextField(field);
        showLobby(state);
        // A separate MovieState plays the page into the recorder at the size of the real frame,
        // apart from the movie that the module will draw.
        state.display(&recorded, 0.0f, 0.0f, kWidth, kHeight);

        module = std::make_unique<ScaleformModule>();
        module->setRenderBackend(createDeviceRenderBackend());
        movie = (new ScaleformMovieBase(file))->createInstance();
        movie->setClipVisible("page_home", false);
        movie->setClipVisible("page_lobby", true);
        movie->setText("root.game_lobby.lobby_name", "Evening Race");
        movie->setScriptArray("root.lobby_slot_rows", slotRows());
        module->playMovie(movie, 0, ScaleformModule::STAGE_HUD);
        // An empty recording would let the batcher be timed for drawing nothing, so it counts as a
        // failed start.
        ready = !recorded.boxes.empty() && !recorded.lines.empty();
    }
    // Teardown runs against the order of construction: movie before module, text engine and glyphs
    // before the GUI renderer, and that before the device renderer. The scratch folder goes last,
    // once the IO engine is no longer reachable.
    ~Stage() {
        if (module) module->removeMovie(movie);
        movie = nullptr;
        module.reset();
        if (renderer && renderer->getPrimitivesRenderer())
            renderer->getPrimitivesRenderer()->setTextRenderEngine(nullptr);
        text.reset();
        Rodad::Font::TypeFace::clearImportantGlyphs();
        if (Rodad::Renderer::current()) Rodad::destroyGuiRenderer();
        renderer.reset();
        platform::d3d9::clearDeviceKind();
        IOEngine::instance_ = nullptr;
        std::filesystem::remove_all(scratch);
    }
    AbstractPrimitives* p() const { return renderer->getPrimitivesRenderer(); }

    // The wait for the GPU puts the device's own work inside the measured time; without it the
    // loop would mostly time the issuing of commands. Deferred deletes are processed after the
    // wait, when the device has finished its work.
    template <typename Draw>
    void frame(Draw draw) {
        renderer->beginScene();
        renderer->clearColorAndDepth(0.25f, 0.31f, 0.38f, 1, 1);
        draw();
        renderer->endScene(true);
        renderer->waitUntilGPUIdle();
        renderer->processDeferredDeletes();
    }
    // The size the device canvas takes for a line of that height.
    static unsigned fontSize(float lineHeight) {
        // Takes 0.8 of the line height, rounds it to a multiple of 4 and keeps it within 8 to 160:
        // a height of 22 gives 17.6 / 4 = 4.4, so 4 x 4 = 16.
        return static_cast<unsigned>(std::clamp(static_cast<int>(std::lround(lineHeight * 0.8f / 4.0f)) * 4, 8, 160));
    }
    void queueRecorded() {
        for (const Recorder::Box& b : recorded.boxes) {
            // Colours are packed as 0xRRGGBB: 0xFF8000 becomes about (1, 0.5, 0). The top byte is
            // ignored and alpha is fixed at 1.
            const RGBA_float colour(static_cast<float>((b.colour >> 16) & 0xFF) / 255.0f,
                                    static_cast<float>((b.colour >> 8) & 0xFF) / 255.0f,
                                    static_cast<float>(b.colour & 0xFF) / 255.0f, 1.0f);
            // A filled rectangle as one 2-D quad across its middle, as thick as it is high.
            p()->drawThickLine2D(Point2D(b.x, b.y + b.h * 0.5f), Point2D(b.x + b.w, b.y + b.h * 0.5f), 0.0f, b.h,
                                 colour, 0.0f);
        }
        for (const Recorder::Line& l : recorded.lines) {
            const RGBA_float colour(static_cast<float>((l.colour >> 16) & 0xFF) / 255.0f,
                                    static_cast<float>((l.colour >> 8) & 0xFF) / 255.0f,
                                    static_cast<float>(l.colour & 0xFF) / 255.0f, 1.0f);
            p()->drawText2D(l.x, l.y, fontSize(l.h), colour, l.text, "");
        }
    }
};

void counters(benchmark::State& state, const Stage& stage) {
    state.counters["rectangles"] = static_cast<double>(stage.recorded.boxes.size());
    state.counters["strings"] = static_cast<double>(stage.recorded.lines.size());
    // kIsRate divides the iterations by the elapsed time, which is wall time here because both
    // benchmarks use UseRealTime; CPU time could leave out the wait for the device.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LobbyThroughTheMovieCanvas(benchmark::State& state) {
    Stage stage;
    if (!stage.ready) {
        state.SkipWithError("the GL device, its fonts or the menu movie did not start");
        return;
    }
    // The first frame loads the canvas's fonts.
    stage.frame([&] { stage.module->Render(); });
    // The stage is built before the loop, so start-up is not timed.
    for (auto _ : state) stage.frame([&] { stage.module->Render(); });
    counters(state, stage);
}
BENCHMARK(BM_LobbyThroughTheMovieCanvas)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LobbyThroughTheBatcher(benchmark::State& state) {
    Stage stage;
    if (!stage.ready) {
        state.SkipWithError("the GL device, its fonts or the menu movie did not start");
        return;
    }
    // A text call that finds no font loads it and queues nothing, so the first frames load them.
    for (int i = 0; i < 2; ++i) {
        stage.queueRecorded();
        // onFrameEnd hands what was queued to the drawing batch, so the order is queue, end, draw.
        stage.p()->onFrameEnd();
        stage.frame([&] { stage.p()->drawPrimitives(); });
    }
    size_t quads = 0, texts = 0;
    for (auto _ : state) {
        // The batcher is refilled inside the timed loop, so queuing counts towards its frame.
        stage.queueRecorded();
        stage.p()->onFrameEnd();
        // The counts are read between onFrameEnd and the draw, while the batch holds this frame;
        // the last iteration's values are the ones reported.
        quads = stage.p()->drawingBatch().linesAA_.size();
        texts = stage.p()->drawingBatch().texts_.size();
        stage.frame([&] { stage.p()->drawPrimitives(); });
    }
    counters(state, stage);
    // What the batcher really drew, beside what was recorded.
    state.counters["batched quads"] = static_cast<double>(quads);
    state.counters["batched strings"] = static_cast<double>(texts);
}
BENCHMARK(BM_LobbyThroughTheBatcher)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
