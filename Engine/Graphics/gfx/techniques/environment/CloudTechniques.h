// The clouds' two shaders: camera-facing puffs and flat layers, both lit by
// the environment's sky colours and sun. The cloud renderers draw ranges of
// the cloud vertex buffer between the effect's Begin and End. Drawn over the
// fogged picture, they show only where the scene's depth is the sky's.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/Shader.h"

// What both cloud techniques feed their shader, refreshed in every Begin.
struct CloudLighting {
    matrix_t model_view;
    matrix_t projection;
    Point3D ambient_color;
    Point3D horizont_color;
    Point3D diffuse_color;
    Point3D light_dir;
    Point3D tangent_light_dir;
    Point3D camera_pos;
    float bad_weather = 0.0f;
};

class CloudTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "Cloud";
    static constexpr int kPriority = 30;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    const CloudLighting& getLighting() const { return lighting_; }
    bool isBegun() const { return begun_; }
    // The light direction taken into the space of the model-view matrix's
    // inverse: l.x M0 + l.y M1 + l.z M2 over its upper 3 x 3 rows, normalised
    // unless it is zero.
    static Point3D tangentLightDirection(const matrix_t& modelView, const Point3D& light);
    // Set while the scene's own depth is bound under the clouds: every cloud lies on the far plane and the depth
    // test keeps it to the sky, so no cloud fragment is shaded or blended behind the scene. Otherwise the scene's
    // depth texture, when given, is read and compared in the program.
    static bool sky_by_depth_test_;
    // Set while the clouds go into a target of their own rather than over the picture: no depth is tested or
    // read, and alpha keeps what share of the picture behind them still shows.
    static bool into_own_target_;

protected:
    CloudTechnique(TechniqueStage stage, const char* shaderTechnique, bool puffs);

private:
    void bindVariables();
    const char* shader_technique_;
    const bool puffs_;
    bool begun_ = false;
    CloudLighting lighting_;
    ShaderTextureStage* texture_ = nullptr;
    ShaderVariable<matrix_t>* model_view_ = nullptr;
    ShaderVariable<matrix_t>* projection_ = nullptr;
    ShaderVariable<Point3D>* ambient_ = nullptr;
    ShaderVariable<Point3D>* horizon_ = nullptr;
    ShaderVariable<Point3D>* diffuse_ = nullptr;
    ShaderVariable<Point3D>* light_dir_ = nullptr;
    ShaderVariable<Point3D>* tangent_light_dir_ = nullptr;
    ShaderVariable<Point3D>* camera_pos_ = nullptr;
    ShaderVariable<float>* bad_weather_ = nullptr;
    ShaderTextureStage* scene_depth_ = nullptr;
    ShaderVariable<float>* use_scene_depth_ = nullptr;
    ShaderVariable<float>* on_far_plane_ = nullptr;
    ShaderVariable<Point4D>* viewport_region_ = nullptr;
};

// The puffs: each quad is spread about its centre in view space.
class Cloud2DTechnique : public CloudTechnique {
public:
    static constexpr const char* kRegistryName = "Cloud2DTechnique";
    Cloud2DTechnique() : CloudTechnique(TS_SKY, "Cloud2D", true) {}
};

// The layers: quads lying flat at their height.
class CloudLayerTechnique : public CloudTechnique {
public:
    static constexpr const char* kRegistryName = "CloudLayerTechnique";
    CloudLayerTechnique() : CloudTechnique(TS_CLOUD_LAYERS, "CloudLayer", false) {}
};

// "CloudEffect": the puffs, in the scene pass only.
class CloudEffect : public Effect {
public:
    static constexpr const char* kName = "CloudEffect";
    CloudEffect();
    Effect* Clone() override { return new CloudEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// "CloudLayerEffect": the layers, in the scene pass only.
class CloudLayerEffect : public Effect {
public:
    static constexpr const char* kName = "CloudLayerEffect";
    CloudLayerEffect();
    Effect* Clone() override { return new CloudLayerEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
