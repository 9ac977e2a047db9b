// Reads the input as an asset lighting file for an instance without models:
// whatever the records claim, the reading stays inside the input.
#include <cstdint>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Asset/AssetLightingFile.h"
#include "AssetDefinitionFuzzing.h"
#include "Kernel/ByteReader.h"

namespace {
const int initialised = asset_definition_fuzzing::initialise();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)initialised;
    static const std::vector<ref_ptr<AssetInstance>> instances{
        ref_ptr<AssetInstance>(new AssetInstance(nullptr, matrix_t(), "lamp-1"))};
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    AssetLightingFile::readAssetLighting(instances, reader);
    return 0;
}
