/*
 * Sizes a light grid and moves it to and from a byte record; read takes the fields in the order
 * write appends them, so the two must change together.
 */
#include "Renderer/IlluminationBound.h"

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

namespace {

constexpr uint32_t kCellBytes = 2;

}  // namespace

void IlluminationBound::setGrid(uint8_t nx, uint8_t ny, uint8_t nz) {
    nx_ = nx;
    ny_ = ny;
    nz_ = nz;
    cells_.assign(getCellCount(), 0);
}

void IlluminationBound::write(ByteWriter& writer) const {
    // An empty bound leaves no trace in the data, so the caller of read must know by other means
    // whether a record follows.
    if (cells_.empty()) return;
    writer.writePoint3D(position_);
    writer.writeFloat(cell_size_);
    writer.writeBYTE(nx_);
    writer.writeBYTE(ny_);
    writer.writeBYTE(nz_);
    writer.writeInt(static_cast<uint32_t>(cells_.size()));
    for (uint16_t c : cells_) writer.writeWORD(c);
}

bool IlluminationBound::read(ByteReader& reader) {
    if (!reader.readPoint3D(position_) || !reader.readFloat(cell_size_) || !reader.readBYTE(nx_) ||
        !reader.readBYTE(ny_) || !reader.readBYTE(nz_)) {
        return false;
    }
    uint32_t count = 0;
    // A 2 by 3 by 4 grid must carry a count of 24.
    if (!reader.readInt(count) || count != getCellCount()) return false;
    // The count is checked against the bytes left before anything is allocated.
    if (static_cast<uint64_t>(count) * kCellBytes > reader.getRemainingSize()) return false;
    cells_.resize(count);
    return count == 0 || reader.read16(cells_.data(), kCellBytes, count);
}
