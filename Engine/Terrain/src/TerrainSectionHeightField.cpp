/*
 * Presents level 0 of a section database as a square height grid. Callers pass column then row,
 * while the database takes row then column, so each access swaps them. A write fetches the
 * section, stores the value and then reports the section as changed; a read goes straight to the
 * database.
 */
#include "Terrain/TerrainSectionHeightField.h"

#include <string>

#include "Kernel/Log.h"

HeightFieldT<TerrainSectionDatabase>::HeightFieldT(int gridWidth)
    : database_(std::make_unique<TerrainSectionDatabase>(gridWidth)) {
    // The size comes from the database, not from the argument, so the grid and its storage agree.
    const auto side = static_cast<uint32_t>(database_->getGridWidth());
    setSize(side, side);
}

bool HeightFieldT<TerrainSectionDatabase>::resize(uint32_t width, uint32_t height) {
    const auto side = static_cast<uint32_t>(database_->getGridWidth());
    if (width == side && height == side) return true;
    LOG_ERROR(Log::LOADING, "a section database heightfield is " + std::to_string(side) + " samples a side; " +
                                std::to_string(width) + " x " + std::to_string(height) + " is refused");
    return false;
}

void HeightFieldT<TerrainSectionDatabase>::setHeightAt(uint32_t column, uint32_t row, float value) {
    // Writes outside the grid are dropped without a log entry.
    if (column >= getWidth() || row >= getHeight()) return;
    const int r = static_cast<int>(row), c = static_cast<int>(column);
    // A write must not land in the stand-in value: the section is brought in first.
    void* sample = database_->getPosDataPtr(r, c, 0, TerrainSectionDatabase::HEIGHTS, true);
    if (sample == nullptr) {
        LOG_ERROR(Log::LOADING, "the height at column " + std::to_string(column) + ", row " + std::to_string(row) +
                                    " cannot be written: its section is not in memory");
        return;
    }
    *static_cast<float*>(sample) = value;
    database_->sectionChangedData(database_->getSectionID(r, c, 0), TerrainSectionDatabase::HEIGHTS);
}

float HeightFieldT<TerrainSectionDatabase>::getHeightAt(uint32_t column, uint32_t row) const {
    // Outside the grid the height is 0.
    if (column >= getWidth() || row >= getHeight()) return 0.0f;
    return database_->getHeight(static_cast<int>(row), static_cast<int>(column), 0);
}
