// Reads the input as a whole decal file, by its first word the older raw
// container or a "BIN_DECALS" one, as the terrain does; every decal read must
// have a description whose strip test can be asked, and all are deleted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Graphics/DecalObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 4 || size > (1u << 24)) return 0;
    int32_t first = 0;
    std::memcpy(&first, data, 4);
    std::vector<std::string> textures;
    std::vector<DecalObject*> decals;
    if (first < DecalObject::kFirstVersionedContainer) {
        decals =
            DecalObject::createDecalsFromData(reinterpret_cast<const char*>(data), static_cast<int>(size), textures);
    } else {
        ByteReader reader(data, static_cast<uint32_t>(size), false);
        int version = 0;
        DecalObject::createDecalsFromReader(reader, textures, decals, version);
    }
    for (DecalObject* decal : decals) {
        float height = 0.0f;
        decal->contains(0.0f, 0.0f, height);
        delete decal;
    }
    return 0;
}
