/*
 * Checks matrix_t and its free helper functions against hand-worked values, against glm as an
 * independent reference, and against plain loops written out below. The convention behind it all
 * is sixteen floats stored row by row, with the three axes in rows 0 to 2 and the translation in
 * elements 12 to 14. In a * b the right operand acts on a point first. Random inputs come from
 * generators with fixed seeds, so a failure repeats. Tolerances vary with the test: comparisons
 * with glm allow for rounding, while the last test demands equality with the plain loops to the
 * bit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <cstring>
#include <sstream>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Kernel/matrix_t.h"

namespace {

// glm keeps column-vector matrices column by column; that is the same 16 floats
// as this engine's row-vector matrix row by row, so the conversion is a copy,
// and the engine's a * b (b first) is glm's a * b.
glm::mat4 toGlm(const matrix_t& m) { return glm::make_mat4(m.m); }

// Every element is random, the fourth column included, so results have a w other than 1 and the
// matrix is in general no rigid pose.
matrix_t randomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    matrix_t m;
    for (float& f : m.m) f = d(rng);
    return m;
}

// A tolerance of 0 turns this into an exact comparison, as the pair record test uses it.
void expectNear(const matrix_t& a, const float* b, float tol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b[i], tol) << "element " << i;
}

TEST(MatrixTest, DefaultIsIdentityAndNullGivesZeros) {
    const matrix_t m;
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(std::memcmp(&m, &matrix_t::IDENTITY, sizeof(m)), 0);
    // A null source is accepted and gives sixteen zeros, not the identity.
    const matrix_t z(static_cast<const float*>(nullptr));
    for (float f : z.m) EXPECT_EQ(f, 0.0f);
    matrix_t c;
    MatrixCopy(c, static_cast<const matrix_t*>(nullptr));
    for (float f : c.m) EXPECT_EQ(f, 0.0f);
    c.set(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c[i], static_cast<float>(i));
    // Row first, then column: 4 * 2 + 1 = 9.
    EXPECT_EQ(c(2, 1), 9.0f);
}

TEST(MatrixTest, ProductAppliesRightOperandFirst) {
    matrix_t a;
    a.setTrans(1, 0, 0);
    const matrix_t b = MatrixRotateZ(1.5707964f);
    matrix_t out;
    MatrixMultiply(out, a, b);
    // The rotation takes (1, 0, 0) to (0, 1, 0), then the translation gives (1, 1, 0). The
    // opposite order would end at (0, 2, 0).
    EXPECT_TRUE((out * Point3D(1, 0, 0)).compare(Point3D(1, 1, 0), 1e-6f));
    EXPECT_TRUE(((a * b) * Point3D(1, 0, 0)).compare(Point3D(1, 1, 0), 1e-6f));
}

TEST(MatrixTest, ProductAndInverseAgreeWithGlm) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const matrix_t a = randomMatrix(rng), b = randomMatrix(rng);
        matrix_t out;
        MatrixMultiply(out, a, b);
        const glm::mat4 g = toGlm(a) * toGlm(b);
        expectNear(out, glm::value_ptr(g), 1e-5f);
        // The two-argument form multiplies in place and means in = in * b, so b still acts first.
        matrix_t in = a;
        MatrixMultiply(in, b);
        expectNear(in, glm::value_ptr(g), 1e-5f);

        const glm::mat4 ga = toGlm(a);
        // Close to a zero determinant the inverse magnifies rounding errors, and two correct
        // methods may differ widely.
        if (std::fabs(glm::determinant(ga)) < 0.05f) continue;
        matrix_t inv = a;
        inv.invert();
        const glm::mat4 gi = glm::inverse(ga);
        for (int k = 0; k < 16; ++k) {
            const float ref = glm::value_ptr(gi)[k];
            // The tolerance grows with the element: for a reference of 100 it is 0.101.
            EXPECT_NEAR(inv.m[k], ref, 1e-3f * (1.0f + std::fabs(ref)));
        }
    }
}

TEST(MatrixTest, PointTransformsMatchGlm) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    for (int i = 0; i < 100; ++i) {
        const matrix_t m = randomMatrix(rng);
        const Point3D p(d(rng), d(rng), d(rng));
        const glm::vec4 g = toGlm(m) * glm::vec4(p.x, p.y, p.z, 1.0f);
        const Point4D h = m.transform4D(p);
        EXPECT_NEAR(h.x, g.x, 1e-4f);
        EXPECT_NEAR(h.y, g.y, 1e-4f);
        EXPECT_NEAR(h.z, g.z, 1e-4f);
        EXPECT_NEAR(h.w, g.w, 1e-4f);
        // The operator drops w without dividing by it; only multiplyNormalize below divides.
        EXPECT_TRUE((m * p).compare(Point3D(g.x, g.y, g.z), 1e-4f));
        const Point3D mn = m.multiplyNormalize(p);
        EXPECT_NEAR(mn.x, g.x / g.w, 1e-3f * (1 + std::fabs(g.x / g.w)));
        // With w = 0 the translation has no effect, which is what transformNormal must match.
        const glm::vec4 gn = toGlm(m) * glm::vec4(p.x, p.y, p.z, 0.0f);
        EXPECT_TRUE(m.transformNormal(p).compare(Point3D(gn.x, gn.y, gn.z), 1e-4f));
        // This helper takes the vector first, while MatrixTransformPoint takes the matrix first.
        EXPECT_TRUE(MatrixTransformVector(p, m).compare(m.transformNormal(p)));
        EXPECT_TRUE(MatrixTransformPoint(m, p.x, p.y, p.z).compare(m * p));
        const Point4D q = m * Point4D(p.x, p.y, p.z, 2.0f);
        const glm::vec4 gq = toGlm(m) * glm::vec4(p.x, p.y, p.z, 2.0f);
        EXPECT_NEAR(q.w, gq.w, 1e-4f);
    }
}

TEST(MatrixTest, Transform33TreatsTheFirstNineFloatsAsPacked) {
    matrix_t m;
    m.set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Point3D r = m.transform33(Point3D(1, 0, 0));
    EXPECT_TRUE(r.compare(Point3D(1, 2, 3)));
    // The second row is read from elements 3 to 5, giving 4, 5, 6; the 4x4 layout would give 5, 6,
    // 7. Passing an ordinary matrix_t therefore does not apply its rotation.
    EXPECT_TRUE(m.transform33(Point3D(0, 1, 0)).compare(Point3D(4, 5, 6)));
}

TEST(MatrixTest, ElementaryRotations) {
    const float h = 1.5707964f;
    // A positive quarter turn takes y to z about X, z to x about Y and x to y about Z.
    EXPECT_TRUE((MatrixRotateX(h) * Point3D(0, 1, 0)).compare(Point3D(0, 0, 1), 1e-6f));
    EXPECT_TRUE((MatrixRotateY(h) * Point3D(0, 0, 1)).compare(Point3D(1, 0, 0), 1e-6f));
    EXPECT_TRUE((MatrixRotateZ(h) * Point3D(1, 0, 0)).compare(Point3D(0, 1, 0), 1e-6f));
    // In-place forms rotate in the matrix's own frame first.
    matrix_t m;
    m.setTrans(5, 0, 0);
    // The point is turned to (0, 1, 0) before the move by 5; rotating afterwards would swing the
    // translation round as well.
    MatrixRotateZ(m, h);
    EXPECT_TRUE((m * Point3D(1, 0, 0)).compare(Point3D(5, 1, 0), 1e-6f));
}

TEST(MatrixTest, ScaleTranslateLerpAndRows) {
    matrix_t m = MatrixRotateY(0.3f);
    m.setTrans(1, 2, 3);
    matrix_t s = m;
    MatrixScale(s, Point3D(2, 3, 4));
    // Each axis row is scaled across all four columns, and the translation row stays as it was.
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(s(0, c), m(0, c) * 2);
        EXPECT_FLOAT_EQ(s(2, c), m(2, c) * 4);
        EXPECT_FLOAT_EQ(s(3, c), m(3, c));
    }
    matrix_t t = m;
    MatrixTranslate(t, Point3D(1, 0, 0));
    // The step is taken along the matrix's own, rotated x axis, not the world's.
    EXPECT_TRUE(t.getTrans().compare(m * Point3D(1, 0, 0), 1e-6f));
    float tr[3];
    MatrixGetTrans(m, tr);
    EXPECT_EQ(tr[2], 3.0f);
    // Every element is blended by itself: element 13 goes from 0 to 2 and is 1 halfway. Blending
    // two rotations this way does not in general give a rotation.
    const matrix_t half = MatrixLerp(matrix_t(), s, 0.5f);
    EXPECT_FLOAT_EQ(half.m[13], (0.0f + s.m[13]) * 0.5f);
    m.setScale(2.0f);
    // The Fast getter returns the row as stored, and the plain one normalises it.
    EXPECT_NEAR(m.getSidewaysFast().mag(), 2.0f, 1e-6f);
    EXPECT_NEAR(m.getSideways().mag(), 1.0f, 1e-6f);
    EXPECT_EQ(m.m[3], 0.0f);
    matrix_t z;
    // Normalising a zero axis has to give zero, not NaN.
    z.setUpward(Point3D());
    EXPECT_TRUE(z.getUpward().isZero());
    z.m[7] = 9.0f;
    // Only x, y and z are written; the fourth float of the row keeps its value.
    z.setUpwardFast(Point3D(1, 2, 3));
    EXPECT_EQ(z.m[7], 9.0f);
}

TEST(MatrixTest, OrientationBuilders) {
    matrix_t m;
    // The two directions are not perpendicular (their dot product is 2.5). Up wins and is only
    // normalised, while forward is bent to fit.
    m.setOrientationFromForwAndUp(Point3D(0, 0, 5), Point3D(0, 3, 0.5f));
    EXPECT_TRUE(m.getUpwardFast().compare(Point3D(0, 3, 0.5f).getNormalized()));
    EXPECT_NEAR(m.getSidewaysFast().dot(m.getForwardFast()), 0.0f, 1e-6f);
    EXPECT_NEAR(m.getUpwardFast().dot(m.getForwardFast()), 0.0f, 1e-6f);
    matrix_t s;
    s.setOrientationFromSideAndUp(Point3D(2, 0, 0), Point3D(0, 2, 0));
    // Up is stored here at its given length of 2, unlike in the builder above, though forward
    // still comes out with unit length.
    EXPECT_TRUE(s.getUpwardFast().compare(Point3D(0, 2, 0)));
    EXPECT_NEAR(s.getForwardFast().mag(), 1.0f, 1e-6f);
    matrix_t r;
    r.setSideways(Point3D(1, 0.2f, 0));
    r.setUpward(Point3D(0.1f, 1, 0));
    r.setForward(Point3D(0, 0, 3));
    // Sideways and upward start out leaning towards each other; forward keeps its direction and
    // the others are straightened.
    r.makeRotation();
    EXPECT_TRUE(r.getForwardFast().compare(Point3D(0, 0, 1), 1e-6f));
    EXPECT_NEAR(r.getSidewaysFast().dot(r.getUpwardFast()), 0.0f, 1e-6f);
    matrix_t n;
    // Only the xyz part of the three axis rows is normalised. The empty row 1 stays zero, and the
    // 7 in the fourth column and the translation are left alone.
    n.set(3, 0, 0, 7, 0, 0, 0, 0, 0, 4, 0, 0, 1, 2, 3, 4);
    n.normalize();
    EXPECT_TRUE(n.getSidewaysFast().compare(Point3D(1, 0, 0)));
    EXPECT_TRUE(n.getUpwardFast().isZero());
    EXPECT_EQ(n.m[3], 7.0f);
    EXPECT_EQ(n.m[12], 1.0f);
}

TEST(MatrixTest, LookAtIsTheViewerFrame) {
    matrix_t m;
    const Point3D eye(1, 2, 3), target(1, 2, 10);
    m.makeLookAt(eye, Point3D(0, 1, 0), target);
    EXPECT_TRUE(m.getTrans().compare(eye));
    // Forward points from the target back to the eye, so a target along +z gives (0, 0, -1).
    EXPECT_TRUE(m.getForwardFast().compare(Point3D(0, 0, -1), 1e-6f));
    EXPECT_TRUE(m.getUpwardFast().compare(Point3D(0, 1, 0), 1e-6f));
    EXPECT_EQ(m.m[15], 1.0f);
    // glm's right-handed lookAt is the inverse of this frame.
    matrix_t glmFrame(
        glm::value_ptr(glm::inverse(glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(1, 2, 10), glm::vec3(0, 1, 0)))));
    expectNear(m, glmFrame.m, 1e-5f);
}

TEST(MatrixTest, PerspectiveMapsNearToZeroAndFarToOne) {
    matrix_t p;
    // The first argument is the full vertical angle in radians, so element 5 is 1 / tan(0.5). The
    // view looks along +z, with near at 0.5 and far at 200.
    p.makePerspective(1.0f, 1.5f, 0.5f, 200.0f);
    EXPECT_NEAR(p.multiplyNormalize(Point3D(0, 0, 0.5f)).z, 0.0f, 1e-6f);
    EXPECT_NEAR(p.multiplyNormalize(Point3D(0, 0, 200.0f)).z, 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.0f / std::tan(0.5f), 1e-6f);
    matrix_t o;
    o.makeOrthoDX(0, 640, 0, 480, 1, 10);
    // The third and fourth arguments are top and bottom, so y = 0 lands at +1 and y = 480 at -1.
    // Depth runs from 0 to 1 along +z.
    EXPECT_TRUE((o * Point3D(0, 0, 1)).compare(Point3D(-1, 1, 0), 1e-6f));
    EXPECT_TRUE((o * Point3D(640, 480, 10)).compare(Point3D(1, -1, 1), 1e-6f));
    matrix_t g;
    g.makeOrtho(0, 640, 0, 480, 1, 10);
    // Here the view looks along -z and depth runs from -1 to 1, so this matrix and the one above
    // are not interchangeable.
    EXPECT_NEAR((g * Point3D(0, 0, -1)).z, -1.0f, 1e-6f);
    EXPECT_NEAR((g * Point3D(0, 0, -10)).z, 1.0f, 1e-6f);
    EXPECT_NEAR((g * Point3D(640, 480, 1)).x, 1.0f, 1e-6f);
    EXPECT_NEAR((g * Point3D(640, 480, 1)).y, -1.0f, 1e-6f);
    // Like glFrustum, with top and bottom passed as this engine orders them.
    matrix_t f;
    f.makeFrustum(-1, 2, 1.5f, -0.5f, 1, 50);
    // glm takes bottom before top, hence the swapped third and fourth arguments.
    const glm::mat4 gf = glm::frustum(-1.0f, 2.0f, -0.5f, 1.5f, 1.0f, 50.0f);
    expectNear(f, glm::value_ptr(gf), 1e-5f);
    const glm::mat4 go = glm::ortho(0.0f, 640.0f, 480.0f, 0.0f, 1.0f, 10.0f);
    expectNear(g, glm::value_ptr(go), 1e-5f);
}

TEST(MatrixTest, TransposeNanAndInvalid) {
    matrix_t m;
    m.set(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    m.transpose();
    // Row 0, column 1 now holds the old element 4, from row 1, column 0.
    EXPECT_EQ(m(0, 1), 4.0f);
    EXPECT_EQ(m(3, 0), 3.0f);
    EXPECT_FALSE(m.isNaN());
    EXPECT_FALSE(m.isInvalid());
    m.m[9] = std::numeric_limits<float>::infinity();
    // Infinity is invalid without being NaN, so isInvalid is the wider test of the two.
    EXPECT_FALSE(m.isNaN());
    EXPECT_TRUE(m.isInvalid());
    m.m[9] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(m.isNaN());
    m.assertNaN();  // no debugger attached: no effect
    matrix_t singular(static_cast<const float*>(nullptr));
    singular.invert();
    // Inverting a matrix with determinant 0 leaves values that are not finite; a caller can detect
    // this with isInvalid afterwards.
    EXPECT_TRUE(singular.isInvalid());
}

TEST(MatrixTest, TextForms) {
    const matrix_t id;
    EXPECT_EQ(id.toString(), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
    // Starting from zeros shows that fromString really fills the matrix.
    matrix_t m(static_cast<const float*>(nullptr));
    EXPECT_TRUE(m.fromString(id.toString()));
    EXPECT_EQ(std::memcmp(&m, &id, sizeof(m)), 0);
    EXPECT_FALSE(m.fromString("1 2 3"));
    EXPECT_FALSE(m.fromString("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 5"));
    // Texts with too few or too many numbers are refused, and the earlier contents survive both
    // failures.
    EXPECT_EQ(std::memcmp(&m, &id, sizeof(m)), 0);
    std::ostringstream os;
    matrix_t t;
    t.setTrans(1.234567f, 2, 3);
    os << t;
    // The stream form prints the transpose of the storage, so the translation appears as the last
    // column, and it shortens 1.234567 to 1.2346. toString keeps the storage order, and only its
    // text is read back here.
    EXPECT_EQ(os.str(), "[  1  0  0  1.2346 ]\n[  0  1  0  2 ]\n[  0  0  1  3 ]\n[  0  0  0  1 ]\n");
}

TEST(MatrixTest, ThreeByThreeHelpers) {
    const float a[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    // Expanded down the first column: 2 * 12 + 1 = 25.
    EXPECT_FLOAT_EQ(Determinant3(a), 2 * 12 - 1 * (0 - 1) + 0);
    EXPECT_FLOAT_EQ(Determinant2(1, 2, 3, 4), -2.0f);
    float inv[9];
    Matrix33Invert(a, inv);
    float prod[9];
    Matrix33Multiply(prod, a, inv);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6f);
    float b[9];
    std::memcpy(b, a, sizeof(b));
    // The in-place form must not read elements it has already overwritten; comparing with the
    // two-array result would expose that.
    Matrix33Invert(b);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(b[i], inv[i]);
    // Product order as for 4x4: out(r, c) = sum b(r, k) a(k, c).
    const float s[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float o[9];
    Matrix33Multiply(o, a, s);
    // Row 0 of s (1, 2, 3) meets column 0 of a (2, 1, 0): 2 + 2 + 0 = 4.
    EXPECT_FLOAT_EQ(o[0], 1 * 2 + 2 * 1 + 3 * 0);
    float c[9];
    std::memcpy(c, a, sizeof(c));
    Matrix33Multiply(c, s);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(c[i], o[i]);
}

TEST(MatrixTest, FastHelpers) {
    EXPECT_NEAR(InvSqrtFast(4.0f), 0.5f, 0.002f);
    Point3D v(3, 0, 4);
    // The vector is normalised in place and its former length returned.
    const float len = VectorNormalizeFast(v);
    EXPECT_NEAR(len, 5.0f, 0.08f);  // a coarse estimate, like fastSqrt
    EXPECT_NEAR(v.mag(), 1.0f, 0.005f);
    EXPECT_FLOAT_EQ(VectorDot(Point3D(1, 2, 3), Point3D(4, 5, 6)), 32.0f);
    EXPECT_FLOAT_EQ(VectorDot(1, 2, 3, 4, 5, 6), 32.0f);
}

TEST(MatrixTest, ScaledRigidInverseUndoesThePose) {
    matrix_t m = MatrixRotateY(0.7f) * MatrixRotateX(0.2f);
    m.setScale(2.0f);
    m.setTrans(3, -1, 5);
    matrix_t inv;
    MatrixInvertScaledRigid(inv, m);
    const Point3D p(1, 2, 3);
    // The rotation part is g times the transpose, so a point comes back scaled by g * s^2 = 3 / 3.
    EXPECT_TRUE((inv * (m * p)).compare(p, 1e-4f));
    EXPECT_EQ(inv.m[15], 1.0f);
    EXPECT_EQ(inv.m[3], 0.0f);
}

TEST(MatrixTest, PairRecordStoresProductAndInverse) {
    const matrix_t a = MatrixRotateX(0.5f), b = MatrixRotateZ(0.25f);
    MatrixPairRecord r;
    r.set(&a, &b);
    // The stored product is b * a, but the stored inverse undoes a * b. The two turns are about
    // different axes and do not commute, so the order matters and the two results are not inverses
    // of each other.
    expectNear(r.getProduct(), (b * a).m, 0.0f);
    const matrix_t id = r.getInverse() * (a * b);
    expectNear(id, matrix_t::IDENTITY.m, 1e-6f);
    // A null pointer is allowed here as well and stores zeros.
    r.set(nullptr, &b);
    for (float f : r.getFirst().m) EXPECT_EQ(f, 0.0f);
    r.setPoint(Point4D(1, 2, 3, 4));
    EXPECT_EQ(r.getPoint().w, 4.0f);
}

}  // namespace

namespace {
// The plain forms: element by element, the operations in the order written.
matrix_t plainProduct(const matrix_t& a, const matrix_t& b) {
    // Each element is a row of b times a column of a, summed from left to right. Float addition
    // depends on its order, so regrouping these terms would break the exact comparisons below.
    matrix_t r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            r.m[4 * row + c] = b.m[4 * row] * a.m[c] + b.m[4 * row + 1] * a.m[4 + c] + b.m[4 * row + 2] * a.m[8 + c] +
                               b.m[4 * row + 3] * a.m[12 + c];
    return r;
}

// w acts only as a switch: any value but 0 adds the translation once, unscaled, after the three
// products are summed.
std::array<float, 3> plainTransform(const matrix_t& m, const Point3D& p, float w) {
    std::array<float, 3> r{};
    for (int c = 0; c < 3; ++c) {
        const float sum = p.x * m.m[c] + p.y * m.m[4 + c] + p.z * m.m[8 + c];
        r[static_cast<size_t>(c)] = w != 0.0f ? sum + m.m[12 + c] : sum;
    }
    return r;
}
}  // namespace

// The fast product and transforms give the very same floats as the plain
// forms, and agree with glm; the product may also be taken in place.
TEST(MatrixTest, FastPathsGiveThePlainResultsExactly) {
    std::mt19937 rng(113);
    std::uniform_real_distribution<float> d(-50.0f, 50.0f);
    for (int round = 0; round < 2000; ++round) {
        matrix_t a(nullptr), b(nullptr);
        for (float& f : a.m) f = d(rng);
        for (float& f : b.m) f = d(rng);
        const matrix_t expected = plainProduct(a, b);
        const matrix_t product = a * b;
        // Exact on purpose: a fast path that adds in another order, or fuses multiply and add, may
        // differ in the last bit and fail here.
        for (int k = 0; k < 16; ++k) ASSERT_EQ(product.m[k], expected.m[k]) << round << " " << k;
        const glm::mat4 g = toGlm(a) * toGlm(b);
        // glm may round differently, so a few units in the last place are allowed.
        for (int k = 0; k < 16; ++k) ASSERT_FLOAT_EQ(product.m[k], glm::value_ptr(g)[k]);
        matrix_t inPlace = a;
        MatrixMultiply(inPlace, b);
        for (int k = 0; k < 16; ++k) ASSERT_EQ(inPlace.m[k], expected.m[k]);
        matrix_t intoOperand = b;
        // The output is also the right operand, so its rows must be read before they are
        // overwritten.
        MatrixMultiply(intoOperand, a, intoOperand);
        for (int k = 0; k < 16; ++k) ASSERT_EQ(intoOperand.m[k], expected.m[k]);

        const Point3D p(d(rng), d(rng), d(rng));
        const Point3D moved = a * p;
        const Point3D turned = a.transformNormal(p);
        const std::array<float, 3> pm = plainTransform(a, p, 1.0f), pt = plainTransform(a, p, 0.0f);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(moved[c], pm[static_cast<size_t>(c)]);
            ASSERT_EQ(turned[c], pt[static_cast<size_t>(c)]);
        }
        const glm::vec4 gm = toGlm(a) * glm::vec4(p.x, p.y, p.z, 1.0f);
        const glm::vec4 gt = toGlm(a) * glm::vec4(p.x, p.y, p.z, 0.0f);
        for (int c = 0; c < 3; ++c) {
            // Sums can reach about 3 * 2500 + 50 = 7550, where neighbouring floats are about
            // 0.0005 apart, so 1e-3 allows roughly two steps.
            ASSERT_NEAR(moved[c], gm[c], 1e-3f);
            ASSERT_NEAR(turned[c], gt[c], 1e-3f);
        }
    }
}
