// Loading a key-binding section of many binds, as a hostile or generated
// configuration file gives it.
#include <benchmark/benchmark.h>

#include <string>

#include "FileIO/Settings.h"
#include "Input/KeyBindings.h"

namespace {

void BM_KeyBindingsFromSettings(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Settings section;
    for (int i = 0; i < count; ++i) section.set("bind_" + std::to_string(i), 65 + i % 26);
    for (auto _ : state) {
        KeyBindings binds;
        binds.createFromSettings(section);
        benchmark::DoNotOptimize(binds.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_KeyBindingsFromSettings)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
