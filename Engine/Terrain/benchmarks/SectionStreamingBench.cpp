// Streaming terrain sections through the memory manager's loaders against
// plain fread of the same bytes from the same file, in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManager.h"
#include "Terrain/TerrainSectionDatabase.h"
#include "Terrain/ThreadedSectionLoader.h"

namespace {

using DB = TerrainSectionDatabase;
constexpr int kStreamed = 64;

// A full-size database whose first 64 sections and resident section hold bytes; made once per run.
const std::string& databaseBase() {
    static const std::string base = [] {
        Log::getInstance().setOutputTargets(0);
        createPlainIOEngine();
        const std::string folder = std::filesystem::temp_directory_path() / "tarvisk_section_bench";
        std::filesystem::create_directories(folder);
        const std::string name = folder + "/world";
        const int fd = ::open((name + ".dhf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        std::vector<uint8_t> section(DB::kSectionBytes);
        for (size_t i = 0; i < section.size(); ++i) section[i] = static_cast<uint8_t>(i * 31);
        if (::ftruncate(fd, static_cast<off_t>(DB::kSectionCount * DB::kSectionBytes)) != 0) std::abort();
        for (int id : {0, 1364}) {
            for (int k = 0; k < (id == 0 ? kStreamed : 1); ++k) {
                if (::pwrite(fd, section.data(), section.size(), static_cast<off_t>((id + k) * DB::kSectionBytes)) !=
                    static_cast<ssize_t>(section.size()))
                    std::abort();
            }
        }
        ::close(fd);
        std::atexit(
            [] { std::filesystem::remove_all(std::filesystem::temp_directory_path() / "tarvisk_section_bench"); });
        return name;
    }();
    return base;
}

void BM_SectionStreamingThroughLoaders(benchmark::State& state) {
    const std::string& base = databaseBase();
    MemoryManager memory;
    DB db;
    db.setMemoryManager(&memory);
    if (!db.openDatabase(base + ".dhf")) state.SkipWithError("the database does not open");
    for (auto _ : state) {
        db.clearSections();
        // Eight loaders at a time; a refused hint waits for the queued ones.
        for (int id = 0; id < kStreamed; ++id) {
            while (!db.cacheDataSectionHint(id, DB::HEIGHTS)) memory.finishAllOneShots();
        }
        memory.finishAllOneShots();
        benchmark::DoNotOptimize(db.getSectionData(kStreamed - 1, DB::HEIGHTS));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamed * DB::kSectionBytes);
}
BENCHMARK(BM_SectionStreamingThroughLoaders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sections are kept as the database keeps them: each read into a buffer of its own, allocated as the
// database allocates one, and all freed when the next pass starts, as clearSections frees them. Reading every
// section into one reused buffer would time a copy into memory that stays in the processor's cache.
void BM_FreadOfTheSameBytes(benchmark::State& state) {
    const std::string& base = databaseBase();
    std::vector<std::unique_ptr<uint8_t[]>> sections(kStreamed);
    for (auto _ : state) {
        for (auto& section : sections) section.reset();
        FILE* file = std::fopen((base + ".dhf").c_str(), "rb");
        for (int id = 0; id < kStreamed; ++id) {
            sections[id].reset(new uint8_t[DB::kSectionBytes]);
            if (std::fread(sections[id].get(), 1, DB::kSectionBytes, file) != DB::kSectionBytes)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(sections[id].get());
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamed * DB::kSectionBytes);
}
BENCHMARK(BM_FreadOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
