/*
 * Draws light probes in two steps: each probe's sphere is added up in a scratch target, then one
 * rectangle blends the sum onto the target that was bound before. Init loads a shader for each
 * step, Begin opens the accumulation pass, and FillBuffer draws the spheres, closes that pass,
 * swaps the targets back and calls blit. The flag pass_open_ carries the state of the pass from
 * Begin to FillBuffer.
 */
#include "Graphics/gfx/techniques/lights/LightProbeLightTechnique.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/ShaderCompilation.h"
#include "Graphics/gfx/LightScene.h"

namespace {

// Factor on the probe's radius for the drawn sphere: a radius of 10 gives a scale of 11.
constexpr float kVolumeReach = 1.1f;
constexpr const char* kBlitFolder = "korvanemedia:/shader/";
constexpr const char* kBlitFile = "PostEffectNormal";
constexpr const char* kBlitTechnique = "FullQuadBlitAlphaDevided";

}  // namespace

LightProbeLightTechnique::~LightProbeLightTechnique() { blit_shader_ = nullptr; }

void LightProbeLightTechnique::Init() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!initDeferredShader(renderer, "LightProbeLight", shader_)) return;
    Shader* s = shader_.get();
    s->createVariable("LightPosition", Point3D(0, 0, 0));
    model_matrix_ = s->createVariable("ModelMatrix", identity_);
    single_light_data_ = takeBlock(s, "SingleLightData", kLightRegisters, kSingleLightRegister);
    single_irradiance_data_ = takeBlock(s, "SingleIrradianceData", kIrradianceRegisters, kIrradianceRegister);
    if (renderer) {
        blit_shader_ = createShaderFromFile(renderer, kBlitFolder, kBlitFile, kBlitTechnique, {}, false,
                                            sharedVertexDescription());
    }
    // A shader without passes counts as not loaded. Resetting it to null lets FillBuffer's single
    // null test keep blit from running with its variables unset.
    if (!blit_shader_ || blit_shader_->getPassCount() <= 0) {
        blit_shader_ = nullptr;
        LOG_ERROR(Log::GFX, std::string("the probe blit ") + kBlitTechnique + " of " + kBlitFile +
                                " could not be loaded; light probes are not drawn");
        return;
    }
    screentex_ = blit_shader_->getTextureStage("screentex");
    blit_region_ = blit_shader_->createVariable("ViewportRegion", Point4D(0, 0, 1, 1));
    blit_half_pixel_ = blit_shader_->createVariable("TARGET_HALF_PIXEL_OFFSET", Point2D(0, 0));
}

void LightProbeLightTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    updateSharedConstants();
    shader_->begin(true, 0);
    pass_open_ = true;
}

void LightProbeLightTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!shader_) return;
    // Declared before the first return that follows Begin's work, so its destructor ends the pass
    // on the early returns too. The flag keeps it from ending a pass that is already closed.
    struct PassCloser {
        LightProbeLightTechnique* t;
        ~PassCloser() {
            if (t->pass_open_) t->shader_->end();
            t->pass_open_ = false;
        }
    } closer{this};
    const LightArray probes = LightArray::of(DeferredLightRecords::LIGHT_PROBES);
    const LightDrawParams p = LightDrawParams::from(params);
    AbstractPrimitives* draw = primitives();
    // Without the blit the accumulated probes could not reach the picture.
    if (!draw || !blit_shader_ || probes.empty() || p.light_count_ <= 0 || p.light_first_ < 0) return;
    const ref_ptr<AbstractRenderTarget> scratch =
        Effect::Tools() ? Effect::Tools()->getPostEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
    // Held across the swap so the same target can be bound again afterwards. When it is the
    // scratch target itself nothing is drawn, since the blit would read the target it writes.
    ref_ptr<AbstractRenderTarget> bound(RenderTargetXBox::getBoundTarget(0));
    if (!scratch || !bound || bound->getDesc().width < kMinTargetWidth || scratch == bound) return;

    // Accumulate into the scratch target.
    bound->unbind(true);
    scratch->bind(true);
    scratch->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    assignGBuffer(shared_, true);
    ref_ptr<GeoChunk> sphere = draw->getSphereChunk();
    for (int k = 0; k < p.light_count_; ++k) {
        // The first light is an offset in Point4D entries, not in records: with a first of 9 and k
        // = 2 the record starts at 27 and needs a list of at least 36. The 64-bit sum cannot
        // overflow.
        const int64_t at = static_cast<int64_t>(p.light_first_) + static_cast<int64_t>(k) * kRecordSize;
        if (at + kRecordSize > probes.size) break;
        const Point4D* record = probes.data + at;
        bool inside = false, specular = false;
        LightScene::readLightFlagsFloat(record[1].w, inside, specular);
        matrix_t m;
        m(0, 0) = m(1, 1) = m(2, 2) = kVolumeReach * record[0].w;
        m.setTrans(Point3D(record[0].x, record[0].y, record[0].z));
        // The scratch target's depth is not the scene's: no depth test.
        if (p.light_aux_ > 0) setVolumeStates(inside, kSphereInsideCull, kSphereOutsideCull, m, false);
        model_matrix_->set(m);
        // Committed before the raw uploads, so that no pending variable is written over the
        // record's registers.
        shader_->commitChanges();
        uploadBlock(shader_.get(), single_light_data_, record, kLightRegisters);
        // The seven irradiance entries start at entry 2 and end at entry 8, the last of the nine.
        // Entry 2 is also the third entry of the light block above.
        uploadBlock(shader_.get(), single_irradiance_data_, record + 2, kIrradianceRegisters);
        if (sphere) sphere->draw();
    }
    // Ended here and not left to the closer, because blit begins another shader's pass before this
    // function returns.
    shader_->end();
    pass_open_ = false;
    // The scratch target is unbound before blit samples it as a texture, and the earlier target is
    // bound again to receive the rectangle.
    scratch->unbind(true);
    bound->bind(true);
    blit(scratch.get());
}

void LightProbeLightTechnique::blit(AbstractRenderTarget* probes) {
    blit_region_->set(Point4D(0, 0, 1, 1));
    // The quad's corners fall on pixel corners: without half a texel in, each pixel samples the corner between
    // four texels and takes a neighbour's probes.
    const RenderTargetDesc& desc = probes->getDesc();
    // A zero size would divide by zero, so the variable then keeps its last value. A width of 1280
    // gives 0.5 / 1280, about 0.00039.
    if (desc.width > 0 && desc.height > 0) {
        blit_half_pixel_->set(Point2D(0.5f / static_cast<float>(desc.width), 0.5f / static_cast<float>(desc.height)));
    }
    blit_shader_->begin(false, 0);
    if (screentex_) screentex_->takeTexture(ref_ptr<Texture>(probes->getTexture(0).get()));
    blit_shader_->commitChanges();
    if (AbstractPrimitives* draw = primitives()) draw->drawRawRect();
    blit_shader_->end();
}
