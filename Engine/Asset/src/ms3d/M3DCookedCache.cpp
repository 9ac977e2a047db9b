/*
 * Names, writes and checks the cooked copies of source meshes. The name is derived from source
 * path, scale and flags; the record stored in a copy is read back and compared with the current
 * size and write time of the source to decide whether the copy still holds.
 */
#include "Asset/ms3d/M3DCookedCache.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace {
// A mesh, cache or baked record addressed by a 32-bit byte reader; larger than this is no file of ours.
constexpr uint64_t kMaxMeshFileBytes = uint64_t{256} << 20;

// Part of each cooked file name, so a different seed would leave existing copies unfound.
constexpr uint32_t kPathHashSeed = 0x6D336463u;
const char* const kCookedFolder = "pmedia:/meshes/";

std::string normalisedPath(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

// Models/Rock.obj with scale 2 and flags 3 becomes pmedia:/meshes/Rock.obj.1073741824.3, then the
// path hash and .m3d. The hash keeps equally named files from different folders apart.
std::string cookedCopyPath(const std::string& sourcePath, float scale, M3DLoadingFlags flags) {
    const size_t cut = sourcePath.find_last_of("/\\");
    std::string name = kCookedFolder + (cut == std::string::npos ? sourcePath : sourcePath.substr(cut + 1));
    if (scale != 1.0f) {
        // The bit pattern names the scale exactly, where decimal text could round two scales to
        // one name.
        int32_t bits;
        std::memcpy(&bits, &scale, 4);
        // Appended piece by piece: GCC 12 warns falsely about a temporary "." + string here.
        name += '.';
        name += std::to_string(bits);
    }
    if (flags != 0) {
        name += '.';
        name += std::to_string(flags);
    }
    const std::string key = normalisedPath(sourcePath);
    char hash[9];
    std::snprintf(
        hash, sizeof hash, "%08x",
        oneAtATimeHash(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(key.size()), kPathHashSeed));
    return name + "." + hash + ".m3d";
}

// A write time of zero is taken as no source, and out is then left alone.
bool describeCookedSource(const std::string& sourcePath, CookedSourceRecord& out) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    const uint64_t stamp = io->getLastFileWriteTime(sourcePath);
    if (stamp == 0) return false;
    out.path = io->getNativeFilePath(sourcePath, true);
    out.size = io->getFileSize(sourcePath);
    out.stamp = stamp;
    return true;
}

bool readCookedSourceRecord(const std::string& cookedPath, CookedSourceRecord& out) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    uint8_t* bytes = nullptr;
    uint64_t count = 0;
    if (io->readEntireFileBlocking(cookedPath, bytes, count, nullptr, kMaxMeshFileBytes) != IOSTATUS_OK ||
        count > 0xFFFFFFFFull) {
        // No reader exists yet on this path, so the buffer is freed by hand.
        delete[] bytes;
        return false;
    }
    ByteReader reader(bytes, static_cast<uint32_t>(count), true);
    int32_t version = 0;
    uint32_t length = 0;
    // The version must match exactly, and the length is checked against what remains before it is
    // used to skip the block in front of the record.
    if (reader.validateBufferAnyVersion(kCookedM3DTypeName, version) != HEADER_VALID || version != kCookedM3DVersion ||
        !reader.readDWORD(length) || length > reader.getRemainingSize()) {
        return false;
    }
    reader.setIter(reader.getIter() + length);
    // Filled locally so that a truncated record leaves out untouched. The scale is read only to
    // step over it.
    CookedSourceRecord record;
    float scale = 0.0f;
    if (!reader.readULONGLONG(record.stamp) || !reader.readFloat(scale) || !m3dio::readCString(reader, record.path) ||
        !reader.readULONGLONG(record.size)) {
        return false;
    }
    out = record;
    return true;
}

// Without a source, or with importing disabled, the copy is accepted as it is. Otherwise size and
// stamp must both be equal; an older stamp fails just like a newer one, and the path is not
// compared.
bool cookedCopyMatches(const CookedSourceRecord& recorded, bool sourceExists, const CookedSourceRecord& current,
                       bool importDisabled) {
    if (!sourceExists || importDisabled) return true;
    return recorded.size == current.size && recorded.stamp == current.stamp;
}

bool writeCookedCopy(const std::string& path, const ByteWriter& bytes) {
    IOEngine* io = IOEngine::getInstance();
    // The file engine's whole-file write goes through a temporary file that is
    // renamed over the target, so a reader never meets half a copy.
    if (io) io->createFoldersFor(path);
    // A missing engine is reported through the same failure path as a failed write.
    const IOStatus status = io ? io->writeEntireFileBlocking(path, bytes) : IOSTATUS_FAILED;
    if (status != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "cooked mesh \"" + path + "\" not written (status " + Log::int2Str(status) + ")");
        return false;
    }
    LOG_INFO(Log::LOADING, "cooked mesh \"" + path + "\" written");
    return true;
}
