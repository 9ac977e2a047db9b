/*
 * Extends the avatar deferred technique with the ground under the avatar: from the pose given with
 * a draw it writes the ground's position, normal and height and a matrix that mirrors about that
 * plane. The base class does the remaining material set-up first.
 */
#include "Graphics/gfx/techniques/assets/AvatarDeferredReflectionTechnique.h"

#include "Renderer/Shader.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"

// Built for row vectors, with the offset in row 3. For the normal (0, 1, 0) and a position at
// height 5, d is 5, r(1, 1) is -1 and r(3, 1) is 10, so a point at height 7 lands at -7 + 10 = 3.
matrix_t buildPlaneReflectionMatrix(const matrix_t& pose) {
    const Point3D& n = pose.getUpwardFast();
    const Point3D& p = pose.getTrans();
    const float d = p.dot(n);
    matrix_t r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r(i, j) = (i == j ? 1.0f : 0.0f) - 2.0f * n[i] * n[j];
        r(i, 3) = 0.0f;
        r(3, i) = 2.0f * d * n[i];
    }
    r(3, 3) = 1.0f;
    return r;
}

// Virtual, so the base initAvatarShader clears these pointers too before it loads.
void AvatarDeferredReflectionTechnique::resetBindings() {
    AvatarDeferredTechnique::resetBindings();
    track_normal_ = nullptr;
    track_height_ = nullptr;
    track_position_ = nullptr;
    reflection_matrix_ = nullptr;
}

bool AvatarDeferredReflectionTechnique::initAvatarShader(const std::string& technique) {
    if (!AvatarDeferredTechnique::initAvatarShader(technique)) return false;
    track_normal_ = shader_->createVariable<Point3D>("TrackNormal", Point3D(0.0f, 0.0f, 0.0f));
    track_height_ = shader_->createVariable<float>("TrackHeight", 0.0f);
    track_position_ = shader_->createVariable<Point3D>("TrackPosition", Point3D(0.0f, 0.0f, 0.0f));
    reflection_matrix_ = shader_->createVariable<matrix_t>("ReflectionMatrix", matrix_t());
    return true;
}

void AvatarDeferredReflectionTechnique::setMaterialParameters(const GeoChunk* chunk, const EffectParams& params) {
    AvatarDeferredTechnique::setMaterialParameters(chunk, params);
    matrix_t pose;
    // Without a ground pose the four variables keep their previous values.
    if (!shader_ || !avatar_records::groundPose(params, pose)) return;
    if (track_position_) track_position_->set(pose.getTrans());
    if (track_normal_) track_normal_->set(pose.getUpward());
    if (track_height_) track_height_->set(pose.getTrans().y);
    if (reflection_matrix_) reflection_matrix_->set(buildPlaneReflectionMatrix(pose));
}
