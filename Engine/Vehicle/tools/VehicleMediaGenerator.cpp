// Writes the sandbox car's drawn models as Milkshape files, whose triangles
// keep their face normals so the car is lit as a solid: a body with a cabin
// over the collision hull's footprint, a wheel (a 24-sided cylinder along x,
// 0.35 m in radius and 0.25 m wide) and a suspension strut. The ground and
// ramp it drives on stay OBJ files, as the physics reads them. The build runs
// it whenever a file is missing or the program changed.
//
// Usage: VehicleMediaGenerator <output folder>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "Asset/tools/MilkshapeWriter.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kWheelSides = 24;
constexpr double kWheelRadius = 0.35, kWheelHalfWidth = 0.125;

struct Mesh {
    std::vector<double> points;  // x, y, z
    std::vector<int> faces;      // 1-based triples
    int add(double x, double y, double z) {
        points.insert(points.end(), {x, y, z});
        return static_cast<int>(points.size() / 3);
    }
    void triangle(int a, int b, int c) { faces.insert(faces.end(), {a, b, c}); }
    void quad(int a, int b, int c, int d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // A box between two corners, faces outwards.
    void box(double x0, double y0, double z0, double x1, double y1, double z1) {
        int v[8];
        for (int i = 0; i < 8; ++i) v[i] = add(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
        quad(v[0], v[2], v[3], v[1]);
        quad(v[4], v[5], v[7], v[6]);
        quad(v[0], v[1], v[5], v[4]);
        quad(v[2], v[6], v[7], v[3]);
        quad(v[0], v[4], v[6], v[2]);
        quad(v[1], v[3], v[7], v[5]);
    }
};

bool write(const std::filesystem::path& path, const std::string& comment, const Mesh& mesh) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    out << std::fixed << "# " << comment << "\n";
    for (size_t i = 0; i + 2 < mesh.points.size(); i += 3) {
        out << "v " << mesh.points[i] << " " << mesh.points[i + 1] << " " << mesh.points[i + 2] << "\n";
    }
    for (size_t i = 0; i + 2 < mesh.faces.size(); i += 3) {
        out << "f " << mesh.faces[i] << " " << mesh.faces[i + 1] << " " << mesh.faces[i + 2] << "\n";
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.good()) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The mesh as one Milkshape group, each triangle with its face normal. The
// meshes here wind their faces counter-clockwise seen from outside, so the
// cross product of the first two edges points out.
ms3d_writer::MsGroup group(const std::string& name, const Mesh& mesh) {
    ms3d_writer::MsGroup g{name, {}};
    const auto at = [&mesh](int index) {
        const size_t i = 3 * static_cast<size_t>(index - 1);
        return ms3d_writer::Vec3{static_cast<float>(mesh.points[i]), static_cast<float>(mesh.points[i + 1]),
                                 static_cast<float>(mesh.points[i + 2])};
    };
    for (size_t i = 0; i + 2 < mesh.faces.size(); i += 3) {
        const ms3d_writer::Vec3 a = at(mesh.faces[i]), b = at(mesh.faces[i + 1]), c = at(mesh.faces[i + 2]);
        const ms3d_writer::Vec3 n = ms3d_writer::normalised(ms3d_writer::cross(b - a, c - a));
        g.triangles.push_back({{a, b, c}, n, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});
    }
    return g;
}

// The car's material; the model names no texture.
bool writeDrawn(const std::filesystem::path& path, const std::string& name, const Mesh& mesh) {
    const std::vector<uint8_t> bytes = ms3d_writer::milkshape({group(name, mesh)}, "vehicle", "");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.good()) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

Mesh body() {
    Mesh m;
    m.box(-0.9, -0.25, -2.0, 0.9, 0.35, 2.0);   // the lower body over the hull
    m.box(-0.75, 0.35, -1.2, 0.75, 0.85, 0.6);  // the cabin
    return m;
}

Mesh wheel() {
    Mesh m;
    std::vector<int> left, right;
    for (int i = 0; i < kWheelSides; ++i) {
        const double a = 2.0 * kPi * i / kWheelSides;
        const double y = kWheelRadius * std::cos(a), z = kWheelRadius * std::sin(a);
        left.push_back(m.add(-kWheelHalfWidth, y, z));
        right.push_back(m.add(kWheelHalfWidth, y, z));
    }
    const int hubLeft = m.add(-kWheelHalfWidth, 0.0, 0.0), hubRight = m.add(kWheelHalfWidth, 0.0, 0.0);
    for (int i = 0; i < kWheelSides; ++i) {
        const int j = (i + 1) % kWheelSides;
        m.quad(left[i], left[j], right[j], right[i]);
        m.triangle(hubLeft, left[j], left[i]);
        m.triangle(hubRight, right[i], right[j]);
    }
    return m;
}

Mesh strut() {
    Mesh m;
    m.box(-0.04, 0.0, -0.04, 0.04, 0.45, 0.04);
    return m;
}

// The drive's ground: a slab 1 km square and 2 m thick, its top at y = 0.
Mesh ground() {
    Mesh m;
    m.box(-500.0, -2.0, -500.0, 500.0, 0.0, 500.0);
    return m;
}

// The drive's ramp: a slab 6 m square and 0.5 m thick about its centre, tilted where it is placed.
Mesh ramp() {
    Mesh m;
    m.box(-3.0, -0.25, -3.0, 3.0, 0.25, 3.0);
    return m;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: VehicleMediaGenerator <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const bool ok = writeDrawn(folder / "body.ms3d", "body", body()) &&
                    writeDrawn(folder / "wheel.ms3d", "wheel", wheel()) &&
                    writeDrawn(folder / "strut.ms3d", "strut", strut()) &&
                    write(folder / "ground.obj", "The sandbox ground: 1000 m square, 2 m thick, top at 0.", ground()) &&
                    write(folder / "ramp.obj", "The sandbox ramp: 6 m square, 0.5 m thick, about its centre.", ramp());
    return ok ? 0 : 1;
}
