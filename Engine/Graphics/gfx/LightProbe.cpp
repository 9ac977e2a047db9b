/*
 * Projects a cube map's colours onto nine spherical-harmonic coefficients per channel, folds them
 * into seven vectors and evaluates those for a surface normal. Reading and writing a cube share
 * texelDirection, so a texel stands for the same direction both ways. The weights from
 * texelSolidAngle make up for texels near a face's corners covering less of the sphere. The
 * evaluation gives irradiance divided by pi, so a cube of uniform colour gives about that colour
 * back for any unit normal.
 */
#include "Graphics/gfx/LightProbe.h"

#include <algorithm>
#include <cmath>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/TextureCube.h"

namespace {

constexpr float kSqrtPi = 1.7724539f;
constexpr float kFourPi = 12.566371f;
constexpr int kLightProbeFaces = 6;
constexpr int kBytesPerTexel = 4;
constexpr int kLightProbeSphereSegments = 8;
constexpr float kByteScale = 255.0f;

// The s axis, t axis and normal of each face, in the cube's face numbering
// (+Y, -Y, +X, -X, +Z, -Z).
struct FaceFrame {
    Point3D s, t, n;
};
const FaceFrame kFaceFrames[kLightProbeFaces] = {
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};

// Signed solid angle of the rectangle from a face's centre to (a, b), on a plane at distance 1. It
// changes sign with either argument, which lets texelSolidAngle combine four corners. For (1, 1)
// it is pi/6, a quarter of a face.
double areaElement(double a, double b) { return std::atan2(a * b, std::sqrt(a * a + b * b + 1.0)); }

// Centre of a texel on the -1 to 1 span of a face: with an edge of 4, index 0 gives -0.75 and
// index 3 gives 0.75.
double faceCoordinate(int index, int edge) { return (index + 0.5) * 2.0 / edge - 1.0; }

// The real spherical-harmonic basis of bands 0 to 2.
void basis(const Point3D& d, double y[LightProbe::kNumCoefficients]) {
    const double sp = kSqrtPi;
    const double x = d.x, yy = d.y, z = d.z;
    // The minus signs on the terms odd in x or y are a convention that setIrradianceFromSH undoes
    // with its own; change both or neither.
    y[0] = 1.0 / (2.0 * sp);
    y[1] = -std::sqrt(3.0) / (2.0 * sp) * yy;
    y[2] = std::sqrt(3.0) / (2.0 * sp) * z;
    y[3] = -std::sqrt(3.0) / (2.0 * sp) * x;
    y[4] = std::sqrt(15.0) / (2.0 * sp) * x * yy;
    y[5] = -std::sqrt(15.0) / (2.0 * sp) * yy * z;
    y[6] = std::sqrt(5.0) / (4.0 * sp) * (3.0 * z * z - 1.0);
    y[7] = -std::sqrt(15.0) / (2.0 * sp) * x * z;
    y[8] = std::sqrt(15.0) / (4.0 * sp) * (x * x - yy * yy);
}

}  // namespace

LightProbe::LightProbe(const Point3D& position, float radius, const Point4D* irradiance)
    : position_(position), radius_(radius) {
    setIrradianceValues(irradiance);
}

const AABB& LightProbe::getBound() const {
    const Point3D r(radius_, radius_, radius_);
    // Computed afresh at each call, so setPosition and setRadius have nothing to invalidate. The
    // next call overwrites the box behind a reference returned earlier.
    bound_.Set(position_ - r, position_ + r);
    return bound_;
}

void LightProbe::setIrradianceValues(const Point4D* irradiance) {
    for (int i = 0; i < kNumVectors; ++i) irradiance_[i] = irradiance ? irradiance[i] : Point4D();
}

// Vectors 0 to 2 hold each channel's linear and constant terms, 3 to 5 its quadratic ones, and 6
// the x^2 - y^2 factor of all three. For the normal (0, 1, 0) a channel gets a.y + a.w minus its
// factor in vector 6. The sum may be negative and is not clamped here.
Point3D LightProbe::getLighting(const Point3D&, const Point3D& n) const {
    const float linear[4] = {n.x, n.y, n.z, 1.0f};
    const float quadratic[4] = {n.x * n.y, n.y * n.z, n.z * n.z, n.z * n.x};
    const float xxyy = n.x * n.x - n.y * n.y;
    Point3D e;
    for (int c = 0; c < 3; ++c) {
        const Point4D& a = irradiance_[c];
        const Point4D& b = irradiance_[3 + c];
        float v = 0.0f;
        for (int i = 0; i < 4; ++i) v += a[i] * linear[i] + b[i] * quadratic[i];
        e[c] = v + irradiance_[6][c] * xxyy;
    }
    return e;
}

Point3D LightProbe::getLighting(const Point3D& position) const {
    return getLighting(position, Point3D(0.0f, 1.0f, 0.0f));
}

void LightProbe::debugDraw(const RGBA_float&, const RGBA_float&, const RGBA_float&) const {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* draw = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (draw) draw->drawSphere(position_, getFarDistance(), RGBA_float(1, 1, 1, 1), kLightProbeSphereSegments);
}

void LightProbe::insertLightData(std::vector<Point4D>& records, bool cameraInside) {
    // A probe takes nine vectors: two of header, then the seven of irradiance.
    records.emplace_back(position_.x, position_.y, position_.z, radius_);
    records.emplace_back(0.0f, 0.0f, 0.0f, packLightFlags(cameraInside, false));
    for (int i = 0; i < kNumVectors; ++i) records.push_back(irradiance_[i]);
}

void LightProbe::setIrradianceFromSH(const float sh[3][kNumCoefficients]) {
    // Each constant is a basis factor times the cosine lobe's weight for its band, divided by pi:
    // 1, 2/3 and 1/4 for bands 0, 1 and 2. A uniform radiance of 1 projects to 2 * sqrt(pi) in
    // s[0], and c0 brings it back to 1.
    const float c0 = 1.0f / (2.0f * kSqrtPi);
    const float c1 = std::sqrt(3.0f) / (3.0f * kSqrtPi);
    const float c2 = std::sqrt(15.0f) / (8.0f * kSqrtPi);
    const float c3 = std::sqrt(5.0f) / (16.0f * kSqrtPi);
    const float c4 = 0.5f * c2;
    for (int c = 0; c < 3; ++c) {
        const float* s = sh[c];
        // Band 2's 3z^2 - 1 is split: its -1 goes into the constant term here, its 3z^2 into the
        // z^2 slot below.
        irradiance_[c] = Point4D(-c1 * s[3], -c1 * s[1], c1 * s[2], c0 * s[0] - c3 * s[6]);
        irradiance_[3 + c] = Point4D(c2 * s[4], -c2 * s[5], 3.0f * c3 * s[6], -c2 * s[7]);
    }
    irradiance_[6] = Point4D(c4 * sh[0][8], c4 * sh[1][8], c4 * sh[2][8], 1.0f);
}

Point3D LightProbe::texelDirection(int face, int row, int column, int edge) {
    const FaceFrame& f = kFaceFrames[face];
    const float u = static_cast<float>(faceCoordinate(column, edge));
    const float v = static_cast<float>(faceCoordinate(row, edge));
    Point3D d = f.n + f.s * u + f.t * v;
    d.normalize();
    return d;
}

double LightProbe::texelSolidAngle(int row, int column, int edge) {
    // A face spans 2, so 1 / edge is half a texel's width. With an edge of 1 the four corner terms
    // add up to 2 * pi / 3, a sixth of the sphere.
    const double h = 1.0 / edge;
    const double u = faceCoordinate(column, edge);
    const double v = faceCoordinate(row, edge);
    const double x0 = u - h, x1 = u + h, y0 = v - h, y1 = v + h;
    return areaElement(x1, y1) + areaElement(x0, y0) - areaElement(x0, y1) - areaElement(x1, y0);
}

bool LightProbe::setIrradianceFromCubeMap(ref_ptr<TextureCube> cube) {
    if (!cube) return false;
    const int edge = static_cast<int>(cube->getWidth());
    if (edge <= 0) return false;
    // Sums are gathered locally and handed over only after the sixth face, so a failure halfway
    // leaves the old irradiance in place.
    double sums[3][kNumCoefficients] = {};
    double weight = 0.0;
    for (int face = 0; face < kLightProbeFaces; ++face) {
        if (!cube->lockFace(face, 0, false)) return false;
        const Texture2Data data = cube->getLockedFaceData(0, face);
        if (!data.data) {
            cube->unlockFace(face, 0);
            return false;
        }
        for (int j = 0; j < edge; ++j) {
            const unsigned char* row = data.data + static_cast<ptrdiff_t>(j) * data.row_pitch;
            for (int k = 0; k < edge; ++k) {
                const unsigned char* texel = row + k * kBytesPerTexel;
                const double w = texelSolidAngle(j, k, edge);
                double y[kNumCoefficients];
                basis(texelDirection(face, j, k, edge), y);
                for (int c = 0; c < 3; ++c) {
                    const double colour = texel[c] / 255.0;
                    for (int i = 0; i < kNumCoefficients; ++i) sums[c][i] += y[i] * colour * w;
                }
                weight += w;
            }
        }
        cube->unlockFace(face, 0);
    }
    float sh[3][kNumCoefficients];
    // The summed weights come to about 4 * pi; dividing by them removes the rounding left over.
    // With an edge of at least 1 the weight is not zero.
    const double scale = kFourPi / weight;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < kNumCoefficients; ++i) sh[c][i] = static_cast<float>(sums[c][i] * scale);
    }
    setIrradianceFromSH(sh);
    return true;
}

bool LightProbe::applyLightintOnCubemap(ref_ptr<TextureCube> cube) const {
    if (!cube) return false;
    const int edge = static_cast<int>(cube->getWidth());
    for (int face = 0; face < kLightProbeFaces; ++face) {
        if (!cube->lockFace(face, 0, true)) continue;
        const Texture2Data data = cube->getLockedFaceData(0, face);
        // A null pointer runs no rows but still reaches the unlock below. The fourth byte of a
        // texel is left as it was.
        for (int j = 0; data.data && j < edge; ++j) {
            unsigned char* row = data.data + static_cast<ptrdiff_t>(j) * data.row_pitch;
            for (int k = 0; k < edge; ++k) {
                const Point3D e = getLighting(Point3D(), texelDirection(face, j, k, edge));
                for (int c = 0; c < 3; ++c) {
                    // Toward zero, then clamped; NaN gives 0.
                    const float v = e[c] * kByteScale;
                    row[k * kBytesPerTexel + c] =
                        static_cast<unsigned char>(v > 0.0f ? std::min(std::trunc(v), kByteScale) : 0.0f);
                }
            }
        }
        cube->unlockFace(face, 0);
    }
    return true;
}
