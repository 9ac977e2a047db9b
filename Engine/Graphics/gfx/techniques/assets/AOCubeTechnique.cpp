#include "Graphics/gfx/techniques/assets/AOCubeTechnique.h"

#include <algorithm>
#include <cstring>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectParams.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Renderer/Texture3.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"

namespace {

matrix_t copyOrZeros(const matrix_t* m) {
    if (m) return *m;
    matrix_t zeros;
    std::memset(zeros.m, 0, sizeof zeros.m);
    return zeros;
}

bool deferredRendering() {
    const GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

}  // namespace

AOCubeTechnique::AOCubeTechnique(ETechniqueQualityType quality) : AbstractShaderTechnique(quality, kPriority, kStage) {}

void AOCubeTechnique::Init() {
    texture0_ = depth_ = nullptr;
    const char* technique = deferredRendering() ? "AOFieldDeferred" : "AOField";
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, technique,
                    AbstractPrimitives::positionOnlyLayout()) ||
        !shader_) {
        return;
    }
    texture0_ = shader_->getTextureStage("Texture0");
    depth_ = shader_->getTextureStage("DepthTex");
    model_view_ = shader_->createVariable("ModelViewMatrix", matrix_t());
    inverse_mvp_ = shader_->createVariable("InvMVPMatrix", matrix_t());
    inverse_mv_ = shader_->createVariable("InvMVMatrix", matrix_t());
    viewport_region_ = shader_->createVariable("ViewportRegion", Point4D(0, 0, 1, 1));
    inverse_both_ = shader_->createVariable("InvMVPMatrix_InvMVMatrix", matrix_t());
    bound_min_variable_ = shader_->createVariable("BoundMinPos", bound_min_);
    bound_max_variable_ = shader_->createVariable("BoundMaxPos", bound_max_);
    camera_variable_ = shader_->createVariable("CameraPos", camera_position_);
    screen_size_variable_ = shader_->createVariable("ScreenSize", screen_size_);
    field_texel_scale_ = shader_->createVariable("FieldTexelScale", Point3D(1, 1, 1));
    field_texel_offset_ = shader_->createVariable("FieldTexelOffset", Point3D(0, 0, 0));
    component_mask_ = VertexElement::COMPONENT_POSITION;
}

void AOCubeTechnique::Begin() {
    // Boxes held from a pass that never ended point at draws long gone.
    queued_.clear();
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t mvp = copyOrZeros(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    if (mvp_variable_) mvp_variable_->set(mvp);
    // The scene depth is read while the colour is written. The target keeps its depth buffer bound, which the
    // passes test and never write: the box's pixels that lie in front of the scene are rejected before the
    // program runs.
    if (AbstractRenderTarget* target = RenderTargetXBox::getBoundTarget(0)) {
        if (depth_) depth_->takeTexture(ref_ptr<Texture>(target->getDepthTexture().get()));
        screen_size_ =
            Point3D(static_cast<float>(target->getDesc().width), static_cast<float>(target->getDesc().height), 0.0f);
    }
    if (const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr) {
        camera_position_ = Point3D(camera->m[12], camera->m[13], camera->m[14]);
    }
    view_projection_ = mvp;
    cull_mode_ = nearFacesCullMode(matrix_t(), mvp);
    inverse_view_projection_ = mvp;
    inverse_view_projection_.invert();
    inverse_mvp_->set(inverse_view_projection_);
    camera_variable_->set(camera_position_);
    screen_size_variable_->set(screen_size_);
    if (const EffectTools* tools = Effect::Tools()) {
        const ViewportDesc* v = tools->getViewport();
        viewport_region_->set(Point4D(v->x, v->y, v->width, v->height));
    }
    shader_->begin(false, 0);
}

void AOCubeTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // A draw without the field's matrix keeps the matrices of the one before.
    const matrix4_array& placement = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    if (placement.matrices_ != nullptr && placement.count_ > 0) {
        field_ = placement.matrices_[0];
        placed_ = true;
    }
    Texture* texture = static_cast<Texture*>(params.Get(EffectParams::VOID_PARAM_1));
    // An unset box keeps the box of the draw before.
    if (params.IsSet(EffectParams::POINT3D_PARAM_0)) bound_min_ = params.Get(EffectParams::POINT3D_PARAM_0);
    if (params.IsSet(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING)) {
        bound_max_ = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    }
    const QueuedBox box{chunk, field_, placed_, texture, bound_min_, bound_max_};
    if (chunk) {
        queued_.push_back(box);
        return;
    }
    // A draw of the caller's own follows at once, with this box's states.
    drawQueued();
    applyBox(box);
}

void AOCubeTechnique::applyBox(const QueuedBox& box) {
    if (box.placed) {
        matrix_t inverse = box.field;
        inverse.invert();
        matrix_t both;
        MatrixMultiply(both, inverse, inverse_view_projection_);
        model_view_->set(box.field);
        inverse_mv_->set(inverse);
        inverse_both_->set(both);
        cull_mode_ = nearFacesCullMode(box.field, view_projection_);
    }
    if (texture0_) {
        if (Texture* texture = box.texture) {
            texture0_->assignTexture(texture);
            setFieldTexels(dynamic_cast<const Texture3*>(box.texture));
        } else {
            texture0_->clearTexture();
            setFieldTexels(nullptr);
        }
    }
    bound_min_variable_->set(box.lo);
    bound_max_variable_->set(box.hi);
    shader_->commitChanges();
    // The program darkens every pixel it runs on: only the box's far faces may be drawn, whatever the view culls.
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->setCullMode(cull_mode_);
}

void AOCubeTechnique::drawQueued() {
    // The program reads the depth buffer the target renders into: the rasteriser finishes all it holds whenever
    // the textures bound change. The boxes of one field are drawn together, in the order the fields first came,
    // so that each field's texture is bound once; the blend multiplies, and the order leaves the picture alone.
    std::vector<const Texture*> order;
    for (const QueuedBox& box : queued_) {
        if (std::find(order.begin(), order.end(), box.texture) == order.end()) order.push_back(box.texture);
    }
    std::stable_sort(queued_.begin(), queued_.end(), [&order](const QueuedBox& a, const QueuedBox& b) {
        return std::find(order.begin(), order.end(), a.texture) < std::find(order.begin(), order.end(), b.texture);
    });
    for (const QueuedBox& box : queued_) {
        applyBox(box);
        if (VertexBuffer* vertices = box.chunk->getVertices(0)) vertices->SetComponentMask(component_mask_);
        const_cast<GeoChunk*>(box.chunk)->draw();
    }
    queued_.clear();
}

int AOCubeTechnique::nearFacesCullMode(const matrix_t& field, const matrix_t& viewProjection) {
    // The unit box is wound inward: the faces that look turned away for the whole placement are its near ones.
    const int mode = DepthOnly_Technique::turnedAwayCullMode(field * viewProjection);
    // A flat placement has no side turned away; culling either way leaves no face of it drawn twice.
    return mode == SceneRenderJob::CULL_NONE ? SceneRenderJob::CULL_CCW : mode;
}

void AOCubeTechnique::setFieldTexels(const Texture3* field) {
    // Texel centres: the box's faces meet the first and last samples, so that the field reaches its border.
    Point3D scale(1, 1, 1), offset(0, 0, 0);
    if (field && field->getWidth() > 0 && field->getHeight() > 0 && field->getDepth() > 0) {
        const Point3D texels(static_cast<float>(field->getWidth()), static_cast<float>(field->getHeight()),
                             static_cast<float>(field->getDepth()));
        scale = Point3D(1.0f - 1.0f / texels.x, 1.0f - 1.0f / texels.y, 1.0f - 1.0f / texels.z);
        offset = Point3D(0.5f / texels.x, 0.5f / texels.y, 0.5f / texels.z);
    }
    field_texel_scale_->set(scale);
    field_texel_offset_->set(offset);
}

void AOCubeTechnique::End() {
    if (!shader_) return;
    drawQueued();
    shader_->end();
    if (depth_) depth_->clearTexture();
}

AOCubeEffect::AOCubeEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void AOCubeEffect::DefineTechniques() {
    AddTechnique(new AOCubeTechnique(QS_MEDIUM), "AOCubeTechnique(QS_MEDIUM)", TT_FORWARD);
    AddTechnique(new AOCubeTechnique(QS_MEDIUM), "AOCubeTechnique(QS_MEDIUM)", TT_DEFERRED);
}
