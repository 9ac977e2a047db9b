// How fast settings text is read, in bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "FileIO/Settings.h"

namespace {

// Makes 40 blocks of 25 * 5 = 125 entries, 5000 in all, mixing floats, integers, quoted strings,
// number lists and booleans.
std::string configurationText() {
    std::string text;
    for (int block = 0; block < 40; ++block) {
        text += "// block " + std::to_string(block) + "\n";
        text += "entry" + std::to_string(block) + "\n{\n";
        for (int i = 0; i < 25; ++i) {
            const std::string n = std::to_string(i);
            text += "  speed" + n + " = " + std::to_string(i) + ".5\n";
            text += "  count" + n + " = " + n + "\n";
            text += "  name" + n + " = \"textures/item_" + n + ".dds\"\n";
            text += "  colour" + n + " = (0.25, 0.5, 0.75, 1.0)\n";
            // Only this entry ends in a semicolon, so the reader meets both forms.
            text += "  enabled" + n + " = true;\n";
        }
        text += "}\n";
    }
    return text;
}

void BM_SettingsTextParse(benchmark::State& state) {
    const std::string text = configurationText();
    for (auto _ : state) {
        // A new object on each pass keeps entries of the last parse out of this one; its
        // construction and destruction are timed too.
        Settings s;
        s.loadFromString(text);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SettingsTextParse);

void BM_SettingsTextWrite(benchmark::State& state) {
    Settings s;
    // Parsed once outside the loop, so only the writing is timed.
    s.loadFromString(configurationText());
    std::string out;
    for (auto _ : state) {
        s.saveToString(out, 0);
        benchmark::DoNotOptimize(out);
    }
    // Counts the text written, whose length may differ from that of the text parsed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_SettingsTextWrite);

}  // namespace
