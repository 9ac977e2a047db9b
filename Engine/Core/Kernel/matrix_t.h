// The engine's 4x4 matrix: element (r, c) at m[4r + c], rows 0..2 the
// sideways, upward and forward axes, row 3 the translation. Points are row
// vectors, and A * B applies B first and then A.
#pragma once

#include <cstring>
#include <iosfwd>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"

// Keeps the matrix in one flat array that the inline accessors, row views and transforms index
// directly, so a write through any of them is seen by the next read and there is no cached state
// to refresh. Matrix products go through MatrixMultiply: operator* gives it an unfilled result to
// write, and the two-argument form passes m as both input and output. Since the right operand acts
// first, (A * B) * p equals A * (B * p), up to rounding.
struct matrix_t {
    float m[16];

    static const matrix_t IDENTITY;

    matrix_t() { identity(); }
    matrix_t(const matrix_t&) = default;
    matrix_t& operator=(const matrix_t&) = default;
    explicit matrix_t(const float* v) { set(v); }
    matrix_t& operator=(const float* v) {
        set(v);
        return *this;
    }
    void set(const float* v);
    void set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
             float m10, float m11, float m12, float m13, float m14, float m15);
    void identity() {
        // The diagonal element of row r sits at 4r + r = 5r, so indices 0, 5, 10 and 15 get the
        // ones.
        for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }

    // Neither index is range-checked. Element (3, 1) is m[13], the y of the translation.
    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    // These three answer unit-length copies, so any scale in the row is lost and changing the
    // result leaves the matrix alone. The Fast forms below answer references to the raw rows:
    // scale is kept, writes go into the matrix, and the reference is valid only as long as the
    // matrix is.
    Point3D getSideways() const { return row(0).getNormalized(); }
    Point3D getUpward() const { return row(1).getNormalized(); }
    Point3D getForward() const { return row(2).getNormalized(); }
    Point3D& getSidewaysFast() { return rowRef(0); }
    Point3D& getUpwardFast() { return rowRef(1); }
    Point3D& getForwardFast() { return rowRef(2); }
    const Point3D& getSidewaysFast() const { return rowRef(0); }
    const Point3D& getUpwardFast() const { return rowRef(1); }
    const Point3D& getForwardFast() const { return rowRef(2); }
    // The setters store the vector as given, with or without Fast in the name. A row set to length
    // 2 stays at length 2 in the matrix, though getSideways() answers it at length 1.
    void setSideways(const Point3D& p) { setRow(0, p); }
    void setUpward(const Point3D& p) { setRow(1, p); }
    void setForward(const Point3D& p) { setRow(2, p); }
    void setSidewaysFast(const Point3D& p) { setRow(0, p); }
    void setUpwardFast(const Point3D& p) { setRow(1, p); }
    void setForwardFast(const Point3D& p) { setRow(2, p); }
    Point3D& getTrans() { return rowRef(3); }
    const Point3D& getTrans() const { return rowRef(3); }
    void setTrans(const Point3D& p) { setRow(3, p); }
    void setTrans(float x, float y, float z) { setRow(3, Point3D(x, y, z)); }
    void setScale(float s);

    // The transforms are inline: they run in the innermost loops, where the
    // compiler can combine the work of neighbouring points.
    Point3D transform33(const Point3D& p) const {
        // Reads m[0] to m[8] as a packed 3x3 matrix with three floats to a row, unlike
        // transformNormal, which steps four floats from row to row.
        return Point3D(p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
                       p.x * m[2] + p.y * m[5] + p.z * m[8]);
    }
    // Leaves out row 3, so directions turn and scale but are not moved. The result is not
    // renormalised.
    Point3D transformNormal(const Point3D& p) const {
        return Point3D(p.x * m[0] + p.y * m[4] + p.z * m[8], p.x * m[1] + p.y * m[5] + p.z * m[9],
                       p.x * m[2] + p.y * m[6] + p.z * m[10]);
    }
    // Takes the point's w as 1 and keeps the resulting w, so after a projection the divide is left
    // to the caller.
    Point4D transform4D(const Point3D& p) const {
        return Point4D(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14], p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15]);
    }
    // Takes w as 1 and ignores the fourth column, with no divide, so it suits matrices whose last
    // column is 0, 0, 0, 1. With identity axes and translation (5, 0, 0), the point (1, 2, 3)
    // becomes (6, 2, 3).
    Point3D operator*(const Point3D& p) const {
        return Point3D(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
    }
    Point4D operator*(const Point4D& p) const {
        Point4D r;
        // Here the point's own w weights the translation row: w = 0 drops it, as for a direction,
        // and w = 1 gives the same as transform4D.
        for (int c = 0; c < 4; ++c) r[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + p.w * m[12 + c];
        return r;
    }
    Point3D multiplyNormalize(const Point3D& p) const;
    matrix_t operator*(const matrix_t& b) const;

    void invert();
    void transpose();
    void normalize();
    void makeRotation();
    void setOrientationFromForwAndUp(const Point3D& forward, const Point3D& up);
    void setOrientationFromSideAndUp(const Point3D& side, const Point3D& up);
    void makeLookAt(const Point3D& eye, const Point3D& up, const Point3D& target);
    void makePerspective(float fovY, float aspect, float zNear, float zFar);
    void makeFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    void makeOrtho(float left, float right, float top, float bottom, float zNear, float zFar);
    void makeOrthoDX(float left, float right, float top, float bottom, float zNear, float zFar);

    bool isNaN() const;
    bool isInvalid() const;
    void assertNaN() const;

    std::string toString() const;
    // False, with the matrix untouched, unless the text is sixteen numbers.
    bool fromString(const std::string& text);

private:
    // For results every element of which is written next: no identity fill.
    struct Uninitialised {};
    explicit matrix_t(Uninitialised) {}

    Point3D row(int r) const { return Point3D(m[4 * r], m[4 * r + 1], m[4 * r + 2]); }
    // Views three neighbouring floats of m as a Point3D, which relies on that type being laid out
    // as x, y, z from its first byte. A change to its layout would break the row references and
    // getTrans().
    Point3D& rowRef(int r) { return *reinterpret_cast<Point3D*>(&m[4 * r]); }
    const Point3D& rowRef(int r) const { return *reinterpret_cast<const Point3D*>(&m[4 * r]); }
    // The row's fourth element is left as it was, so setting an axis or the translation keeps
    // whatever a projection put in the last column.
    void setRow(int r, const Point3D& p) {
        m[4 * r] = p.x;
        m[4 * r + 1] = p.y;
        m[4 * r + 2] = p.z;
    }
};
// Sixteen 4-byte floats and nothing else: a further field or a virtual function would fail here.
static_assert(sizeof(matrix_t) == 64);

// Debug form: four lines, one per column.
std::ostream& operator<<(std::ostream& os, const matrix_t& mat);

void MatrixCopy(matrix_t& out, const matrix_t* src);
void MatrixCopy(matrix_t& out, const float* src);
// out = a * b. Each row of the result combines a's rows by the elements of
// b's row; every row is computed before any is stored, so out may be a or b.
inline void MatrixMultiply(matrix_t& out, const matrix_t& a, const matrix_t& b) {
#ifdef __SSE2__
    // Unaligned loads, because the struct promises only the alignment of float.
    const __m128 a0 = _mm_loadu_ps(a.m), a1 = _mm_loadu_ps(a.m + 4), a2 = _mm_loadu_ps(a.m + 8),
                 a3 = _mm_loadu_ps(a.m + 12);
    __m128 r[4];
    for (int row = 0; row < 4; ++row) {
        const __m128 br = _mm_loadu_ps(b.m + 4 * row);
        // Each shuffle copies one element of b's row into all four lanes: 0x00 element 0, 0x55
        // element 1, 0xAA element 2, 0xFF element 3. A row (5, 0, 0, 1) of b therefore gives 5 *
        // a0 + a3.
        r[row] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(br, br, 0x00), a0),
                                                  _mm_mul_ps(_mm_shuffle_ps(br, br, 0x55), a1)),
                                       _mm_mul_ps(_mm_shuffle_ps(br, br, 0xAA), a2)),
                            _mm_mul_ps(_mm_shuffle_ps(br, br, 0xFF), a3));
    }
    // The stores wait for the loop above to end because it loads b's rows one by one; with out
    // being b, an early store could overwrite a row before it is read.
    for (int row = 0; row < 4; ++row) _mm_storeu_ps(out.m + 4 * row, r[row]);
#else
    float r[16];
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 4; ++c) {
            // Adds the four products in the same order as the SSE branch, so a change to one
            // should be mirrored in the other.
            r[4 * row + c] = b.m[4 * row] * a.m[c] + b.m[4 * row + 1] * a.m[4 + c] + b.m[4 * row + 2] * a.m[8 + c] +
                             b.m[4 * row + 3] * a.m[12 + c];
        }
    }
    std::memcpy(out.m, r, sizeof(r));
#endif
}
// Relies on the three-argument form allowing out to be an input. b acts before what m already
// held, as in m = m * b.
inline void MatrixMultiply(matrix_t& m, const matrix_t& b) { MatrixMultiply(m, m, b); }

inline matrix_t matrix_t::operator*(const matrix_t& b) const {
    matrix_t out{Uninitialised{}};
    MatrixMultiply(out, *this, b);
    return out;
}
matrix_t MatrixRotateX(float angle);
matrix_t MatrixRotateY(float angle);
matrix_t MatrixRotateZ(float angle);
// m = m * R: the rotation acts in m's own frame first.
void MatrixRotateX(matrix_t& m, float angle);
void MatrixRotateY(matrix_t& m, float angle);
void MatrixRotateZ(matrix_t& m, float angle);
void MatrixRotate(matrix_t& m, const float* q);
matrix_t MatrixLerp(const matrix_t& a, const matrix_t& b, float t);
void MatrixScale(matrix_t& m, const Point3D& s);
void MatrixTranslate(matrix_t& m, const Point3D& t);
void MatrixGetTrans(const matrix_t& m, float* out);
// Adjugate over determinant, no singularity test.
void MatrixInverse(matrix_t& out, const matrix_t& src);

void Matrix33Invert(float* m);
void Matrix33Invert(const float* m, float* out);
void Matrix33Multiply(float* out, const float* a, const float* b);
void Matrix33Multiply(float* a, const float* b);
float Determinant2(float a, float b, float c, float d);
float Determinant3(const float* m);
Point3D MatrixTransformPoint(const matrix_t& m, float x, float y, float z);
// The vector comes first here, while MatrixTransformPoint takes the matrix first.
Point3D MatrixTransformVector(const Point3D& v, const matrix_t& m);
Point3D MatrixTransformVector(float x, float y, float z, const matrix_t& m);
float VectorDot(const Point3D& a, const Point3D& b);
float VectorDot(float ax, float ay, float az, float bx, float by, float bz);
float VectorNormalizeFast(Point3D& v);
float InvSqrtFast(float x);
void MatrixInvertScaledRigid(matrix_t& out, const matrix_t& m);
void MatrixInterpolatePose(matrix_t& out, const matrix_t& a, float t, const matrix_t& b);
// Angles in degrees of inverse(s) * m; a null s counts as the zero matrix.
void MatrixRelativeEuler(const matrix_t* s, const matrix_t& m, float& a, float& b, float& c);

// A pair of matrices with their product b * a and the inverse of a * b.
class MatrixPairRecord {
public:
    void set(const matrix_t* a, const matrix_t* b);
    void setPoint(const Point4D& p) { point_ = p; }

    const matrix_t& getProduct() const { return product_; }
    const matrix_t& getInverse() const { return inverse_; }
    const matrix_t& getFirst() const { return first_; }
    const matrix_t& getSecond() const { return second_; }
    const Point4D& getPoint() const { return point_; }

private:
    // The four matrices start as identities through the default constructor, so the record already
    // agrees with itself before set(): the product and the inverse of identities are identities
    // too.
    matrix_t product_;
    matrix_t inverse_;
    matrix_t first_;
    matrix_t second_;
    Point4D point_;
};
