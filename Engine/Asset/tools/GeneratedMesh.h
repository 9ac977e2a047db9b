// The triangle meshes and files the media generators share: a mesh of
// corners and counter-clockwise triangles, a box, its Wavefront OBJ text with
// fixed four-decimal numbers in the "C" locale, and the writing of bytes and
// RGBA pictures as PNG files. The same input always gives the same bytes.
#pragma once

#include <stb/stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "MilkshapeWriter.h"

namespace ms3d_writer {

struct TriangleMesh {
    std::vector<Vec3> positions;
    std::vector<std::array<uint32_t, 3>> triangles;  // counter-clockwise seen from outside
};

// A box as 8 corners and 12 triangles.
inline TriangleMesh box(Vec3 lo, Vec3 hi) {
    TriangleMesh m;
    for (int i = 0; i < 8; ++i)
        m.positions.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    m.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    return m;
}

// Four decimals, and no "-0".
inline std::string numberText(float v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    const float rounded = std::round(v * 10000.0f) / 10000.0f;
    out.setf(std::ios::fixed);
    out.precision(4);
    out << (rounded == 0.0f ? 0.0f : rounded);
    return out.str();
}

// The mesh as one OBJ object; the first line names the program that wrote it.
inline std::string objText(const TriangleMesh& m, const std::string& name, const std::string& writer) {
    std::string s = "# " + name + ", written by " + writer + "\no " + name + "\n";
    for (const Vec3& p : m.positions)
        s += "v " + numberText(p.x) + " " + numberText(p.y) + " " + numberText(p.z) + "\n";
    for (const auto& t : m.triangles)
        s += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "\n";
    return s;
}

inline bool writeBytes(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// A square RGBA picture of the given side as a PNG file.
inline bool writePng(const std::filesystem::path& path, const std::vector<uint8_t>& rgba, int side) {
    std::vector<uint8_t> png;
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* bytes = static_cast<const uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, side, side, 4, rgba.data(), side * 4)) return false;
    return writeBytes(path, png.data(), png.size());
}

}  // namespace ms3d_writer
