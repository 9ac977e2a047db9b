/*
 * Draws terrain chunks with the desert program, whose colours, slope angles and ripple scales live
 * in static members shared by every instance. Mapping a material only writes those statics; Begin
 * copies them into the shader variables that Init created, and FillBuffer then adds the placement
 * of one chunk and draws it. Calls must run Init, Begin, FillBuffer per chunk, End, and begun_
 * carries that order: while it is false, FillBuffer and End do nothing.
 */
#include "Graphics/gfx/techniques/terrain/DesertTechnique.h"

#include <string>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/TerrainVertexDescription.h"

namespace {

// The outcome of getParam is not looked at, so the zero set beforehand is what comes back when the
// call leaves value untouched.
float materialFloat(MaterialConfig* material, const std::string& key) {
    float value = 0.0f;
    material->getParam(key, value);
    return value;
}

// Reads three separate floats, the prefix with _r, _g and _b added, and scales them to 0 to 1:
// 232, 128, 72 becomes about 0.91, 0.50, 0.28. Nothing is clamped, so 510 would give 2.
Point3D materialColor(MaterialConfig* material, const std::string& prefix) {
    return Point3D(materialFloat(material, prefix + "_r"), materialFloat(material, prefix + "_g"),
                   materialFloat(material, prefix + "_b")) *
           DesertTechnique::kColorScale;
}

}  // namespace

DesertTechnique::DesertTechnique() : AbstractShaderTechnique(QS_MEDIUM, kPriority, TS_TERRAIN) {}

// These numbers repeat the initialisers in the class, so a changed default has to be changed in
// both places. The shader sees them at the next Begin.
void DesertTechnique::resetDesertValues() {
    sand_color_1_ = Point3D(232.0f, 128.0f, 72.0f) * kColorScale;
    sand_color_2_ = Point3D(255.0f, 200.0f, 122.0f) * kColorScale;
    rock_color_1_ = Point3D(112.0f, 74.0f, 50.0f) * kColorScale;
    rock_color_2_ = Point3D(142.0f, 78.0f, 44.0f) * kColorScale;
    sand_tone_layer_color_ = Point3D(202.0f, 128.0f, 72.0f) * kColorScale;
    errosion_color_ = Point3D(255.0f, 200.0f, 122.0f) * kColorScale;
    mat_sand_angle_ = 0.78f;
    mat_sand_tone_layer_01_angle_ = 0.88f;
    rock_coord_scale_ = 0.3f;
    sand_coord_scale_ = 200.0f;
    sand_coord_scale_2_ = 400.0f;
}

// The pose pointer is cleared first because Begin takes it as the sign that Init got through.
// After a failed load the other variable pointers may be stale, but Begin returns before it
// touches them.
void DesertTechnique::Init() {
    batch_node_pose_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer || !initShader(renderer, kEffectFile, kShaderTechnique, terrainVertexDescription(false))) return;
    batch_node_pose_ = shader_->createVariable<Point4D>("BatchNodePose", Point4D(0, 0, 0, 0));
    sand_color_1_variable_ = shader_->createVariable<Point3D>("SandColor1", sand_color_1_);
    sand_color_2_variable_ = shader_->createVariable<Point3D>("SandColor2", sand_color_2_);
    rock_color_1_variable_ = shader_->createVariable<Point3D>("RockColor1", rock_color_1_);
    rock_color_2_variable_ = shader_->createVariable<Point3D>("RockColor2", rock_color_2_);
    sand_tone_layer_color_variable_ = shader_->createVariable<Point3D>("SandToneLayerColor", sand_tone_layer_color_);
    errosion_color_variable_ = shader_->createVariable<Point3D>("ErrosionColor", errosion_color_);
    // The zeros are placeholders: Begin packs the angles and scales into these two vectors before
    // each pass.
    angles_and_scales_variable_ = shader_->createVariable<Point4D>("DesertAngles", Point4D(0, 0, 0, 0));
    sand_scales_variable_ = shader_->createVariable<Point4D>("DesertSandScales", Point4D(0, 0, 0, 0));
}

void DesertTechnique::Begin() {
    // Cleared before the checks, so an early return also turns the following FillBuffer and End
    // into no-ops.
    begun_ = false;
    if (!shader_ || !batch_node_pose_) return;
    // The shared values as they stand now: a material mapped since the last draw shows from this one on.
    sand_color_1_variable_->set(sand_color_1_);
    sand_color_2_variable_->set(sand_color_2_);
    rock_color_1_variable_->set(rock_color_1_);
    rock_color_2_variable_->set(rock_color_2_);
    sand_tone_layer_color_variable_->set(sand_tone_layer_color_);
    errosion_color_variable_->set(errosion_color_);
    angles_and_scales_variable_->set(Point4D(mat_sand_angle_, mat_sand_tone_layer_01_angle_, rock_coord_scale_, 0.0f));
    sand_scales_variable_->set(Point4D(sand_coord_scale_, sand_coord_scale_2_, 0.0f, 0.0f));
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getViewProjectionMatrix() : nullptr);
    shader_->begin(true, 0);
    begun_ = true;
}

void DesertTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !chunk) return;
    // A chunk without a vertex buffer skips both the layout check and the component mask, but its
    // draw is still called.
    VertexBuffer* vertices = chunk->getVertices(0);
    // The program places the compact chunk vertex only; another layout would draw garbage.
    if (vertices && vertices->GetVertexDescription().getStride() != terrainVertexDescription(false)->getStride())
        return;
    // Despite its name, this parameter supplies the x, y and z of the chunk's pose here, with
    // float parameter 3 as w.
    const Point3D& origin = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    batch_node_pose_->set(Point4D(origin.x, origin.y, origin.z, params.Get(EffectParams::FLOAT_PARAM_3)));
    // The pose was set after begin, so it must be committed before the draw or the chunk could be
    // drawn with the previous chunk's placement.
    shader_->commitChanges();
    if (vertices) vertices->SetComponentMask(VertexElement::COMPONENT_POSITION);
    const_cast<GeoChunk*>(chunk)->draw();
}

// Ends the shader only if Begin got as far as starting it, so a second End or one after a refused
// Begin does nothing.
void DesertTechnique::End() {
    if (begun_ && shader_) shader_->end();
    begun_ = false;
}

// The effect parameters are ignored: the values go to the statics and do not travel with a draw. A
// null material changes nothing, while a material holding only sand_color_1_r = 255 gives a first
// sand colour of (1, 0, 0) and sets every other value to 0.
void DesertTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams*) {
    if (!material) return;
    sand_color_1_ = materialColor(material, "sand_color_1");
    sand_color_2_ = materialColor(material, "sand_color_2");
    rock_color_1_ = materialColor(material, "rock_color_1");
    rock_color_2_ = materialColor(material, "rock_color_2");
    sand_tone_layer_color_ = materialColor(material, "sand_tone_layer_color");
    errosion_color_ = materialColor(material, "errosion_color");
    mat_sand_angle_ = materialFloat(material, "mat_sand_angle");
    mat_sand_tone_layer_01_angle_ = materialFloat(material, "mat_sand_tone_layer_01_angle");
    rock_coord_scale_ = materialFloat(material, "rock_coord_scale");
    sand_coord_scale_ = materialFloat(material, "sand_coord_scale");
    sand_coord_scale_2_ = materialFloat(material, "sand_coord_scale_2");
}
