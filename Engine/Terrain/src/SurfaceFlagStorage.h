// One flag per height-field sample, kept in square tiles: a tile is one
// uniform value until a sample of it is set, then it holds a byte per sample;
// compacting turns tiles whose samples are all equal back into one value.
// A grid whose sides are not whole tiles keeps partial tiles at its far
// edges (they are stored whole), so every sample has a place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Kernel/ByteWriter.h"

template <typename T>
class SurfaceFlagStorage {
public:
    static constexpr const char* kTypeName = "SFDB";
    static constexpr int32_t kVersion = 1;

    SurfaceFlagStorage(uint32_t tileSide, uint32_t width, uint32_t height, T defaultValue)
        : tile_side_(tileSide == 0 ? 1 : tileSide),
          width_(width),
          height_(height),
          default_value_(defaultValue),
          tiles_x_((width + tile_side_ - 1) / tile_side_),
          tiles_z_((height + tile_side_ - 1) / tile_side_),
          tiles_(static_cast<size_t>(tiles_x_) * tiles_z_) {
        for (Tile& tile : tiles_) tile.value = defaultValue;
    }

    uint32_t getTileSide() const { return tile_side_; }
    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }
    size_t getTileCount() const { return tiles_.size(); }
    bool tileHasSamples(size_t tile) const { return tile < tiles_.size() && tiles_[tile].samples != nullptr; }

    // Ignored outside the grid.
    void setValue(uint32_t x, uint32_t z, T value) {
        if (x >= width_ || z >= height_) return;
        Tile& tile = tiles_[tileOf(x, z)];
        if (!tile.samples) {
            const size_t n = static_cast<size_t>(tile_side_) * tile_side_;
            tile.samples.reset(new T[n]);
            for (size_t k = 0; k < n; ++k) tile.samples[k] = tile.value;
        }
        tile.samples[inTile(x, z)] = value;
    }

    // The default value outside the grid.
    T getValue(uint32_t x, uint32_t z) const {
        if (x >= width_ || z >= height_) return default_value_;
        const Tile& tile = tiles_[tileOf(x, z)];
        return tile.samples ? tile.samples[inTile(x, z)] : tile.value;
    }

    void compact() {
        const size_t n = static_cast<size_t>(tile_side_) * tile_side_;
        for (Tile& tile : tiles_) {
            if (!tile.samples) continue;
            bool uniform = true;
            for (size_t k = 1; k < n && uniform; ++k) uniform = tile.samples[k] == tile.samples[0];
            if (!uniform) continue;
            tile.value = tile.samples[0];
            tile.samples.reset();
        }
    }

    // Header "SFDB" 1; tile side, width, height and 1; the default; per tile
    // its value and whether it holds samples; then those tiles' samples.
    void serialize(ByteWriter& writer) const {
        writer.writeBufferValidate(kTypeName, kVersion);
        writer.writeInt(tile_side_);
        writer.writeInt(width_);
        writer.writeInt(height_);
        writer.writeInt(uint32_t{1});
        writer.write8(&default_value_, sizeof(T));
        for (const Tile& tile : tiles_) {
            writer.write8(&tile.value, sizeof(T));
            writer.writeBYTE(tile.samples ? 1 : 0);
        }
        const uint32_t n = tile_side_ * tile_side_;
        for (const Tile& tile : tiles_) {
            if (tile.samples) writer.write8(tile.samples.get(), static_cast<uint32_t>(n * sizeof(T)));
        }
    }

private:
    struct Tile {
        T value{};
        std::unique_ptr<T[]> samples;
    };
    size_t tileOf(uint32_t x, uint32_t z) const {
        return static_cast<size_t>(x / tile_side_) + static_cast<size_t>(z / tile_side_) * tiles_x_;
    }
    size_t inTile(uint32_t x, uint32_t z) const {
        return static_cast<size_t>(z % tile_side_) * tile_side_ + (x % tile_side_);
    }

    uint32_t tile_side_;
    uint32_t width_;
    uint32_t height_;
    T default_value_;
    uint32_t tiles_x_;
    uint32_t tiles_z_;
    std::vector<Tile> tiles_;
};
