// Diffuse irradiance for a spherical region, stored as the seven four-float
// vectors of a second-order spherical-harmonic irradiance function: per
// channel c and unit normal n = (x, y, z),
//   E_c(n) = A_c . (x, y, z, 1) + B_c . (xy, yz, z^2, zx) + C_c (x^2 - y^2).
#pragma once

#include "Graphics/gfx/Light.h"

class TextureCube;

class LightProbe : public Light {
public:
    static constexpr int kNumVectors = 7;
    static constexpr int kNumCoefficients = 9;

    // irradiance: seven vectors (A_r, A_g, A_b, B_r, B_g, B_b, C), or none for zeros.
    LightProbe(const Point3D& position, float radius, const Point4D* irradiance);

    LightType getType() const override { return LT_LIGHT_PROBE; }
    const AABB& getBound() const override;
    float getFarDistance() const override { return radius_; }
    bool contains(const Point3D& p) const override { return radius_ > (p - position_).mag(); }
    const Point3D& getPosition() const override { return position_; }
    const Point3D& getColor() const override { return black_; }
    void setColor(const Point3D&) override {}
    void commitChanges() override {}
    // The position plays no part: the probe lights its whole region alike.
    Point3D getLighting(const Point3D& position, const Point3D& normal) const override;
    Point3D getLighting(const Point3D& position) const override;
    void debugDraw(const RGBA_float&, const RGBA_float&, const RGBA_float&) const override;
    matrix_t toMatrix() const override { return matrix_t(); }
    void insertLightData(std::vector<Point4D>& records, bool cameraInside) override;

    void setPosition(const Point3D& position) { position_ = position; }
    void setRadius(float radius) { radius_ = radius; }
    float getRadius() const { return radius_; }
    void setIrradianceValues(const Point4D* irradiance);
    const Point4D* getIrradianceValues() const { return irradiance_; }
    // sh[channel][k], k in the usual real basis order of bands 0 to 2.
    void setIrradianceFromSH(const float sh[3][kNumCoefficients]);
    // Projects the cube map's radiance; false, the probe unchanged, when a face cannot be locked.
    bool setIrradianceFromCubeMap(ref_ptr<TextureCube> cube);
    // Writes the probe's irradiance into every texel; faces that cannot be locked are skipped.
    bool applyLightintOnCubemap(ref_ptr<TextureCube> cube) const;

    // The unit direction through texel (row j, column k) of an N x N face.
    static Point3D texelDirection(int face, int row, int column, int edge);
    // The solid angle of that texel.
    static double texelSolidAngle(int row, int column, int edge);

private:
    ~LightProbe() override = default;

    Point3D position_;
    float radius_;
    Point4D irradiance_[kNumVectors];
    mutable AABB bound_;
    Point3D black_;
};
