// Parsing a mountain asset list of 10,000 instances against std::from_chars
// over the same number tokens alone: the list's own work (GUIDs, pose checks,
// Base64 blocks, the tables) should cost no more than the number reading once
// more, so the list should parse at half the rate of the bare conversion or
// better.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "Asset/MountainAssetListFile.h"

namespace {
constexpr int kInstances = 10000;
constexpr int kDefinitions = 20;

const std::string& listText() {
    static const std::string text = [] {
        MountainAssetListFile list;
        for (int d = 0; d < kDefinitions; ++d) {
            std::vector<AssetInstanceDesc> descs;
            for (int i = d; i < kInstances; i += kDefinitions) {
                AssetInstanceDesc desc;
                desc.guid_ = "guid-" + std::to_string(i);
                const float a = 0.001f * static_cast<float>(i);
                desc.pose_.setSideways(Point3D(std::cos(a), 0.0f, -std::sin(a)));
                desc.pose_.setForward(Point3D(std::sin(a), 0.0f, std::cos(a)));
                desc.pose_.setTrans(0.37f * static_cast<float>(i), 1.5f, -0.21f * static_cast<float>(i));
                desc.component_data_ = {std::vector<uint8_t>(12, static_cast<uint8_t>(i))};
                descs.push_back(desc);
            }
            list.addEntry("assets/bench/type" + std::to_string(d) + ".xml", {"Health001"}, descs);
        }
        return list.serialize();
    }();
    return text;
}

// The number tokens of the text, in order: what any reader of it must convert.
const std::vector<std::string>& numberTokens() {
    static const std::vector<std::string> tokens = [] {
        std::vector<std::string> out;
        const std::string& text = listText();
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find_first_of(" \n", at);
            const std::string word = text.substr(at, end - at);
            float value = 0.0f;
            const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
            if (!word.empty() && ec == std::errc() && ptr == word.data() + word.size()) out.push_back(word);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return out;
    }();
    return tokens;
}

void BM_FromCharsOverTheListsNumbers(benchmark::State& state) {
    const std::vector<std::string>& tokens = numberTokens();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const std::string& t : tokens) {
            float value = 0.0f;
            std::from_chars(t.data(), t.data() + t.size(), value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_FromCharsOverTheListsNumbers)->Unit(benchmark::kMillisecond);

void BM_MountainAssetListParse(benchmark::State& state) {
    const std::string& text = listText();
    for (auto _ : state) {
        MountainAssetListFile list;
        const bool read = list.parse(text);
        benchmark::DoNotOptimize(read);
        if (!read) state.SkipWithError("the list did not parse");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_MountainAssetListParse)->Unit(benchmark::kMillisecond);
}  // namespace
