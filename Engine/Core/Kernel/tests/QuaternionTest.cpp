/*
 * Checks the quaternion, matrix and Euler conversions against GLM, or by converting there and
 * back. Quaternions here are float arrays in the order x, y, z, w, and quatToGlm is the one place
 * where that order is changed for GLM. Since q and -q are the same rotation, most comparisons of
 * whole quaternions go through expectSameRotation. The random generators have fixed seeds, so a
 * failing case comes up again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <random>
#include <sstream>
#include <vector>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Kernel/Quaternion.h"

namespace {

const double kPi = 3.14159265358979323846;

// The GLM constructor takes w first, while the arrays store it last.
glm::quat quatToGlm(const float* q) { return glm::quat(q[3], q[0], q[1], q[2]); }

// Scales four normal draws to unit length, which favours no direction. A draw too short to divide
// by is made again.
void randomUnitQuat(std::mt19937& rng, float* q) {
    std::normal_distribution<float> d(0.0f, 1.0f);
    float n = 0.0f;
    do {
        for (int i = 0; i < 4; ++i) q[i] = d(rng);
        n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    } while (n < 1e-3f);
    for (int i = 0; i < 4; ++i) q[i] /= n;
}

// Equal up to the sign that a rotation does not see.
void expectSameRotation(const float* a, const float* b, float tol) {
    // A negative dot product means the two have opposite signs, so b is flipped: (0, 0, 0, 1) and
    // (0, 0, 0, -1) give d = -1 and then match.
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float s = d < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], s * b[i], tol) << "component " << i;
}

TEST(QuaternionTest, HamiltonProductMatchesGlm) {
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        float a[4], b[4], out[4];
        randomUnitQuat(rng, a);
        randomUnitQuat(rng, b);
        a[0] *= 1.5f;  // not unit length: the product formula must not care
        QuatMult(a, b, out);
        const glm::quat g = quatToGlm(a) * quatToGlm(b);
        EXPECT_NEAR(out[0], g.x, 1e-5f);
        EXPECT_NEAR(out[1], g.y, 1e-5f);
        EXPECT_NEAR(out[2], g.z, 1e-5f);
        EXPECT_NEAR(out[3], g.w, 1e-5f);
    }
    // The output may be one of the inputs: all inputs are read first.
    float a[4] = {0.1f, 0.2f, 0.3f, 0.9f}, b[4] = {0.5f, -0.5f, 0.5f, 0.5f}, ref[4];
    QuatMult(a, b, ref);
    QuatMult(a, b, a);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a[i], ref[i]);
}

TEST(QuaternionTest, MatricesMatchGlmConventions) {
    std::mt19937 rng(5);
    for (int i = 0; i < 100; ++i) {
        float q[4];
        randomUnitQuat(rng, q);
        const matrix_t r2 = QuatToMatrix2(Point4D(q[0], q[1], q[2], q[3]));
        const glm::mat4 g = glm::mat4_cast(quatToGlm(q));
        // Compares element by element with GLM's column-major storage, so QuatToMatrix2 shares
        // that layout. QuatToMatrix gives the transpose, as checked below.
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(r2.m[k], glm::value_ptr(g)[k], 1e-5f);
        matrix_t r;
        // Filled with other values first, to show that QuatToMatrix writes all sixteen elements.
        r.setTrans(9, 9, 9);
        r.m[3] = 4.0f;
        QuatToMatrix(q, r);
        matrix_t t = r2;
        t.transpose();
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(r.m[k], t.m[k], 1e-6f);
        EXPECT_EQ(r.m[12], 0.0f);
        EXPECT_EQ(r.m[3], 0.0f);
        EXPECT_EQ(r.m[15], 1.0f);
        // MatrixRotate scales by 2/|q|^2, so a stretched quaternion gives the same rotation.
        matrix_t m;
        // Products of two components grow by 9 and the factor shrinks to 2/9, so the scale cancels
        // out.
        const float s[4] = {q[0] * 3, q[1] * 3, q[2] * 3, q[3] * 3};
        MatrixRotate(m, s);
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(m.m[k], r2.m[k], 1e-5f);
    }
}

TEST(QuaternionTest, MatrixToQuatInvertsQuatToMatrixIncludingHalfTurns) {
    std::mt19937 rng(9);
    // The first three are half turns with w = 0, where a method that divides by w breaks down.
    std::vector<std::array<float, 4>> cases = {{1, 0, 0, 0},
                                               {0, 1, 0, 0},
                                               {0, 0, 1, 0},
                                               {0, 0, 0, 1},
                                               {0.70710677f, 0.70710677f, 0, 0},
                                               {0, 0.6f, 0.8f, 0},
                                               {0.6f, 0, -0.8f, 0.0f},
                                               {0.5f, 0.5f, 0.5f, 0.5f},
                                               {0.02f, 0.9997f, 0.0f, 0.02f}};
    for (int i = 0; i < 500; ++i) {
        std::array<float, 4> q;
        randomUnitQuat(rng, q.data());
        if (i % 2) {
            // Push w near zero: the half-turn branches.
            q[3] *= 0.05f;
            const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (float& f : q) f /= n;
        }
        cases.push_back(q);
    }
    int flips = 0;
    for (auto& q : cases) {
        const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // The values in the table are only nearly of unit length.
        for (float& f : q) f /= n;
        matrix_t m;
        QuatToMatrix(q.data(), m);
        // For a unit quaternion this sum is 4w^2, so a value below 0.1 means w is under about
        // 0.16.
        if (1.0f + m.m[0] + m.m[5] + m.m[10] < 0.1f) ++flips;
        float back[4];
        MatrixToQuat(back, m);
        expectSameRotation(back, q.data(), 2e-5f);
    }
    // Guards the test itself: it fails if too few cases came near a half turn.
    EXPECT_GT(flips, 100);
}

TEST(QuaternionTest, MatrixToQuatIgnoresRowScale) {
    float q[4] = {0.3f, -0.1f, 0.2f, 0.927f};
    QuatNormalize(q);
    matrix_t m;
    QuatToMatrix(q, m);
    matrix_t scaled = m;
    // Stretched rows must not change the result, so MatrixToQuat cannot use the elements as they
    // stand.
    scaled.setScale(3.0f);
    float a[4], b[4];
    MatrixToQuat(a, m);
    MatrixToQuat(b, scaled);
    expectSameRotation(a, b, 1e-6f);
}

TEST(QuaternionTest, MatrixToQuat2InvertsQuatToMatrix2InEveryBranch) {
    std::mt19937 rng(13);
    int branch[4] = {0, 0, 0, 0};
    for (int i = 0; i < 2000; ++i) {
        float q[4];
        randomUnitQuat(rng, q);
        const Point4D in(q[0], q[1], q[2], q[3]);
        const matrix_t m = QuatToMatrix2(in);
        // Equals 4w^2, so the first case below means that w is above 0.5 in size. The rest are
        // sorted by the largest diagonal element, and the counts prove that each kind came up
        // often.
        const float T = m.m[0] + m.m[5] + m.m[10] + 1.0f;
        if (T > 1.0f)
            ++branch[0];
        else if (m.m[0] > m.m[5] && m.m[0] > m.m[10])
            ++branch[1];
        else if (m.m[5] > m.m[10])
            ++branch[2];
        else
            ++branch[3];
        const Point4D out = MatrixToQuat2(m);
        // Passes the point as an array, which relies on x, y, z and w lying next to each other.
        expectSameRotation(&out.x, q, 1e-4f);
    }
    for (int b : branch) EXPECT_GT(b, 100);
}

TEST(QuaternionTest, EulerAnglesComposeAsZThenYThenXQuaternions) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> d(-kPi, kPi);
    // Kept short of pi / 2, where the first and third angle turn about the same axis and could not
    // be told apart on the way back.
    std::uniform_real_distribution<double> dy(-1.5, 1.5);
    for (int i = 0; i < 300; ++i) {
        const double a = d(rng), b = dy(rng), c = d(rng);
        float q[4];
        EulerToQuat(a, b, c, q);
        // The product acts from right to left: first about x, then y, then z.
        const glm::quat g = glm::angleAxis(static_cast<float>(c), glm::vec3(0, 0, 1)) *
                            glm::angleAxis(static_cast<float>(b), glm::vec3(0, 1, 0)) *
                            glm::angleAxis(static_cast<float>(a), glm::vec3(1, 0, 0));
        const float gq[4] = {g.x, g.y, g.z, g.w};
        expectSameRotation(q, gq, 1e-5f);
        double ra, rb, rc;
        QuatToEuler(q, ra, rb, rc);
        // EulerToQuat takes radians and QuatToEuler returns degrees.
        EXPECT_NEAR(ra, a * 180.0 / kPi, 2e-3);
        EXPECT_NEAR(rb, b * 180.0 / kPi, 2e-3);
        EXPECT_NEAR(rc, c * 180.0 / kPi, 2e-3);
    }
}

TEST(QuaternionTest, SlerpEndsMidpointsAndNearlyEqualInputs) {
    std::mt19937 rng(19);
    for (int i = 0; i < 100; ++i) {
        float a[4], b[4], out[4];
        randomUnitQuat(rng, a);
        randomUnitQuat(rng, b);
        QuatSlerp(a, b, 0.0f, out);
        // The start keeps its sign exactly; only the end may come out negated.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], a[k], 1e-6f);
        QuatSlerp(a, b, 1.0f, out);
        expectSameRotation(out, b, 1e-5f);
        const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        // With a negative dot product the shorter way leads to -b, so the end point is b with its
        // sign turned.
        if (d < 0.0f) {
            EXPECT_NEAR(out[0], -b[0], 1e-5f);
        }
        QuatSlerp(a, b, 0.3f, out);
        const glm::quat g = glm::slerp(quatToGlm(a), quatToGlm(b), 0.3f);
        EXPECT_NEAR(out[0], g.x, 1e-4f);
        EXPECT_NEAR(out[3], g.w, 1e-4f);
    }
    // Closer than the threshold: plain linear weights, not renormalised.
    const float a[4] = {0, 0, 0, 1};
    const float b[4] = {0.01f, 0, 0, 0.99995f};
    float out[4];
    QuatSlerp(a, b, 0.5f, out);
    EXPECT_FLOAT_EQ(out[0], 0.005f);
    EXPECT_FLOAT_EQ(out[3], static_cast<float>(0.5 * 1.0 + 0.5 * 0.99995f));
    float c[4] = {0, 0, 0, 1};
    // This overload writes into its first argument and returns it.
    EXPECT_EQ(QuatSlerp(c, b, 0.5f), c);
    EXPECT_FLOAT_EQ(c[0], 0.005f);
}

TEST(QuaternionTest, AxisAngleNormaliseAndInverse) {
    float q[4];
    // The angle goes in as radians, while QuatToAngleAxis returns degrees in the fourth element
    // after the axis.
    AxisAngleToQuat(q, kPi / 2, 0, 0, 1);
    EXPECT_NEAR(q[3], std::cos(kPi / 4), 1e-6);
    EXPECT_NEAR(q[2], std::sin(kPi / 4), 1e-6);
    float aa[4];
    QuatToAngleAxis(q, aa);
    EXPECT_NEAR(aa[3], 90.0f, 1e-4f);
    EXPECT_NEAR(aa[2], 1.0f, 1e-6f);
    EXPECT_NEAR(aa[0], 0.0f, 1e-6f);
    float s[4] = {0, 0, 2, 2};
    QuatNormalize(s);
    // 2 / sqrt(8) is 0.7071; the wide tolerance leaves room for an estimated length.
    EXPECT_NEAR(s[2], 0.70710677f, 0.002f);
    float t[4] = {0, 0, 2, 2}, inv[4];
    QuatInverse(t, inv);
    EXPECT_NEAR(t[3], 0.70710677f, 0.002f);  // normalised in place first
    // The inverse of a unit quaternion has its vector part negated and w kept, so it is compared
    // with the normalised t.
    EXPECT_EQ(inv[2], -t[2]);
    EXPECT_EQ(inv[3], t[3]);
}

TEST(QuaternionTest, EulerToMatrixIsAnOrthonormalRotation) {
    matrix_t m;
    m.setTrans(4, 5, 6);
    EulerToMatrix(m, 0.3, -0.4, 1.1);
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    for (int r = 0; r < 3; ++r) {
        Point3D row(m(r, 0), m(r, 1), m(r, 2));
        EXPECT_NEAR(row.mag(), 1.0f, 1e-6f);
    }
    EXPECT_NEAR(m.m[2], std::sin(-0.4f), 1e-6f);
    EXPECT_NEAR(m.m[6], -std::sin(0.3f) * std::cos(-0.4f), 1e-6f);
    // Rows of unit length would also fit a mirrored matrix; a determinant of +1 rules that out.
    EXPECT_NEAR(
        Determinant3(
            std::array<float, 9>{m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]}.data()),
        1.0f, 1e-5f);
}

TEST(QuaternionTest, NasaEulerBranchesAndSelector) {
    matrix_t m;
    // 13 selects none of the angles and gives the fallback of -1.
    EXPECT_EQ(GetEulerFromMatrix(m, static_cast<EulerAngle>(13)), -1.0f);
    m = MatrixRotateY(0.5f);
    float h, a, b;
    GetEulerFromNASAMatrix(m, h, a, b);
    EXPECT_NEAR(h, std::atan2(-m.m[8], m.m[0]), 1e-7f);
    EXPECT_NEAR(a, 0.0f, 1e-7f);
    EXPECT_EQ(GetEulerFromMatrix(m, EULER_HEADING), h);
    EXPECT_EQ(GetEulerFromMatrix(m, EULER_ATTITUDE), a);
    EXPECT_EQ(GetEulerFromMatrix(m, EULER_BANK), b);
    matrix_t up;
    // The arcsine of 0.999 is only about 1.526, so the exact pi / 2 below shows that values this
    // close to the pole are handled apart, with bank set to 0.
    up.m[4] = 0.999f;
    GetEulerFromNASAMatrix(up, h, a, b);
    EXPECT_EQ(a, 1.5707964f);
    EXPECT_EQ(b, 0.0f);
    up.m[4] = -0.999f;
    GetEulerFromNASAMatrix(up, h, a, b);
    EXPECT_EQ(a, -1.5707964f);
}

TEST(QuaternionTest, DebugText) {
    std::ostringstream os;
    os << Point4D(1, -2.5f, 0, 0.125f);
    EXPECT_EQ(os.str(), " [ 1 | -2.5 | 0 | 0.125 ] ");
}

TEST(QuaternionTest, PoseHelpers) {
    float q[4];
    AxisAngleToQuat(q, 0.8, 0, 1, 0);
    matrix_t pose;
    QuatPosToMatrix(q, Point3D(1, 2, 3), pose);
    // The position goes into the last column, elements 3 and 11 here, and leaves element 12 at
    // zero.
    EXPECT_EQ(pose.m[3], 1.0f);
    EXPECT_EQ(pose.m[11], 3.0f);
    EXPECT_EQ(pose.m[12], 0.0f);
    EXPECT_EQ(pose.m[15], 1.0f);

    matrix_t a = MatrixRotateX(0.4f), b = MatrixRotateX(1.2f);
    a.setTrans(0, 0, 0);
    b.setTrans(10, 0, 0);
    matrix_t out;
    // Halfway between the poses, x is 5 and the turn about x is 0.8, midway between 0.4 and 1.2.
    MatrixInterpolatePose(out, a, 0.5f, b);
    EXPECT_TRUE(out.getTrans().compare(Point3D(5, 0, 0), 1e-5f));
    float qo[4], qe[4];
    MatrixToQuat(qo, out);
    MatrixToQuat(qe, MatrixRotateX(0.8f));
    expectSameRotation(qo, qe, 1e-5f);

    float e0, e1, e2;
    // A pose relative to itself has no rotation left, so all three angles are zero.
    MatrixRelativeEuler(&a, a, e0, e1, e2);
    EXPECT_NEAR(e0, 0.0f, 1e-3f);
    EXPECT_NEAR(e1, 0.0f, 1e-3f);
    EXPECT_NEAR(e2, 0.0f, 1e-3f);
}

}  // namespace
