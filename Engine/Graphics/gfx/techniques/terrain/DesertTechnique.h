// The desert ground: sand in two colours over a ripple on the flat, a tone
// layer and erosion on the slopes, rock in two colours on the steep, over
// the compact chunk vertex. The colours and scales are shared by every
// desert draw: they start as the desert's own and each material mapped to
// the technique replaces them all, so the last material mapped is the one drawn.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Renderer/AbstractShaderTechnique.h"

class DesertTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryKey = "DesertTechnique";
    static constexpr const char* kEffectFile = "TerrainStandard";
    static constexpr const char* kShaderTechnique = "TerrainDesert";
    static constexpr int kPriority = 10;
    // Material colours are given in 0 to 255.
    static constexpr float kColorScale = 1.0f / 255.0f;

    DesertTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    // Replaces every colour and scale from the material; a parameter it lacks reads as 0.
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    // The values every desert draw reads at Begin.
    static inline Point3D sand_color_1_{232.0f * kColorScale, 128.0f * kColorScale, 72.0f * kColorScale};
    static inline Point3D sand_color_2_{255.0f * kColorScale, 200.0f * kColorScale, 122.0f * kColorScale};
    static inline Point3D rock_color_1_{112.0f * kColorScale, 74.0f * kColorScale, 50.0f * kColorScale};
    static inline Point3D rock_color_2_{142.0f * kColorScale, 78.0f * kColorScale, 44.0f * kColorScale};
    static inline Point3D sand_tone_layer_color_{202.0f * kColorScale, 128.0f * kColorScale, 72.0f * kColorScale};
    static inline Point3D errosion_color_{255.0f * kColorScale, 200.0f * kColorScale, 122.0f * kColorScale};
    static inline float mat_sand_angle_ = 0.78f;                // radians of slope: sand below
    static inline float mat_sand_tone_layer_01_angle_ = 0.88f;  // radians: the tone layer below, rock above
    static inline float rock_coord_scale_ = 0.3f;               // strata per metre of height
    static inline float sand_coord_scale_ = 200.0f;             // metres of one ripple along x
    static inline float sand_coord_scale_2_ = 400.0f;           // metres of one ripple along z
    // Puts back the start-up values (for tests and a level that maps no desert material).
    static void resetDesertValues();

private:
    bool begun_ = false;
    ShaderVariable<Point4D>* batch_node_pose_ = nullptr;
    ShaderVariable<Point3D>* sand_color_1_variable_ = nullptr;
    ShaderVariable<Point3D>* sand_color_2_variable_ = nullptr;
    ShaderVariable<Point3D>* rock_color_1_variable_ = nullptr;
    ShaderVariable<Point3D>* rock_color_2_variable_ = nullptr;
    ShaderVariable<Point3D>* sand_tone_layer_color_variable_ = nullptr;
    ShaderVariable<Point3D>* errosion_color_variable_ = nullptr;
    ShaderVariable<Point4D>* angles_and_scales_variable_ = nullptr;  // sand angle, tone angle, rock, -
    ShaderVariable<Point4D>* sand_scales_variable_ = nullptr;        // sand scale, sand scale 2, -, -
};
