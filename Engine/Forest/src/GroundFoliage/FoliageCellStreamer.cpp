/*
 * Fills one cell's locked vertex buffer in stages that pass their progress on through two members.
 * write_ is non-null while the buffer is locked, and decoded_ turns true once the last vertex has
 * been stored. The destructor resets a cell that did not reach READY, so a load dropped at an
 * earlier stage also ends as NOT_LOADED.
 */
#include "Forest/GroundFoliage/FoliageCellStreamer.h"

#include <vector>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Forest/GroundFoliage/GroundFoliage.h"

namespace {
// Streaming versions below this one are big-endian.
constexpr uint32_t kLittleEndianVersion = 4;
}  // namespace

FoliageCellStreamer::FoliageCellStreamer(FoliageCell* cell, IOFileHandleType* file, uint32_t version)
    : OneShotLoader("FoliageCellStreamer", true, 1, kPriority), cell_(cell), file_(file), version_(version) {
    // LOADING keeps UpdateFromCamera from queuing a second streamer for this cell.
    cell_->state_ = FoliageCell::LOADING;
    cell_->vertex_buffer_ = GroundFoliage::createFoliageVertexbuffer(cell_->plant_count_);
    if (cell_->vertex_buffer_)
        write_ = static_cast<uint8_t*>(cell_->vertex_buffer_->LockVertices("FoliageCellStreamer"));
}

FoliageCellStreamer::~FoliageCellStreamer() {
    if (cell_->state_ != FoliageCell::READY) {
        // A non-null write_ means contextUnlocking has not run, so the lock is still held.
        if (write_ != nullptr && cell_->vertex_buffer_) cell_->vertex_buffer_->UnlockVertices();
        cell_->vertex_buffer_ = nullptr;
        cell_->state_ = FoliageCell::NOT_LOADED;
    }
}

void FoliageCellStreamer::streamedIOLoading() {
    IOEngine* io = IOEngine::getInstance();
    if (write_ == nullptr || io == nullptr) return;
    const uint64_t bytes = static_cast<uint64_t>(cell_->plant_count_) * FoliageInstance::kPlantBytes;
    std::vector<uint8_t> block(bytes);
    uint64_t read = 0;
    if (!io->setFilePointer(file_, IOMOVE_BEGIN, cell_->data_offset_) ||
        io->readFileBlocking(file_, block.data(), bytes, read) != IOSTATUS_OK || read != bytes) {
        LOG_ERROR(Log::LOADING, "ground foliage: a cell's " + std::to_string(bytes) + " bytes at " +
                                    std::to_string(cell_->data_offset_) + " could not be read (" +
                                    std::to_string(read) + " came)");
        return;
    }
    ByteReader reader(block.data(), static_cast<uint32_t>(bytes), false);
    // The swap matters for the 16-bit position and light values; the corner and texture values are
    // single bytes.
    reader.enableEndianSwap(version_ < kLittleEndianVersion);
    const uint32_t vertices = static_cast<uint32_t>(cell_->plant_count_) * FoliageInstance::kVerticesPerPlant;
    for (uint32_t v = 0; v < vertices; ++v) {
        // A vertex is four shorts and four bytes, 12 in all, so vertex 5 starts at write_ + 60.
        uint8_t* out = write_ + static_cast<size_t>(v) * FoliageInstance::kVertexBytes;
        if (!reader.read16(out, 2, 4) || !reader.read8(out + 8, 1, 4)) return;
    }
    decoded_ = true;
}

void FoliageCellStreamer::contextUnlocking() {
    if (write_ == nullptr) return;
    cell_->vertex_buffer_->UnlockVertices();
    write_ = nullptr;
    if (!decoded_) {
        // The cell stays unloaded, with nothing half-read to draw.
        cell_->vertex_buffer_ = nullptr;
        cell_->state_ = FoliageCell::NOT_LOADED;
        return;
    }
    cell_->vertex_buffer_->Upload(false);
    cell_->state_ = FoliageCell::READY;
}
