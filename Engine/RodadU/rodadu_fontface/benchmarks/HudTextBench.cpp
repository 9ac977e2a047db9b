// A race HUD's text through the effect face on the GL device at 1280 x 720: the lap, the position, the times, the
// speed and a standings column of eight names, in four sizes. Argument 0 draws every glyph on its own, 1 gathers
// a run's glyphs into shared draws, 2 draws no text (the frame's clear and present alone). CPU time is the drawing
// thread's, including its wait for the rasteriser; text_us is that thread's time from the first string to the end of
// the GUI pass alone, and draws counts the device's draws a frame.
#include <benchmark/benchmark.h>
#include <d3d9_platform.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu_fontface/TypeFace.h"
#include "rodadu_fontface/XBoxTypeFace.h"

namespace {

const char kHudFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct HudLine {
    size_t face;
    const char* text;
    float x, y;
};

const HudLine kHudLines[] = {
    {3, "LAP 2/3", 40, 70},         {3, "POS 4/8", 1040, 70},       {2, "1:07.25", 560, 60},
    {1, "BEST 1:05.90", 560, 96},   {1, "LAST 1:06.41", 560, 120},  {3, "212", 1080, 660},
    {1, "km/h", 1180, 660},         {0, "1  Ingrid Voss", 40, 200}, {0, "2  Marek Halloran", 40, 220},
    {0, "3  Tomas Reyne", 40, 240}, {0, "4  Player 1", 40, 260},    {0, "5  Aiko Brandt", 40, 280},
    {0, "6  Luc Ferrand", 40, 300}, {0, "7  Dana Okoro", 40, 320},  {0, "8  Sven Aldaine", 40, 340},
    {1, "Mine armed  x3", 40, 660},
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct HudStage {
    IOEngine io;
    ref_ptr<IODirectInterface> plain;
    std::unique_ptr<RendererXBox> engine;
    std::unique_ptr<Rodad::XBoxRenderer> gui;
    std::vector<std::unique_ptr<Rodad::Font::XBoxTypeFace>> faces;
    bool ready = false;
    double textSeconds = 0.0;

    HudStage() {
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        IOEngine::instance_ = &io;
        plain = new DefaultIOInterface(&io, 3);
        io.addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", std::string(RODADU_SOURCE_ROOT) + "/Tarvisk/media/", plain, '/'));
        engine = std::make_unique<RendererXBox>();
        if (!engine->initialize(1280, 720, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                                false))
            return;
        gui = std::make_unique<Rodad::XBoxRenderer>();
        if (!gui->guiEffect()->loaded ||
            platform::d3d9::deviceKind(engine->getDevice()) != platform::d3d9::DeviceKind::Gl)
            return;
        for (int points : {9, 12, 18, 26}) {
            faces.push_back(std::make_unique<Rodad::Font::XBoxTypeFace>(kHudFont, points, 100));
            faces.back()->refreshEffect();
        }
        ready = true;
    }
    ~HudStage() {
        faces.clear();
        Rodad::Font::TypeFace::clearImportantGlyphs();
        gui.reset();
        engine.reset();
        platform::d3d9::clearDeviceKind();
        IOEngine::instance_ = nullptr;
    }
    void frame(bool text) {
        const float white[4] = {1.0f, 1.0f, 1.0f, 0.9f};
        engine->beginScene();
        engine->clearColorAndDepth(0.2f, 0.3f, 0.4f, 1.0f, 1.0f);
        gui->beginRender();
        const double start = threadSeconds();
        for (const HudLine& line : kHudLines) {
            if (text) faces[line.face]->renderText(line.text, line.x, line.y, 0.0f, white);
        }
        gui->endRender();
        textSeconds += threadSeconds() - start;
        engine->endScene(true);
        engine->waitUntilGPUIdle();
    }
};

void BM_HudTextFrame(benchmark::State& state) {
    HudStage stage;
    if (!stage.ready) {
        state.SkipWithError("the GL device or the GUI effect did not start");
        return;
    }
    for (auto& face : stage.faces) face->setGlyphBatching(state.range(0) == 1);
    const bool text = state.range(0) != 2;
    stage.frame(text);
    const UINT before = platform::d3d9::drawCount(stage.engine->getDevice());
    stage.textSeconds = 0.0;
    for (auto _ : state) stage.frame(text);
    const UINT draws = platform::d3d9::drawCount(stage.engine->getDevice()) - before;
    state.counters["draws"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
    state.counters["text_us"] = stage.textSeconds * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HudTextFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
