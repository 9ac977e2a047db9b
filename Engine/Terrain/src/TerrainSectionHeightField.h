// A heightfield whose samples live in a terrain section database: the
// finest level of its pyramid, row after row. The database's size is fixed,
// so the grid cannot be resized. Reads of sections not in memory give the
// database's stand-in value unless it blocks on uncached sections.
#pragma once

#include <memory>

#include "Graphics/AbstractHeightField.h"
#include "Terrain/TerrainSectionDatabase.h"

template <>
class HeightFieldT<TerrainSectionDatabase> : public AbstractHeightField {
public:
    explicit HeightFieldT(int gridWidth = TerrainSectionDatabase::kGridWidth);

    TerrainSectionDatabase& getDatabase() { return *database_; }
    const TerrainSectionDatabase& getDatabase() const { return *database_; }

    // Only the database's own size is accepted; another is refused, logged.
    bool resize(uint32_t width, uint32_t height) override;
    // Brings the sample's section in and marks it changed, so it is written back; logged when it cannot be read.
    void setHeightAt(uint32_t column, uint32_t row, float value) override;
    float getHeightAt(uint32_t column, uint32_t row) const override;
    float* getDataAt(size_t index) override { return &(*database_)[static_cast<int>(index)]; }
    const float* getDataAt(size_t index) const override { return &(*database_)[static_cast<int>(index)]; }

private:
    // Held by pointer: reading a sample may bring its section into memory.
    std::unique_ptr<TerrainSectionDatabase> database_;
};
