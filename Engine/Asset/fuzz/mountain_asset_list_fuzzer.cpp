// Parses the input as a mountain asset list. A list that parses is written
// again: the writing must parse to the same list, and write the same text.
#include <cstdint>
#include <string>

#include "Asset/MountainAssetListFile.h"
#include "AssetDefinitionFuzzing.h"

using asset_definition_fuzzing::check;

namespace {
const int initialised = asset_definition_fuzzing::initialise();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)initialised;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool allowVersion0 : {false, true}) {
        ref_ptr<MountainAssetListFile> list(new MountainAssetListFile());
        if (!list->parse(text, allowVersion0)) continue;
        const std::string written = list->serialize();
        ref_ptr<MountainAssetListFile> again(new MountainAssetListFile());
        check(again->parse(written));
        check(again->serialize() == written);
        check(again->getDefinitionPaths() == list->getDefinitionPaths());
    }
    return 0;
}
