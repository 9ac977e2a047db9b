// The level's hand-tuned sky and light colours: a sky colour from the view
// direction's elevation (a haze band at the horizon, a gradient band above
// it and a base colour, finished by a power and a multiplier) and the light
// colours the environment copies, each with its multiplier. Weather files
// keep the set in their "SkyGradient" block, every key starting "tw_".
#pragma once

#include "Kernel/Point3D.h"

class Settings;

// One member with its plain getter and setter; the name after "tw_" is the
// member's settings key.
#define SKY_GRADIENT_MEMBER(Type, Name, member, initial)  \
public:                                                   \
    const Type& get##Name() const { return member; }      \
    void set##Name(const Type& value) { member = value; } \
                                                          \
private:                                                  \
    Type member = initial;

class SimpleSkyGradient {
    SKY_GRADIENT_MEMBER(float, CiePow, cie_pow_, 2.0f)
    SKY_GRADIENT_MEMBER(float, CieMult, cie_mult_, 0.35f)
    SKY_GRADIENT_MEMBER(Point3D, DustCol, dust_col_, Point3D(1.0f, 0.9f, 0.8f))
    SKY_GRADIENT_MEMBER(float, DustColMult, dust_col_mult_, 1.2f)
    SKY_GRADIENT_MEMBER(float, DustColRange, dust_col_range_, 10.0f)
    SKY_GRADIENT_MEMBER(float, DustColPow, dust_col_pow_, 1.0f)
    SKY_GRADIENT_MEMBER(Point3D, SkyGradCol, sky_grad_col_, Point3D(0.8f, 0.9f, 1.0f))
    SKY_GRADIENT_MEMBER(float, SkyGradColMult, sky_grad_col_mult_, 1.0f)
    SKY_GRADIENT_MEMBER(float, SkyGradColRange, sky_grad_col_range_, 70.0f)
    SKY_GRADIENT_MEMBER(float, SkyGradColPow, sky_grad_col_pow_, 1.0f)
    SKY_GRADIENT_MEMBER(Point3D, SkyBaseCol, sky_base_col_, Point3D(0.1f, 0.2f, 0.3f))
    SKY_GRADIENT_MEMBER(float, SkyBaseColMult, sky_base_col_mult_, 1.0f)
    SKY_GRADIENT_MEMBER(Point3D, SunCol, sun_col_, Point3D(1.0f, 0.9f, 0.7f))
    SKY_GRADIENT_MEMBER(float, SunColMult, sun_col_mult_, 0.5f)
    SKY_GRADIENT_MEMBER(Point3D, SunFlareCol, sun_flare_col_, Point3D(0.83f, 0.47f, 0.33f))
    SKY_GRADIENT_MEMBER(float, SunFlareColMult, sun_flare_col_mult_, 3.0f)
    SKY_GRADIENT_MEMBER(Point3D, AmbientCol, ambient_col_, Point3D(0.6f, 0.8f, 1.0f))
    SKY_GRADIENT_MEMBER(float, AmbientColMult, ambient_col_mult_, 0.2f)
    SKY_GRADIENT_MEMBER(Point3D, AmbientColTint, ambient_col_tint_, Point3D(1.0f, 0.8f, 0.5f))
    SKY_GRADIENT_MEMBER(Point3D, CameraLightCol, camera_light_col_, Point3D(0.0f, 0.0f, 0.0f))
    SKY_GRADIENT_MEMBER(float, CameraLightColMult, camera_light_col_mult_, 1.0f)
    SKY_GRADIENT_MEMBER(Point3D, DiffuseBrightCol, diffuse_bright_col_, Point3D(0.2f, 0.2f, 0.2f))
    SKY_GRADIENT_MEMBER(float, DiffuseBrightColMult, diffuse_bright_col_mult_, 1.0f)
    SKY_GRADIENT_MEMBER(Point3D, AmbientColSide, ambient_col_side_, Point3D(0.6f, 0.8f, 1.0f))
    SKY_GRADIENT_MEMBER(float, AmbientColSideMult, ambient_col_side_mult_, 0.2f)

public:
    SimpleSkyGradient() = default;

    // Keys that are absent, or hold no finite value of their type, leave
    // their member as it was; the refused ones are logged.
    void loadFromSettings(const Settings& settings);
    void saveToSettings(Settings& settings) const;
    // The sky colour of a view direction theta radians from the zenith; the
    // sun direction and the azimuth phi do not enter it.
    void getSkyColor(Point3D& result, const Point3D& sunLightDirection, float theta, float phi) const;

private:
    struct Field;
    // Every member under its key, in the order the file keeps them.
    static const Field* fields(int& count);
};

#undef SKY_GRADIENT_MEMBER
