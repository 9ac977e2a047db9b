/*
 * Implements the longer vector operations: angles, rotation about an axis, projection onto the
 * plane z = 0, vertex normals and conversion to and from text. The rotation variants all lead to
 * the overload that takes cosine and sine. The text functions use to_chars and from_chars, so the
 * decimal point does not depend on the locale.
 */
#include "Kernel/Point3D.h"

#include <cctype>
#include <charconv>
#include <system_error>

namespace {

const float kPi = 3.1415927f;
const float kInvPi = 0.31830987f;

}  // namespace

float Point3D::angleRad(const Point3D& p) const {
    // One root of the product keeps a vector's angle with itself at exactly 0.
    const float lengths = std::sqrt(magsquared() * p.magsquared());
    // Vectors too short to have a usable direction report an angle of 0.
    if (lengths < 0.0001f) return 0.0f;
    const float c = dot(p) / lengths;
    // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
    if (c >= 1.0f) return 0.0f;
    if (c <= -1.0f) return kPi;
    return std::acos(c);
}

float Point3D::angleDeg(const Point3D& p) const { return angleRad(p) * 180.0f * kInvPi; }

Point3D Point3D::rotate(const Point3D& axis, float angle) const {
    return rotate(axis, std::cos(angle), std::sin(angle));
}

Point3D Point3D::rotate(const Point3D& axis, const Point3D& centre, float angle) const {
    // Moves the centre to the origin, rotates there and moves back.
    return (*this - centre).rotate(axis, angle) + centre;
}

void Point3D::rotate_self(const Point3D& axis, const Point3D& centre, float angle) {
    *this = rotate(axis, centre, angle);
}

void Point3D::rotate_self(const Point3D& axis, float cosAngle, float sinAngle) {
    *this = rotate(axis, cosAngle, sinAngle);
}

// Follows the line from p through this point to z = 0: p = (0, 0, 10) and the point (2, 0, 5) give
// factor 2 and (4, 0, 0). If both have nearly the same z, the point is returned unchanged, with
// its z kept.
Point3D Point3D::project(const Point3D& p) const {
    const float dz = z - p.z;
    if (std::fabs(dz) < 0.000001f) return *this;
    Point3D r = p + (*this - p) * (-p.z / dz);
    r.z = 0.0f;
    return r;
}

void Point3D::project_self(const Point3D& p) { project_self(p.x, p.y, p.z); }

void Point3D::project_self(float px, float py, float pz) {
    // Computed before z is overwritten; z and pz must differ.
    const float f = -pz / (z - pz);
    x = px + (x - px) * f;
    y = py + (y - py) * f;
    z = 0.0f;
}

void Point3D::project_direction(const Point3D& d) { project_direction(d.x, d.y, d.z); }

// Slides the point along the direction to z = 0: (1, 1, 4) along (1, 0, -2) gives factor 2 and (3,
// 1, 0). dz must not be 0.
void Point3D::project_direction(float dx, float dy, float dz) {
    const float f = -z / dz;
    x += dx * f;
    y += dy * f;
    z = 0.0f;
}

// Projects (a, b, c) along (d, e, f) and overwrites this point, whose old value is not used. f
// must not be 0.
void Point3D::compute_projected(float a, float b, float c, float d, float e, float f) {
    const float k = c / f;
    x = a - k * d;
    y = b - k * e;
    z = 0.0f;
}

// The neighbours must be passed in ring order; reversing the ring flips the normal. With A, B, C,
// D at +x, +y, -x, -y the result points to -z.
Point3D Point3D::calcVertexNormal(const Point3D& A, const Point3D& B, const Point3D& C, const Point3D& D) const {
    const Point3D a = A - *this;
    const Point3D b = B - *this;
    const Point3D c = C - *this;
    const Point3D d = D - *this;
    Point3D n1 = c.cross(b);
    Point3D n2 = b.cross(a);
    Point3D n3 = a.cross(d);
    Point3D n4 = d.cross(c);
    // Normalising before summing gives the four faces equal weight, whatever their area.
    n1.normalize();
    n2.normalize();
    n3.normalize();
    n4.normalize();
    Point3D sum = n1 * 0.25f + n2 * 0.25f + n3 * 0.25f + n4 * 0.25f;
    sum.normalize();
    return sum;
}

namespace {

void appendFloat(std::string& out, float v) {
    // Six significant digits without trailing zeros, as a classic stream writes a float.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, 6);
    out.append(buf, res.ptr);
}

const char* skipSpace(const char* p, const char* end) {
    while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

bool parseFloat(const char*& p, const char* end, float& v) {
    p = skipSpace(p, end);
    // from_chars accepts neither leading spaces nor a plus sign, so both are skipped first.
    if (p != end && *p == '+') ++p;
    const auto res = std::from_chars(p, end, v);
    if (res.ec != std::errc() || res.ptr == p) return false;
    p = res.ptr;
    return true;
}

}  // namespace

// Six digits can lose precision, so reading the text back may give a slightly different point.
std::string Point3D::stringFromPoint3D(const Point3D& p) {
    std::string s;
    appendFloat(s, p.x);
    s += ' ';
    appendFloat(s, p.y);
    s += ' ';
    appendFloat(s, p.z);
    return s;
}

bool Point3D::stringToPoint3D(const std::string& text, Point3D& p) {
    const char* cur = text.data();
    const char* end = cur + text.size();
    float v[3];
    for (float& f : v) {
        if (!parseFloat(cur, end, f)) return false;
        // Numbers must be separated: "1.5.2" is not two numbers.
        if (cur != end && !std::isspace(static_cast<unsigned char>(*cur))) return false;
    }
    // Trailing spaces are allowed, but a fourth value is not. p is set only after this check and
    // keeps its old value on failure.
    if (skipSpace(cur, end) != end) return false;
    p.set(v[0], v[1], v[2]);
    return true;
}
