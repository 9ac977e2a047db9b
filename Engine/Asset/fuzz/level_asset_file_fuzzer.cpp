// Reads the input as a level asset file into the asset entity's default
// scene (no IO engine, so no model is looked up). A file that reads is saved
// again: that saving must read back with every instance it holds, and a
// scene read from a saving saves to the same bytes.
#include <string>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "AssetDefinitionFuzzing.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

using asset_definition_fuzzing::check;

namespace {
AssetEntity* entity = nullptr;

bool readFile(const std::string& bytes) {
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    reader.enableEndianSwap(true);
    int32_t version = 0;
    if (!reader.readInt(version)) return false;
    AssetInstanceScene* scene = entity->getDefaultInstanceScene();
    switch (version) {
    case 2: return scene->loadBinaryAssetsFile2(reader, 0);
    case 3: return scene->loadBinaryAssetsFile3(reader, 0);
    case 4: return scene->loadBinaryAssetsFile4(reader, 0);
    default: return false;
    }
}

std::string saveScene() {
    ByteWriter writer;
    AssetInstanceScene* scene = entity->getDefaultInstanceScene();
    check(scene->saveBinaryAssetsFileVer(writer, scene->getAssetList()));
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), static_cast<size_t>(writer.getBufferSize()));
}

// The instances a saving keeps: those with GUIDs of two characters or more.
int savedInstances() {
    int n = 0;
    for (const auto& [key, list] : entity->getDefaultInstanceScene()->getAssetList())
        for (const ref_ptr<AssetInstance>& instance : list)
            if (instance->getGUID().size() >= 2) ++n;
    return n;
}

void reset() {
    entity->getDefaultInstanceScene()->clearAllAssets();
    entity->getAssetBaseManager()->clearAllAssetDefinitions();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    asset_definition_fuzzing::initialise();
    entity = new AssetEntity();
    entity->ref();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset();
    const bool read = readFile(std::string(reinterpret_cast<const char*>(data), size));
    if (read) {
        const int kept = savedInstances();
        const std::string saved = saveScene();
        reset();
        check(readFile(saved));
        check(entity->getDefaultInstanceScene()->getNumRegisteredAssetInstances() == kept);
        const std::string again = saveScene();
        reset();
        check(readFile(again));
        check(saveScene() == again);
    }
    reset();
    return 0;
}
