// A package header and directory of any content must be accepted only when
// every entry lies inside the data, and read without fault either way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FileIO/FilePackager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t count = 0, total = 0, start = 0;
    if (!FilePackager::checkPackageFileFromData(data, static_cast<uint32_t>(size), count, total, start)) return 0;
    if (start < FilePackager::PACKAGE_HEADER_SIZE || start > size) return 0;
    std::vector<PackageDirectoryEntry> entries;
    if (!FilePackager::parseDirectory(data + FilePackager::PACKAGE_HEADER_SIZE,
                                      start - FilePackager::PACKAGE_HEADER_SIZE, count, start, size, entries)) {
        return 0;
    }
    uint64_t end = start;
    for (const PackageDirectoryEntry& e : entries) end += e.size;
    if (end > size || entries.size() != count) std::abort();
    return 0;
}
