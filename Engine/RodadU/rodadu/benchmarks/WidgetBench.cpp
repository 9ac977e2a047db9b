// The options window's grid of 40 cells laid out 1,000 times by the complex
// grid against the same placements computed in closed form (goal: at least
// half the closed form's rate), and a list box of 10,000 lines drawn against
// one of 20 (goal: at most 1.1 times the time; only visible lines are drawn).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "rodadu/GridLayouter.h"
#include "rodadu/ListWindow.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/TextRenderer.h"
#include "rodadu/WindowManager.h"

namespace {

using Rodad::Core::Point;
using Rodad::Core::Rectangle;

// Draws and loads nothing, so the layout runs spend their time on placing cells.
class Cell : public Rodad::Window {
public:
    Cell() : Window(nullptr, Rodad::Core::UTF8String(), std::string()) {}
    Point computeSize() const override { return Point(10, 10); }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    void draw() override {}
};

constexpr int kRows = 10;
constexpr int kColumns = 4;
constexpr int kArranges = 1000;

// Ten rows of a label and three cells; fixed first and last columns.
struct Options {
    Options() : grid(6.0f, 22.0f) {
        container.setPosition(Point(100, 50));
        container.setSize(Point(640, 420));
        // Cells fill row by row: cell 5 is column 1 of row 1, cell 39 is column 3 of row 9.
        for (int i = 0; i < kRows * kColumns; ++i) {
            // The grid is given raw pointers; unique_ptr keeps each cell at its address while the
            // vector grows.
            cells.push_back(std::make_unique<Cell>());
            const Rodad::ComplexGridCellInfo info(i % kColumns, i / kColumns, 1, 1, 2.0f, 2.0f);
            grid.add(cells.back().get(), info);
        }
        // Zero marks a column that shares what the fixed ones leave: 640 less two borders of 6 is
        // 628, less 160 and 90 is 378, so each middle column gets 189.
        grid.setColumnWidths({160.0f, 0.0f, 0.0f, 90.0f});
    }
    Cell container;
    Rodad::ComplexGridLayouter grid;
    std::vector<std::unique_ptr<Cell>> cells;
};

// Both layout runs make kArranges passes per iteration, so their times compare directly.
void BM_ComplexGridLayout(benchmark::State& state) {
    Options o;
    for (auto _ : state) {
        for (int i = 0; i < kArranges; ++i) o.grid.arrange(&o.container);
        benchmark::DoNotOptimize(o.cells.back()->position());
    }
}
BENCHMARK(BM_ComplexGridLayout);

// The same placements: fixed widths, the rest shared, rows equal.
void BM_ClosedFormLayout(benchmark::State& state) {
    Options o;
    for (auto _ : state) {
        for (int n = 0; n < kArranges; ++n) {
            const Point s = o.container.size();
            // 12 and 44 are the borders of 6 and 22 taken on both sides, and 250 is the sum of the
            // fixed widths; they repeat numbers from Options and must change with them.
            const float w = s.x() - 12.0f;
            const float h = s.y() - 44.0f;
            const float shared = (w - 250.0f) / 2.0f;
            const float widths[kColumns] = {160.0f, shared, shared, 90.0f};
            // With shared at 189 the left edges are 0, 160, 349 and 538, and the last column ends
            // at 628, the inner width.
            const float lefts[kColumns] = {0.0f, 160.0f, 160.0f + shared, 160.0f + 2.0f * shared};
            const float rowHeight = h / kRows;
            const Point origin = o.container.position() + Point(6.0f, 22.0f);
            for (int i = 0; i < kRows * kColumns; ++i) {
                const int c = i % kColumns, r = i / kColumns;
                Cell& cell = *o.cells[static_cast<size_t>(i)];
                // The margin of 2 is added once to the position and taken twice from the size.
                // Cell 39, with rows 37.6 high and the origin at (106, 72), lands at (646, 412.4)
                // and measures 86 by 33.6.
                cell.setPosition(origin + Point(lefts[c] + 2.0f, rowHeight * static_cast<float>(r) + 2.0f));
                cell.setSize(Point(widths[c] - 4.0f, rowHeight - 4.0f));
            }
        }
        benchmark::DoNotOptimize(o.cells.back()->position());
    }
}
BENCHMARK(BM_ClosedFormLayout);

// Drawing calls do nothing, so the list run times the widget's own work.
class NullRenderer : public Rodad::Renderer {
public:
    void drawLine(const Point&, const Point&) override {}
    void drawRectangle(const Point&, const Point&, bool, const float*) override {}
    void drawGradientRectangle(const Point&, const Point&, const Rodad::GColor&, const Rodad::GColor&, bool) override {}
    void drawArc(const Point&, float, float, float, int32_t, bool) override {}
    void drawCircle(const Point&, float, int32_t, bool) override {}
    void drawRoundedRectangle(const Point&, const Point&, float, bool) override {}
    void drawDroppedRectangle(const Point&, const Point&, const Rodad::GColor&, const Rodad::GColor&) override {}
    void drawRaisedRectangle(const Point&, const Point&, const Rodad::GColor&, const Rodad::GColor&) override {}
    void setClipRectangle(const Rectangle&) override {}
    void clearClipRectangle() override {}
    void setColor(const Rodad::GColor&) override {}
    void setLineWidth(float) override {}
    float scaleFactor() override { return 1.0f; }
    float lineWidth() override { return 1.0f; }
    void drawTriangle(const Point&, const Point&, const Point&, bool) override {}
    void drawImage(Rodad::Image*, const Rectangle&, bool, float, float, float, float) override {}
    void bindImage(Rodad::Image*) override {}
    void unbindTexture() override {}
    void prepareImage(Rodad::Image*) override {}
    void releaseTexture(void*) override {}
    void beginRender() override {}
    void endRender() override {}
};

// Keeps the inherited metrics but paints nothing; handing the length to the benchmark makes each
// call use its text.
class QuietText : public Rodad::FixedMetricTextRenderer {
public:
    using FixedMetricTextRenderer::FixedMetricTextRenderer;
    void drawText(const Rodad::Core::UTF8String& text, const Rectangle&, bool, bool, int32_t, int32_t, int32_t,
                  const float*) override {
        benchmark::DoNotOptimize(text.length());
    }
};

constexpr int32_t kNullKind = 7;

// A list of 20 visible lines with its own look, so drawing fetches nothing from the scheme.
struct Lists {
    Lists() {
        Log::getInstance().setOutputTargets(0);
        io = IOEngine::createInstance();
        io->setFallbackMapping(IOInterfaceMappingDesc("", "", new DefaultIOInterface(io, 3), '/'));
        Rodad::setTextRendererMaker([](const std::string& f, int32_t h) { return new QuietText(f, h); });
        Rodad::WindowManager::createInstance()->resetPropertyScheme(0);
        // The kind must be registered before createGuiRenderer asks for it by the same number.
        Rodad::Renderer::registerKind(kNullKind, [] { return new NullRenderer(); });
        Rodad::createGuiRenderer(kNullKind);
        // The process id keeps two runs at the same time from sharing, and deleting, one file.
        file = "/tmp/rodadu_widget_bench_" + std::to_string(getpid()) + ".xml";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a list box loads it.
        std::ofstream(file) << "<list><textDesc className=\"TextDesc\"><pixelHeight>12</pixelHeight></textDesc></list>";
    }
    // The renderer goes before its kind is unregistered. The benchmark function can run several
    // times in one process, so the global state set up above is undone here.
    ~Lists() {
        Rodad::destroyGuiRenderer();
        Rodad::Renderer::unregisterKind(kNullKind);
        Rodad::WindowManager::destroyInstance();
        Rodad::Core::clearXmlDocumentCache();
        Rodad::setTextRendererMaker(nullptr);
        IOEngine::deleteInstance();
        std::remove(file.c_str());
    }
    IOEngine* io;
    std::string file;
};

void BM_ListBoxDraw(benchmark::State& state) {
    // Declared before the box, so the box is destroyed first, while the manager and renderer still
    // exist.
    Lists lists;
    Rodad::ListBox box(nullptr, Rectangle(Point(0, -320), Point(300, 0)));
    box.loadDescription(lists.file, "list");
    // Names of one length, so only the number of lines differs.
    for (int64_t i = 0; i < state.range(0); ++i) {
        char name[16];
        // Five digits cover 0 to 9999 at one width; "Level 09999" is 11 characters and a
        // terminator, which fits the 16 bytes.
        std::snprintf(name, sizeof name, "Level %05d", static_cast<int>(i));
        box.addString(Rodad::Core::UTF8String(name));
    }
    // Only drawing is timed; the setup and the adding of lines stay outside the loop.
    for (auto _ : state) box.draw();
}
BENCHMARK(BM_ListBoxDraw)->Arg(20)->Arg(10000);

}  // namespace
