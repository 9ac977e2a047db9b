// The engine's 3D vector: positions, directions and colours. Three floats and
// nothing else, so arrays are dense and file records read as raw floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

// Square root estimate by two bit-pattern guesses (about 1.5 % off); used where
// a rough distance is enough. Exact distances take dist2 and a real root.
inline float fastSqrt(float s) {
    uint32_t bits;
    std::memcpy(&bits, &s, 4);
    uint32_t yb = 0x5F3759DFu - (bits >> 1);
    float y0;
    std::memcpy(&y0, &yb, 4);
    const float y1 = (1.5f - ((s * 0.5f) * y0) * y0) * y0;
    uint32_t y1b;
    std::memcpy(&y1b, &y1, 4);
    uint32_t rb = 0x7F000000u - y1b;
    float r0;
    std::memcpy(&r0, &rb, 4);
    return (2.0f - r0 * y1) * r0;
}

class Point3D {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Point3D() = default;
    Point3D(float px, float py, float pz) : x(px), y(py), z(pz) {}
    Point3D(const Point3D&) = default;
    Point3D& operator=(const Point3D&) = default;
    Point3D& operator=(const float* v) {
        x = v[0];
        y = v[1];
        z = v[2];
        return *this;
    }

    void set(float px, float py, float pz) {
        x = px;
        y = py;
        z = pz;
    }
    void set(const Point3D& p) { *this = p; }
    void zero() { x = y = z = 0.0f; }

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    const Point3D& xyz() const { return *this; }

    Point3D operator+(const Point3D& p) const { return Point3D(x + p.x, y + p.y, z + p.z); }
    Point3D operator-(const Point3D& p) const { return Point3D(x - p.x, y - p.y, z - p.z); }
    Point3D operator-() const { return Point3D(-x, -y, -z); }
    Point3D operator*(float f) const { return Point3D(x * f, y * f, z * f); }
    Point3D& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    Point3D operator/(float f) const {
        const float r = 1.0f / f;
        return Point3D(x * r, y * r, z * r);
    }
    Point3D& operator/=(float f) {
        const float r = 1.0f / f;
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }
    Point3D operator*(const Point3D& p) const { return Point3D(x * p.x, y * p.y, z * p.z); }
    Point3D scale(const Point3D& p) const { return *this * p; }
    Point3D operator/(const Point3D& p) const { return Point3D(x / p.x, y / p.y, z / p.z); }
    Point3D& operator+=(const Point3D& p) {
        x += p.x;
        y += p.y;
        z += p.z;
        return *this;
    }
    Point3D& operator-=(const Point3D& p) {
        x -= p.x;
        y -= p.y;
        z -= p.z;
        return *this;
    }

    float dot(const Point3D& p) const { return x * p.x + y * p.y + z * p.z; }
    float dot(float px, float py, float pz) const { return x * px + y * py + z * pz; }
    Point3D cross(const Point3D& p) const { return Point3D(y * p.z - z * p.y, z * p.x - x * p.z, x * p.y - y * p.x); }

    float magsquared() const { return x * x + y * y + z * z; }
    float mag() const { return std::sqrt(magsquared()); }
    float mag_exact() const { return std::sqrt(magsquared()); }
    float dist2(const Point3D& p) const { return (*this - p).magsquared(); }
    float dist(const Point3D& p) const { return fastSqrt(dist2(p)); }

    void normalize() {
        const float m2 = magsquared();
        if (m2 == 0.0f) return;
        const float len = std::sqrt(m2);
        x /= len;
        y /= len;
        z /= len;
    }
    void normalize_exact() { normalize(); }
    float normalizeGetLength() {
        const float m2 = magsquared();
        if (m2 == 0.0f) return 0.0f;
        const float len = std::sqrt(m2);
        x /= len;
        y /= len;
        z /= len;
        return len;
    }
    Point3D getNormalized() const {
        Point3D p(*this);
        p.normalize();
        return p;
    }

    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    bool compare(const Point3D& p) const { return x == p.x && y == p.y && z == p.z; }
    bool compare(const Point3D& p, float eps) const {
        return std::fabs(x - p.x) < eps && std::fabs(y - p.y) < eps && std::fabs(z - p.z) < eps;
    }
    bool isNaN() const { return std::isnan(x) || std::isnan(y) || std::isnan(z); }
    bool isInvalid() const { return !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z); }
    void zeroInvalidValues() {
        if (!std::isfinite(x)) x = 0.0f;
        if (!std::isfinite(y)) y = 0.0f;
        if (!std::isfinite(z)) z = 0.0f;
    }

    float angleRad(const Point3D& p) const;
    float angleDeg(const Point3D& p) const;

    Point3D rotate(const Point3D& axis, float angle) const;
    // Turned about the axis k by the angle of cosine c and sine s; inline, as cameras turn by it every frame.
    Point3D rotate(const Point3D& k, float c, float s) const {
        const float t = 1.0f - c;
        return Point3D((t * k.x * k.x + c) * x + (t * k.x * k.y - s * k.z) * y + (t * k.x * k.z + s * k.y) * z,
                       (t * k.x * k.y + s * k.z) * x + (t * k.y * k.y + c) * y + (t * k.y * k.z - s * k.x) * z,
                       (t * k.x * k.z - s * k.y) * x + (t * k.y * k.z + s * k.x) * y + (t * k.z * k.z + c) * z);
    }
    Point3D rotate(const Point3D& axis, const Point3D& centre, float angle) const;
    void rotate_self(const Point3D& axis, const Point3D& centre, float angle);
    void rotate_self(const Point3D& axis, float cosAngle, float sinAngle);

    Point3D projectToPlaneVector(const Point3D& n) const { return *this - n * dot(n); }
    Point3D projectToPlanePoint(const Point3D& p, const Point3D& n) const { return *this - n * n.dot(*this - p); }
    Point3D reflect(const Point3D& n, float f) const { return *this - n * ((1.0f + f) * dot(n)); }
    Point3D project(const Point3D& p) const;
    void project_self(const Point3D& p);
    void project_self(float px, float py, float pz);
    void project_direction(const Point3D& d);
    void project_direction(float dx, float dy, float dz);
    void compute_projected(float a, float b, float c, float d, float e, float f);

    Point3D calcVertexNormal(const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d) const;

    // "x y z" with the classic stream form of each float.
    static std::string stringFromPoint3D(const Point3D& p);
    // False, with the point untouched, unless the text is exactly three numbers.
    static bool stringToPoint3D(const std::string& text, Point3D& p);
};
static_assert(sizeof(Point3D) == 12);
