// Pointer moves routed through the window manager against a plain loop of
// rectangle tests over the same 64 windows: 10,000 moves a run. The routed
// moves must keep at least half the plain loop's rate.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "rodadu/Message.h"
#include "rodadu/Window.h"
#include "rodadu/WindowManager.h"

namespace {

using Rodad::Core::Point;
using Rodad::Core::Rectangle;

constexpr int kWindows = 64;
constexpr int kMoves = 10000;

class BenchWindow : public Rodad::Window {
public:
    BenchWindow() : Rodad::Window(nullptr, Rodad::Core::UTF8String(""), "") {}
    Point computeSize() const override { return Point(90, 60); }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    void draw() override {}
};

// An 8 x 8 grid of windows on a 1280 x 720 screen, each with a mouse listener
// that tracks enter and leave and handles nothing, so a move is offered to every window.
struct Screen {
    Screen() {
        manager = Rodad::WindowManager::createInstance();
        for (int i = 0; i < kWindows; ++i) {
            auto w = std::make_unique<BenchWindow>();
            w->setRectangle(Rectangle(Point(10.0f + 150.0f * (i % 8), 10.0f + 85.0f * (i / 8)),
                                      Point(100.0f + 150.0f * (i % 8), 70.0f + 85.0f * (i / 8))));
            listeners.push_back(std::make_unique<Rodad::MouseListener>());
            w->addMouseListener(listeners.back().get());
            manager->addWindow(w.get());
            windows.push_back(std::move(w));
        }
        for (int i = 0; i < kMoves; ++i) moves.emplace_back((i * 37) % 1280, (i * 53) % 720);
    }
    ~Screen() {
        manager->removeAllWindows();
        Rodad::WindowManager::destroyInstance();
    }
    Rodad::WindowManager* manager;
    std::vector<std::unique_ptr<BenchWindow>> windows;
    std::vector<std::unique_ptr<Rodad::MouseListener>> listeners;
    std::vector<std::pair<int, int>> moves;
};

void BM_RoutedPointerMoves(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        for (const auto& m : screen.moves) benchmark::DoNotOptimize(screen.manager->onMouseMove(m.first, m.second));
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_RoutedPointerMoves)->Unit(benchmark::kMillisecond);

// The same windows tested one by one for every move, as a plain loop would.
void BM_PlainRectangleTests(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        int hits = 0;
        for (const auto& m : screen.moves) {
            const Point p(static_cast<float>(m.first), static_cast<float>(m.second));
            for (const auto& w : screen.windows) hits += w->rectangle().isPointInside(p);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_PlainRectangleTests)->Unit(benchmark::kMillisecond);

}  // namespace
