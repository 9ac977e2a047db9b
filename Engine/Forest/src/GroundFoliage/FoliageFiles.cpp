// Foliage files: versions 0 to 2 hold every cell's vertices after the grid;
// versions 3 (big-endian) and 4 (little-endian) hold a directory of cells with
// the offsets of their vertex data, read later cell by cell. Every count,
// size and offset is checked against the file before anything is allocated
// or read; a refused file leaves no grid and no open handle.
#include <cstring>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Forest/GroundFoliage/GroundFoliage.h"

namespace {

constexpr uint32_t kLastDataVersion = 2;
constexpr uint32_t kBigEndianStreamVersion = 3;
// W and S, and per cell the bounds (28), the plant count and the offset.
constexpr uint32_t kDirectoryFixedBytes = 8;
constexpr uint32_t kDirectoryCellBytes = 36;
// Path NUL, the eight bytes of W and S and the trailing value.
constexpr uint32_t kDirectoryExtraBytes = 13;
// The bounds (28) and the plant count (4), which is the size of a cell without plants.
constexpr uint32_t kDataCellBytes = 32;
// No level needs a foliage file larger than this.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

// Reads the 28 bytes that writeBounds stores: a flag word, then the minimum and the maximum corner
// as three floats each. Only the low byte of the word counts, so 0x00000100 reads as not valid.
// When the reader runs short the cell's bounds stay unchanged.
bool readBounds(ByteReader& reader, FoliageCell& cell) {
    uint32_t word = 0;
    float v[6];
    if (!reader.readInt(word) || !reader.read32(v, 4, 6)) return false;
    cell.bounds_valid_ = (word & 0xffu) != 0;
    cell.bounds_ = AABB(Point3D(v[0], v[1], v[2]), Point3D(v[3], v[4], v[5]));
    return true;
}

void writeBounds(ByteWriter& writer, const FoliageCell& cell) {
    writer.writeInt(static_cast<uint32_t>(cell.bounds_valid_ ? 1 : 0));
    const float v[6] = {cell.bounds_.GetMin().x, cell.bounds_.GetMin().y, cell.bounds_.GetMin().z,
                        cell.bounds_.GetMax().x, cell.bounds_.GetMax().y, cell.bounds_.GetMax().z};
    writer.write32(v, sizeof v);
}

// Writes the shorts and the bytes of a vertex by separate calls, so that a byte swap in the writer
// reorders only the shorts. The caller must have seen plantsHeld above zero, because the buffer is
// used here without a test.
void writeVertices(ByteWriter& writer, const FoliageCell& cell) {
    const auto* bytes = static_cast<const uint8_t*>(cell.vertex_buffer_->getCpuVertices());
    const int vertices = cell.vertex_buffer_->GetNumVertices();
    for (int v = 0; v < vertices; ++v) {
        const uint8_t* p = bytes + static_cast<size_t>(v) * FoliageInstance::kVertexBytes;
        writer.write16(p, 8);
        writer.write8(p + 8, 4);
    }
}

// Counts from the buffer and not from plant_count_, which is already set for a streamed cell
// before its vertices arrive. The count written and the vertices written therefore agree.
int32_t plantsHeld(const FoliageCell& cell) {
    if (!cell.vertex_buffer_ || cell.vertex_buffer_->getCpuVertices() == nullptr) return 0;
    return cell.vertex_buffer_->GetNumVertices() / FoliageInstance::kVerticesPerPlant;
}

bool refuse(const std::string& path, const std::string& why) {
    LOG_ERROR(Log::LOADING, "ground foliage: " + path + " refused: " + why);
    return false;
}

}  // namespace

void GroundFoliage::loadAtlas(const std::string& path) {
    atlas_path_ = path;
    foliage_texture_ = nullptr;
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        foliage_texture_ = resources->loadTexture(path, TextureLoadDesc());
    }
}

void GroundFoliage::writeAtlasPath(ByteWriter& writer) const {
    std::string path = atlas_path_.empty() ? std::string(kDefaultAtlas) : atlas_path_;
    IOEngine* io = IOEngine::getInstance();
    if (io != nullptr && !io->isValidPrefixFileName(path)) {
        // A native path below the media folder is stored as a "media:/" path;
        // one outside it is kept as it is.
        const std::string prefixed = io->getPrefixFilePathFromNativeFilePath(path, "media:/");
        if (!prefixed.empty()) path = prefixed;
    }
    writer.writeString(path);
}

// Replaces the grid with the one in the file. The version in the header picks the path: versions
// up to 2 are read whole and get their buffers at once, while 3 and 4 keep file_ open for the
// streamers and build only the directory. On every refusal file_ is null and cells_ is empty.
bool GroundFoliage::loadFoliageFromFile(const std::string& path) {
    // Queued streamers hold pointers into cells_ and the handle in file_, so they must finish
    // before either goes away.
    finishStreaming();
    closeFile();
    freeCells();
    file_version_ = 0;
    file_name_.clear();
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr) return refuse(path, "there is no IO engine");
    file_ = io->openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (file_ == nullptr) return refuse(path, "it cannot be opened");
    file_name_ = path;
    const uint32_t headerSize = ByteReader::calculateHeaderSize(kFileType);
    std::vector<uint8_t> header(headerSize);
    uint64_t read = 0;
    int32_t version = -1;
    bool valid = io->readFileBlocking(file_, header.data(), headerSize, read) == IOSTATUS_OK && read == headerSize;
    if (valid) {
        ByteReader reader(header.data(), headerSize, false);
        const HeaderValidateResult result = reader.validateBufferAnyVersion(kFileType, version);
        valid = result == HEADER_VALID || result == HEADER_WRONG_VERSION;
    }
    if (!valid || version < 0 || version > kStreamVersion) {
        closeFile();
        file_name_.clear();
        return refuse(path,
                      valid ? "version " + std::to_string(version) + " is not known" : "it is not a foliage file");
    }
    file_version_ = static_cast<uint32_t>(version);
    if (file_version_ <= kLastDataVersion) {
        // The handle is no longer needed, and a null file_ later tells the streaming calls that
        // this grid has nothing to fetch.
        closeFile();
        file_name_.clear();
        const uint32_t size = io->getFileSize(path);
        if (size == IO_INVALID_SIZE || size > kMaxFileBytes) return refuse(path, "it is too large");
        std::string content;
        if (io->readEntireFileBlocking(path, content, kMaxFileBytes) != IOSTATUS_OK)
            return refuse(path, "it cannot be read");
        ByteReader reader(content.data(), static_cast<uint32_t>(content.size()), false);
        int32_t again = -1;
        const HeaderValidateResult result = reader.validateBufferAnyVersion(kFileType, again);
        // The file was read a second time by its path, so its version must match the first reading
        // before the cells are parsed.
        if ((result != HEADER_VALID && result != HEADER_WRONG_VERSION) || again != version) {
            return refuse(path, "its header changed while it was read");
        }
        if (!buildFoliageFromDataV2(reader)) {
            freeCells();
            return refuse(path, "its cells are damaged or cut");
        }
        return true;
    }
    if (!buildFoliageFromStreamVX(file_version_)) {
        closeFile();
        file_name_.clear();
        freeCells();
        return refuse(path, "its directory is damaged, cut or empty");
    }
    return true;
}

// Builds the grid and the cells' vertex buffers in one pass over the reader, which must stand just
// after the header. Cells with plants end READY and empty ones get no buffer. On false the grid
// may be half filled, and the caller frees it.
bool GroundFoliage::buildFoliageFromDataV2(ByteReader& reader) {
    std::string atlas = kDefaultAtlas;
    // Versions 0 and 1 carry no atlas path and use the default one.
    if (reader.getValidatedVersion() >= static_cast<int32_t>(kLastDataVersion) && !reader.readString(atlas)) {
        return false;
    }
    loadAtlas(atlas);
    int32_t w = 0, s = 0;
    if (!reader.readInt(w) || !reader.readInt(s)) return false;
    // The smallest cell record must fit the rest before the grid is made.
    if (w <= 0 || w > kMaxCellsPerSide ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(w) * kDataCellBytes > reader.getRemainingSize()) {
        return false;
    }
    if (!buildStructur(w, s)) return false;
    for (FoliageCell& cell : cells_) {
        int32_t n = 0;
        if (!readBounds(reader, cell) || !reader.readInt(n)) return false;
        if (n < 0 || n > kMaxPlantsPerCell ||
            static_cast<uint64_t>(n) * FoliageInstance::kPlantBytes > reader.getRemainingSize()) {
            return false;
        }
        cell.plant_count_ = n;
        if (n == 0) continue;
        cell.vertex_buffer_ = createFoliageVertexbuffer(n);
        if (!cell.vertex_buffer_) return false;
        auto* out = static_cast<uint8_t*>(cell.vertex_buffer_->LockVertices("GroundFoliage load"));
        const uint32_t vertices = static_cast<uint32_t>(n) * FoliageInstance::kVerticesPerPlant;
        bool whole = true;
        for (uint32_t v = 0; v < vertices && whole; ++v) {
            uint8_t* p = out + static_cast<size_t>(v) * FoliageInstance::kVertexBytes;
            whole = reader.read16(p, 2, 4) && reader.read8(p + 8, 1, 4);
        }
        // Unlocking comes before the test, so a short read does not leave the buffer locked.
        cell.vertex_buffer_->UnlockVertices();
        if (!whole) return false;
        cell.vertex_buffer_->Upload(false);
        cell.state_ = FoliageCell::READY;
    }
    return true;
}

// Builds the grid from the directory and leaves the vertices to FoliageCellStreamer. The file
// pointer must stand just after the header, where loadFoliageFromFile leaves it. A first pass over
// the cells takes counts and relative offsets; a second one, after the atlas path, turns the
// offsets into file positions.
bool GroundFoliage::buildFoliageFromStreamVX(uint32_t version) {
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr || file_ == nullptr) return false;
    const uint32_t fileSize = io->getFileSize(file_);
    const uint32_t headerSize = ByteReader::calculateHeaderSize(kFileType);
    uint8_t raw[4];
    uint64_t read = 0;
    if (fileSize == IO_INVALID_SIZE || io->readFileBlocking(file_, raw, 4, read) != IOSTATUS_OK || read != 4) {
        return false;
    }
    // The directory size is put together by hand in the version's byte order: 177 is 00 00 00 B1
    // in version 3 and B1 00 00 00 in version 4.
    const uint32_t d = version == kBigEndianStreamVersion
                           ? (uint32_t{raw[0]} << 24 | uint32_t{raw[1]} << 16 | uint32_t{raw[2]} << 8 | raw[3])
                           : (uint32_t{raw[3]} << 24 | uint32_t{raw[2]} << 16 | uint32_t{raw[1]} << 8 | raw[0]);
    // The directory must lie inside the file.
    const uint64_t dataStart = uint64_t{headerSize} + 4 + d;
    if (d < kDirectoryFixedBytes || dataStart > fileSize) return false;
    std::vector<uint8_t> block(d);
    if (io->readFileBlocking(file_, block.data(), d, read) != IOSTATUS_OK || read != d) return false;
    ByteReader reader(block.data(), d, false);
    reader.enableEndianSwap(version == kBigEndianStreamVersion);
    int32_t w = 0, s = 0;
    if (!reader.readInt(w) || !reader.readInt(s)) return false;
    // The cell table must fit what is left of the directory before the grid is made. Two cells per
    // side need 144 bytes, and a directory of 177 has 169 after W and S.
    if (w <= 0 || w > kMaxCellsPerSide ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(w) * kDirectoryCellBytes > reader.getRemainingSize()) {
        return false;
    }
    if (!buildStructur(w, s)) return false;
    uint64_t total = 0;
    for (FoliageCell& cell : cells_) {
        int32_t n = 0, offset = 0;
        if (!readBounds(reader, cell) || !reader.readInt(n) || !reader.readInt(offset)) return false;
        // A negative offset would become a huge position in the conversion to uint64_t below.
        if (n < 0 || n > kMaxPlantsPerCell || offset < 0) return false;
        cell.plant_count_ = n;
        cell.data_offset_ = offset;
        cell.state_ = FoliageCell::NOT_LOADED;
        total += static_cast<uint64_t>(n);
    }
    if (total == 0) {
        freeCells();
        return false;
    }
    std::string atlas = kDefaultAtlas;
    int32_t trailing = 0;
    if (!reader.readString(atlas) || !reader.readInt(trailing)) return false;
    loadAtlas(atlas);
    // Stored offsets count from the first byte after the trailing value, where the reader now
    // stands. A cell with offset 96 and 2 plants covers base + 96 up to base + 192.
    const uint64_t base = uint64_t{headerSize} + 4 + reader.getIter();
    for (FoliageCell& cell : cells_) {
        const uint64_t start = base + static_cast<uint64_t>(cell.data_offset_);
        const uint64_t end = start + static_cast<uint64_t>(cell.plant_count_) * FoliageInstance::kPlantBytes;
        // Every cell's vertices must lie inside the file.
        if (cell.plant_count_ > 0 && end > fileSize) return false;
        // From here on data_offset_ counts from the start of the file, as the streamer's seek
        // expects. An empty cell skipped the check above, so its start is capped at the file size.
        cell.data_offset_ = static_cast<int32_t>(std::min<uint64_t>(start, fileSize));
    }
    return true;
}

// Writes each cell's vertices directly after its count. It stores what memory holds: a cell whose
// vertices are not loaded is written with a count of zero.
bool GroundFoliage::getBufferDataV2(ByteWriter& writer) {
    writer.enableEndianSwap(true);
    writer.writeBufferValidate(kFileType, kDataVersion);
    writeAtlasPath(writer);
    writer.writeInt(cells_per_side_);
    writer.writeInt(world_size_);
    for (const FoliageCell& cell : cells_) {
        writeBounds(writer, cell);
        const int32_t n = plantsHeld(cell);
        writer.writeInt(n);
        if (n > 0) writeVertices(writer, cell);
    }
    return true;
}

// Writes the layout that buildFoliageFromStreamVX reads. Cells still on disk are loaded first,
// since their vertices have to be copied into the new file.
bool GroundFoliage::getBufferDataVX(ByteWriter& writer) {
    streamInAllCells();
    writer.writeBufferValidate(kFileType, kStreamVersion);
    ByteWriter atlas;
    writeAtlasPath(atlas);
    // Leaves out the closing NUL, which kDirectoryExtraBytes counts again. A path of 20 characters
    // and 4 cells give 20 + 144 + 13 = 177 bytes.
    const uint32_t pathLength = static_cast<uint32_t>(atlas.getBufferSize()) - 1;
    const uint32_t cells = static_cast<uint32_t>(cells_.size());
    writer.writeInt(pathLength + cells * kDirectoryCellBytes + kDirectoryExtraBytes);
    writer.writeInt(cells_per_side_);
    writer.writeInt(world_size_);
    int32_t offset = 0;
    for (const FoliageCell& cell : cells_) {
        writeBounds(writer, cell);
        // A cell whose vertices are not held is written without plants, so
        // that every offset matches the data that follows.
        const int32_t n = plantsHeld(cell);
        writer.writeInt(n);
        writer.writeInt(offset);
        // Offsets run in cell order: cells of 2, 0 and 3 plants get 0, 96 and 96, and the next one
        // gets 240.
        offset += n * FoliageInstance::kPlantBytes;
    }
    if (atlas.getBufferSize() > 0) writer.write8(atlas.getBuffer(), static_cast<uint32_t>(atlas.getBufferSize()));
    writer.writeInt(kTrailingValue);
    // This pass must keep the order and the plantsHeld test of the directory pass, or the offsets
    // would point at other cells' data.
    for (const FoliageCell& cell : cells_) {
        if (plantsHeld(cell) > 0) writeVertices(writer, cell);
    }
    return true;
}

bool GroundFoliage::saveFoliageToFile(const std::string& path) {
    if (cells_.empty()) return refuse(path, "there is no foliage grid to save");
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr) return false;
    finishStreaming();
    ByteWriter writer;
    if (!getBufferDataVX(writer)) return false;
    const bool reopen = file_ != nullptr;
    // The handle closes only after getBufferDataVX has fetched the remaining cells through it, and
    // before the write, because path may name the same file.
    closeFile();
    const bool written = io->writeEntireFileBlocking(path, writer) == IOSTATUS_OK;
    if (!written) LOG_ERROR(Log::LOADING, "ground foliage: " + path + " could not be written");
    if (!reopen) return written;
    // The file opened again is file_name_, which need not be path, and this happens even when the
    // write failed.
    file_ = io->openFile(file_name_, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    return written && file_ != nullptr;
}
