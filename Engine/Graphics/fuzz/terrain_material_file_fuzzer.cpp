// Any bytes as a terrain material file: the manager refuses them or keeps
// materials whose ids lie in 0 to 4095, each with its render material, and
// what it keeps saves and loads back under the same names and ids.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "FuzzSupport/FuzzSupport.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Graphics/TerrainMaterialManager.h"

using fuzz_support::check;

namespace {

// The folder's name outlives every static string, for the clean-up at exit.
char folderName[] = "/tmp/terrain_material_fuzz_XXXXXX";

const std::string& folder() {
    static const std::string root = [] {
        const char* made = mkdtemp(folderName);
        if (!made) std::abort();
        std::atexit([] { std::filesystem::remove_all(folderName); });
        fuzz_support::silenceLog();
        createPlainIOEngine();
        return std::string(made) + "/";
    }();
    return root;
}

std::map<std::string, int32_t> idsOf(const TerrainMaterialManager& manager) {
    std::map<std::string, int32_t> ids;
    for (const auto& [name, config] : manager.getMaterialMap()) ids[name] = config->getMaterialID();
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = folder();
    {
        std::ofstream file(root + "fuzz.tml", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TerrainMaterialConfig::highest_id_ = 0;
    TerrainMaterialManager manager;
    if (!manager.loadMaterials(root + "fuzz.tml")) return 0;
    check(TerrainMaterialConfig::highest_id_ >= 0 && TerrainMaterialConfig::highest_id_ <= 4095);
    for (const auto& [name, config] : manager.getMaterialMap()) {
        check(!name.empty() && name == config->getMaterialName());
        check(config->getMaterialID() >= 0 && config->getMaterialID() <= TerrainMaterialConfig::kMaxMaterialId);
        check(manager.getDefaultRenderMaterial(config->getMaterialID()).valid());
    }
    check(manager.saveMaterials(root + "saved.tml"));
    TerrainMaterialManager again;
    check(again.loadMaterials(root + "saved.tml"));
    check(idsOf(again) == idsOf(manager));
    return 0;
}
