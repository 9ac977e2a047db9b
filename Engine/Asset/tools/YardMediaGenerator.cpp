// Writes the models and textures of the yard assets: a ground slab, a rock
// and a crate as Wavefront OBJ, a lamp post in two levels of detail as
// Milkshape files whose meshes are named "post" and "lamp", and one
// code-drawn PNG texture for each. The same program always writes the same
// bytes, so its output is kept under version control and checked against a
// fresh run.
//
// Usage: YardMediaGenerator <output folder>
#include <stb/stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "MilkshapeWriter.h"

namespace fs = std::filesystem;

namespace {

using namespace ms3d_writer;

// ---- geometry ----------------------------------------------------------------

struct TriangleMesh {
    std::vector<Vec3> positions;
    std::vector<std::array<uint32_t, 3>> triangles;  // counter-clockwise seen from outside
};

// A box as 8 corners and 12 triangles.
TriangleMesh box(Vec3 lo, Vec3 hi) {
    TriangleMesh m;
    for (int i = 0; i < 8; ++i)
        m.positions.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    m.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    return m;
}

// The ground: a slab whose top, the plane y = 0, is a grid of quads, so the
// triangle collision mesh has more than a box's faces.
TriangleMesh groundSlab(float half, float depth, int cells) {
    TriangleMesh m;
    const int n = cells + 1;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            m.positions.push_back({-half + 2.0f * half * x / cells, 0.0f, -half + 2.0f * half * z / cells});
        }
    }
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            const uint32_t a = static_cast<uint32_t>(z * n + x), b = a + 1, c = a + static_cast<uint32_t>(n), d = c + 1;
            m.triangles.push_back({a, c, b});
            m.triangles.push_back({b, c, d});
        }
    }
    // The four top corners again at the bottom, closing the sides and the base.
    const uint32_t c00 = 0, c10 = static_cast<uint32_t>(cells), c01 = static_cast<uint32_t>(cells * n),
                   c11 = static_cast<uint32_t>(n * n - 1);
    const uint32_t bottom = static_cast<uint32_t>(m.positions.size());
    for (uint32_t top : {c00, c10, c01, c11}) {
        Vec3 p = m.positions[top];
        p.y = -depth;
        m.positions.push_back(p);
    }
    const uint32_t b00 = bottom, b10 = bottom + 1, b01 = bottom + 2, b11 = bottom + 3;
    m.triangles.push_back({b00, b10, b01});
    m.triangles.push_back({b10, b11, b01});
    // Sides: z = -half, x = +half, z = +half, x = -half.
    m.triangles.push_back({c00, c10, b00});
    m.triangles.push_back({c10, b10, b00});
    m.triangles.push_back({c10, c11, b10});
    m.triangles.push_back({c11, b11, b10});
    m.triangles.push_back({c11, c01, b11});
    m.triangles.push_back({c01, b01, b11});
    m.triangles.push_back({c01, c00, b01});
    m.triangles.push_back({c00, b00, b01});
    return m;
}

// A small fixed generator, so the rock is the same on every run and machine.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    // In [0, 1).
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }

private:
    uint32_t state_;
};

// The rock: an icosahedron with its corners pushed in and out, squashed, and
// sunk a little into the ground.
TriangleMesh rock() {
    TriangleMesh m;
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const Vec3 corners[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    Lcg random(20261219u);
    for (const Vec3& c : corners) {
        const float radius = 0.85f + 0.3f * random.next();
        Vec3 p = normalised(c) * radius;
        p.y = p.y * 0.7f + 0.45f;
        p.x *= 1.3f;
        m.positions.push_back(p);
    }
    m.triangles = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                   {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    return m;
}

std::string numberText(float v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Four decimals, and no "-0".
    const float rounded = std::round(v * 10000.0f) / 10000.0f;
    out.setf(std::ios::fixed);
    out.precision(4);
    out << (rounded == 0.0f ? 0.0f : rounded);
    return out.str();
}

std::string objText(const TriangleMesh& m, const std::string& name) {
    std::string s = "# " + name + ", written by YardMediaGenerator\no " + name + "\n";
    for (const Vec3& p : m.positions)
        s += "v " + numberText(p.x) + " " + numberText(p.y) + " " + numberText(p.z) + "\n";
    for (const auto& t : m.triangles) {
        s += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "\n";
    }
    return s;
}

// The lamp post: a column carrying a lamp box. The finer level has an
// eight-sided column, the coarser a square one; both name their meshes.
std::vector<uint8_t> lampPost(int columnSides) {
    MsGroup post{"post", {}};
    addPrism(post, 0.12f, 0.0f, 4.0f, columnSides, 0.5f, 1.0f);
    MsGroup lamp{"lamp", {}};
    const float h = 0.3f, y0 = 4.0f, y1 = 4.45f;
    const Vec3 c[8] = {{-h, y0, -h}, {h, y0, -h}, {-h, y1, -h}, {h, y1, -h},
                       {-h, y0, h},  {h, y0, h},  {-h, y1, h},  {h, y1, h}};
    // The lamp's sides take the upper half of the texture, its glow.
    addQuad(lamp, c[4], c[5], c[7], c[6], 0, 0, 1, 0.5f);  // +z
    addQuad(lamp, c[1], c[0], c[2], c[3], 0, 0, 1, 0.5f);  // -z
    addQuad(lamp, c[5], c[1], c[3], c[7], 0, 0, 1, 0.5f);  // +x
    addQuad(lamp, c[0], c[4], c[6], c[2], 0, 0, 1, 0.5f);  // -x
    addQuad(lamp, c[6], c[7], c[3], c[2], 0, 0, 1, 0.5f);  // top
    addQuad(lamp, c[0], c[1], c[5], c[4], 0, 0, 1, 0.5f);  // bottom
    // The material of the yard assets; the texture field names the picture drawn for it.
    return milkshape({post, lamp}, "yard", "lamp_post.png");
}

// ---- textures ----------------------------------------------------------------

constexpr int kTextureSize = 64;

struct Image {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kTextureSize * kTextureSize * 4, 255);
    void set(int x, int y, int r, int g, int b) {
        uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * kTextureSize + x)];
        p[0] = static_cast<uint8_t>(r);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(b);
    }
};

int clampByte(float v) { return v < 0.0f ? 0 : v > 255.0f ? 255 : static_cast<int>(v); }

// Grass-grey ground with paving joints every 16 texels.
Image groundTexture() {
    Image img;
    Lcg random(7u);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const float grain = 18.0f * random.next();
            const bool joint = (x % 16 == 15) || (y % 16 == 15);
            const float shade = joint ? 0.7f : 1.0f;
            img.set(x, y, clampByte((96 + grain) * shade), clampByte((116 + grain) * shade),
                    clampByte((84 + grain) * shade));
        }
    }
    return img;
}

// Speckled grey stone.
Image rockTexture() {
    Image img;
    Lcg random(11u);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const float speck = 40.0f * random.next();
            const float band = 10.0f * std::sin(0.3f * static_cast<float>(x + 2 * y));
            img.set(x, y, clampByte(120 + speck + band), clampByte(112 + speck + band), clampByte(104 + speck + band));
        }
    }
    return img;
}

// Wooden planks with a darker frame.
Image crateTexture() {
    Image img;
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const bool frame = x < 6 || x >= kTextureSize - 6 || y < 6 || y >= kTextureSize - 6;
            const bool gap = (y % 13) == 0;
            const float grain = 14.0f * std::sin(0.9f * static_cast<float>(x) + 0.2f * static_cast<float>(y % 13));
            float r = 186 + grain, g = 128 + grain * 0.7f, b = 62;
            if (frame) r = 134, g = 86, b = 40;
            if (gap && !frame) r *= 0.6f, g *= 0.6f, b *= 0.6f;
            img.set(x, y, clampByte(r), clampByte(g), clampByte(b));
        }
    }
    return img;
}

// Dark green metal below, the lamp's warm glow in the upper half.
Image lampPostTexture() {
    Image img;
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            if (y < kTextureSize / 2) {
                const float edge = (x < 3 || x >= kTextureSize - 3 || y < 3 || y >= kTextureSize / 2 - 3) ? 0.6f : 1.0f;
                img.set(x, y, clampByte(255 * edge), clampByte(226 * edge), clampByte(140 * edge));
            } else {
                const float stripe = (x % 8 < 2) ? 0.8f : 1.0f;
                img.set(x, y, clampByte(46 * stripe), clampByte(72 * stripe), clampByte(58 * stripe));
            }
        }
    }
    return img;
}

// ---- output ------------------------------------------------------------------

bool writeBytes(const fs::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

void appendToVector(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool writePng(const fs::path& path, const Image& image) {
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(appendToVector, &png, kTextureSize, kTextureSize, 4, image.rgba.data(),
                                kTextureSize * 4)) {
        return false;
    }
    return writeBytes(path, png.data(), png.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: YardMediaGenerator <output folder>\n");
        return 2;
    }
    const fs::path out(argv[1]);
    std::error_code error;
    fs::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "the folder %s cannot be made: %s\n", out.c_str(), error.message().c_str());
        return 1;
    }
    struct Text {
        const char* name;
        std::string content;
    };
    const Text texts[] = {
        {"ground.obj", objText(groundSlab(20.0f, 0.5f, 4), "ground")},
        {"rock.obj", objText(rock(), "rock")},
        {"crate.obj", objText(box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), "crate")},
    };
    bool ok = true;
    for (const Text& t : texts) ok = writeBytes(out / t.name, t.content.data(), t.content.size()) && ok;
    const std::vector<uint8_t> fine = lampPost(8), coarse = lampPost(4);
    ok = writeBytes(out / "lamp_post.ms3d", fine.data(), fine.size()) && ok;
    ok = writeBytes(out / "lamp_post_low.ms3d", coarse.data(), coarse.size()) && ok;
    ok = writePng(out / "ground.png", groundTexture()) && ok;
    ok = writePng(out / "rock.png", rockTexture()) && ok;
    ok = writePng(out / "crate.png", crateTexture()) && ok;
    ok = writePng(out / "lamp_post.png", lampPostTexture()) && ok;
    if (!ok) {
        std::fprintf(stderr, "a file could not be written under %s\n", out.c_str());
        return 1;
    }
    return 0;
}
