#include "Kernel/matrix_t.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale>
#include <ostream>
#include <sstream>
#include <system_error>

#include "Kernel/Quaternion.h"
#include <windows.h>

const matrix_t matrix_t::IDENTITY;

void matrix_t::set(const float* v) {
    if (v == nullptr) {
        for (float& f : m) f = 0.0f;
        return;
    }
    for (int i = 0; i < 16; ++i) m[i] = v[i];
}

void matrix_t::set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                   float m10, float m11, float m12, float m13, float m14, float m15) {
    const float v[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
    set(v);
}

void matrix_t::setScale(float s) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[4 * r + c] *= s;
}

Point3D matrix_t::multiplyNormalize(const Point3D& p) const {
    const Point4D h = transform4D(p);
    return Point3D(h.x / h.w, h.y / h.w, h.z / h.w);
}

void matrix_t::invert() {
    matrix_t inv;
    MatrixInverse(inv, *this);
    *this = inv;
}

void matrix_t::transpose() {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) std::swap(m[4 * r + c], m[4 * c + r]);
}

void matrix_t::normalize() {
    for (int r = 0; r < 3; ++r) {
        Point3D p = row(r);
        p.normalize();
        setRow(r, p);
    }
}

void matrix_t::makeRotation() {
    const Point3D forward = row(2);
    const Point3D side = row(1).cross(forward).getNormalized();
    const Point3D up = forward.cross(side).getNormalized();
    setRow(0, side);
    setRow(1, up);
    setRow(2, forward.getNormalized());
}

void matrix_t::setOrientationFromForwAndUp(const Point3D& f, const Point3D& u) {
    const Point3D up = u.getNormalized();
    const Point3D side = up.cross(f.getNormalized()).getNormalized();
    const Point3D forward = side.cross(up).getNormalized();
    setRow(0, side);
    setRow(1, up);
    setRow(2, forward);
}

void matrix_t::setOrientationFromSideAndUp(const Point3D& s, const Point3D& u) {
    const Point3D forward = s.getNormalized().cross(u).getNormalized();
    const Point3D side = u.cross(forward).getNormalized();
    setRow(0, side);
    setRow(1, u);
    setRow(2, forward);
}

void matrix_t::makeLookAt(const Point3D& eye, const Point3D& up, const Point3D& target) {
    const Point3D F = (target - eye).getNormalized();
    const Point3D S = F.cross(up).getNormalized();
    const Point3D U = S.cross(F);
    matrix_t view;
    view.m[0] = S.x;
    view.m[1] = U.x;
    view.m[2] = -F.x;
    view.m[4] = S.y;
    view.m[5] = U.y;
    view.m[6] = -F.y;
    view.m[8] = S.z;
    view.m[9] = U.z;
    view.m[10] = -F.z;
    MatrixInverse(*this, view);
    setTrans(eye);
    m[15] = 1.0f;
}

void matrix_t::makePerspective(float fovY, float aspect, float n, float f) {
    identity();
    const float a = 1.0f / std::tan(fovY / 2.0f);
    m[0] = a / aspect;
    m[5] = a;
    m[10] = f / (f - n);
    m[11] = 1.0f;
    m[14] = -n * f / (f - n);
    m[15] = 0.0f;
}

void matrix_t::makeFrustum(float l, float r, float t, float b, float n, float f) {
    identity();
    m[0] = 2.0f * n / (r - l);
    m[5] = 2.0f * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    m[15] = 0.0f;
}

void matrix_t::makeOrtho(float l, float r, float t, float b, float n, float f) {
    identity();
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = -(l + r) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(n + f) / (f - n);
}

void matrix_t::makeOrthoDX(float l, float r, float t, float b, float n, float f) {
    identity();
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = 1.0f / (f - n);
    m[12] = (l + r) / (l - r);
    m[13] = (t + b) / (b - t);
    m[14] = n / (n - f);
}

bool matrix_t::isNaN() const {
    for (float f : m)
        if (std::isnan(f)) return true;
    return false;
}

bool matrix_t::isInvalid() const {
    for (float f : m)
        if (!std::isfinite(f)) return true;
    return false;
}

void matrix_t::assertNaN() const {
    for (float f : m) {
        if (std::isnan(f)) {
            if (IsDebuggerPresent()) DebugBreak();
            return;
        }
    }
}

std::string matrix_t::toString() const {
    std::string s;
    char buf[32];
    for (int i = 0; i < 16; ++i) {
        if (i) s += ' ';
        const auto res = std::to_chars(buf, buf + sizeof(buf), m[i], std::chars_format::general, 6);
        s.append(buf, res.ptr);
    }
    return s;
}

bool matrix_t::fromString(const std::string& text) {
    const char* cur = text.data();
    const char* end = cur + text.size();
    float v[16];
    auto isSpace = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    for (float& f : v) {
        while (cur != end && isSpace(*cur)) ++cur;
        if (cur != end && *cur == '+') ++cur;
        const auto res = std::from_chars(cur, end, f);
        if (res.ec != std::errc() || res.ptr == cur) return false;
        cur = res.ptr;
        if (cur != end && !isSpace(*cur)) return false;
    }
    while (cur != end && isSpace(*cur)) ++cur;
    if (cur != end) return false;
    set(v);
    return true;
}

std::ostream& operator<<(std::ostream& os, const matrix_t& mat) {
    for (int i = 0; i < 4; ++i) {
        std::ostringstream line;
        line.imbue(std::locale::classic());
        line.precision(5);
        line << "[  " << mat.m[i] << "  " << mat.m[i + 4] << "  " << mat.m[i + 8] << "  " << mat.m[i + 12] << " ]";
        os << line.str() << std::endl;
    }
    return os;
}

void MatrixCopy(matrix_t& out, const matrix_t* src) { out.set(src ? src->m : nullptr); }

void MatrixCopy(matrix_t& out, const float* src) { out.set(src); }

matrix_t MatrixRotateX(float angle) {
    matrix_t r;
    const float c = std::cos(angle), s = std::sin(angle);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

matrix_t MatrixRotateY(float angle) {
    matrix_t r;
    const float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

matrix_t MatrixRotateZ(float angle) {
    matrix_t r;
    const float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

void MatrixRotateX(matrix_t& m, float angle) { MatrixMultiply(m, MatrixRotateX(angle)); }
void MatrixRotateY(matrix_t& m, float angle) { MatrixMultiply(m, MatrixRotateY(angle)); }
void MatrixRotateZ(matrix_t& m, float angle) { MatrixMultiply(m, MatrixRotateZ(angle)); }

void MatrixRotate(matrix_t& m, const float* q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float n = x * x + y * y + z * z + w * w;
    // Accepts quaternions that are not of unit length.
    const float f = std::fabs(n) < 1e-8f ? 1.0f : 2.0f / n;
    matrix_t r;
    r.m[0] = 1.0f - f * (y * y + z * z);
    r.m[1] = f * (x * y + w * z);
    r.m[2] = f * (x * z - w * y);
    r.m[4] = f * (x * y - w * z);
    r.m[5] = 1.0f - f * (x * x + z * z);
    r.m[6] = f * (y * z + w * x);
    r.m[8] = f * (x * z + w * y);
    r.m[9] = f * (y * z - w * x);
    r.m[10] = 1.0f - f * (x * x + y * y);
    MatrixMultiply(m, r);
}

matrix_t MatrixLerp(const matrix_t& a, const matrix_t& b, float t) {
    matrix_t r;
    for (int i = 0; i < 16; ++i) r.m[i] = a.m[i] + (b.m[i] - a.m[i]) * t;
    return r;
}

void MatrixScale(matrix_t& m, const Point3D& s) {
    for (int c = 0; c < 4; ++c) {
        m.m[c] *= s.x;
        m.m[4 + c] *= s.y;
        m.m[8 + c] *= s.z;
    }
}

void MatrixTranslate(matrix_t& m, const Point3D& t) {
    for (int c = 0; c < 3; ++c) m.m[12 + c] += t.x * m.m[c] + t.y * m.m[4 + c] + t.z * m.m[8 + c];
}

void MatrixGetTrans(const matrix_t& m, float* out) {
    out[0] = m.m[12];
    out[1] = m.m[13];
    out[2] = m.m[14];
}

void MatrixInverse(matrix_t& out, const matrix_t& src) {
    const float* m = src.m;
    // Cofactors from the 2x2 minors of the upper and lower row pairs.
    const float s0 = m[0] * m[5] - m[4] * m[1];
    const float s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3];
    const float s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3];
    const float s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11];
    const float c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10];
    const float c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10];
    const float c0 = m[8] * m[13] - m[12] * m[9];
    float inv[16];
    inv[0] = m[5] * c5 - m[6] * c4 + m[7] * c3;
    inv[1] = -m[1] * c5 + m[2] * c4 - m[3] * c3;
    inv[2] = m[13] * s5 - m[14] * s4 + m[15] * s3;
    inv[3] = -m[9] * s5 + m[10] * s4 - m[11] * s3;
    inv[4] = -m[4] * c5 + m[6] * c2 - m[7] * c1;
    inv[5] = m[0] * c5 - m[2] * c2 + m[3] * c1;
    inv[6] = -m[12] * s5 + m[14] * s2 - m[15] * s1;
    inv[7] = m[8] * s5 - m[10] * s2 + m[11] * s1;
    inv[8] = m[4] * c4 - m[5] * c2 + m[7] * c0;
    inv[9] = -m[0] * c4 + m[1] * c2 - m[3] * c0;
    inv[10] = m[12] * s4 - m[13] * s2 + m[15] * s0;
    inv[11] = -m[8] * s4 + m[9] * s2 - m[11] * s0;
    inv[12] = -m[4] * c3 + m[5] * c1 - m[6] * c0;
    inv[13] = m[0] * c3 - m[1] * c1 + m[2] * c0;
    inv[14] = -m[12] * s3 + m[13] * s1 - m[14] * s0;
    inv[15] = m[8] * s3 - m[9] * s1 + m[10] * s0;
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    for (int i = 0; i < 16; ++i) out.m[i] = inv[i] / det;
}

void Matrix33Invert(const float* m, float* out) {
    float adj[9];
    adj[0] = m[4] * m[8] - m[5] * m[7];
    adj[1] = m[2] * m[7] - m[1] * m[8];
    adj[2] = m[1] * m[5] - m[2] * m[4];
    adj[3] = m[5] * m[6] - m[3] * m[8];
    adj[4] = m[0] * m[8] - m[2] * m[6];
    adj[5] = m[2] * m[3] - m[0] * m[5];
    adj[6] = m[3] * m[7] - m[4] * m[6];
    adj[7] = m[1] * m[6] - m[0] * m[7];
    adj[8] = m[0] * m[4] - m[1] * m[3];
    const float det = Determinant3(m);
    for (int i = 0; i < 9; ++i) out[i] = adj[i] / det;
}

void Matrix33Invert(float* m) { Matrix33Invert(m, m); }

void Matrix33Multiply(float* out, const float* a, const float* b) {
    float r[9];
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r[3 * row + c] = b[3 * row] * a[c] + b[3 * row + 1] * a[3 + c] + b[3 * row + 2] * a[6 + c];
    for (int i = 0; i < 9; ++i) out[i] = r[i];
}

void Matrix33Multiply(float* a, const float* b) { Matrix33Multiply(a, a, b); }

float Determinant2(float a, float b, float c, float d) { return a * d - b * c; }

float Determinant3(const float* m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[3] * (m[1] * m[8] - m[2] * m[7]) + m[6] * (m[1] * m[5] - m[2] * m[4]);
}

Point3D MatrixTransformPoint(const matrix_t& m, float x, float y, float z) { return m * Point3D(x, y, z); }

Point3D MatrixTransformVector(const Point3D& v, const matrix_t& m) { return m.transformNormal(v); }

Point3D MatrixTransformVector(float x, float y, float z, const matrix_t& m) {
    return m.transformNormal(Point3D(x, y, z));
}

float VectorDot(const Point3D& a, const Point3D& b) { return a.dot(b); }

float VectorDot(float ax, float ay, float az, float bx, float by, float bz) { return ax * bx + ay * by + az * bz; }

float InvSqrtFast(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, 4);
    return y * (1.5f - 0.5f * x * y * y);
}

float VectorNormalizeFast(Point3D& v) {
    const float inv = InvSqrtFast(v.magsquared());
    v *= inv;
    uint32_t bits;
    std::memcpy(&bits, &inv, 4);
    bits = 0x7F000000u - bits;
    float r0;
    std::memcpy(&r0, &bits, 4);
    return (2.0f - r0 * inv) * r0;
}

void MatrixInvertScaledRigid(matrix_t& out, const matrix_t& m) {
    float sum = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) sum += m.m[4 * r + c] * m.m[4 * r + c];
    const float g = 3.0f / sum;
    matrix_t r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) r.m[4 * row + c] = g * m.m[4 * c + row];
    r.setTrans(-r.transformNormal(m.getTrans()));
    out = r;
}

void MatrixInterpolatePose(matrix_t& out, const matrix_t& a, float t, const matrix_t& b) {
    float qa[4], qb[4], q[4];
    MatrixToQuat(qa, a);
    MatrixToQuat(qb, b);
    QuatSlerp(qa, qb, t, q);
    const Point3D trans = a.getTrans() * (1.0f - t) + b.getTrans() * t;
    QuatToMatrix(q, out);
    out.setTrans(trans);
}

void MatrixRelativeEuler(const matrix_t* s, const matrix_t& m, float& a, float& b, float& c) {
    matrix_t ref;
    MatrixCopy(ref, s);
    ref.invert();
    float q[4];
    MatrixToQuat(q, ref * m);
    double da, db, dc;
    QuatToEuler(q, da, db, dc);
    a = static_cast<float>(da);
    b = static_cast<float>(db);
    c = static_cast<float>(dc);
}

void MatrixPairRecord::set(const matrix_t* a, const matrix_t* b) {
    MatrixCopy(first_, a);
    MatrixCopy(second_, b);
    product_ = second_ * first_;
    MatrixInverse(inverse_, first_ * second_);
}
