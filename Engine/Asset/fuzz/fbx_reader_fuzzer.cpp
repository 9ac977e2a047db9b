// Reads the input as an FBX file through the scene import library, with and
// without the flags 0x18; see ModelReaderFuzzing.h for the checks. The
// library reads files, so each input is written to a file of this process.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Asset/ms3d/FBXImportFile.h"
#include "ModelReaderFuzzing.h"

// The scene import library (assimp 5.2) keeps some of what its FBX parser
// made for a file whose objects share an id, which it then refuses; those
// leaks are the library's, not the reader's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

// Keys a take may sample at most (frames times tracks), as the library bounds them.
constexpr int kMaxSampledKeys = 1 << 24;

std::string inputPath() {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/fbx_reader_fuzzer_" + std::to_string(::getpid()) +
           ".fbx";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return initialiseModelReaderFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = inputPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        model_reader_fuzzing::check(static_cast<bool>(out));
    }
    for (M3DLoadingFlags flags : {0, 0x18}) {
        FBXImportFile file;
        if (file.loadFromFile(path, 1.0f, flags)) {
            model_reader_fuzzing::check(file.getNumMeshes() > 0);
            model_reader_fuzzing::checkLoaded(file, kMaxSampledKeys);
        }
    }
    std::remove(path.c_str());
    model_reader_fuzzing::deleteReleasedBuffers();
    return 0;
}
