// Small post effects: the low quality's whole chain in one pass, an edge
// detection over a picture and region of its own choosing, the spot-light
// cones queued during the frame drawn into the effect target inside the
// chain's viewport region, a view of the lighting's cost drawn pass by pass,
// and a single-pass anti-aliasing.
#pragma once

#include <array>
#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture2.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

class AllInOnePostEffect : public PostEffect {
public:
    static constexpr const char* kName = "AllInOnePostEffect";
    static constexpr const char* kTechniqueName = "AllInOnePostTechnique";

    AllInOnePostEffect();
    Effect* Clone() override { return new AllInOnePostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    // Worth drawing while the quality asks for fog or for bloom.
    bool hasImpact() const override;
};

class AllInOnePostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "LowAllInOnePostEffect";

    AllInOnePostTechnique();
    void Init() override { loadShader(); }
    void Begin() override {}
    // The whole pass: begin, picture, commit, rectangle, end.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

protected:
    void loadShader() override;
};

class EdgeDetectionPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "EdgeDetectionPostEffect";
    static constexpr const char* kTechniqueName = "EdgeDetectionTechnique";

    EdgeDetectionPostEffect();
    Effect* Clone() override { return new EdgeDetectionPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class EdgeDetectionTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "EdgeDetectionPostEffect";

    // The picture to find edges in; empty, the one produced so far.
    static inline ref_ptr<Texture2> source_texture_;
    // The viewport region drawn instead of the chain's, for the length of the draw.
    static inline Point4D region_{0.0f, 0.0f, 0.0f, 0.0f};
    // Handed to the shader as the third component of "QuadScreenSize".
    static inline uint8_t option_ = 0;

    EdgeDetectionTechnique();
    void Init() override { loadShader(); }
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

    ShaderVariable<Point3D>* getQuadScreenSizeVariable() const { return quad_screen_size_var_; }

protected:
    void loadShader() override;

private:
    ShaderVariable<Point3D>* quad_screen_size_var_ = nullptr;
};

class LightConePostEffect : public PostEffect {
public:
    static constexpr const char* kName = "LightConePostEffect";
    static constexpr const char* kTechniqueName = "LightConePostTechnique";
    // The stage the spot-light cones queue their draws in.
    static constexpr int kConeStage = 30;

    LightConePostEffect();
    Effect* Clone() override { return new LightConePostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool needBufferAccess() const override { return false; }
};

// Draws no shader of its own: it plays the queued cone draws.
class LightConePostTechnique : public DefaultPostTechnique {
public:
    LightConePostTechnique();
    void Init() override {}
    void Begin() override {}
    // Nothing without a target bound at colour slot 0 or without the effect target.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    // Only where there are light cones: off the forward path.
    bool IsSupportedByHardware() override;
};

class LightPerformancePostEffect : public PostEffect {
public:
    static constexpr const char* kName = "LightPerformancePostEffect";
    static constexpr const char* kTechniqueName = "LightPerformancePostTechnique";

    LightPerformancePostEffect();
    Effect* Clone() override { return new LightPerformancePostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool bindDepthBuffer() const override { return true; }
    // Drawn in the viewports whose enable value is above 0.
    bool hasImpact() const override;
};

class LightPerformancePostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "LightPerformancePostEffect";

    // Per viewport; each technique made sets all four to 1 again.
    static inline std::array<float, 4> enable_{1.0f, 1.0f, 1.0f, 1.0f};

    LightPerformancePostTechnique();
    void Init() override { loadShader(); }
    void Begin() override {}
    // Clears the bound target's depth, then one rectangle per pass of the technique.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

protected:
    void loadShader() override;
};

class SoftwareAntiAliasing : public PostEffect {
public:
    static constexpr const char* kName = "SoftwareAntiAliasing";
    static constexpr const char* kTechniqueName = "SoftwareAntiAliasingTechnique";

    SoftwareAntiAliasing();
    Effect* Clone() override { return new SoftwareAntiAliasing(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// Drawn as the default post technique draws; its shader keeps the region and
// pixel offsets its effect file gives them.
class SoftwareAntiAliasingTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "SoftwareAntiAliasing";

    SoftwareAntiAliasingTechnique();
    ShaderTextureStage* getDepthStage() const { return depth_tex_; }

protected:
    void loadShader() override;

private:
    ShaderTextureStage* depth_tex_ = nullptr;
};
