// Writes the models and textures of the yard assets: a ground slab, a rock,
// a crate and a turret as Wavefront OBJ (their collision models) and as 3DS
// files naming their pictures (their drawn models); a lamp post in two levels of detail
// as Milkshape files whose meshes are named "post" and "lamp" (its collision
// model) and as 3DS files whose "lamp" mesh stands at the lamp's height (its
// drawn levels, which carry the lamp's light); a turret base as a 3DS file
// whose "mount" mesh stands on its top (where its turret sits); a smoke
// stack as a 3DS file whose "top" mesh crowns its chimney (where its idle
// smoke rises; its plume is the particle effect generator's);
// and one code-drawn PNG texture for each model, which its 3DS files name. The same program always writes the same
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

#include "GeneratedMesh.h"
#include "GeneratorOutput.h"
#include "Max3DSChunk.h"
#include "MilkshapeWriter.h"

namespace fs = std::filesystem;

namespace {

using namespace ms3d_writer;

// ---- geometry ----------------------------------------------------------------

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

std::string objText(const TriangleMesh& m, const std::string& name) {
    return ms3d_writer::objText(m, name, "YardMediaGenerator");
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

// ---- 3DS -----------------------------------------------------------------------

// One object of a 3DS file: its corners around its own origin and the point
// of the model where that origin stands (the keyframer's first position key),
// so the loaded mesh carries that point as its pose. Positions are the
// engine's (y up); the file's axes are (z, x, y) of them.
struct MaxObject {
    std::string name;
    TriangleMesh mesh;
    Vec3 position;
    // The band of the picture the object takes, in the file's texture rows.
    float v0 = 0.0f;
    float vSpan = 1.0f;
    // Units of the model per repeat of the picture across x and z (the slab repeats its paving).
    float unitsPerRepeat = 1.0f;
};

// The material every yard model draws with; the asset definitions give its effect.
constexpr const char* kYardMaterial = "yard";
constexpr const char* kGroundPicture = "ground.png";
constexpr const char* kRockPicture = "yard_rock.png";
constexpr const char* kCratePicture = "crate.png";
constexpr const char* kTurretPicture = "yard_turret.png";

// Each triangle gets corners of its own: the reader smooths normals over shared corners, and the models are
// flat-faced.
TriangleMesh unwelded(const TriangleMesh& m) {
    TriangleMesh out;
    for (const auto& t : m.triangles) {
        const uint32_t first = static_cast<uint32_t>(out.positions.size());
        for (uint32_t corner : t) out.positions.push_back(m.positions[corner]);
        out.triangles.push_back({first, first + 1, first + 2});
    }
    return out;
}

// The objects of one model, all drawn with the yard material and the given picture beside the model.
std::vector<uint8_t> max3ds(const std::vector<MaxObject>& objects, const std::string& texture) {
    Chunk editor(0x3D3D);
    editor.add(materialChunk(kYardMaterial, texture));
    for (const MaxObject& o : objects) {
        const TriangleMesh mesh = unwelded(o.mesh);
        Chunk vertices(0x4110);
        vertices.put(static_cast<uint16_t>(mesh.positions.size()));
        for (const Vec3& p : mesh.positions) vertices.point(p);
        // Texture coordinates from the engine's x and z within the object's band: the picture laid over the top,
        // stretched down the sides.
        Chunk mapping(0x4140);
        mapping.put(static_cast<uint16_t>(mesh.positions.size()));
        const float repeat = 1.0f / o.unitsPerRepeat;
        for (const Vec3& p : mesh.positions)
            mapping.put(0.5f + p.x * repeat).put(o.v0 + o.vSpan * (0.5f + p.z * repeat));
        Chunk faces(0x4120);
        faces.put(static_cast<uint16_t>(mesh.triangles.size()));
        for (const auto& t : mesh.triangles) {
            for (uint32_t corner : t) faces.put(static_cast<uint16_t>(corner));
            faces.put(uint16_t{7});  // the three edges are visible
        }
        faces.add(allFacesMaterialChunk(kYardMaterial, static_cast<uint16_t>(mesh.triangles.size())));
        Chunk trimesh(0x4100);
        trimesh.add(vertices).add(mapping).add(faces);
        Chunk object(0x4000);
        object.text(o.name).add(trimesh);
        editor.add(object);
    }
    Chunk keyframer = keyframerChunk("yard", 100);
    for (size_t i = 0; i < objects.size(); ++i) {
        keyframer.add(keyframerNode(static_cast<int16_t>(i), objects[i].name, {objects[i].position}));
    }
    return fileBytes(editor, keyframer);
}

// An upright prism of the given number of sides around the y axis, closed at both ends, as a triangle mesh.
TriangleMesh prism(float radius, float y0, float y1, int sides) {
    TriangleMesh m;
    for (int i = 0; i < sides; ++i) {
        const float a = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
        m.positions.push_back({radius * std::cos(a), y0, -radius * std::sin(a)});
        m.positions.push_back({radius * std::cos(a), y1, -radius * std::sin(a)});
    }
    const uint32_t n = static_cast<uint32_t>(sides);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b0 = 2 * i, t0 = b0 + 1, b1 = 2 * ((i + 1) % n), t1 = b1 + 1;
        m.triangles.push_back({b0, b1, t1});
        m.triangles.push_back({b0, t1, t0});
    }
    for (uint32_t i = 1; i + 1 < n; ++i) {
        m.triangles.push_back({1, 2 * i + 1, 2 * (i + 1) + 1});
        m.triangles.push_back({0, 2 * (i + 1), 2 * i});
    }
    return m;
}

// The lamp post's drawn levels: the column at the model's origin, the lamp box around its own centre, which stands
// at the lamp's height. The column takes the dark metal of the picture, the lamp its glow (the file counts its
// texture rows from the bottom).
std::vector<uint8_t> lampPost3ds(int columnSides) {
    const float h = 0.3f;
    return max3ds({{"post", prism(0.12f, 0.0f, 4.0f, columnSides), {0.0f, 0.0f, 0.0f}, 0.05f, 0.3f},
                   {"lamp", box({-h, -0.225f, -h}, {h, 0.225f, h}), {0.0f, 4.225f, 0.0f}, 0.55f, 0.4f}},
                  "lamp_post.png");
}

// The turret base: a squat block, and on its top the "mount" plate whose origin is where the turret stands.
std::vector<uint8_t> turretBase3ds() {
    return max3ds({{"base", box({-0.7f, 0.0f, -0.7f}, {0.7f, 0.8f, 0.7f}), {0.0f, 0.0f, 0.0f}},
                   {"mount", box({-0.4f, -0.1f, -0.4f}, {0.4f, 0.0f, 0.4f}), {0.0f, 0.9f, 0.0f}}},
                  "turret_base.png");
}

// The smoke stack: an eight-sided chimney on its origin, and the "top" ring at its mouth, where the smoke comes out.
constexpr float kStackRadius = 0.45f;
constexpr float kStackHeight = 5.0f;
std::vector<uint8_t> smokeStack3ds() {
    return max3ds({{"stack", prism(kStackRadius, 0.0f, kStackHeight, 8), {0.0f, 0.0f, 0.0f}, 0.0f, 0.8f},
                   {"top",
                    box({-0.55f, -0.15f, -0.55f}, {0.55f, 0.15f, 0.55f}),
                    {0.0f, kStackHeight + 0.15f, 0.0f},
                    0.85f,
                    0.15f}},
                  "smoke_stack.png");
}

// The turret: a drum standing on its origin with a barrel pointing along +x.
TriangleMesh turret() {
    TriangleMesh m = prism(0.35f, 0.0f, 0.45f, 8);
    const TriangleMesh barrel = box({0.2f, 0.15f, -0.08f}, {1.3f, 0.3f, 0.08f});
    const uint32_t first = static_cast<uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), barrel.positions.begin(), barrel.positions.end());
    for (auto t : barrel.triangles) m.triangles.push_back({t[0] + first, t[1] + first, t[2] + first});
    return m;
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

// Grey concrete with darker bolts, for the turret base.
Image turretBaseTexture() {
    Image img;
    Lcg random(13u);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const float grain = 16.0f * random.next();
            const bool bolt = (x % 16 >= 6 && x % 16 < 10) && (y % 16 >= 6 && y % 16 < 10);
            const float shade = bolt ? 0.5f : 1.0f;
            img.set(x, y, clampByte((128 + grain) * shade), clampByte((130 + grain) * shade),
                    clampByte((136 + grain) * shade));
        }
    }
    return img;
}

// Olive paint with a red band, for the turret.
Image turretTexture() {
    Image img;
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            if (y >= 28 && y < 36) {
                img.set(x, y, 170, 40, 32);
            } else {
                const float stripe = (x + y) % 12 < 2 ? 0.85f : 1.0f;
                img.set(x, y, clampByte(92 * stripe), clampByte(104 * stripe), clampByte(52 * stripe));
            }
        }
    }
    return img;
}

// Soot-darkened brick courses with mortar lines below, a black band for the mouth at the top.
Image smokeStackTexture() {
    Image img;
    Lcg random(17u);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            if (y < 10) {
                img.set(x, y, 34, 30, 28);
                continue;
            }
            const int course = y / 6;
            const bool mortar = (y % 6) == 0 || ((x + (course % 2) * 8) % 16) == 0;
            const float grain = 18.0f * random.next();
            if (mortar) {
                img.set(x, y, clampByte(150 + grain), clampByte(146 + grain), clampByte(138 + grain));
            } else {
                img.set(x, y, clampByte(138 + grain), clampByte(58 + grain * 0.5f), clampByte(44 + grain * 0.4f));
            }
        }
    }
    return img;
}

// ---- output ------------------------------------------------------------------

bool writePng(const fs::path& path, const Image& image) {
    return ms3d_writer::writePng(path, image.rgba, kTextureSize);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out;
    if (int exitCode = 0; !media_generator::outputFolder(argc, argv, "YardMediaGenerator", out, exitCode))
        return exitCode;
    struct Text {
        const char* name;
        std::string content;
    };
    const Text texts[] = {
        {"ground.obj", objText(groundSlab(20.0f, 0.5f, 4), "ground")},
        {"rock.obj", objText(rock(), "rock")},
        {"crate.obj", objText(box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), "crate")},
        {"turret.obj", objText(turret(), "turret")},
        // The base's collision model: the block alone.
        {"turret_base.obj", objText(box({-0.7f, 0.0f, -0.7f}, {0.7f, 0.8f, 0.7f}), "turret_base")},
        // The stack's collision model: the chimney alone.
        {"smoke_stack.obj", objText(prism(kStackRadius, 0.0f, kStackHeight, 8), "smoke_stack")},
    };
    bool ok = true;
    for (const Text& t : texts) ok = writeBytes(out / t.name, t.content.data(), t.content.size()) && ok;
    const std::vector<uint8_t> fine = lampPost(8), coarse = lampPost(4);
    ok = writeBytes(out / "lamp_post.ms3d", fine.data(), fine.size()) && ok;
    ok = writeBytes(out / "lamp_post_low.ms3d", coarse.data(), coarse.size()) && ok;
    const std::vector<uint8_t> fineDrawn = lampPost3ds(8), coarseDrawn = lampPost3ds(4), base = turretBase3ds();
    ok = writeBytes(out / "lamp_post.3ds", fineDrawn.data(), fineDrawn.size()) && ok;
    ok = writeBytes(out / "lamp_post_low.3ds", coarseDrawn.data(), coarseDrawn.size()) && ok;
    ok = writeBytes(out / "turret_base.3ds", base.data(), base.size()) && ok;
    // The drawn forms of the OBJ models: the same shapes, naming their pictures. The game keys its textures by
    // file name over all its media, so the rock's and the turret's pictures take names that the terrain's rock
    // and the turrets' metal do not have.
    struct Drawn {
        MaxObject object;
        const char* picture;
    };
    const Drawn drawn[] = {
        {{"ground", groundSlab(20.0f, 0.5f, 4), {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 10.0f}, kGroundPicture},
        {{"rock", rock(), {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 2.0f}, kRockPicture},
        {{"crate", box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), {0.0f, 0.0f, 0.0f}}, kCratePicture},
        {{"turret", turret(), {0.0f, 0.0f, 0.0f}}, kTurretPicture}};
    for (const Drawn& d : drawn) {
        const std::vector<uint8_t> bytes = max3ds({d.object}, d.picture);
        ok = writeBytes(out / (d.object.name + ".3ds"), bytes.data(), bytes.size()) && ok;
    }
    const std::vector<uint8_t> stack = smokeStack3ds();
    ok = writeBytes(out / "smoke_stack.3ds", stack.data(), stack.size()) && ok;
    ok = writePng(out / kGroundPicture, groundTexture()) && ok;
    ok = writePng(out / kRockPicture, rockTexture()) && ok;
    ok = writePng(out / kCratePicture, crateTexture()) && ok;
    ok = writePng(out / "lamp_post.png", lampPostTexture()) && ok;
    ok = writePng(out / "turret_base.png", turretBaseTexture()) && ok;
    ok = writePng(out / kTurretPicture, turretTexture()) && ok;
    ok = writePng(out / "smoke_stack.png", smokeStackTexture()) && ok;
    if (!ok) {
        std::fprintf(stderr, "a file could not be written under %s\n", out.c_str());
        return 1;
    }
    return 0;
}
