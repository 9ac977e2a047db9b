// Small reads the asset technique families share beyond the base: material
// values with their defaults, per-draw values with their fallbacks, the size
// of the bound colour target, the environment cube maps, the render-job
// engine's reflection state and the viewport camera of the current job.
#pragma once

#include <string>

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Texture.h"

class AbstractCamera;
class MaterialConfig;
class RenderjobEngine;
class ShaderTextureStage;
template <typename T>
class ShaderVariable;

namespace asset_family {

// Material colours are given from 0 to 255.
constexpr float kColourByteScale = 1.0f / 255.0f;
// Flag value 8: the material maps its own colour values.
constexpr EffectParams::EFlagParam kMaterialColourFlag = EffectParams::FLAG_3;

// A float parameter of the material, 0 when it has none.
float materialFloat(const MaterialConfig& material, const std::string& key);
// (key_r, key_g, key_b) of the material, each 0 to 255, times scale. A channel missing, given as text, NaN,
// negative or past 255 reads as 0; the first such channel of a material is logged, once per material name.
Point3D checkedMaterialColour(MaterialConfig& material, const std::string& prefix, float scale);
// (key_r, key_g, key_b) of the material, each 0 when absent, times scale.
Point3D materialColour(const MaterialConfig& material, const std::string& prefix, float scale);

// The material's G-buffer ids into float parameters 0 ("MaterialId", plain diffuse when it names none) and 1
// ("SecondMaterialId").
void mapDeferredMaterialIds(const MaterialConfig& material, EffectParams& params);

float floatOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback);
// "ext_material_params" with a new first component, the others kept (0 where it held none); nothing without
// the variable.
void setExtFirst(ShaderVariable<Point4D>* ext, float first);
Point3D vectorOr(const EffectParams& params, EffectParams::EPoint3DParam which, const Point3D& fallback);

// Width and height in pixels of the target bound on colour slot 0; the
// renderer's screen without one, (0, 0) without a renderer.
Point2D colourTargetSize();

// A noise volume of the media, kept uncompressed; empty, with a warning naming the family it is for
// ("vehicle", "avatar"), where it cannot be loaded.
ref_ptr<Texture> loadNoiseVolume(const char* name, const char* family);

ref_ptr<Texture> environmentCubeMap();
// The cube map being blended in, or the current one when nothing is blending.
ref_ptr<Texture> nextOrCurrentCubeMap();
float environmentBlend();
// Colour texture 0 of the scene's effect render target, empty without one.
ref_ptr<Texture> effectTargetTexture();
int currentJobIndex();
// The camera of the current job's viewport, null without a camera engine or camera.
AbstractCamera* currentJobCamera();
// The graphics engine's render-job engine, null before one exists.
RenderjobEngine* renderjobEngine();

}  // namespace asset_family
