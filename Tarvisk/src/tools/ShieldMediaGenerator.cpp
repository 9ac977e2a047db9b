// Writes the car shields' models: the plasma shield as an ellipsoid bubble
// around the car at two levels of detail, its collision shell as a low,
// convex ellipsoid slightly outside the bubble (OBJ files), and the electric
// shield as a closed shell over the same ellipsoid, a Milkshape model whose
// triangles keep their outward normals and name the "shield" material, so the
// shield's technique draws it as a translucent skin whose rim glows. The sizes
// cover the sandbox car (1.8 m wide, 4 m long, about 1.6 m high). The files
// are committed; a test checks they are what this program makes.
//
// Usage: ShieldMediaGenerator <output folder>
#include <algorithm>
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
// Half extents of the bubble: sideways, upwards, forwards; its centre sits this high over the car's origin.
constexpr double kRadiusX = 1.6, kRadiusY = 1.3, kRadiusZ = 2.8, kCentreY = 0.3;
// The collision shell lies this much outside the bubble, so bullets meet it first.
constexpr double kShellGrowth = 1.05;

struct Mesh {
    std::vector<double> points;  // x, y, z
    std::vector<int> faces;      // 1-based triples
    int add(double x, double y, double z) {
        points.insert(points.end(), {x, y, z});
        return static_cast<int>(points.size() / 3);
    }
    void triangle(int a, int b, int c) { faces.insert(faces.end(), {a, b, c}); }
};

// A point on the ellipsoid at latitude (0 top .. pi bottom) and longitude, scaled by grow.
void ellipsoidPoint(double lat, double lon, double grow, double& x, double& y, double& z) {
    x = grow * kRadiusX * std::sin(lat) * std::cos(lon);
    y = kCentreY + grow * kRadiusY * std::cos(lat);
    z = grow * kRadiusZ * std::sin(lat) * std::sin(lon);
}

// A closed ellipsoid of rings x segments, faces outwards.
Mesh ellipsoid(int rings, int segments, double grow) {
    Mesh m;
    double x, y, z;
    ellipsoidPoint(0.0, 0.0, grow, x, y, z);
    const int top = m.add(x, y, z);
    for (int r = 1; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            ellipsoidPoint(kPi * r / rings, 2.0 * kPi * s / segments, grow, x, y, z);
            m.add(x, y, z);
        }
    }
    ellipsoidPoint(kPi, 0.0, grow, x, y, z);
    const int bottom = m.add(x, y, z);
    auto at = [&](int r, int s) { return top + 1 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s) m.triangle(top, at(1, s + 1), at(1, s));
    for (int r = 1; r + 1 < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            m.triangle(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            m.triangle(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    }
    for (int s = 0; s < segments; ++s) m.triangle(bottom, at(rings - 1, s), at(rings - 1, s + 1));
    return m;
}

// The mesh as one Milkshape group in the shield material; each triangle keeps its face normal, which the
// ellipsoid's winding points outwards. Texture coordinates run round (s) and down (t) the ellipsoid, so the
// technique's noise flows over the skin.
bool writeShell(const std::filesystem::path& path, const Mesh& mesh) {
    ms3d_writer::MsGroup group{"shell", {}};
    const auto at = [&mesh](int index) {
        const size_t i = 3 * static_cast<size_t>(index - 1);
        return ms3d_writer::Vec3{static_cast<float>(mesh.points[i]), static_cast<float>(mesh.points[i + 1]),
                                 static_cast<float>(mesh.points[i + 2])};
    };
    const auto texture = [](const ms3d_writer::Vec3& p, float& u, float& v) {
        u = static_cast<float>((std::atan2(p.z / kRadiusZ, p.x / kRadiusX) + kPi) / (2.0 * kPi));
        v = static_cast<float>(std::acos(std::clamp((p.y - kCentreY) / kRadiusY, -1.0, 1.0)) / kPi);
    };
    for (size_t i = 0; i + 2 < mesh.faces.size(); i += 3) {
        const ms3d_writer::Vec3 a = at(mesh.faces[i]), b = at(mesh.faces[i + 1]), c = at(mesh.faces[i + 2]);
        ms3d_writer::MsTriangle t{{a, b, c}, ms3d_writer::normalised(ms3d_writer::cross(b - a, c - a)), {}, {}};
        for (int k = 0; k < 3; ++k)
            texture(t.corners[static_cast<size_t>(k)], t.s[static_cast<size_t>(k)], t.t[static_cast<size_t>(k)]);
        group.triangles.push_back(t);
    }
    const std::vector<uint8_t> bytes = ms3d_writer::milkshape({group}, "shield", "");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.good()) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool write(const std::filesystem::path& path, const std::string& comment, const Mesh& mesh) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(4);
    out << std::fixed << "# " << comment << "\n";
    for (size_t i = 0; i + 2 < mesh.points.size(); i += 3)
        out << "v " << mesh.points[i] << " " << mesh.points[i + 1] << " " << mesh.points[i + 2] << "\n";
    for (size_t i = 0; i + 2 < mesh.faces.size(); i += 3)
        out << "f " << mesh.faces[i] << " " << mesh.faces[i + 1] << " " << mesh.faces[i + 2] << "\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.good()) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const bool ok =
        write(folder / "plasma_lod0.obj", "The plasma shield, near: an ellipsoid of 16 rings by 32 segments.",
              ellipsoid(16, 32, 1.0)) &&
        write(folder / "plasma_lod1.obj", "The plasma shield, far: an ellipsoid of 8 rings by 12 segments.",
              ellipsoid(8, 12, 1.0)) &&
        write(folder / "plasma_shell.obj", "The shields' collision shell: a convex ellipsoid of 6 rings by 10.",
              ellipsoid(6, 10, kShellGrowth)) &&
        writeShell(folder / "electric_shell.ms3d", ellipsoid(16, 32, 1.0));
    return ok ? 0 : 1;
}
