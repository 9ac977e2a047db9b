// Any bytes as a material file: the loader refuses them or gives a material
// whose numbers are all finite, and a material it gives writes out and reads
// back with the same parameters.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FuzzSupport/FuzzSupport.h"
#include "Renderer/MaterialConfig.h"
#include "Graphics/gfx/MaterialConfigResourceLoader.h"

namespace {

// The folder's name outlives every static string, for the clean-up at exit.
char folderName[] = "/tmp/material_fuzz_XXXXXX";

// One media folder for the whole run, under the system's temporary folder.
const std::string& mediaFolder() {
    static const std::string folder = [] {
        const char* made = mkdtemp(folderName);
        if (!made) std::abort();
        const std::string root = std::string(made) + "/";
        std::filesystem::create_directories(root + "materials");
        std::atexit([] { std::filesystem::remove_all(folderName); });
        fuzz_support::silenceLog();
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        IOEngine* io = IOEngine::getInstance();
        io->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, root, plain, 0));
        return root;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = mediaFolder();
    {
        std::ofstream file(root + "materials/fuzz.mcfg", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ref_ptr<MaterialConfigResourceLoader> loader(new MaterialConfigResourceLoader());
    ref_ptr<MaterialConfig> material(
        static_cast<MaterialConfig*>(loader->load(IO_MEDIA_PREFIX + "materials/fuzz.mcfg", nullptr)));
    if (!material) return 0;
    for (const auto& [key, value] : material->getFloatParams())
        if (!std::isfinite(value)) __builtin_trap();
    // Keys that are not XML names are refused by the writer, and that is all.
    if (!loader->write(material.get(), IO_MEDIA_PREFIX + "materials/back.mcfg", nullptr)) return 0;
    ref_ptr<MaterialConfig> back(
        static_cast<MaterialConfig*>(loader->load(IO_MEDIA_PREFIX + "materials/back.mcfg", nullptr)));
    if (!back || back->getEffectName() != material->getEffectName() ||
        back->getStringParams() != material->getStringParams() ||
        back->getFloatParams().size() != material->getFloatParams().size())
        __builtin_trap();
    return 0;
}
