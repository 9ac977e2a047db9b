/*
 * Bakes the terrain's normals, occlusion and sun shadow into one RGBA texel per grid cell, and
 * rewrites the normals of a rectangle after the heights change. buildLightingMapData makes the
 * full map in memory, and the builder and the recreate call both hand its result on to a texture.
 * generateNormalMap instead writes into a locked part of an existing texture. Both ways share
 * writeNormal, so a given pair of height differences packs to the same bytes.
 */
#include "Terrain/TerrainLightingMap.h"

#include <algorithm>
#include <cstring>

#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Renderer/Texture2.h"
#include "Renderer/TextureStreamedBuilder.h"
#include "Graphics/AbstractHeightField.h"
#include "Terrain/TerrainMapFiles.h"

namespace {

constexpr uint32_t kInverseSqrtMagic = 1597463007u;

// The texel's normal bytes from the differences of the heights across it.
void writeNormal(uint8_t* texel, float dx, float dz, float spacing) {
    // The differences are left minus right and near minus far, taken across two cells, which is
    // why y is twice the spacing. Ground rising toward +x gives a negative x, so the normal leans
    // away from the slope.
    Point3D n(dx, 2.0f * spacing, dz);
    const float inverse = terrain_lighting::fastInverseSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    texel[terrain_lighting::kNormalXByte] = terrain_lighting::packNormal(n.x * inverse);
    texel[terrain_lighting::kNormalZByte] = terrain_lighting::packNormal(n.z * inverse);
}

}  // namespace

namespace terrain_lighting {

// The range -1 to 1 maps to 0 to 255. A zero component gives 127.5 and is stored as 127. The clamp
// keeps a value slightly outside the range from going out of bounds in the byte conversion.
uint8_t packNormal(float n) { return static_cast<uint8_t>(std::clamp((n + 1.0f) * 0.5f * 255.0f, 0.0f, 255.0f)); }

// The result is approximate: for 4 the first guess is about 0.4831 and the Newton step brings it
// to about 0.4992 instead of 0.5. The bits are moved with memcpy because reading a float through
// an integer pointer is undefined in C++.
float fastInverseSqrt(float squaredLength) {
    uint32_t bits = 0;
    std::memcpy(&bits, &squaredLength, sizeof bits);
    bits = kInverseSqrtMagic - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * squaredLength * y * y);
}

}  // namespace terrain_lighting

// The caller must pass a buffer of columns * rows * 4 bytes and a field with at least that many
// samples each way. Bytes 1 and 3 of each texel are not touched.
void generateNormalMapData(const AbstractHeightField& field, uint8_t* buffer, int columns, int rows) {
    if (buffer == nullptr || columns < 1 || rows < 1) return;
    const float spacing = field.getVertexSpacing();
    const auto h = [&](int x, int z) { return field.getHeightAt(static_cast<uint32_t>(x), static_cast<uint32_t>(z)); };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // Neighbours are clamped to the map, so at x = 0 the difference is h(0) - h(1) and
            // spans one cell. Doubling it below matches the two-cell span that writeNormal
            // assumes. A map one column wide gets dx = 0.
            float dx = h(std::max(x - 1, 0), y) - h(std::min(x + 1, columns - 1), y);
            float dz = h(x, std::max(y - 1, 0)) - h(x, std::min(y + 1, rows - 1));
            if (x == 0 || x == columns - 1) dx *= 2.0f;
            if (y == 0 || y == rows - 1) dz *= 2.0f;
            writeNormal(buffer + (static_cast<size_t>(y) * columns + x) * terrain_lighting::kTexelBytes, dx, dz,
                        spacing);
        }
    }
}

bool generateNormalMap(const AbstractHeightField& field, int x0, int z0, int x1, int z1, Texture2* texture) {
    StopWatch outer("create_normal_diffuse_occlusion_map", __FILE__, __LINE__);
    StopWatch inner("GenerateNormalMap", __FILE__, __LINE__);
    if (texture == nullptr) return false;
    // The rectangle is cut so that each texel has a sample on both sides: x - 1 is at least 0 and
    // x + 1 at most width - 1. A 5 x 5 grid allows cells 1 to 3, and a rectangle left empty by the
    // cut returns false without a log line.
    x0 = std::max(x0, 1);
    z0 = std::max(z0, 1);
    x1 = std::min(x1, static_cast<int>(field.getWidth()) - 1);
    z1 = std::min(z1, static_cast<int>(field.getHeight()) - 1);
    if (x1 <= x0 || z1 <= z0) return false;
    if (!texture->lockRect(0, true, x0, z0, x1 - x0, z1 - z0)) {
        LOG_ERROR(Log::LOADING, "terrain lighting: the lighting texture cannot be locked for its normals");
        return false;
    }
    const Texture2Data locked = texture->getLockedData(0);
    if (locked.data == nullptr) {
        // The lock has succeeded by now, so it has to be released on this path as well.
        texture->unlock(0);
        return false;
    }
    const float spacing = field.getVertexSpacing();
    for (int z = z0; z < z1; ++z) {
        for (int x = x0; x < x1; ++x) {
            const auto h = [&](int cx, int cz) {
                return field.getHeightAt(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz));
            };
            // The address counts from the corner of the locked rectangle, not of the texture, and
            // steps rows by the lock's own pitch, which may be wider than the texels of a row.
            uint8_t* texel = locked.data + static_cast<size_t>(z - z0) * static_cast<size_t>(locked.row_pitch) +
                             static_cast<size_t>(x - x0) * terrain_lighting::kTexelBytes;
            writeNormal(texel, h(x - 1, z) - h(x + 1, z), h(x, z - 1) - h(x, z + 1), spacing);
        }
    }
    texture->unlock(0);
    return true;
}

std::vector<uint8_t> buildLightingMapData(const AbstractHeightField& field, const std::string& shadowFileBase,
                                          const std::string& occlusionFileName) {
    StopWatch watch("create_normal_diffuse_occlusion_map", __FILE__, __LINE__);
    // The empty vector is the failure sign that both callers test for. A smaller grid has no cell
    // to give a texel to.
    if (field.getWidth() < 2 || field.getHeight() < 2) return {};
    // Rows follow the grid's own row count, so non-square grids get their whole map.
    const int columns = static_cast<int>(field.getWidth()) - 1, rows = static_cast<int>(field.getHeight()) - 1;
    std::vector<uint8_t> map(static_cast<size_t>(columns) * rows * terrain_lighting::kTexelBytes,
                             terrain_lighting::kFullLight);
    {
        StopWatch step("ReadOcclusionMap", __FILE__, __LINE__);
        if (!readMapChannel(map.data(), columns, rows, terrain_lighting::kTexelBytes, terrain_lighting::kOcclusionByte,
                            occlusionFileName)) {
            // This fill resets all four bytes of each texel, so the occlusion step has to stay
            // ahead of the normals and the shadow, which it would otherwise erase.
            std::fill(map.begin(), map.end(), terrain_lighting::kFullLight);
        }
    }
    {
        StopWatch step("GenerateNormalMap", __FILE__, __LINE__);
        generateNormalMapData(field, map.data(), columns, rows);
    }
    {
        StopWatch step("ReadShadowMap", __FILE__, __LINE__);
        // A missing or cut shadow file leaves the rest of the shadow bytes lit.
        readCompressedMapChannel(map.data(), columns, rows, terrain_lighting::kTexelBytes,
                                 terrain_lighting::kShadowByte, shadowFileBase + ".compressed");
    }
    return map;
}

bool createLightingMapBuilder(const AbstractHeightField& field, const Point3D&, const std::string& shadowFileBase,
                              const std::string& occlusionFileName, std::unique_ptr<TextureStreamedBuilder>& builder) {
    const std::vector<uint8_t> map = buildLightingMapData(field, shadowFileBase, occlusionFileName);
    if (map.empty()) return false;
    TextureDesc desc("terrain lighting map");
    desc.width = field.getWidth() - 1;
    desc.height = field.getHeight() - 1;
    desc.levels[0].row_pitch = static_cast<int32_t>(desc.width) * terrain_lighting::kTexelBytes;
    // The description only points into the local map, so the builder has to be made before this
    // function returns.
    desc.levels[0].data = map.data();
    desc.levels[0].size = static_cast<int32_t>(map.size());
    // The builder copies the texels, so the buffer may go with this call.
    builder = std::make_unique<Texture2StreamedBuilderTD>(desc);
    return true;
}

bool recreateLightingMap(const AbstractHeightField& field, Texture2* texture, const Point3D&,
                         const std::string& shadowFileBase, const std::string& occlusionFileName) {
    if (texture == nullptr || texture->getID() == 0) return false;
    // The map is built completely before the texture is touched, so a grid that is too small
    // leaves the old image in place.
    const std::vector<uint8_t> map = buildLightingMapData(field, shadowFileBase, occlusionFileName);
    if (map.empty()) return false;
    const unsigned columns = field.getWidth() - 1, rows = field.getHeight() - 1;
    texture->setImage(map.data(), static_cast<int>(map.size()), columns, rows,
                      static_cast<int>(columns) * terrain_lighting::kTexelBytes, Texture::FORMAT_RGBA8_DEFAULT,
                      Texture::DATA_TYPE_DEFAULT, 0);
    return true;
}
