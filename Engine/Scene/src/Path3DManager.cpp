/*
 * Keeps a map of paths by name and moves it to and from path files. Loading tries the current
 * record first and, if that is refused, reads the file again as plain bytes and picks an older
 * layout by the identifier at its front. Each layout ends in readPathRecords, which adds one path
 * per record to those already in the map. Writing produces the current layout alone, with fields
 * in the order readPathRecord takes them, so the two must change together.
 */
#include "Scene/Path3DManager.h"

#include <cstring>
#include <memory>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace {
constexpr const char* kCurrentIdentifier = "PATH_ID";
constexpr int32_t kCurrentVersion = 1;
constexpr const char* kCdIdentifier = "CD001";
constexpr const char* kXboxIdentifier = "XBOX_001";
// The part of a point that both layouts share; user bytes and the string id come on top.
constexpr uint32_t kPointBytes = 16;  // x, y, z and time

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A zero-terminated string wholly inside the data; false when the data ends first.
bool readTerminated(ByteReader& reader, std::string& out) {
    const uint32_t remaining = reader.getRemainingSize();
    // The terminator is looked for before readString runs, so a string cut off by the end of the
    // data is refused with nothing consumed. A lone zero byte passes as an empty string.
    if (remaining == 0 || !std::memchr(reader.getCurrentPtr(), 0, remaining)) return false;
    return reader.readString(out);
}

// A buffer of the given size filled from the data; null when the data holds fewer bytes.
std::unique_ptr<char[]> readBlock(ByteReader& reader, int32_t size) {
    if (size <= 0) return nullptr;
    if (static_cast<uint32_t>(size) > reader.getRemainingSize()) return nullptr;
    std::unique_ptr<char[]> block(new char[static_cast<size_t>(size)]);
    reader.read8(block.get(), 1, static_cast<uint32_t>(size));
    return block;
}
}  // namespace

Path3DManager::Path3DManager() = default;

Path3DManager::~Path3DManager() { clearPaths(); }

std::vector<std::string> Path3DManager::getPathNames() const {
    std::vector<std::string> names;
    names.reserve(paths_.size());
    for (const auto& entry : paths_) names.push_back(entry.first);
    return names;
}

ref_ptr<Path> Path3DManager::getPath(const std::string& name) const {
    const auto it = paths_.find(name);
    // The caller shares the path with the map, so its edits show up in the next file written; an
    // unknown name gives a null reference.
    return it == paths_.end() ? ref_ptr<Path>() : it->second;
}

bool Path3DManager::createPath(const std::string& name) {
    if (paths_.count(name) != 0) return false;
    ref_ptr<Path> path(new Path());
    path->setName(name);
    paths_[name] = path;
    return true;
}

bool Path3DManager::deletePath(const std::string& name) { return paths_.erase(name) != 0; }

void Path3DManager::clearPaths() { paths_.clear(); }

bool Path3DManager::loadPath3DFile(const std::string& fileName) {
    // A refusal here logs nothing, since the file may still be in one of the older layouts tried
    // below.
    if (readNewVersion(fileName)) return true;
    IOEngine* io = IOEngine::getInstance();
    std::string content;
    if (!io || io->readEntireFileBlocking(fileName, content) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "path file " + fileName + " cannot be read");
        return false;
    }
    if (content.empty() || content == "0") {
        LOG_ERROR(Log::LOADING, "path file " + fileName + " holds no paths");
        return false;
    }
    ByteReader reader(content.data(), static_cast<uint32_t>(content.size()), false);
    std::string identifier;
    reader.readString(identifier);
    // Both older identifiers lead to the same record layout, without string ids. The result is
    // true even when the records are cut short; the paths read up to there stay in the map.
    if (equalsIgnoringCase(identifier, kCdIdentifier)) {
        int32_t count = 0;
        reader.readInt(count);
        readPathRecords(reader, count, Layout::Old, fileName);
        return true;
    }
    if (equalsIgnoringCase(identifier, kXboxIdentifier)) return loadXboxCompatPath3DFile(fileName);
    LOG_ERROR(Log::LOADING, "path file " + fileName + " is of no known layout");
    return false;
}

bool Path3DManager::readNewVersion(const std::string& fileName) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    ByteReader reader;
    if (io->readEntireFileBlocking(fileName, reader) != IOSTATUS_OK) return false;
    const HeaderValidateResult header = reader.validateBuffer(kCurrentIdentifier, kCurrentVersion);
    // These checks come before any record is read, so a file of another layout leaves the map as
    // it was for the next attempt.
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM) return false;
    if (reader.getValidatedVersion() != kCurrentVersion) return false;
    if (!deserializeV1(reader)) return false;
    return true;
}

bool Path3DManager::deserializeV1(ByteReader& reader) {
    uint32_t count = 0;
    reader.readInt(count);
    readPathRecords(reader, count, Layout::Current, "");
    return true;
}

bool Path3DManager::loadXboxCompatPath3DFile(const std::string& fileName) {
    IOEngine* io = IOEngine::getInstance();
    std::string content;
    if (!io || io->readEntireFileBlocking(fileName, content) != IOSTATUS_OK) return false;
    ByteReader reader(content.data(), static_cast<uint32_t>(content.size()), false);
    std::string identifier;
    reader.readString(identifier);
    int32_t count = 0;
    reader.readInt(count);
    readPathRecords(reader, count, Layout::Old, fileName);
    return true;
}

void Path3DManager::readPathRecords(ByteReader& reader, int64_t count, Layout layout, const std::string& fileName) {
    // The 64-bit count holds the unsigned count of the current layout and the signed one of the
    // older layouts alike; a negative count reads nothing.
    for (int64_t i = 0; i < count; ++i) {
        if (!readPathRecord(reader, layout)) {
            LOG_WARNING(Log::LOADING, "path file " + fileName + " is cut short: " + std::to_string(i) + " of " +
                                          std::to_string(count) + " paths read");
            // Records carry no length of their own, so after a failed one there is no telling
            // where the next begins.
            return;
        }
    }
}

bool Path3DManager::readPathRecord(ByteReader& reader, Layout layout) {
    std::string name;
    if (!readTerminated(reader, name)) return false;
    int32_t points = 0, userSize = 0, pointUserSize = 0;
    if (!reader.readInt(points) || !reader.readInt(userSize) || !reader.readInt(pointUserSize)) return false;
    // Negative values must go before the casts below, which would turn them into huge unsigned
    // numbers.
    if (points < 0 || userSize < 0 || pointUserSize < 0) return false;
    // Every point needs its fixed bytes (and its id's terminator) before
    // anything is allocated for it, so a lying count allocates nothing.
    const uint64_t perPoint = uint64_t(kPointBytes) + uint64_t(pointUserSize) + (layout == Layout::Current ? 1 : 0);
    // In the current layout, 10 points with 8 user bytes each and 20 bytes for the path need 20 +
    // 10 * (16 + 8 + 1) = 270 bytes. With counts below 2^31 the 64-bit product cannot wrap.
    if (uint64_t(userSize) + perPoint * uint64_t(points) > reader.getRemainingSize()) return false;

    ref_ptr<Path> path(new Path());
    path->setUserDataSize(userSize);
    path->setPointUserDataSize(pointUserSize);
    // release() hands the buffer to the path, which frees it as an array; readBlock allocates it
    // with new[] to match.
    if (userSize > 0) path->addUserData(readBlock(reader, userSize).release());
    for (int32_t i = 0; i < points; ++i) {
        Point3D position;
        float time = 0.0f;
        std::string id;
        if (!reader.readPoint3D(position) || !reader.readFloat(time)) return false;
        // The check above counted one byte per id. Longer ids eat into the bytes meant for later
        // points, so each string and block is checked again as it is read.
        if (layout == Layout::Current && !readTerminated(reader, id)) return false;
        std::unique_ptr<char[]> block;
        if (pointUserSize > 0) {
            block = readBlock(reader, pointUserSize);
            if (!block) return false;
        }
        // The point goes in first, so that index i exists when its bytes are attached.
        path->addControlPoint(position, time, id);
        path->addPointUserData(i, block.release());
    }
    while (paths_.count(name) != 0) name += "_";
    // Entered last, so a record that fails midway adds nothing. A taken name grows underscores: a
    // second "door" becomes "door_", a third "door__".
    paths_[name] = path;
    return true;
}

bool Path3DManager::writePath3DFile(const std::string& fileName) {
    ByteWriter writer;
    writer.writeBufferValidate(kCurrentIdentifier, kCurrentVersion);
    writer.writeInt(static_cast<uint32_t>(paths_.size()));
    for (const auto& [name, path] : paths_) {
        // The map key is written, not the path's own name.
        writer.writeString(name);
        const int32_t points = path->getNumControlPoints();
        // A size without a buffer is written as 0, or the reader would expect bytes that do not
        // follow.
        const int32_t userSize = path->getUserData() ? path->getUserDataSize() : 0;
        const int32_t pointUserSize = path->getPointUserDataSize();
        writer.writeInt(points);
        writer.writeInt(userSize);
        writer.writeInt(pointUserSize);
        if (userSize > 0) writer.write8(path->getUserData(), static_cast<uint32_t>(userSize));
        // A point without its own bytes writes zeros, so every record holds
        // the size the reader expects; they are made only when a point needs
        // them, since a path without points may name any size.
        std::vector<char> zeros;
        for (int32_t i = 0; i < points; ++i) {
            writer.writePoint3D(path->getControlPoint(i));
            writer.writeFloat(path->getControlTime(i));
            writer.writeString(path->getStringId(i));
            if (pointUserSize > 0) {
                // A point that had no bytes comes back from the file with a zero-filled block
                // instead of null.
                const char* block = path->getPointUserData(i);
                if (!block) {
                    if (zeros.empty()) zeros.assign(static_cast<size_t>(pointUserSize), 0);
                    block = zeros.data();
                }
                writer.write8(block, static_cast<uint32_t>(pointUserSize));
            }
        }
    }
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(fileName, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "path file " + fileName + " cannot be written");
        return false;
    }
    return true;
}
