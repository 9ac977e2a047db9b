// Parses the input as an asset definition list (no IO engine, so no file is
// looked up). A list that parses is written again and must parse back to the
// same text.
#include <string>

#include "Asset/AssetDefinitionListFile.h"
#include "AssetDefinitionFuzzing.h"

using asset_definition_fuzzing::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return asset_definition_fuzzing::initialise(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ref_ptr<AssetDefinitionListFile> list(new AssetDefinitionListFile());
    if (!list->parse(text)) {
        check(list->getAssetDefinitions().empty());
        return 0;
    }
    const std::string written = list->serialize();
    ref_ptr<AssetDefinitionListFile> back(new AssetDefinitionListFile());
    check(back->parse(written));
    check(back->serialize() == written);
    return 0;
}
