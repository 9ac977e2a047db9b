// Ropes and trail beams: decals drawn late in the frame whose shaders animate
// with the frame time and the screen size; the rope and the textured beam also
// read the particles drawn so far. The beams add two colours and a fading
// triple per decal.
#pragma once

#include "Kernel/Point2D.h"
#include "Graphics/gfx/techniques/decals/AbstractTerrainDecalTechnique.h"

class TerrainDecalRopeTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalRope";

    explicit TerrainDecalRopeTechnique(TechniqueStage stage = TS_SEA_LEVEL)
        : TerrainDecalRopeTechnique(stage, kShaderTechnique, true) {}

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    float getTime() const { return time_; }
    ShaderTextureStage* getParticlesStage() const { return particles_stage_; }
    ShaderVariable<Point2D>* getScreenSize() const { return screen_size_; }
    ShaderVariable<float>* getTimer() const { return timer_; }

protected:
    TerrainDecalRopeTechnique(TechniqueStage stage, const char* shaderTechnique, bool readsParticles)
        : AbstractTerrainDecalTechnique(QS_MEDIUM, stage),
          shader_technique_(shaderTechnique),
          reads_particles_(readsParticles) {}
    virtual void initBeam() {}

private:
    const char* shader_technique_;
    bool reads_particles_;
    float time_ = 0.0f;
    ShaderVariable<float>* timer_ = nullptr;
    ShaderTextureStage* particles_stage_ = nullptr;
    ShaderVariable<Point2D>* screen_size_ = nullptr;
};

class TerrainDecalTrailBeamTechnique : public TerrainDecalRopeTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalTrailBeam";
    TerrainDecalTrailBeamTechnique() : TerrainDecalTrailBeamTechnique(TS_PREFOG, kShaderTechnique, false) {}

    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderVariable<Point3D>* getColor0() const { return color0_; }
    ShaderVariable<Point3D>* getColor1() const { return color1_; }
    ShaderVariable<Point3D>* getBeamFading() const { return beam_fading_; }

protected:
    TerrainDecalTrailBeamTechnique(TechniqueStage stage, const char* shaderTechnique, bool readsParticles)
        : TerrainDecalRopeTechnique(stage, shaderTechnique, readsParticles) {}
    void initBeam() override;

private:
    ShaderVariable<Point3D>* color0_ = nullptr;
    ShaderVariable<Point3D>* color1_ = nullptr;
    ShaderVariable<Point3D>* beam_fading_ = nullptr;
};

class TerrainDecalTrailBeamColorVarianceTechnique : public TerrainDecalTrailBeamTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalTrailBeamColorVariance";
    TerrainDecalTrailBeamColorVarianceTechnique()
        : TerrainDecalTrailBeamTechnique(TS_SEA_LEVEL, kShaderTechnique, false) {}
};

class TerrainDecalTrailBeamTexturedTechnique : public TerrainDecalTrailBeamTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalTrailBeamTextured";
    TerrainDecalTrailBeamTexturedTechnique() : TerrainDecalTrailBeamTechnique(TS_POSTFOG, kShaderTechnique, true) {}
};
