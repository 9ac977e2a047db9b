// The avatar G-buffer technique of the deferred reflection pass: it also
// hands the shader the ground the avatar stands on and the mirror matrix
// about that ground, from the pose given with the draw.
#pragma once

#include "Kernel/matrix_t.h"
#include "Graphics/gfx/techniques/assets/AvatarDeferredTechnique.h"

// The mirror in the plane through the pose's position with the pose's upward
// row as normal (expected of unit length; not normalised here).
matrix_t buildPlaneReflectionMatrix(const matrix_t& pose);

class AvatarDeferredReflectionTechnique : public AvatarDeferredTechnique {
public:
    explicit AvatarDeferredReflectionTechnique(TechniqueStage stage = TS_STAGE_7) : AvatarDeferredTechnique(stage) {}

    bool initAvatarShader(const std::string& technique) override;
    void setMaterialParameters(const GeoChunk* chunk, const EffectParams& params) override;

protected:
    void resetBindings() override;

    ShaderVariable<Point3D>* track_normal_ = nullptr;
    ShaderVariable<float>* track_height_ = nullptr;
    ShaderVariable<Point3D>* track_position_ = nullptr;
    ShaderVariable<matrix_t>* reflection_matrix_ = nullptr;
};
