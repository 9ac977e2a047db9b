// The terrain's lighting map: one 4-byte texel per grid cell holding the
// packed ground normal (z in byte 0, x in byte 2), the baked occlusion
// (byte 1) and the sun shadow (byte 3). These build its normal bytes from
// the heights, into a buffer or a locked texture, and the whole map from the
// normals, the occlusion file and the hour's shadow file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"

class AbstractHeightField;
class Texture2;
class TextureStreamedBuilder;

namespace terrain_lighting {
constexpr int kTexelBytes = 4;
constexpr int kNormalZByte = 0;
constexpr int kOcclusionByte = 1;
constexpr int kNormalXByte = 2;
constexpr int kShadowByte = 3;
// What a byte that no file gave holds.
constexpr uint8_t kFullLight = 255;
// (n + 1) / 2 * 255, truncated.
uint8_t packNormal(float n);
// The normal's inverse length as the lighting bake has always computed it: one Newton step from the bit trick.
float fastInverseSqrt(float squaredLength);
}  // namespace terrain_lighting

// Normals of the whole map (columns x rows texels) into bytes 2 and 0 of the
// buffer; border texels take the one-sided difference toward the inside, doubled.
void generateNormalMapData(const AbstractHeightField& field, uint8_t* buffer, int columns, int rows);
// Normals of the cells [x0, x1) x [z0, z1) (x0, z0 at least 1) straight into
// level 0 of the texture; false, logged, when it cannot be locked.
bool generateNormalMap(const AbstractHeightField& field, int x0, int z0, int x1, int z1, Texture2* texture);
// The whole lighting map: occlusion (255 without its file), normals, and the
// shadow of the file base + ".compressed" (255 where it gives none).
std::vector<uint8_t> buildLightingMapData(const AbstractHeightField& field, const std::string& shadowFileBase,
                                          const std::string& occlusionFileName);
// The lighting map built again into an existing texture's level 0; nothing
// (false) for a texture that has not been created on the device yet.
bool recreateLightingMap(const AbstractHeightField& field, Texture2* texture, const Point3D& sunDirection,
                         const std::string& shadowFileBase, const std::string& occlusionFileName);
// The lighting map as a texture builder named "terrain lighting map"; the
// sun direction is not used. False for a grid smaller than 2 x 2.
bool createLightingMapBuilder(const AbstractHeightField& field, const Point3D& sunDirection,
                              const std::string& shadowFileBase, const std::string& occlusionFileName,
                              std::unique_ptr<TextureStreamedBuilder>& builder);
