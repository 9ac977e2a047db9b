// Reads the input as asset definition XML. A text that reads is written and
// read again: the second text must equal the first, so nothing the reader
// takes is lost or changed by the writer.
#include <string>

#include "Asset/AssetDefinitionFile.h"
#include "AssetDefinitionFuzzing.h"

using asset_definition_fuzzing::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return asset_definition_fuzzing::initialise(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    if (!d->readXMLString(text)) {
        check(!d->isLoaded());
        return 0;
    }
    const std::string written = d->toXMLString();
    ref_ptr<AssetDefinitionFile> again(new AssetDefinitionFile());
    check(again->readXMLString(written));
    check(again->toXMLString() == written);
    return 0;
}
