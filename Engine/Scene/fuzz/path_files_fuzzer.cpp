// Loads the input as a path file ("pth") of any of its three layouts: the
// current one, the "CD001" one and the "XBOX_001" one. No path may hold more
// points than the input has bytes for, and a file that loads must write one
// in the current layout that loads back to the same names and points.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Scene/Path3DManager.h"

using fuzz_support::check;

namespace {

// The smallest stored point: position and time.
constexpr size_t kMinPointBytes = 16;

const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/path_files_fuzzer_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLog();
    createPlainIOEngine();
    folder();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = folder() + "/input.pth";
    const std::string written = folder() + "/written.pth";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ref_ptr<Path3DManager> paths(new Path3DManager());
    if (!paths->loadPath3DFile(input)) {
        check(paths->getPathNames().empty());
        return 0;
    }
    const std::vector<std::string> names = paths->getPathNames();
    size_t points = 0;
    for (const std::string& name : names) {
        const ref_ptr<Path> path = paths->getPath(name);
        check(path.valid());
        points += static_cast<size_t>(path->getNumControlPoints());
    }
    check(points * kMinPointBytes <= size);

    check(paths->writePath3DFile(written));
    ref_ptr<Path3DManager> back(new Path3DManager());
    check(back->loadPath3DFile(written));
    check(back->getPathNames() == names);
    for (const std::string& name : names) {
        const ref_ptr<Path> a = paths->getPath(name), b = back->getPath(name);
        check(a->getNumControlPoints() == b->getNumControlPoints());
        for (int32_t i = 0; i < a->getNumControlPoints(); ++i) {
            // Bytewise, so that stored NaNs compare as they were written.
            const Point3D p = a->getControlPoint(i), q = b->getControlPoint(i);
            check(std::memcmp(&p, &q, sizeof p) == 0);
            check(a->getStringId(i) == b->getStringId(i));
        }
    }
    return 0;
}
