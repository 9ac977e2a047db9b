// The base of the physics stand-in: scalar types, vectors, rotations and
// poses, the foundation with its allocator and error callbacks, and the
// version constant. Written from what the engine calls; the simulation
// underneath is Bullet.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace physx {

// Supplies the value types that positions and rotations are passed in, and the foundation object
// through which the caller's error and allocator callbacks are reached. The maths builds up in
// layers: quaternions rotate vectors through cross products, and transforms rotate first and then
// translate. Rotations are assumed to be unit quaternions throughout; nothing here normalises them
// again, so long chains of products can drift. The foundation stores pointers to the callbacks and
// not copies, so the caller has to keep both alive for as long as it is used.
typedef uint8_t PxU8;
typedef uint16_t PxU16;
typedef int16_t PxI16;
typedef uint32_t PxU32;
typedef int32_t PxI32;
typedef float PxReal;
typedef float PxF32;

#define PX_PHYSICS_VERSION 0x03030100u

// A tag that picks the identity constructors of PxQuat and PxTransform; its value is not read.
enum PxIdentityTag { PxIdentity };

struct PxVec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    PxVec3() = default;
    explicit PxVec3(float a) : x(a), y(a), z(a) {}
    PxVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    PxVec3 operator+(const PxVec3& o) const { return PxVec3(x + o.x, y + o.y, z + o.z); }
    PxVec3 operator-(const PxVec3& o) const { return PxVec3(x - o.x, y - o.y, z - o.z); }
    PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
    PxVec3 operator*(float s) const { return PxVec3(x * s, y * s, z * s); }
    PxVec3 operator/(float s) const { return PxVec3(x / s, y / s, z / s); }
    PxVec3& operator+=(const PxVec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    PxVec3& operator-=(const PxVec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    PxVec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Exact comparison with no tolerance; a vector holding a NaN is not even equal to itself.
    bool operator==(const PxVec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const PxVec3& o) const { return !(*this == o); }
    // No range check: any index other than 0 and 1 selects z.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float dot(const PxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    PxVec3 cross(const PxVec3& o) const { return PxVec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float magnitudeSquared() const { return dot(*this); }
    float magnitude() const { return std::sqrt(magnitudeSquared()); }
    // A zero vector stays zero; the former length is returned.
    float normalize() {
        const float m = magnitude();
        // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The test avoids dividing by zero, and
        // a NaN length fails it too, leaving the vector as it was.
        if (m > 0.0f) *this *= 1.0f / m;
        return m;
    }
    PxVec3 getNormalized() const {
        PxVec3 v = *this;
        v.normalize();
        return v;
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};
inline PxVec3 operator*(float s, const PxVec3& v) { return v * s; }

struct PxQuat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    PxQuat() = default;
    explicit PxQuat(PxIdentityTag) {}
    PxQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // A rotation of angle radians about a unit axis.
    PxQuat(float angle, const PxVec3& axis) {
        // Half the angle, because rotate applies the quaternion on both sides of the vector. A
        // quarter turn about z gives about (0, 0, 0.707, 0.707), which takes (1, 0, 0) to (0, 1,
        // 0).
        const float s = std::sin(angle * 0.5f);
        x = axis.x * s;
        y = axis.y * s;
        z = axis.z * s;
        w = std::cos(angle * 0.5f);
    }
    // The product turns by q first and then by this one, so the order of the factors matters.
    PxQuat operator*(const PxQuat& q) const {
        return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                      w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
    }
    // Equals the inverse only for a unit quaternion, which rotateInv and the transform inverses
    // rely on.
    PxQuat getConjugate() const { return PxQuat(-x, -y, -z, w); }
    PxVec3 rotate(const PxVec3& v) const {
        const PxVec3 u(x, y, z);
        // Expands q * v * conjugate(q) into two cross products, which is cheaper than two
        // quaternion products. A quaternion that is not of unit length would distort the vector.
        const PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    // Exact as well: (0, 0, 0, -1) is the same rotation but yields false.
    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
};

struct PxTransform {
    PxQuat q;
    PxVec3 p;
    PxTransform() = default;
    explicit PxTransform(PxIdentityTag) {}
    explicit PxTransform(const PxVec3& position) : p(position) {}
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
    explicit PxTransform(const PxQuat& rotation) : q(rotation) {}
    PxTransform(float px, float py, float pz) : p(px, py, pz) {}
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    PxVec3 rotate(const PxVec3& v) const { return q.rotate(v); }
    // Applies o first, then this pose. With a quarter turn about z and p = (1, 0, 0) here, an o.p
    // of (1, 0, 0) turns to (0, 1, 0) and ends at (1, 1, 0).
    PxTransform operator*(const PxTransform& o) const { return PxTransform(q.rotate(o.p) + p, q * o.q); }
    // The position has to be turned back as well as negated, since the inverse rotates before it
    // translates; its transform then agrees with transformInv.
    PxTransform getInverse() const { return PxTransform(q.rotateInv(-p), q.getConjugate()); }
};

struct PxErrorCode {
    // Each code except zero is a single bit, so several can be joined in one mask.
    enum Enum {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
    };
};

class PxErrorCallback {
public:
    virtual ~PxErrorCallback() = default;
    // May be called from any thread that calls into the stand-in.
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

// Kept for the caller; the stand-in's own memory comes from the C++ heap.
class PxAllocatorCallback {
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxFoundation {
public:
    PxErrorCallback& getErrorCallback() { return *errors_; }
    PxAllocatorCallback& getAllocatorCallback() { return *allocator_; }
    void release();

    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : allocator_(&allocator), errors_(&errors) {}

private:
    PxAllocatorCallback* allocator_;
    PxErrorCallback* errors_;
};

// Null, with the error reported, for another version; one foundation at a time.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors);
PxFoundation* PxGetFoundation();

struct PxTolerancesScale {
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
    // Written as positive tests, so a NaN in any field makes the scale invalid too.
    bool isValid() const { return length > 0.0f && mass > 0.0f && speed > 0.0f; }
};

// Sends a message through the foundation's error callback (no foundation: dropped).
void PxReportError(PxErrorCode::Enum code, const char* message, const char* file, int line);

}  // namespace physx
