// Writing Milkshape 3D models for the programs of ours that make the game's
// media: named groups (the engine's meshes) of triangles that each keep their
// face normal, one material with one texture, no joints. The same groups
// always give the same bytes.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ms3d_writer {

constexpr float kPi = 3.14159265358979f;

struct Vec3 {
    float x, y, z;
};

Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalised(Vec3 a) {
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0.0f ? a * (1.0f / l) : a;
}

class Bytes {
public:
    template <typename T>
    void put(T v) {
        const size_t at = data.size();
        data.resize(at + sizeof(T));
        std::memcpy(data.data() + at, &v, sizeof(T));
    }
    // A fixed-size text field, NUL-padded.
    void text(const std::string& s, size_t size) {
        std::string field = s.substr(0, size - 1);
        field.resize(size, '\0');
        data.insert(data.end(), field.begin(), field.end());
    }
    std::vector<uint8_t> data;
};

// One drawn triangle of a Milkshape model: its corners with a shared face
// normal and their texture coordinates.
struct MsTriangle {
    std::array<Vec3, 3> corners;
    Vec3 normal;
    std::array<float, 3> s, t;
};
struct MsGroup {
    std::string name;
    std::vector<MsTriangle> triangles;
};

// A quad's two triangles, p0..p3 counter-clockwise seen from outside, over
// the texture rectangle (u0, v0)-(u1, v1).
void addQuad(MsGroup& g, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u0, float v0, float u1, float v1) {
    const Vec3 n = normalised(cross(p1 - p0, p2 - p0));
    g.triangles.push_back({{p0, p1, p2}, n, {u0, u1, u1}, {v1, v1, v0}});
    g.triangles.push_back({{p0, p2, p3}, n, {u0, u1, u0}, {v1, v0, v0}});
}

// An upright prism of the given number of sides around the y axis, with caps.
void addPrism(MsGroup& g, float radius, float y0, float y1, int sides, float v0, float v1) {
    for (int i = 0; i < sides; ++i) {
        // Half a step turned, so a four-sided prism stands square to the axes.
        const float a0 = 2.0f * kPi * (i + 0.5f) / sides, a1 = 2.0f * kPi * (i + 1.5f) / sides;
        const Vec3 b0{radius * std::cos(a0), y0, -radius * std::sin(a0)};
        const Vec3 b1{radius * std::cos(a1), y0, -radius * std::sin(a1)};
        const Vec3 t0{b0.x, y1, b0.z}, t1{b1.x, y1, b1.z};
        const float u0 = static_cast<float>(i) / sides, u1 = static_cast<float>(i + 1) / sides;
        addQuad(g, b0, b1, t1, t0, u0, v0, u1, v1);
        // Caps as fans around the axis.
        const Vec3 top{0, y1, 0}, bottom{0, y0, 0};
        g.triangles.push_back({{top, t0, t1}, {0, 1, 0}, {0.5f, u0, u1}, {v0, v0, v0}});
        g.triangles.push_back({{bottom, b1, b0}, {0, -1, 0}, {0.5f, u1, u0}, {v1, v1, v1}});
    }
}

std::vector<uint8_t> milkshape(const std::vector<MsGroup>& groups, const std::string& material,
                               const std::string& texture) {
    // Every corner is a vertex of its own, so each face keeps its normal.
    std::vector<Vec3> vertices;
    for (const MsGroup& g : groups) {
        for (const MsTriangle& t : g.triangles) vertices.insert(vertices.end(), t.corners.begin(), t.corners.end());
    }
    Bytes b;
    b.text("MS3D000000", 11);
    b.data.pop_back();  // the identifier has no terminating NUL
    b.put(int32_t{4});
    b.put(static_cast<uint16_t>(vertices.size()));
    for (const Vec3& v : vertices) {
        b.put(uint8_t{0});  // flags
        b.put(v.x);
        b.put(v.y);
        b.put(v.z);
        b.put(int8_t{-1});  // no bone
        b.put(uint8_t{0});  // reference count
    }
    size_t triangleCount = 0;
    for (const MsGroup& g : groups) triangleCount += g.triangles.size();
    b.put(static_cast<uint16_t>(triangleCount));
    uint16_t vertex = 0;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        for (const MsTriangle& t : groups[gi].triangles) {
            b.put(uint16_t{0});
            for (int k = 0; k < 3; ++k) b.put(static_cast<uint16_t>(vertex + k));
            for (int k = 0; k < 3; ++k) {
                b.put(t.normal.x);
                b.put(t.normal.y);
                b.put(t.normal.z);
            }
            for (float s : t.s) b.put(s);
            for (float v : t.t) b.put(v);
            b.put(uint8_t{1});  // smoothing group
            b.put(static_cast<uint8_t>(gi));
            vertex = static_cast<uint16_t>(vertex + 3);
        }
    }
    b.put(static_cast<uint16_t>(groups.size()));
    uint16_t triangle = 0;
    for (const MsGroup& g : groups) {
        b.put(uint8_t{0});
        b.text(g.name, 32);
        b.put(static_cast<uint16_t>(g.triangles.size()));
        for (size_t i = 0; i < g.triangles.size(); ++i) b.put(static_cast<uint16_t>(triangle++));
        b.put(int8_t{0});  // material 0
    }
    b.put(uint16_t{1});
    b.text(material, 32);
    const float colours[4][4] = {{0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0, 0, 0, 1}};
    for (const auto& c : colours) {
        for (float f : c) b.put(f);
    }
    b.put(16.0f);  // shininess
    b.put(1.0f);   // transparency
    b.put(uint8_t{0});
    b.text(texture, 128);
    b.text("", 128);
    b.put(30.0f);  // frames per second
    b.put(0.0f);   // current time
    b.put(int32_t{1});
    b.put(uint16_t{0});  // no joints
    return b.data;
}

}  // namespace ms3d_writer
