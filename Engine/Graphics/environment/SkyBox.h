// The sky of sky box mode: a textured cube around the camera with a sun of
// its own (two angles, independent of the solar position) and the fog values
// the fog pass reads from the current sky box. Its settings travel in the
// weather file's "SkyBox" block.
#pragma once

#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"

class CameraEngine;
class Effect;
class Settings;
class Texture;
class VertexBuffer;

namespace Sky {

class SkyBox : public AbstractEntity {
public:
    static constexpr int kBoxVertices = 19;
    static constexpr float kSunDistance = 4900.0f;
    static constexpr float kSunSphere = 1000.0f;
    // The box's size without a terrain to measure.
    static constexpr float kDefaultScale = 500.0f;

    SkyBox();
    ENTITY_TYPE_OPERATIONS(SkyBox)
    void Init(const char*) override;
    void RenderPrepass() override {}
    void Render() override;
    // Draws the sun into the sun technique's mask; the fog pass asks for it.
    void RenderSun();
    void FrameMove(const FrameContext&) override {}
    void UpdateFromCamera(const AbstractCamera* camera) override;

    static SkyBox* this_;
    static SkyBox* current() { return this_; }

    void initEffects();
    void UpdateSun(const AbstractCamera*) { CalculateSunPosition(); }
    void Update(float) {}
    void FullRender() {}

    // Sun.
    void setSunTheta(float theta);
    void setSunPhi(float phi);
    void SetSunPosition(const Point3D& position);
    float getSunTheta() const { return sun_theta_; }
    float getSunPhi() const { return sun_phi_; }
    const Point3D& getSunPosition() const { return sun_position_; }
    const Point3D& getSunDirection() const { return sun_direction_; }
    const Point3D& getSunColor() const { return sun_colour_; }
    // (1 - bad weather) x size scale x 1000 + bias.
    float getSunSize() const;
    bool doRenderSun() const { return render_sun_; }

    // Texture: true when the resource engine gave one; a name that would
    // leave the media folder is refused and logged.
    bool setSkyBoxTexture(const std::string& name);
    const std::string& getSkyBoxTextureName() const { return texture_name_; }
    ref_ptr<Texture> getCubeMap() const;
    // A cube made elsewhere (an environment map drawn in the game, say).
    void setCubeMap(ref_ptr<Texture> cube);
    VertexBuffer* getVertexBuffer() const { return box_.get(); }

    // Orientation, in degrees about each axis.
    void setRotationXAxis(float degrees);
    void setRotationYAxis(float degrees);
    void setRotationZAxis(float degrees);
    float getRotationXAxis() const { return rotation_.x; }
    float getRotationYAxis() const { return rotation_.y; }
    float getRotationZAxis() const { return rotation_.z; }
    const matrix_t& getModelMatrix() const { return model_; }
    void updateModelMatrix();

    // Sky look.
    void setSkyGamma(float gamma) { sky_gamma_ = gamma; }
    float getSkyGamma() const { return sky_gamma_; }
    void setskyBrightnessColor(const Point3D& colour) { brightness_colour_ = colour; }
    const Point3D& getskyBrightnessColor() const { return brightness_colour_; }
    void setSkyBrightnessColorMult(float m) { brightness_mult_ = m; }
    float getSkyBrightnessColorMult() const { return brightness_mult_; }

    // Fog values for the fog pass.
    void setFogColor(const Point3D& colour) { fog_colour_ = colour; }
    const Point3D& getFogColor() const { return fog_colour_; }
    void setFogColorMult(float m) { fog_colour_mult_ = m; }
    float getFogColorMult() const { return fog_colour_mult_; }
    void useFogColor(bool on) { use_fog_colour_ = on; }
    bool getFogColorUse() const { return use_fog_colour_; }
    void setFogDensity(float d) { fog_density_ = d; }
    float getFogDensity() const { return fog_density_; }
    void setGroundFogScale(float s) { ground_fog_scale_ = s; }
    float getGroundFogScale() const { return ground_fog_scale_; }
    void setFogStartDistance(float d) { fog_start_ = d; }
    float getFogStartDistance() const { return fog_start_; }
    void setFogEndDistance(float d) { fog_end_ = d; }
    float getFogEndDistance() const { return fog_end_; }
    void setFogFadeoutCurveFactor(float f) { fog_fadeout_ = f; }
    float getFogFadeoutCurveFactor() const { return fog_fadeout_; }

    // Keys absent, or without a finite value of their type, keep their member.
    void loadFromSettings(const Settings& settings);
    void saveToSettings(Settings& settings) const;

protected:
    ~SkyBox() override;

private:
    void Build();
    void CalculateSunPosition();

    ref_ptr<VertexBuffer> box_;
    ref_ptr<VertexBuffer> sun_quad_;
    Point3D sun_position_;
    Point3D sun_direction_{0.0f, -1.0f, 0.0f};
    float sun_theta_ = 1.07699f;
    float sun_phi_ = 4.6486f;
    std::string texture_name_;
    float sky_gamma_ = 1.0f;
    Point3D brightness_colour_{1.0f, 1.0f, 1.0f};
    float brightness_mult_ = 0.5f;
    Point3D rotation_{0.0f, 0.0f, 0.0f};
    Point3D fog_colour_{1.0f, 1.0f, 1.0f};
    float fog_colour_mult_ = 1.0f;
    float ground_fog_scale_ = 0.12f;
    float fog_density_ = 0.1f;
    bool use_fog_colour_ = true;
    float fog_start_ = 0.0f;
    float fog_end_ = 2000.0f;
    float fog_fadeout_ = 1.0f;
    float sun_size_scale_ = 1.0f;
    float sun_size_bias_ = 1.0f;
    CameraEngine* cameras_ = nullptr;
    matrix_t model_;
    ref_ptr<Texture> cube_;
    Effect* sun_effect_ = nullptr;
    Effect* sky_box_effect_ = nullptr;
    Point3D sun_colour_{0.0f, 0.0f, 0.0f};
    bool render_sun_ = true;
};

}  // namespace Sky
