#include "Korvane/components/AssetVolumeDef.h"

#include <cstdio>
#include <cstring>

#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Core/Kernel/Log.h"

namespace {

uint32_t pathHash(const std::string& path) {
    return oneAtATimeHash(reinterpret_cast<const uint8_t*>(path.data()), static_cast<uint32_t>(path.size()), 0);
}

bool readPoints(ByteReader& in, std::vector<VolumePoint>& out) {
    int32_t count = 0;
    if (!in.readInt(count) || count < 0 || static_cast<uint64_t>(count) * sizeof(VolumePoint) > in.getRemainingSize()) {
        return false;
    }
    out.resize(static_cast<size_t>(count));
    return count == 0 || in.read32(out.data(), sizeof(VolumePoint), static_cast<uint32_t>(count));
}

void writePoints(ByteWriter& out, const std::vector<VolumePoint>& points) {
    out.writeInt(static_cast<int32_t>(points.size()));
    if (!points.empty()) out.write32(points.data(), static_cast<uint32_t>(points.size() * sizeof(VolumePoint)));
}

}  // namespace

std::string AssetVolumeDef::getCachePath(const std::string& modelFile, float scale) {
    const size_t slash = modelFile.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? modelFile : modelFile.substr(slash + 1);
    int32_t bits = 0;
    std::memcpy(&bits, &scale, sizeof bits);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "_%d.ave", bits);
    return IO_PMEDIA_PREFIX + "physic/" + name + suffix;
}

void AssetVolumeDef::write(ByteWriter& out, const std::string& modelFile) const {
    out.writeBufferValidate(kTypeName, kVersion);
    out.writeFloat(density);
    out.writeInt(pathHash(modelFile));
    out.writeInt(static_cast<int32_t>(meshes.size()));
    for (const MeshVolume& mesh : meshes) {
        writePoints(out, mesh.volume);
        writePoints(out, mesh.boundary);
    }
}

bool AssetVolumeDef::read(ByteReader& in, const std::string& modelFile, const std::string& source) {
    if (in.validateBuffer(kTypeName, kVersion) != HEADER_VALID) {
        LOG_ERROR(Log::LOADING,
                  "fluid volume " + source + " refused: not an \"AVE\" file of version " + std::to_string(kVersion));
        return false;
    }
    float readDensity = 0.0f;
    uint32_t hash = 0;
    int32_t count = 0;
    if (!in.readFloat(readDensity) || !in.readInt(hash) || !in.readInt(count)) {
        LOG_ERROR(Log::LOADING, "fluid volume " + source + " refused: it is cut short");
        return false;
    }
    if (hash != pathHash(modelFile)) {
        LOG_INFO(Log::LOADING, "fluid volume " + source + " was sampled from another model than " + modelFile);
        return false;
    }
    // Each mesh takes at least its two counts.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxMeshes ||
        static_cast<uint64_t>(count) * 8 > in.getRemainingSize()) {
        LOG_ERROR(Log::LOADING, "fluid volume " + source + " refused: it announces " + std::to_string(count) +
                                    " meshes in " + std::to_string(in.getRemainingSize()) + " bytes");
        return false;
    }
    std::vector<MeshVolume> read(static_cast<size_t>(count));
    for (MeshVolume& mesh : read) {
        if (!readPoints(in, mesh.volume) || !readPoints(in, mesh.boundary)) {
            LOG_ERROR(Log::LOADING, "fluid volume " + source + " refused: a point list runs past the end");
            return false;
        }
    }
    meshes.swap(read);
    density = readDensity;
    return true;
}

bool AssetVolumeDef::loadCache(const std::string& modelFile, float scale) {
    IOEngine* io = IOEngine::getInstance();
    const std::string cache = getCachePath(modelFile, scale);
    if (io == nullptr || !io->doesFileExist(cache)) return false;
    if (io->getLastFileWriteTime(modelFile) > io->getLastFileWriteTime(cache)) return false;
    ByteReader reader;
    if (io->readEntireFileBlocking(cache, reader) != IOSTATUS_OK) return false;
    AssetVolumeDef loaded;
    if (!loaded.read(reader, modelFile, cache)) return false;
    // Sampled at another density: it is sampled again.
    if (loaded.density != kDensity) return false;
    *this = loaded;
    return true;
}

bool AssetVolumeDef::saveCache(const std::string& modelFile, float scale) const {
    IOEngine* io = IOEngine::getInstance();
    const std::string cache = getCachePath(modelFile, scale);
    ByteWriter out;
    write(out, modelFile);
    if (io == nullptr) return false;
    if (!io->doesFileExist(IO_PMEDIA_PREFIX + "physic/")) {
        io->createDirectory(IO_PMEDIA_PREFIX);
        io->createDirectory(IO_PMEDIA_PREFIX + "physic/");
    }
    if (io->writeEntireFileBlocking(cache, out) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "fluid volume cache " + cache + " could not be written");
        return false;
    }
    return true;
}
