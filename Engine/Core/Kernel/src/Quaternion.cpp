/*
 * Converts rotations between quaternions, matrices, axis and angle, and Euler angles, and
 * multiplies, inverts and interpolates quaternions. A quaternion is stored as x, y, z, w, with w
 * last. Matrices come in two layouts: QuatToMatrix, MatrixToQuat and QuatPosToMatrix work on
 * rotations for column vectors, while QuatToMatrix2 and MatrixToQuat2 use the transpose, so a
 * matrix has to go back through the partner of the function that made it. Angles come in as
 * radians; QuatToAngleAxis and QuatToEuler hand back degrees, the matrix readers radians. Nothing
 * is kept between calls.
 */
#include "Kernel/Quaternion.h"

#include <cmath>
#include <cstring>

namespace {

const float kQuaternionInvPi = 0.31830987f;
const double kRadToDeg = 57.295780181884766;  // the float 180/pi, widened

void normalizeRow(matrix_t& m, int r) {
    Point3D p(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]);
    p.normalize();
    m.m[4 * r] = p.x;
    m.m[4 * r + 1] = p.y;
    m.m[4 * r + 2] = p.z;
}

// Negating two rows multiplies the rotation from the left by a half turn about the third axis, so
// the result is still a rotation and not a mirror image.
void negateRow(matrix_t& m, int r) {
    m.m[4 * r] = -m.m[4 * r];
    m.m[4 * r + 1] = -m.m[4 * r + 1];
    m.m[4 * r + 2] = -m.m[4 * r + 2];
}

}  // namespace

void QuatNormalize(float* q) {
    const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const float inv = InvSqrtFast(n);
    for (int i = 0; i < 4; ++i) q[i] *= inv;
}

// At unit length the inverse is just the conjugate, so q is normalised first, in the caller's own
// array. out may be the same array as q.
void QuatInverse(float* q, float* out) {
    QuatNormalize(q);
    out[0] = -q[0];
    out[1] = -q[1];
    out[2] = -q[2];
    out[3] = q[3];
}

void QuatMult(const float* a, const float* b, float* out) {
    // Both inputs are copied before out is written, so out may be a or b. Read through
    // QuatToMatrix, the product turns by b first and then by a. Example: a = (1, 0, 0, 0) and b =
    // (0, 1, 0, 0) give C = -1, E = 1, F = -1 and zero for the rest, so out is (0, 0, 1, 0).
    const float ax = a[0], ay = a[1], az = a[2], aw = a[3];
    const float bx = b[0], by = b[1], bz = b[2], bw = b[3];
    // Eight products in place of sixteen (a known factorisation of the Hamilton product).
    const float A = (aw + ax) * (bw + bx);
    const float B = (az - ay) * (by - bz);
    const float C = (aw - ax) * (by + bz);
    const float D = (ay + az) * (bw - bx);
    const float E = (ax + az) * (bx + by);
    const float F = (ax - az) * (bx - by);
    const float G = (aw + ay) * (bw - bz);
    const float H = (aw - ay) * (bw + bz);
    out[3] = B + (-E - F + G + H) * 0.5f;
    out[0] = A - (E + F + G + H) * 0.5f;
    out[1] = C + (E - F + G - H) * 0.5f;
    out[2] = D + (E - F - G + H) * 0.5f;
}

void QuatSlerp(const float* a, const float* b, float t, float* out) {
    const float df = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    double d = df;
    float bb[4] = {b[0], b[1], b[2], b[3]};
    // q and -q are the same rotation; turning the copy of b round takes the shorter of the two
    // arcs.
    if (d < 0.0) {
        d = -d;
        for (float& f : bb) f = -f;
    }
    double k0 = 1.0 - t;
    double k1 = t;
    // Nearly equal inputs would divide by a sine close to zero, so they keep the linear weights,
    // and that result is not normalised again. Inside the branch d is below 0.999, which keeps s
    // above about 0.044. With d = 0 and t = 0.5 both weights are 0.7071.
    if (1.0 - d > 0.0010000000474974513) {
        const double theta = std::acos(d);
        const double s = std::sin(theta);
        k0 = std::sin((1.0 - t) * theta) / s;
        k1 = std::sin(t * theta) / s;
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(k0 * a[i] + k1 * bb[i]);
}

float* QuatSlerp(float* a, const float* b, float t) {
    float r[4];
    QuatSlerp(a, b, t, r);
    std::memcpy(a, r, sizeof(r));
    return a;
}

void QuatToMatrix(const float* q, matrix_t& m) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    m.m[0] = 1.0f - 2.0f * (y * y + z * z);
    m.m[1] = 2.0f * (x * y - w * z);
    m.m[2] = 2.0f * (x * z + w * y);
    m.m[3] = 0.0f;
    m.m[4] = 2.0f * (x * y + w * z);
    m.m[5] = 1.0f - 2.0f * (x * x + z * z);
    m.m[6] = 2.0f * (y * z - w * x);
    m.m[7] = 0.0f;
    m.m[8] = 2.0f * (x * z - w * y);
    m.m[9] = 2.0f * (y * z + w * x);
    m.m[10] = 1.0f - 2.0f * (x * x + y * y);
    m.m[11] = 0.0f;
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    m.m[15] = 1.0f;
}

void MatrixToQuat(float* out, const matrix_t& src) {
    // The rows of a copy are brought to unit length, so a scale on a row does not reach the
    // quaternion and src stays as it was.
    matrix_t r = src;
    for (int i = 0; i < 3; ++i) normalizeRow(r, i);
    auto e = [&r](int i, int j) { return r.m[4 * i + j]; };
    float T = 1.0f + e(0, 0) + e(1, 1) + e(2, 2);
    // Near a half turn the trace vanishes; turning by a half turn about the
    // dominant axis first keeps the division well away from zero.
    int flip = 0;
    // For a rotation T is 4w², so here w² is below 0.025 and the largest of x², y² and z² is at
    // least 0.325. The T taken after the flip is four times that one, about 1.3 or more.
    if (T < 0.1f) {
        int a, b;
        if (e(0, 0) > e(1, 1) && e(0, 0) > e(2, 2)) {
            flip = 1;
            a = 1;
            b = 2;
        } else if (e(1, 1) > e(2, 2)) {
            flip = 2;
            a = 0;
            b = 2;
        } else {
            flip = 3;
            a = 0;
            b = 1;
        }
        normalizeRow(r, a);
        normalizeRow(r, b);
        negateRow(r, a);
        negateRow(r, b);
        T = 1.0f + e(0, 0) + e(1, 1) + e(2, 2);
    }
    const float s = 0.5f / std::sqrt(T);
    float q[4];
    q[3] = 0.25f / s;
    q[0] = (e(2, 1) - e(1, 2)) * s;
    q[1] = (e(0, 2) - e(2, 0)) * s;
    q[2] = (e(1, 0) - e(0, 1)) * s;
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& f : q) f /= len;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // Takes the flip back by multiplying from the left with the opposite half turn. Example: the
    // diagonal (1, -1, -1) has T = 0, flips to the identity with q = (0, 0, 0, 1), and case 1
    // returns (-1, 0, 0, 0), a half turn about x.
    switch (flip) {
    case 1: out[0] = -w, out[1] = z, out[2] = -y, out[3] = x; break;
    case 2: out[0] = -z, out[1] = -w, out[2] = x, out[3] = y; break;
    case 3: out[0] = y, out[1] = -x, out[2] = -w, out[3] = z; break;
    default: out[0] = x, out[1] = y, out[2] = z, out[3] = w; break;
    }
}

// The 3x3 part is the transpose of what QuatToMatrix writes. The other seven elements are not
// assigned here and stay as matrix_t's constructor leaves them.
matrix_t QuatToMatrix2(const Point4D& q) {
    matrix_t m;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m.m[0] = 1.0f - 2.0f * (y * y + z * z);
    m.m[1] = 2.0f * (x * y + w * z);
    m.m[2] = 2.0f * (x * z - w * y);
    m.m[4] = 2.0f * (x * y - w * z);
    m.m[5] = 1.0f - 2.0f * (x * x + z * z);
    m.m[6] = 2.0f * (y * z + w * x);
    m.m[8] = 2.0f * (x * z + w * y);
    m.m[9] = 2.0f * (y * z - w * x);
    m.m[10] = 1.0f - 2.0f * (x * x + y * y);
    return m;
}

Point4D MatrixToQuat2(const matrix_t& mat) {
    const float* m = mat.m;
    const float T = m[0] + m[5] + m[10] + 1.0f;
    Point4D q;
    // T is 4w², so this branch means |w| > 0.5. Failing that, the largest diagonal element points
    // to the largest of x, y and z, which is then at least 0.5 in size. Since s is four times the
    // chosen component, the divisor stays at 2 or more for a rotation. Rows are not rescaled here,
    // so the matrix must carry no scale.
    if (T > 1.0f) {
        const float s = 2.0f * std::sqrt(T);
        q.w = s / 4.0f;
        q.x = (m[6] - m[9]) / s;
        q.y = (m[8] - m[2]) / s;
        q.z = (m[1] - m[4]) / s;
    } else if (m[0] > m[5] && m[0] > m[10]) {
        const float s = 2.0f * std::sqrt(1.0f + m[0] - m[5] - m[10]);
        q.x = s / 4.0f;
        q.y = (m[4] + m[1]) / s;
        q.z = (m[8] + m[2]) / s;
        q.w = (m[6] - m[9]) / s;
    } else if (m[5] > m[10]) {
        const float s = 2.0f * std::sqrt(1.0f + m[5] - m[0] - m[10]);
        q.y = s / 4.0f;
        q.x = (m[4] + m[1]) / s;
        q.z = (m[9] + m[6]) / s;
        q.w = (m[8] - m[2]) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m[10] - m[0] - m[5]);
        q.z = s / 4.0f;
        q.x = (m[8] + m[2]) / s;
        q.y = (m[9] + m[6]) / s;
        q.w = (m[1] - m[4]) / s;
    }
    return q;
}

// The angle is in radians and the axis must have unit length for the result to be a unit
// quaternion.
void AxisAngleToQuat(float* out, double angle, double ax, double ay, double az) {
    const double s = std::sin(angle / 2.0);
    out[3] = static_cast<float>(std::cos(angle / 2.0));
    out[0] = static_cast<float>(s * ax);
    out[1] = static_cast<float>(s * ay);
    out[2] = static_cast<float>(s * az);
}

void QuatToAngleAxis(const float* q, float* out) {
    // w is the cosine of half the angle, and the sine of that half is the length of the vector
    // part, so dividing by it gives a unit axis. Example: w = 0 gives a = pi and 180 in out[3].
    const float a = 2.0f * std::acos(q[3]);
    const float s = std::sin(a / 2.0f);
    out[0] = q[0] / s;
    out[1] = q[1] / s;
    out[2] = q[2] / s;
    out[3] = a * 180.0f * kQuaternionInvPi;
}

// Turns about x by a, then y by b, then z by c, all in radians. QuatToEuler undoes this order but
// answers in degrees.
void EulerToQuat(double a, double b, double c, float* out) {
    const double ca = std::cos(a / 2.0), sa = std::sin(a / 2.0);
    const double cb = std::cos(b / 2.0), sb = std::sin(b / 2.0);
    const double cc = std::cos(c / 2.0), sc = std::sin(c / 2.0);
    out[3] = static_cast<float>(ca * cb * cc + sa * sb * sc);
    out[0] = static_cast<float>(sa * cb * cc - ca * sb * sc);
    out[1] = static_cast<float>(ca * sb * cc + sa * cb * sc);
    out[2] = static_cast<float>(ca * cb * sc - sa * sb * cc);
}

void QuatToEuler(const float* q, double& a, double& b, double& c) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    a = std::atan2(2.0 * (static_cast<double>(y * z) + static_cast<double>(x * w)),
                   static_cast<double>(ww) - xx - yy + zz) *
        kRadToDeg;
    b = std::asin(-2.0 * (static_cast<double>(x * z) - static_cast<double>(y * w))) * kRadToDeg;
    c = std::atan2(2.0 * (static_cast<double>(x * y) + static_cast<double>(z * w)),
                   static_cast<double>(xx) - yy - zz + ww) *
        kRadToDeg;
}

// The product Rx(a) * Ry(b) * Rz(c), so the z turn acts first. EulerToQuat composes in the
// opposite order, and the same three angles generally give another rotation there.
void EulerToMatrix(matrix_t& m, double ad, double bd, double cd) {
    const float a = static_cast<float>(ad), b = static_cast<float>(bd), c = static_cast<float>(cd);
    const float ca = std::cos(a), sa = std::sin(a);
    const float cb = std::cos(b), sb = std::sin(b);
    const float cc = std::cos(c), sc = std::sin(c);
    m.m[0] = cb * cc;
    m.m[1] = -cb * sc;
    m.m[2] = sb;
    m.m[4] = sa * sb * cc + ca * sc;
    m.m[5] = ca * cc - sa * sb * sc;
    m.m[6] = -sa * cb;
    m.m[8] = sa * sc - ca * sb * cc;
    m.m[9] = ca * sb * sc + sa * cc;
    m.m[10] = ca * cb;
    m.m[3] = m.m[7] = m.m[11] = m.m[12] = m.m[13] = m.m[14] = 0.0f;
    m.m[15] = 1.0f;
}

void GetEulerFromNASAMatrix(const matrix_t& mat, float& heading, float& attitude, float& bank) {
    const float* m = mat.m;
    // m[4] is the sine of the attitude; beyond 0.998, about 86.4 degrees, heading and bank turn
    // about nearly the same axis and cannot be told apart. Bank is set to zero and heading takes
    // the combined turn.
    if (static_cast<double>(m[4]) > 0.998) {
        heading = std::atan2(m[2], m[10]);
        attitude = 1.5707964f;
        bank = 0.0f;
    } else if (static_cast<double>(m[4]) < -0.998) {
        heading = std::atan2(m[2], m[10]);
        attitude = -1.5707964f;
        bank = 0.0f;
    } else {
        heading = std::atan2(-m[8], m[0]);
        bank = std::atan2(-m[6], m[5]);
        attitude = std::asin(m[4]);
    }
}

float GetEulerFromMatrix(const matrix_t& m, EulerAngle which) {
    float heading, attitude, bank;
    GetEulerFromNASAMatrix(m, heading, attitude, bank);
    switch (which) {
    case EULER_HEADING: return heading;
    case EULER_ATTITUDE: return attitude;
    case EULER_BANK: return bank;
    }
    // Reached only when which is none of the three enumerators.
    return -1.0f;
}

void QuatPosToMatrix(const float* q, const Point3D& p, matrix_t& out) {
    // Has to come first, because it zeroes elements 3, 7 and 11, where the position goes.
    QuatToMatrix(q, out);
    out.m[3] = p.x;
    out.m[7] = p.y;
    out.m[11] = p.z;
    out.m[12] = out.m[13] = out.m[14] = 0.0f;
    out.m[15] = 1.0f;
}
