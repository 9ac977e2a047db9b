/*
 * Makes the sun mask in up to three small passes: depth reduction, sun quad, blur. Begin releases
 * the scene's target, decides whether the sun can show at all, reduces the depth and opens the
 * mask; the caller then draws the quad, and End blurs the mask, publishes it in a static and binds
 * the scene's target again. The sun's position, size and colour are statics that must be set
 * before Begin. One texture stage, depth_map_, feeds all three shaders, so its texture is changed
 * between the passes and their order matters.
 */
#include "Graphics/gfx/techniques/environment/SunTechnique.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/environment/SkyGeometry.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

// Shared by every instance. The zero colour counts as black, so until a colour is published Begin
// takes the path that draws nothing.
Point3D SunTechnique::sun_position_(0.0f, 0.0f, 0.0f);
float SunTechnique::sun_size_ = 0.0f;
Point3D SunTechnique::sun_color_(0.0f, 0.0f, 0.0f);
ref_ptr<Texture> SunTechnique::sun_mask_texture_;
bool SunTechnique::mask_empty_ = false;

namespace {
const ViewportDesc kSunWholeTarget{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

// The part of the target that the post effects use, as a viewport over the full depth range.
ViewportDesc sunChainRegion() {
    const Point4D& r = PostEffectEngine::sh_view_port_region_;
    return ViewportDesc{r.x, r.y, r.z, r.w, 0.0f, 1.0f};
}

// Ten bits a channel where the device draws into them, else eight.
ref_ptr<AbstractRenderTarget> maskTarget(AbstractRenderer* renderer) {
    // Each format gets a fresh target, so a failed create leaves nothing behind for the next try.
    // Without a renderer the loop ends at once and the error is logged.
    for (Texture::EFormat format : {Texture::FORMAT_RGB10A2, Texture::FORMAT_RGBA8}) {
        ref_ptr<AbstractRenderTarget> target = renderer ? renderer->createRenderTarget() : nullptr;
        if (!target) break;
        RenderTargetDesc desc(SunTechnique::kMaskTargetName);
        desc.width = desc.height = SunTechnique::kMaskSize;
        // Texture 0 takes the sharp mask and texture 1 the blurred one, so the blur does not read
        // the image it writes.
        desc.num_textures = 2;
        desc.color_format = format;
        desc.resolve = true;
        if (target->create(desc)) return target;
    }
    LOG_ERROR(Log::GFX, "the sun mask target could not be created; the sun is not drawn");
    return nullptr;
}

void sunDrawRect(Shader& shader) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    // begin and end stay paired even when there is nothing to draw with.
    shader.begin(true, 0);
    if (primitives) primitives->drawRawRect();
    shader.end();
}
}  // namespace

SunTechnique::SunTechnique() : AbstractShaderTechnique(QS_MEDIUM, kPriority, TS_SKY) {}

void SunTechnique::Init() {
    // Cleared first and set only on the last line, so any early return leaves the technique off
    // and Begin does nothing.
    ready_ = false;
    begun_ = false;
    blur_ = nullptr;
    depth_ = nullptr;
    mask_target_ = nullptr;
    depth_target_ = nullptr;
    depth_map_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!initShader(renderer, kEffectFile, "SunMask", sky_geometry::positionTexCoordLayout())) return;
    const VertexDescription* screen = AbstractPrimitives::positionTexcoordLayout();
    if (!initShader(renderer, kEffectFile, "BlurMask", blur_, screen)) return;
    if (!initShader(renderer, kEffectFile, "DownSampleDepth", depth_, screen)) return;
    depth_map_ = shader_->getTextureStage("DepthMap");
    blur_->createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    depth_->createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    // Both helper shaders read through the mask shader's stage: one takeTexture on depth_map_
    // changes the input of all three.
    blur_->bindTexture(depth_map_);
    depth_->bindTexture(depth_map_);
    diffuse_color_ = shader_->createVariable<Point3D>("diffuse_color", sun_color_);
    inv_view_proj_ = shader_->createVariable<matrix_t>("InvViewProjMatrix", matrix_t());
    inv_proj_ = shader_->createVariable<matrix_t>("InvProjMatrix", matrix_t());
    camera_position_ = shader_->createVariable<Point3D>("CameraPosition", Point3D(0, 0, 0));
    camera_side_ = shader_->createVariable<Point3D>("CameraSide", Point3D(1, 0, 0));
    camera_up_ = shader_->createVariable<Point3D>("CameraUp", Point3D(0, 1, 0));
    sun_position_var_ = shader_->createVariable<Point3D>("SunPosition", sun_position_);
    sun_size_var_ = shader_->createVariable<float>("SunSize", 0.0f);
    fog_modulator_ = shader_->createVariable<Point3D>("FogModulator", Point3D(0, 0, 0));
    mask_target_ = maskTarget(renderer);
    depth_target_ = postchain::makeTarget(kDepthTargetName, kMaskSize, kMaskSize, 1, Texture::FORMAT_R32F);
    ready_ = depth_map_ && mask_target_ && depth_target_;
}

// Expects the scene's depth in depth_map_. The whole target is cleared before the viewport is
// narrowed, so texels outside the region hold 0 and nothing from an earlier frame.
void SunTechnique::reduceDepth() {
    depth_target_->setCurrentTextureIndex(0);
    depth_target_->bind(true);
    depth_target_->setViewport(kSunWholeTarget);
    depth_target_->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    depth_target_->setViewport(sunChainRegion());
    sunDrawRect(*depth_);
    depth_target_->unbind(true);
}

bool SunTechnique::sunQuadOffView(const matrix_t& viewProjection, const Point3D& cameraPosition, const Point3D& side,
                                  const Point3D& up) {
    // The planes beyond which every corner lies: x < -w, x > w, y < -w, y > w, z > w. A corner behind the camera
    // the shader moves to (2, 2, 2, 1), past the right, upper and far ones.
    constexpr int kLeft = 1, kRight = 2, kBelow = 4, kAbove = 8, kFar = 16;
    // Half the quad's side: a sun_size_ of 40 puts the corners 2 units from the centre along side
    // and up.
    const float spread = sun_size_ / 20.0f;
    int beyond = kLeft | kRight | kBelow | kAbove | kFar;
    for (const float x : {-1.0f, 1.0f})
        for (const float y : {-1.0f, 1.0f}) {
            // sun_position_ is an offset from the camera, so the sun moves along with it.
            const Point3D p = cameraPosition + sun_position_ + (side * x + up * y) * spread;
            Point4D c = viewProjection.transform4D(p);
            int out = 0;
            // Written as a negation so that a w of zero or one that is not a number also counts as
            // behind the camera.
            if (!(c.w > 0.0f)) {
                out = kRight | kAbove | kFar;
            } else {
                // Shifted half a mask texel, as the shader shifts it.
                c.x -= c.w / static_cast<float>(kMaskSize);
                // The clip range is 2w wide over 128 texels, so half a texel is w / 128.
                c.y += c.w / static_cast<float>(kMaskSize);
                out = (c.x < -c.w ? kLeft : 0) | (c.x > c.w ? kRight : 0) | (c.y < -c.w ? kBelow : 0) |
                      (c.y > c.w ? kAbove : 0);
            }
            // Only a side shared by all four corners survives. Corners at left, left, left and
            // above, left and above leave kLeft: off the view. Two at left and two at right leave
            // 0, since the quad may cross the view between them.
            beyond &= out;
        }
    return beyond != 0;
}

void SunTechnique::Begin() {
    begun_ = false;
    // Reset before the readiness check, so a pass that does not run leaves no stale claim of an
    // empty mask.
    mask_empty_ = false;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!ready_ || !renderer) return;
    const matrix_t viewProjection = postchain::worldViewProjectionOrZero();
    if (mvp_variable_) mvp_variable_->set(viewProjection);
    scene_target_ = postchain::boundDestination();
    if (scene_target_) {
        // The scene's target must give up its slot before the small targets are bound;
        // scene_target_ holds it until End.
        scene_target_->unbind(false);
        depth_map_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_depth_.get()));
    }
    const matrix_t* camera = renderer->getCameraMatrix();
    // Without a camera the quad cannot be tested against the view, so only a black colour skips
    // the drawing.
    if (camera) {
        camera_position_->set(camera->getTrans());
        camera_side_->set(camera->getSidewaysFast());
        camera_up_->set(camera->getUpwardFast());
    }
    // A sun off the view draws nothing into the mask, as a black one: both leave the mask cleared. The sky's depth
    // image is read only by the mask shader, which neither runs.
    black_ = sunIsBlack() || (camera && sunQuadOffView(viewProjection, camera->getTrans(), camera->getSidewaysFast(),
                                                       camera->getUpwardFast()));
    mask_empty_ = black_;
    if (!black_) reduceDepth();
    // Must follow reduceDepth, which reads the scene's depth through this same stage.
    depth_map_->takeTexture(ref_ptr<Texture>(depth_target_->getTexture(0).get()));
    diffuse_color_->set(sun_color_);
    sun_size_var_->set(sun_size_);
    sun_position_var_->set(sun_position_);
    mask_target_->setCurrentTextureIndex(0);
    mask_target_->bind(true);
    mask_target_->setViewport(kSunWholeTarget);
    mask_target_->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    mask_target_->setViewport(sunChainRegion());
    matrix_t inverse = viewProjection;
    // invert works in place, hence the copy; the matrix itself was needed above for the shader and
    // the view test.
    inverse.invert();
    inv_view_proj_->set(inverse);
    matrix_t inverseProjection = postchain::projectionOrZero();
    inverseProjection.invert();
    inv_proj_->set(inverseProjection);
    fog_modulator_->set(Point3D(static_cast<float>(drawnFrame().clock), 0.0f, 0.0f));
    if (!black_) shader_->begin(false, 0);
    // Set for a black sun too, so that End still publishes a cleared mask and binds the scene's
    // target again.
    begun_ = true;
}

void SunTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (begun_ && !black_) shader_->commitChanges();
}

void SunTechnique::End() {
    // Only what Begin did is undone.
    if (!begun_) return;
    begun_ = false;
    if (!black_) shader_->end();
    // Unbound before the blur, which reads texture 0 while texture 1 of the same target is being
    // drawn.
    mask_target_->unbind(true);
    depth_map_->takeTexture(ref_ptr<Texture>(mask_target_->getTexture(0).get()));
    mask_target_->setCurrentTextureIndex(1);
    mask_target_->bind(true);
    mask_target_->setViewport(kSunWholeTarget);
    if (black_) {
        // What the blur draws over a black mask: no colour, full alpha, on every texel.
        mask_target_->clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    } else {
        mask_target_->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        sunDrawRect(*blur_);
    }
    mask_target_->unbind(true);
    // Leaves the target on the sharp mask's texture, as Begin expects to draw there.
    mask_target_->setCurrentTextureIndex(0);
    sun_mask_texture_ = ref_ptr<Texture>(mask_target_->getTexture(1).get());
    if (scene_target_) scene_target_->bind(true);
    scene_target_ = nullptr;
}

SunEffect::SunEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

// The mask is static, so without this the texture would stay referenced after the effect is gone.
SunEffect::~SunEffect() { SunTechnique::sun_mask_texture_ = nullptr; }

void SunEffect::DefineTechniques() {
    for (TechniqueType type : {TT_FORWARD, TT_ENVIRONMENT, TT_DEFERRED})
        offerTechnique<SunTechnique>(*this, SunTechnique::kRegistryName, type);
}
