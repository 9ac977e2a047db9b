// The ambient occlusion that objects with an occlusion field cast on the
// scene around them. Each field is the renderer's unit box, placed by the
// field's matrix (matrix-array parameter 0) and spanning its box (vector
// parameters 0 and 1, minimum and maximum), drawn with the field texture
// (void parameter 1, a Texture). The shader reads the scene depth of the
// bound target, whose depth buffer stays bound from Begin to End: the passes
// test it, unwritten, so that pixels whose scene lies behind the box are
// rejected before the shader runs. The boxes are drawn at End (a draw without
// a chunk at once), those of one field texture together.
#pragma once

#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"

class ShaderTextureStage;
class Texture;
class Texture3;

class AOCubeTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "AOField";
    static constexpr TechniqueStage kStage = TS_SKINNED;
    static constexpr int kPriority = 30;

    explicit AOCubeTechnique(ETechniqueQualityType quality);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    bool drawsQueuedRanges() const override { return shader_ != nullptr; }

    const Point3D& getBoundMin() const { return bound_min_; }
    const Point3D& getBoundMax() const { return bound_max_; }
    const Point3D& getScreenSize() const { return screen_size_; }
    ShaderTextureStage* getDepthStage() const { return depth_; }
    // The cull mode that leaves only the far faces of the inward-wound unit box placed by `field` in the view.
    static int nearFacesCullMode(const matrix_t& field, const matrix_t& viewProjection);

private:
    // A box as its draw asked, the states it keeps from the draws before it taken.
    struct QueuedBox {
        const GeoChunk* chunk;
        matrix_t field;
        bool placed;
        Texture* texture;
        Point3D lo, hi;
    };

    void applyBox(const QueuedBox& box);
    void drawQueued();
    void setFieldTexels(const Texture3* field);

    std::vector<QueuedBox> queued_;
    matrix_t field_;
    bool placed_ = false;

    Point3D bound_min_{0, 0, 0};
    Point3D bound_max_{0, 0, 0};
    Point3D camera_position_{0, 0, 0};
    Point3D screen_size_{0, 0, 0};
    matrix_t view_projection_;
    matrix_t inverse_view_projection_;
    int cull_mode_ = 0;

    ShaderTextureStage* texture0_ = nullptr;
    ShaderTextureStage* depth_ = nullptr;
    ShaderVariable<matrix_t>* model_view_ = nullptr;
    ShaderVariable<matrix_t>* inverse_mvp_ = nullptr;
    ShaderVariable<matrix_t>* inverse_mv_ = nullptr;
    ShaderVariable<matrix_t>* inverse_both_ = nullptr;
    ShaderVariable<Point4D>* viewport_region_ = nullptr;
    ShaderVariable<Point3D>* bound_min_variable_ = nullptr;
    ShaderVariable<Point3D>* bound_max_variable_ = nullptr;
    ShaderVariable<Point3D>* camera_variable_ = nullptr;
    ShaderVariable<Point3D>* screen_size_variable_ = nullptr;
    ShaderVariable<Point3D>* field_texel_scale_ = nullptr;
    ShaderVariable<Point3D>* field_texel_offset_ = nullptr;
};

// "AOCubeEffect": one technique for the scene pass and the pass of the environment maps.
class AOCubeEffect : public Effect {
public:
    static constexpr const char* kName = "AOCubeEffect";

    AOCubeEffect();
    Effect* Clone() override { return new AOCubeEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
