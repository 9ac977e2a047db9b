// A box-shaped grid of 16-bit light values at a position, as the terrain keeps
// them for lighting what moves through a region. A plain record: users read
// and write the members directly; the record format is what read and write
// agree on.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"

class ByteReader;
class ByteWriter;

class IlluminationBound {
public:
    IlluminationBound() = default;
    virtual ~IlluminationBound() = default;

    bool hasCells() const { return !cells_.empty(); }
    uint32_t getCellCount() const { return static_cast<uint32_t>(nx_) * ny_ * nz_; }
    // Resizes the grid; every cell becomes 0.
    void setGrid(uint8_t nx, uint8_t ny, uint8_t nz);
    uint16_t& cellAt(uint32_t x, uint32_t y, uint32_t z) { return cells_[x + nx_ * (y + ny_ * z)]; }
    uint16_t cellAt(uint32_t x, uint32_t y, uint32_t z) const { return cells_[x + nx_ * (y + ny_ * z)]; }

    // Appends position, cell size, the three counts, the cell count and the
    // cells; a bound without cells appends nothing.
    void write(ByteWriter& writer) const;
    // Reads what write appends. False, the cells left unread, when a field is
    // cut short, the cell count is not nx x ny x nz or the cells would run
    // past the end of the data; the fields read so far are kept.
    bool read(ByteReader& reader);

    bool operator==(const IlluminationBound& o) const {
        return position_.x == o.position_.x && position_.y == o.position_.y && position_.z == o.position_.z &&
               cell_size_ == o.cell_size_ && nx_ == o.nx_ && ny_ == o.ny_ && nz_ == o.nz_ && cells_ == o.cells_;
    }

    Point3D position_{0.0f, 0.0f, 0.0f};
    // World size of one cell.
    float cell_size_ = 0.0f;
    uint8_t nx_ = 0;
    uint8_t ny_ = 0;
    uint8_t nz_ = 0;
    std::vector<uint16_t> cells_;
};
