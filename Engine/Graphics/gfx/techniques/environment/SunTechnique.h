// The sun as a soft screen-space mask. The sky entity that owns the sun
// publishes its position, size and colour and draws the sun quad with this
// effect; the technique first reduces the scene depth to a small image of
// where the sky shows, draws the sun quad into a small mask against it,
// blurs the mask into a second texture and publishes that one. The fog pass
// adds the published mask to the picture. A black sun (below the horizon)
// makes a black mask, as does a sun whose quad lies off the view: it is
// cleared to what the passes would draw, without drawing them.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/Shader.h"

class Texture;

class SunTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryName = "SunTechnique";
    static constexpr const char* kEffectFile = "Sun";
    static constexpr int kPriority = 30;
    static constexpr int kMaskSize = 128;
    static constexpr const char* kMaskTargetName = "sun_masky_target_";
    static constexpr const char* kDepthTargetName = "linear_depth_target_";

    // Written by the sky entity that draws the sun, read by Begin.
    static Point3D sun_position_;
    static float sun_size_;
    static Point3D sun_color_;
    // The blurred mask of the last drawing; none before the first.
    static ref_ptr<Texture> sun_mask_texture_;
    // Whether the mask drawn last holds nothing: the sun was black or its quad off the view, and the mask was
    // cleared to what its passes would draw instead of drawn. A reader may then leave it out.
    static bool mask_empty_;

    SunTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk*, const EffectParams&) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    // Black: the mask holds nothing whatever the sky, and the sun quad need not be drawn.
    static bool sunIsBlack() { return sun_color_.isZero(); }
    // Whether the sun quad, its corners placed as the mask shader places them by the view projection, lies wholly
    // beyond one side of the view or wholly behind the camera, so that it covers no texel of the mask.
    static bool sunQuadOffView(const matrix_t& viewProjection, const Point3D& cameraPosition, const Point3D& side,
                               const Point3D& up);

    // Every shader and target is there: only then does the pass run.
    bool isReady() const { return ready_; }
    bool isBegun() const { return begun_; }
    AbstractRenderTarget* getMaskTarget() const { return mask_target_.get(); }
    AbstractRenderTarget* getDepthTarget() const { return depth_target_.get(); }

private:
    void reduceDepth();
    bool ready_ = false;
    bool begun_ = false;
    // Begun for a black sun or one off the view: the mask shader was not begun.
    bool black_ = false;
    ref_ptr<Shader> blur_;
    ref_ptr<Shader> depth_;
    ref_ptr<AbstractRenderTarget> mask_target_;
    ref_ptr<AbstractRenderTarget> depth_target_;
    // The target the scene was drawn into, unbound while the sun draws.
    ref_ptr<AbstractRenderTarget> scene_target_;
    ShaderTextureStage* depth_map_ = nullptr;
    ShaderVariable<Point3D>* diffuse_color_ = nullptr;
    ShaderVariable<matrix_t>* inv_view_proj_ = nullptr;
    ShaderVariable<matrix_t>* inv_proj_ = nullptr;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderVariable<Point3D>* camera_side_ = nullptr;
    ShaderVariable<Point3D>* camera_up_ = nullptr;
    ShaderVariable<Point3D>* sun_position_var_ = nullptr;
    ShaderVariable<float>* sun_size_var_ = nullptr;
    ShaderVariable<Point3D>* fog_modulator_ = nullptr;
};

// "SunEffect": the sun technique for the scene, environment and deferred passes.
class SunEffect : public Effect {
public:
    static constexpr const char* kName = "SunEffect";

    SunEffect();
    // The published mask goes with the effect.
    ~SunEffect() override;
    Effect* Clone() override { return new SunEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
