/*
 * Feeds the particle shaders their matrices, lighting, depth and textures. Init loads a shader and
 * creates variables through the shared base; Begin gathers the values for the pass, opens the
 * shader and commits; FillBuffer binds the texture of one batch and commits again, leaving the
 * draw to the caller; End closes the shader. The base helpers skip a handle that was not created,
 * so each technique binds only what its shader needs. A technique whose shader failed to load does
 * nothing in Begin, FillBuffer and End.
 */
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"

#include <cmath>
#include <cstring>

#include "Kernel/Point4D.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PostEffectEngine.h"

namespace {

constexpr const char* kParticleFile = "Particle2D";
// Near, far and the post-particle switch before a camera says otherwise.
const Point3D kDefaultLinearDepthParams(0.1f, 1000.0f, 1.0f);
constexpr int kNumLocalLights = 4;
// The local lights stay at these values: nothing feeds the particle shader any.
const Point4D kLocalLightPosition(0, 0, 0, 1);
const Point3D kLocalLightColors[kNumLocalLights] = {Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1),
                                                    Point3D(0, 0, 1)};
constexpr int kJobShadowMatrices = 4;

// Every cell is zero, the last diagonal one included, so multiplying by this matrix takes any
// position to zero. It is not an identity.
matrix_t zeroMatrix() {
    matrix_t zeros;
    std::memset(zeros.m, 0, sizeof zeros.m);
    return zeros;
}

matrix_t copyOrZeros(const matrix_t* m) { return m ? *m : zeroMatrix(); }

// The size is in pixels, and (0, 0) when there is no target.
Point2D targetSize(const AbstractRenderTarget* target) {
    if (!target) return Point2D(0, 0);
    return Point2D(static_cast<float>(target->getDesc().width), static_cast<float>(target->getDesc().height));
}

// Width and height stay 0 when no graphics engine is running.
Point2D screenSize() {
    int width = 0, height = 0;
    if (const GraphicsEngine* graphics = GraphicsEngine::current()) graphics->GetScreen(width, height);
    return Point2D(static_cast<float>(width), static_cast<float>(height));
}

// Gives null when the camera engine or the tools are missing, or when the job index is no valid
// viewport; callers then keep their defaults. The pointer is borrowed and holds no reference, so
// it should be used at once and not stored.
const AbstractCamera* currentJobCamera() {
    CameraEngine* cameras = graphics_host::cameras();
    const EffectTools* tools = Effect::Tools();
    if (!cameras || !tools) return nullptr;
    const int job = tools->getCurrentJobIndex();
    if (job < 0 || job >= GraphicsEngine::kMaxViewports) return nullptr;
    return cameras->GetViewportCamera(job).get();
}

// A null texture clears the stage, which would otherwise still hold the texture of an earlier
// batch. A null stage is allowed and ignored.
void bindTexture(ShaderTextureStage* stage, Texture* texture) {
    if (!stage) return;
    if (texture) {
        stage->assignTexture(texture);
    } else {
        stage->clearTexture();
    }
}

}  // namespace

// The layout of the sprite particles: position, four texture components and a colour. The elements
// are static because the description is given their addresses, and the description is built once,
// at the first call.
const VertexDescription& particleVertexDescription() {
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3,
                                        0);
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT4,
                                        0);
    static const VertexElement color("Color", 0, VertexElement::COMPONENT_COLOR, VertexElement::FORMAT_COLOR4F, 0);
    static const VertexDescription description = [] {
        VertexDescription d;
        d.addElement(&position);
        d.addElement(&texCoord);
        d.addElement(&color);
        return d;
    }();
    return description;
}

// The layout for particles drawn as meshes. It has a normal and two texture components, but no
// colour, so it cannot stand in for the sprite layout.
const VertexDescription& particleMeshVertexDescription() {
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_FLOAT3,
                                        0);
    static const VertexElement normal("Normal", 0, VertexElement::COMPONENT_NORMAL, VertexElement::FORMAT_FLOAT3, 0);
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0, VertexElement::FORMAT_FLOAT2,
                                        0);
    static const VertexDescription description = [] {
        VertexDescription d;
        d.addElement(&position);
        d.addElement(&normal);
        d.addElement(&texCoord);
        return d;
    }();
    return description;
}

// Turns a direction by the inverse of the model-view matrix and brings it to length 1. The vector
// is multiplied as a row by the upper 3 x 3 part, so translation has no effect on it.
Point3D lightInModelViewFrame(const matrix_t& modelView, const Point3D& l, const Point3D& previous) {
    matrix_t inverse = modelView;
    inverse.invert();
    const Point3D turned(l.x * inverse(0, 0) + l.y * inverse(1, 0) + l.z * inverse(2, 0),
                         l.x * inverse(0, 1) + l.y * inverse(1, 1) + l.z * inverse(2, 1),
                         l.x * inverse(0, 2) + l.y * inverse(1, 2) + l.z * inverse(2, 2));
    // With a model-view matrix that scales by 2, the inverse takes (0, 0, 1) to (0, 0, 0.5), and
    // dividing by the length restores (0, 0, 1). A zero, infinite or NaN length, as a matrix
    // without a usable inverse can give, yields the previous direction and avoids the division.
    const float length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
    return length > 0.0f && std::isfinite(length) ? turned * (1.0f / length) : previous;
}

// ---- shared ------------------------------------------------------------------

ParticleShaderTechnique::ParticleShaderTechnique(int priority, TechniqueStage stage)
    : AbstractShaderTechnique(QS_MEDIUM, priority, stage) {}

// Clears the handles before a load, because they point at variables of the shader loaded before.
// Handles that a derived technique adds are not known here and are reset in its own Init.
void ParticleShaderTechnique::forgetVariables() {
    model_view_variable_ = projection_variable_ = nullptr;
    ambient_variable_ = diffuse_variable_ = direction_variable_ = camera_variable_ = nullptr;
    render_target_size_ = nullptr;
    linear_depth_params_ = nullptr;
    num_local_lights_ = nullptr;
    texture0_ = depth_ = nullptr;
}

// Loads with the sprite layout; mesh particles call the longer form with their own.
bool ParticleShaderTechnique::loadShader(const char* file, const char* technique, bool postConstants) {
    return loadShader(file, technique, postConstants, &particleVertexDescription());
}

bool ParticleShaderTechnique::loadShader(const char* file, const char* technique, bool postConstants,
                                         const VertexDescription* description) {
    forgetVariables();
    // On failure the shader is set to null, which is what the other methods test before they do
    // any work.
    if (!initShader(AbstractRenderer::getCurrentRenderer(), file, technique, description) || !shader_) {
        shader_ = nullptr;
        return false;
    }
    if (postConstants) PostEffectEngine::initPostEffectShaderConstants(shader_);
    texture0_ = shader_->getTextureStage("Texture0");
    // The mask follows the layout the shader was loaded with; without a layout it keeps its former
    // value.
    if (description) component_mask_ = description->getComponentMask();
    return true;
}

// Without the model-view matrix its handle stays null, and copyMatrices then leaves that matrix
// alone. The shader must be loaded before this is called.
void ParticleShaderTechnique::bindMatrices(bool modelView) {
    if (modelView) model_view_variable_ = shader_->createVariable("ModelViewMatrix", model_view_);
    projection_variable_ = shader_->createVariable("ProjectionMatrix", projection_);
}

// The flag must match the one later passed to setLighting. If it is true here, there are no
// handles for the light direction and the camera position, and a later call with false would
// compute both for nothing.
void ParticleShaderTechnique::bindLighting(bool ambientAndDiffuseOnly) {
    ambient_variable_ = shader_->createVariable("ambient_color", ambient_color_);
    diffuse_variable_ = shader_->createVariable("diffuse_color", diffuse_color_);
    if (ambientAndDiffuseOnly) return;
    direction_variable_ = shader_->createVariable("diffuse_direction", diffuse_direction_);
    camera_variable_ = shader_->createVariable("cam_pos", camera_position_);
}

// Creates LocalLight0 to LocalLight3, each with a matching Color variable, and sets their count to
// 0.
void ParticleShaderTechnique::createLocalLights() {
    num_local_lights_ = shader_->createVariable("NumLocalLights", 0.0f);
    for (int i = 0; i < kNumLocalLights; ++i) {
        const std::string light = "LocalLight" + std::to_string(i);
        shader_->createVariable(light, kLocalLightPosition);
        shader_->createVariable(light + "Color", kLocalLightColors[i]);
    }
}

// Takes the renderer's current matrices, so it must run in each Begin, after the caller has set
// the transforms. A missing matrix becomes all zeros, so the one from the last pass is not reused.
void ParticleShaderTechnique::copyMatrices() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (model_view_variable_) {
        model_view_ = copyOrZeros(renderer ? renderer->getWorldViewMatrix() : nullptr);
        model_view_variable_->set(model_view_);
    }
    projection_ = copyOrZeros(renderer ? renderer->getProjectionMatrix() : nullptr);
    if (projection_variable_) projection_variable_->set(projection_);
}

// Refreshes the light values and sends them to whichever variables exist. Without an environment,
// the colours and the direction of the last pass are sent again.
void ParticleShaderTechnique::setLighting(bool ambientAndDiffuseOnly) {
    if (const Environment* environment = Environment::Instance()) {
        ambient_color_ = environment->getParticleAmbientColor();
        // A particle in terrain shadow (0) keeps half its diffuse light, a lit one (1) all of it.
        const float shadow = environment->GetLocalIllumination().shadow_;
        // The factor is linear in between as well: a shadow value of 0.5 gives (0.5 + 1) x 0.5 =
        // 0.75 of the diffuse colour.
        diffuse_color_ = environment->getParticleDiffuseColor() * ((shadow + 1.0f) * 0.5f);
        if (!ambientAndDiffuseOnly) diffuse_direction_ = environment->GetSunLightDirectionDynamic();
    }
    if (!ambientAndDiffuseOnly) {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr) {
            // Cells 12 to 14 are the translation of the camera matrix, which is the camera's
            // position. Without a matrix the last position stays.
            camera_position_ = Point3D(camera->m[12], camera->m[13], camera->m[14]);
        }
    }
    if (ambient_variable_) ambient_variable_->set(ambient_color_);
    if (diffuse_variable_) diffuse_variable_->set(diffuse_color_);
    if (direction_variable_) direction_variable_->set(diffuse_direction_);
    if (camera_variable_) camera_variable_->set(camera_position_);
}

// Each part is skipped if the technique did not create its variable.
void ParticleShaderTechnique::setRenderTargetSizeAndDepth() {
    if (render_target_size_) {
        ref_ptr<AbstractRenderTarget> target =
            Effect::Tools() ? Effect::Tools()->getEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
        render_target_size_->set(targetSize(target.get()));
    }
    if (linear_depth_params_) {
        // Starts from the defaults at each pass, so a missing camera brings back 0.1 and 1000 and
        // not the planes of the camera before.
        Point3D params = kDefaultLinearDepthParams;
        if (const AbstractCamera* camera = currentJobCamera()) {
            params.x = camera->getNearPlane();
            params.y = camera->getFarPlane();
        }
        // Read at each pass, so a change of the setting takes effect at the next Begin.
        params.z = static_cast<float>(PostEffectEngine::use_post_particles_);
        linear_depth_params_->set(params);
    }
}

// Called at the end of Begin, so that this one commit carries the values set before it. Clearing
// the stage keeps the last texture of the previous pass away from a batch that has none.
void ParticleShaderTechnique::clearTextureAndCommit() {
    if (texture0_) texture0_->clearTexture();
    shader_->commitChanges();
}

// The parameter is an untyped pointer cast straight to Texture, so the caller must store exactly a
// Texture pointer in it. Null means an untextured batch.
void ParticleShaderTechnique::bindBatchTexture(const EffectParams& params) {
    bindTexture(texture0_, static_cast<Texture*>(params.Get(EffectParams::VOID_PARAM_1)));
}

void ParticleShaderTechnique::End() {
    if (shader_) shader_->end();
}

// ---- the soft particle and its kin -------------------------------------------

Particle2DTechnique::Particle2DTechnique(TechniqueStage stage) : ParticleShaderTechnique(kPriority, stage) {}

void Particle2DTechnique::Init() { initWith(kParticleFile, "ParticleSoft", true); }

// The common set-up for the soft particle and the techniques derived from it. It reports no
// failure, so a derived Init has to test the shader afterwards.
void Particle2DTechnique::initWith(const char* file, const char* technique, bool localLights) {
    if (!loadShader(file, technique, true)) return;
    depth_ = shader_->getTextureStage("Depth");
    bindMatrices(true);
    render_target_size_ = shader_->createVariable("RendertargetSize", Point2D(0, 0));
    linear_depth_params_ = shader_->createVariable("LinearDepthParams", kDefaultLinearDepthParams);
    bindLighting(false);
    if (localLights) createLocalLights();
}

// The matrices are fetched before the shader opens; size, depth range and lighting follow once it
// is open, and the commit comes last to send them together.
void Particle2DTechnique::Begin() {
    if (!shader_) return;
    copyMatrices();
    shader_->begin(false, 0);
    setRenderTargetSizeAndDepth();
    setLighting(false);
    clearTextureAndCommit();
}

void Particle2DTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindBatchTexture(params);
    // The depth texture is looked up again for each batch, so a texture that was replaced since
    // Begin is picked up.
    if (depth_) bindTexture(depth_, PostEffectEngine::last_screen_depth_.get());
    shader_->commitChanges();
}

void Particle2DFluidDustTechnique::Init() { initShadowed(kStage, kParticleFile, "ParticleFluidDust"); }

// Shared by the dust and the debris techniques, which differ in stage, shader file and technique
// name.
void Particle2DFluidDustTechnique::initShadowed(TechniqueStage stage, const char* file, const char* technique) {
    // Moved before the first use, so the batches are drawn at the stage of their kind.
    stage_ = stage;
    gfx::RestageTechnique(this);
    // Cleared before the load, so that a failed one leaves no handles into the former shader.
    shadow_matrices_ = nullptr;
    shadow_map_ = nullptr;
    // No local lights are created for these shaders.
    initWith(file, technique, false);
    if (!shader_) return;
    shadow_matrices_ = shader_->createVariable("shadow_proj_detail_matrices", matrix4_array());
    shadow_map_ = shader_->getTextureStage("detail_shadow_map");
}

void Particle2DFluidDustTechnique::Begin() {
    if (!shader_) return;
    const EffectTools* tools = Effect::Tools();
    // Set ahead of the base Begin, whose commit sends the matrices along with the rest. The count
    // says that four matrices stand behind the pointer.
    if (shadow_matrices_ && tools) shadow_matrices_->set(matrix4_array{tools->getJobMatrices(), kJobShadowMatrices});
    Particle2DTechnique::Begin();
    // The shadow map is set after the base Begin has already committed, so it needs the second
    // commit below. Without tools a null takes the place of the old map.
    if (shadow_map_) shadow_map_->takeTexture(tools ? tools->getJobShadowMap(0) : ref_ptr<Texture>());
    shader_->commitChanges();
}

void ParticleDebrisTechnique::Init() { initShadowed(kStage, "ParticleDebris", "ParticleDebris"); }

// Calls the soft particle's Begin directly and not the dust version, so that the shadow map and
// the combined matrix go out in the same last commit.
void ParticleDebrisTechnique::Begin() {
    if (!shader_) return;
    const EffectTools* tools = Effect::Tools();
    if (shadow_matrices_ && tools) shadow_matrices_->set(matrix4_array{tools->getJobMatrices(), kJobShadowMatrices});
    Particle2DTechnique::Begin();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    if (shadow_map_) shadow_map_->takeTexture(tools ? tools->getJobShadowMap(0) : ref_ptr<Texture>());
    shader_->commitChanges();
}

// ---- full-screen, illumination and refraction ----------------------------------

Particle2DFullscreenTechnique::Particle2DFullscreenTechnique()
    : ParticleShaderTechnique(9, TS_POSTFOG_PARTICLE_STAGE) {}

// Creates no variables for depth or target size, so Begin leaves out setRenderTargetSizeAndDepth.
void Particle2DFullscreenTechnique::Init() {
    if (!loadShader(kParticleFile, "ParticleFullscreen", true)) return;
    bindMatrices(true);
    bindLighting(false);
}

void Particle2DFullscreenTechnique::Begin() {
    if (!shader_) return;
    copyMatrices();
    shader_->begin(false, 0);
    setLighting(false);
    clearTextureAndCommit();
}

void Particle2DFullscreenTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindBatchTexture(params);
    shader_->commitChanges();
}

Particle2DIlluminationTechnique::Particle2DIlluminationTechnique()
    : ParticleShaderTechnique(kPriority, TS_POSTFOG_PARTICLE_STAGE) {}

void Particle2DIlluminationTechnique::Init() {
    // The base does not clear these two on a reload, so it is done here, before the load can fail.
    camera_forward_ = nullptr;
    sun_mask_ = nullptr;
    if (!loadShader(kParticleFile, "ParticleIllumination", true)) return;
    sun_mask_ = shader_->getTextureStage("SunMask");
    bindMatrices(true);
    bindLighting(false);
    render_target_size_ = shader_->createVariable("RendertargetSize", Point2D(0, 0));
    camera_forward_ = shader_->createVariable("CamForward", Point3D(0, 0, 0));
}

void Particle2DIlluminationTechnique::Begin() {
    if (!shader_) return;
    copyMatrices();
    shader_->begin(false, 0);
    setLighting(false);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Without a camera matrix the forward direction of the last pass is kept.
    if (const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr) {
        camera_forward_->set(camera->getForward());
    }
    // The size is that of the screen, not of the effect's render target as in the soft particle.
    // The handle needs no check, because Init creates it whenever the shader loaded.
    render_target_size_->set(screenSize());
    // The colour of the last screen serves as the sun mask, bound once per pass and shared by its
    // batches.
    bindTexture(sun_mask_, PostEffectEngine::last_screen_color_.get());
    clearTextureAndCommit();
}

void Particle2DIlluminationTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindBatchTexture(params);
    shader_->commitChanges();
}

Particle2DRefractedTechnique::Particle2DRefractedTechnique()
    : ParticleShaderTechnique(40, TS_REFRACTIVE_PARTICLE_STAGE) {}

void Particle2DRefractedTechnique::Init() {
    // Reset by hand before the load, as the base clears only its own handles.
    screen_ = nullptr;
    if (!loadShader(kParticleFile, "ParticleRefraction", true)) return;
    screen_ = shader_->getTextureStage("Screen");
    bindMatrices(true);
    bindLighting(false);
    render_target_size_ = shader_->createVariable("RendertargetSize", Point2D(0, 0));
}

void Particle2DRefractedTechnique::Begin() {
    if (!shader_) return;
    copyMatrices();
    shader_->begin(false, 0);
    setLighting(false);
    clearTextureAndCommit();
}

void Particle2DRefractedTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindBatchTexture(params);
    // Size and screen colour are taken for each batch and not in Begin, so they follow the target
    // that is bound at the time of the draw. The screen texture lets the shader read what lies
    // behind the particle.
    render_target_size_->set(targetSize(RenderTargetXBox::getBoundTarget(0)));
    bindTexture(screen_, PostEffectEngine::last_screen_color_.get());
    shader_->commitChanges();
}

// ---- glow, post and ortho ------------------------------------------------------

Particle2DSharpGlowTechnique::Particle2DSharpGlowTechnique(TechniqueStage stage) : ParticleShaderTechnique(9, stage) {}

// Needs no lighting variables, so Begin sets only the matrices and clears the texture.
void Particle2DSharpGlowTechnique::Init() {
    if (!loadShader(kParticleFile, "ParticleSharpGlow", true)) return;
    bindMatrices(true);
}

void Particle2DSharpGlowTechnique::Begin() {
    if (!shader_) return;
    copyMatrices();
    shader_->begin(false, 0);
    clearTextureAndCommit();
}

void Particle2DSharpGlowTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindBatchTexture(params);
    shader_->commitChanges();
}

Particle2DPostTechnique::Particle2DPostTechnique() : ParticleShaderTechnique(kPriority, TS_PARTICLES) {}

// Loads without the post-effect constants and binds only the ambient and diffuse colours; Begin
// passes the same flag to setLighting.
void Particle2DPostTechnique::Init() {
    if (!loadShader("Particle2DPost", "ParticleNormal", false)) return;
    bindMatrices(true);
    bindLighting(true);
}

void Particle2DPostTechnique::Begin() {
    if (!shader_) return;
    copyMatrices();
    shader_->begin(false, 0);
    setLighting(true);
    clearTextureAndCommit();
}

void Particle2DPostTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindBatchTexture(params);
    shader_->commitChanges();
}

Particle2DOrthoTechnique::Particle2DOrthoTechnique() : ParticleShaderTechnique(kPriority, TS_PARTICLES) {}

// Binds the projection alone, since these particles are placed directly in screen coordinates.
void Particle2DOrthoTechnique::Init() {
    if (!loadShader("Particle2DOrtho", "ParticleRGBAddAMod", false)) return;
    bindMatrices(false);
}

// The old shader is released first, so a failed reload leaves none and the technique stops
// drawing.
void Particle2DOrthoTechnique::ReInit() {
    shader_ = nullptr;
    Init();
}

void Particle2DOrthoTechnique::Begin() {
    if (!shader_) return;
    const Point2D screen = screenSize();
    // One unit equals one pixel: on a screen of 1920 by 1080, x runs from 0 to 1920 and y from 0
    // to 1080. The matrix is made anew at each pass, so it follows a change of resolution, and the
    // renderer's own projection is not used.
    projection_.makeOrthoDX(0.0f, screen.x, 0.0f, screen.y, 0.0f, 1.0f);
    projection_variable_->set(projection_);
    shader_->begin(false, 0);
    shader_->commitChanges();
}

void Particle2DOrthoTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    // An untextured batch is drawn untextured, not with the texture of the batch before it.
    bindBatchTexture(params);
    shader_->commitChanges();
}

// ---- turned sprites and shaded particles ---------------------------------------

Particle2DTurnRoundTechnique::Particle2DTurnRoundTechnique() : ParticleShaderTechnique(kPriority, TS_PARTICLES) {}

void Particle2DTurnRoundTechnique::Init() {
    tangent_light_variable_ = nullptr;
    // The sprites' own layout: a load without one is reported as a broken shader.
    if (!loadShader("Particle2DTurn", "ParticleNormal", false)) return;
    bindMatrices(true);
    bindLighting(true);
    // Begins with the stored direction, which is also what Begin falls back on.
    tangent_light_variable_ = shader_->createVariable("tangent_light_dir", tangent_light_direction_);
}

// Sets its lighting itself in place of setLighting: the diffuse colour is not dimmed by terrain
// shadow here, and the light direction is needed in the sprite's own frame.
void Particle2DTurnRoundTechnique::Begin() {
    if (!shader_) return;
    copyMatrices();
    shader_->begin(false, 0);
    if (const Environment* environment = Environment::Instance()) {
        ambient_color_ = environment->getParticleAmbientColor();
        diffuse_color_ = environment->getParticleDiffuseColor();
        // Uses the model-view matrix that copyMatrices has just stored, so that call has to come
        // first. The sun direction is reversed before it is turned, and the last good result
        // stands in if the matrix cannot be inverted.
        tangent_light_direction_ = lightInModelViewFrame(
            model_view_, environment->GetSunLightDirectionDynamic() * -1.0f, tangent_light_direction_);
    }
    if (ambient_variable_) ambient_variable_->set(ambient_color_);
    if (diffuse_variable_) diffuse_variable_->set(diffuse_color_);
    if (tangent_light_variable_) tangent_light_variable_->set(tangent_light_direction_);
    clearTextureAndCommit();
}

void Particle2DTurnRoundTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindBatchTexture(params);
    shader_->commitChanges();
}

// The more a variant does, the higher its number: 70 for a sphere with shadow, 60 for a plain
// sphere, 50 for shadow with normal map, 40 for either of the two, and kPriority for none. For a
// sphere the normal map makes no difference.
int Particle3DShadedTechnique::priorityFor(bool shadow, bool normalMap, bool sphere) {
    if (sphere) return shadow ? 70 : 60;
    if (shadow && normalMap) return 50;
    return shadow || normalMap ? 40 : kPriority;
}

Particle3DShadedTechnique::Particle3DShadedTechnique(bool shadow, bool normalMap, bool sphere)
    : ParticleShaderTechnique(priorityFor(shadow, normalMap, sphere), TS_PARTICLES),
      shadow_(shadow),
      normal_map_(normalMap),
      sphere_(sphere) {}

// Picks the shader from the three flags. The sphere is tested first and the shadow before the
// normal map, so a technique with both shadow and normal map loads the shadow shader.
void Particle3DShadedTechnique::Init() {
    shadow_map_ = normal_map_stage_ = nullptr;
    const char* file = "Particle3D";
    const char* technique = "ParticleNormal";
    if (sphere_ && shadow_) {
        file = "Particle3D_Pos";
        technique = "ParticleSphereShadedWithShadow";
    } else if (sphere_) {
        technique = "ParticleSphereShaded";
    } else if (shadow_) {
        file = "Particle3D_Pos";
        technique = "ParticleWithShadow";
    } else if (normal_map_) {
        file = "Particle3D_Norm";
        technique = "ParticleWithNormalmap";
    }
    // Meshes carry normals, so the mesh layout is passed in place of the sprite one.
    if (!loadShader(file, technique, false, &particleMeshVertexDescription())) return;
    if (shadow_) shadow_map_ = shader_->getTextureStage("ShadowMap");
    if (sphere_ && shadow_) shader_->createVariable("shadow_proj_detail_mtx", matrix_t());
    // The condition repeats the last branch above: only that shader is asked for a normal map
    // stage, and in the other cases the handle stays null.
    if (normal_map_ && !sphere_ && !shadow_) normal_map_stage_ = shader_->getTextureStage("NormalMap");
    bindLighting(true);
}

// Releases the shader before loading, so that no outdated one survives a failure.
void Particle3DShadedTechnique::ReInit() {
    shader_ = nullptr;
    Init();
}

void Particle3DShadedTechnique::Begin() {
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // This technique uses the combined matrix and binds no separate ones, so copyMatrices is not
    // called. A missing matrix is sent as zeros.
    if (mvp_variable_) mvp_variable_->set(copyOrZeros(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr));
    shader_->begin(false, 0);
    // Passes true to match bindLighting in Init, so the direction and the camera position are not
    // computed.
    setLighting(true);
    clearTextureAndCommit();
}

void Particle3DShadedTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    bindBatchTexture(params);
    shader_->commitChanges();
}
