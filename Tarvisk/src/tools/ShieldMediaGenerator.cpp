// Writes the car shields' models as OBJ files: the plasma shield as an
// ellipsoid bubble around the car at two levels of detail, its collision
// shell as a low, convex ellipsoid slightly outside the bubble, and the
// electric shield as a lattice of thin rings around the same ellipsoid. The
// sizes cover the sandbox car (1.8 m wide, 4 m long, about 1.6 m high). The
// files are committed; a test checks they are what this program makes.
//
// Usage: ShieldMediaGenerator <output folder>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Half extents of the bubble: sideways, upwards, forwards; its centre sits this high over the car's origin.
constexpr double kRadiusX = 1.6, kRadiusY = 1.3, kRadiusZ = 2.8, kCentreY = 0.3;
// The collision shell lies this much outside the bubble, so bullets meet it first.
constexpr double kShellGrowth = 1.05;
constexpr double kRingHalfWidth = 0.03;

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

// Thin bands along the ellipsoid: latitude rings and longitude arcs, each a strip of quads.
Mesh lattice(int latitudeBands, int longitudeBands, int steps) {
    Mesh m;
    auto strip = [&](auto pointAt) {
        int previousA = 0, previousB = 0;
        for (int i = 0; i <= steps; ++i) {
            double ax, ay, az, bx, by, bz;
            pointAt(i, -kRingHalfWidth, ax, ay, az);
            pointAt(i, kRingHalfWidth, bx, by, bz);
            const int a = m.add(ax, ay, az), b = m.add(bx, by, bz);
            if (i > 0) {
                m.triangle(previousA, a, b);
                m.triangle(previousA, b, previousB);
            }
            previousA = a;
            previousB = b;
        }
    };
    for (int r = 1; r <= latitudeBands; ++r) {
        const double lat = kPi * r / (latitudeBands + 1);
        strip([&](int i, double offset, double& x, double& y, double& z) {
            ellipsoidPoint(lat + offset, 2.0 * kPi * i / steps, 1.0, x, y, z);
        });
    }
    for (int l = 0; l < longitudeBands; ++l) {
        const double lon = 2.0 * kPi * l / longitudeBands;
        strip([&](int i, double offset, double& x, double& y, double& z) {
            ellipsoidPoint(kPi * i / steps, lon + offset, 1.0, x, y, z);
        });
    }
    return m;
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
        write(folder / "electric_lattice.obj", "The electric shield: 5 latitude and 8 longitude bands.",
              lattice(5, 8, 32));
    return ok ? 0 : 1;
}
