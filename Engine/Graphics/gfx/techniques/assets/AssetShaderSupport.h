// What every asset technique shares: the empty vertex layout they load with,
// the plain fallback textures, texture requests at a draw's priority, the
// deferred material id of plain diffuse surfaces, the camera and
// view-projection of the current renderer, the compile-error answer, and the
// direct register write of a model matrix.
#pragma once

#include <map>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Texture.h"

class AbstractRenderer;
class ManagedTexture2;
class Shader;
struct ShaderConstantBlock;
class VertexDescription;

namespace asset_shader {

constexpr const char* kAssetsFile = "Assets";
constexpr const char* kAssetsLowFile = "AssetsLow";
constexpr const char* kAssetsDeferredFile = "AssetsDeferred";
constexpr const char* kAssetsDepthFile = "AssetsDepth";
constexpr const char* kDisableVertexTextureFetch = "DISABLE_VERTEX_TEXTURE_FETCH";
constexpr const char* kFallbackSpecular = "terrain/plain_specular.png";
constexpr const char* kFallbackNormal = "terrain/plain_normal.png";
constexpr int kAssetPriority = 10;
// A model matrix takes four constant registers. The asset effect files declare ModelMatrix first, so it sits
// at register 0, and the atlas row of the depth file right after it, at register 4.
constexpr int kMatrixRegisters = 4;
constexpr int kModelMatrixRegister = 0;
constexpr int kAtlasRegister = 4;
// The forward shaders take at most this many local lights.
constexpr int kMaxLocalLights = 4;
// The "material_params" gloss term never drops below this.
constexpr float kMinGloss = 0.3f;
// "material_params" z is the material value times this.
constexpr float kSpecularPowerScale = 8.0f;

// The one empty layout every asset technique loads with.
const VertexDescription* emptyVertexDescription();

// Loaded through the resource engine (cached, with mip maps); empty, logged once, without one.
ref_ptr<Texture> loadFallbackTexture(const char* name);

// The draw's texture priority: float parameter 5, 0 when unset.
float texturePriority(const EffectParams& params);
// The texture of a managed texture slot at a priority; empty when the slot is.
ref_ptr<Texture> requestTexture(ManagedTexture2* texture, float priority);
bool isResident(ManagedTexture2* texture);

// The G-buffer id of plain diffuse surfaces.
float diffuseMaterialId();

// The renderer's view-projection, zeros when it has none (or there is no renderer).
matrix_t viewProjection(AbstractRenderer* renderer);
// The translation row of the renderer's camera matrix; the origin without one.
Point3D cameraPosition(AbstractRenderer* renderer);

// The answer of every asset technique to a failed compile: the first failure
// retries at once with vertex texture fetch disabled; a second one removes the
// define again, logs the shader as inert and sets abandon so the load stops.
bool answerCompileError(std::map<std::string, std::string>& defines, bool& abandon, const std::string& what);

// Writes a model matrix straight into the vertex-shader registers of its block,
// in the layout the effect's own matrix upload uses, from a local copy.
void writeModelMatrix(Shader* shader, ShaderConstantBlock* block, const matrix_t& model);

}  // namespace asset_shader
