// Any bytes as an environment-map item list: the reader either refuses them
// or hands back entries whose names stay inside the media folder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Graphics/gfx/EnvironmentMapEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    std::vector<EnvironmentMapEngine::ListEntry> entries;
    if (!EnvironmentMapEngine::readList(reader, entries)) {
        if (!entries.empty()) __builtin_trap();
        return 0;
    }
    for (const auto& e : entries) {
        if (!EnvironmentMapEngine::isPlainRelativeName(e.name)) __builtin_trap();
    }
    return 0;
}
