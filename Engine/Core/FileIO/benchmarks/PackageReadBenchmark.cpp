// Reading every entry of a package against reading the same files loose,
// both through the IO engine. The ratio of the two times is the figure of
// interest (loose / package).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FileIO/FilePackageIOInterface.h"
#include "FileIO/FilePackager.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"

namespace {

// The same files twice, loose in a folder and packed in one package, with a prefix of the shared
// engine for either form. One list of names therefore serves both benchmarks.
struct Fixture {
    std::filesystem::path root;
    std::vector<std::string> names;  // below "media:/"
    ref_ptr<FilePackageIOInterface> packages;

    Fixture(int files, int bytes) {
        std::random_device rd;
        root = std::filesystem::temp_directory_path() / ("tarvisk_bench_" + std::to_string(rd()));
        std::filesystem::create_directories(root / "loose" / "sub");
        // The fixed seed gives both benchmarks the same file contents on every run; only the
        // folder name is random, so that runs do not share a folder.
        std::mt19937 rng(1);
        std::string data(static_cast<size_t>(bytes), '\0');
        for (int i = 0; i < files; ++i) {
            for (char& c : data) c = static_cast<char>(rng());
            std::string name = "sub/file" + std::to_string(i) + ".bin";
            std::ofstream((root / "loose" / name).string(), std::ios::binary).write(data.data(), bytes);
            names.push_back(name);
        }
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        // The trailing slash makes the prefix swap below come out even: the loose file
        // "sub/file0.bin" is packed as "media:/sub/file0.bin".
        const std::string loose = (root / "loose").string() + "/";
        std::vector<std::string> list;
        for (const std::string& n : names) list.push_back(loose + n);
        FilePackager::createPackageFile(list, (root / "all.package").string(), {{loose, "media:/"}});
        packages = new FilePackageIOInterface(nullptr, 3);
        packages->addPackage((root / "all.package").string(), "");
        // This prefix maps to itself because the package's entries carry it in their names;
        // "loose:/" maps to the folder on disk.
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("media:/", "media:/", packages, '/'));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("loose:/", loose, plain, '/'));
    }
    ~Fixture() {
        // The package reference and the engine go before the folder they read from is removed.
        packages = nullptr;
        IOEngine::deleteInstance();
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void readAll(benchmark::State& state, const std::string& prefix) {
    // Built ahead of the timed loop, so writing and packing the files is not measured.
    Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::string out;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& n : f.names) {
            if (IOEngine::getInstance()->readEntireFileBlocking(prefix + n, out) != IOSTATUS_OK) {
                state.SkipWithError("read failed");
                return;
            }
            bytes += static_cast<int64_t>(out.size());
        }
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.names.size()));
}

void BM_ReadPackageEntries(benchmark::State& state) { readAll(state, "media:/"); }
void BM_ReadLooseFiles(benchmark::State& state) { readAll(state, "loose:/"); }

// One pass reads 200 * 4096 = 819200 bytes in many small files, or 50 * 262144 = 13107200 bytes in
// fewer large ones.
BENCHMARK(BM_ReadPackageEntries)->Args({200, 4096})->Args({50, 262144});
BENCHMARK(BM_ReadLooseFiles)->Args({200, 4096})->Args({50, 262144});

}  // namespace
