// The inputs the asset contact sheet makes for its tiles, shared with the
// sheet's test so that it can check each tile against what went in: the
// environment cube of six colours, the box bent by two bones, the morph
// sphere and its target, the vehicle's colour block and three-zone mask, the
// terrain's materials and the ground decal's colour.
#pragma once

#include <cstdint>

#include "Graphics/tests/AssetTileRender.h"

namespace sheet_inputs {

// The environment cube map's face colours as red, green, blue bytes, by the face's axis: +x, -x, +y, -y, +z, -z.
inline constexpr uint8_t kCubeFaceColours[6][3] = {{220, 30, 30},  {30, 200, 30},  {40, 60, 230},
                                                   {230, 220, 40}, {200, 40, 200}, {40, 210, 210}};
// The share of the environment the plain metal mirrors, through its material's "cubemap_amount".
inline constexpr float kMetalCubeMapAmount = 0.5f;
// The bent, morphed and static-lit metals mirror nothing, so they show their lit shape alone.
inline constexpr float kNoCubeMap = 0.0f;

// The skinned box: its vertices above y = 0 follow bone 1, the rest bone 0 (the identity). Bone 1 turns about the
// z axis through the origin by this angle.
inline constexpr float kBendDegrees = 30.0f;
inline constexpr int kBones = 2;
inline int boneOf(const asset_tiles::MeshVertex& v) { return v.y > 0.0f ? 1 : 0; }

// The spectator atlas: a row of bone matrices per frame, numbered from 0. Every bone of frame k moves the mesh
// along x by kFrameStep times (k - kFirstFrameOffset), so the frame a crowd member plays shows in where it stands.
// The individual crowd tiles play kShownFrame of animation 1 (the idle animation 0 is the same atlas).
inline constexpr int kAtlasFrames = 4;
inline constexpr float kFrameStep = 0.25f;
inline constexpr float kFirstFrameOffset = 1.5f;
inline constexpr int kShownFrame = 3;
inline float frameShift(int frame) { return kFrameStep * (static_cast<float>(frame) - kFirstFrameOffset); }

// The avatar heads' skin tone (the first of their tone set), red, green, blue from 0 to 1.
inline constexpr float kSkinTone[3] = {0.95f, 0.78f, 0.65f};

// The morph sphere: the tile sphere in the first stream, its target in the second is that sphere scaled by these
// factors on each axis (with its normals), drawn at this morph value.
inline constexpr float kMorphScale[3] = {1.15f, 0.55f, 0.8f};
inline constexpr float kMorphValue = 0.75f;

// The static-lit box's baked light, the same at every vertex, as the lighting cooker writes it: the bytes
// (0, ambient occlusion, sun visibility, 1), here an occlusion of 0.6 and a sun visibility of 0.4.
inline constexpr uint8_t kBakedLight[4] = {0, 153, 102, 255};
inline constexpr float kBakedOcclusion = 153.0f / 255.0f;
inline constexpr float kBakedSunVisibility = 102.0f / 255.0f;

// The vehicle's colour block (Color0, Color1, Color2) and its mask: the mask's texels from left to right are red,
// green and blue, one zone for each third of a face's u range.
inline constexpr float kPaintBlock[9] = {1.0f, 0.35f, 0.3f, 0.3f, 0.95f, 0.45f, 0.35f, 0.4f, 1.0f};
inline constexpr int kPaintZones = 3;
// The albedo of the painted tiles.
inline constexpr float kPaintAlbedo[3] = {0.85f, 0.85f, 0.85f};

// The sheet's terrain: two render materials and a normal map. Each material has a diffuse texture of one colour,
// a multiplier colour and a scalar; the blending shaders tint a material's texture by its multiplier times its
// own scalar, and the dirt of vehicles and avatars is material 1's multiplier times material 0's scalar over
// material 1's texture.
inline constexpr int kTerrainMaterials = 2;
inline constexpr float kTerrainTextures[kTerrainMaterials][3] = {{0.55f, 0.8f, 0.35f}, {0.35f, 0.45f, 0.75f}};
inline constexpr float kTerrainMultipliers[kTerrainMaterials][4] = {{0.9f, 1.0f, 0.8f, 1.0f}, {0.8f, 0.7f, 0.6f, 1.0f}};
inline constexpr float kTerrainScalars[kTerrainMaterials] = {0.9f, 1.1f};
// The normal map's texel as the terrain shaders read it: a ground that leans toward +x.
inline constexpr float kTerrainNormalTexel[3] = {0.72f, 0.5f, 0.95f};
// The terrain-material assets take material 1 by a point's height: this share per unit above the ground, up to 1.
inline constexpr float kTerrainHeightShare = 0.05f;

// The height of the terrain and decal tiles' ground square.
inline constexpr float kGroundHeight = 0.5f;
// The decal tiles' quad decal: a texture of this colour (red, green, blue from 0 to 1) over the flat ground.
inline constexpr float kDecalColour[3] = {0.85f, 0.3f, 0.15f};

// The dirty avatars: full dirt, so the noise volume alone says where it shows, and a glow in this colour (the dirt
// offset is the glow's colour too).
inline constexpr float kDirtAmount = 1.0f;
inline constexpr float kGlowColour[3] = {0.4f, 0.4f, 0.4f};
// The vehicle spheres shake by this vibration amount (the boxes stay still for the paint zones).
inline constexpr float kVibrationAmount = 60.0f;

// "--advance-clocks <ms>" draws the sheet as if one frame of that length had passed before it: the vehicle
// vibration, the tree wind, the dirty avatars' glow and the crowd clock move, nothing else. The later sheet of
// the test is drawn so; 46.5 crowd frames put the idle crowd in the middle of frame 2.
inline constexpr const char* kAdvanceClocksOption = "--advance-clocks";
inline constexpr float kLaterClockMs = 1548.45f;

}  // namespace sheet_inputs
