// Arbitrary scene files, several to an input (split at lines holding only
// "--"; the first is loaded), are loaded with everything they place and
// instanced: neither may crash, and loading and instancing stay within their
// caps however the files place one another.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FuzzSupport/FuzzSupport.h"
#include "Scene/EntityNodeManager.h"

namespace {
constexpr size_t kMaxFiles = 40;

const std::string& mediaFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/scene_files_fuzzer_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        std::filesystem::create_directories(std::string(made) + "/media");
        return std::string(made) + "/media/";
    }();
    return folder;
}

size_t countInstances(EntityNodeInstance* top, int depth, int& deepest) {
    if (depth > deepest) deepest = depth;
    size_t count = 1;
    for (const auto& child : top->getChildInstances()) count += countInstances(child.get(), depth + 1, deepest);
    return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    const std::string folder = mediaFolder();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry, ec);

    // The files f0.scene, f1.scene ... of the input.
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files;
    size_t start = 0;
    while (files.size() < kMaxFiles) {
        const size_t split = input.find("\n--\n", start);
        files.push_back(input.substr(start, split == std::string::npos ? std::string::npos : split - start));
        if (split == std::string::npos) break;
        start = split + 4;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::ofstream(folder + "f" + std::to_string(i) + ".scene", std::ios::binary) << files[i];
    }

    ref_ptr<IODirectInterface> plain = createPlainIOEngine();
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder, plain, 0));
    {
        auto resources = std::make_unique<ResourceEngine>();
        auto manager = std::make_unique<EntityNodeManager>(resources.get());
        if (manager->loadSceneFile(std::string(IO_MEDIA_PREFIX) + "f0.scene", true)) {
            // Every scene loaded is the top file or one an INSTANCE names; names that differ only in case
            // name one file, yet each spelling is an entry of its own.
            size_t named = 1;
            for (size_t at = input.find("name="); at != std::string::npos; at = input.find("name=", at + 1)) ++named;
            if (manager->size() > named) std::abort();
            ref_ptr<EntityNodeInstance> top = manager->createInstance(std::string(IO_MEDIA_PREFIX) + "f0.scene");
            if (top) {
                int deepest = 0;
                if (countInstances(top.get(), 1, deepest) > EntityNodeManager::kMaxInstancesPerScene) std::abort();
                if (deepest > EntityNodeManager::kMaxInstanceDepth) std::abort();
            }
        }
    }
    IOEngine::deleteInstance();
    return 0;
}
