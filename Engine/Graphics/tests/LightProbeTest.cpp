// Light probes: the seven-vector irradiance, its conversion from nine
// spherical-harmonic coefficients, and the projection of a cube map onto them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Renderer/TextureCube.h"
#include "Graphics/gfx/LightProbe.h"

namespace {

// A cube map in memory: six faces of 32-bit texels, lockable unless told not to be.
class MemoryCube : public TextureCube {
public:
    // Each face holds edge x edge texels of four bytes, all zero. The cast comes first so that the
    // product is computed in size_t and not in unsigned.
    explicit MemoryCube(unsigned edge) : TextureCube(edge, edge, FORMAT_RGBA8, TARGET_CUBE), faces_(6) {
        for (auto& f : faces_) f.assign(static_cast<size_t>(edge) * edge * 4, 0);
    }
    // Hands each texel the direction that LightProbe itself assigns to that face, row and column,
    // so the painted cube and the projection agree on orientation. Bytes the callback doesn't
    // write keep their old value.
    void fill(const std::function<void(const Point3D&, unsigned char*)>& texel) {
        const int n = static_cast<int>(width);
        for (int face = 0; face < 6; ++face) {
            for (int j = 0; j < n; ++j) {
                for (int k = 0; k < n; ++k) texel(LightProbe::texelDirection(face, j, k, n), at(face, j, k));
            }
        }
    }
    // Rows are packed without padding: with width 4, row 1 and column 2 start at byte (1 x 4 + 2)
    // x 4 = 24. The indices aren't checked.
    unsigned char* at(int face, int row, int column) {
        return faces_[face].data() + (static_cast<size_t>(row) * width + column) * 4;
    }

    // No face has the index -1, so nothing is refused until a test names a face.
    int refuse_face_ = -1;
    int locks_ = 0;
    int unlocks_ = 0;

    // A refused lock isn't counted. The two counters therefore match only if the caller unlocks
    // exactly the faces it managed to lock.
    bool lockFace(int face, int, bool) override {
        if (face == refuse_face_) return false;
        ++locks_;
        return true;
    }
    // The face is the second argument here but the first in lockFace; mixing them up would read
    // the wrong face without any error.
    Texture2Data getLockedFaceData(int, int face) override {
        Texture2Data d;
        d.row_pitch = static_cast<int32_t>(width * 4);
        d.data = faces_[face].data();
        return d;
    }
    // Apart from the unlock counter and the byte size, the overrides from here on do no work and
    // return empty or fixed values.
    Texture2Data getLockedData(int) override { return Texture2Data(); }
    void unlockFace(int, int) override { ++unlocks_; }
    bool isLocked() const override { return false; }
    void setImage(uintptr_t) override {}
    void copyFacesFromRenderTarget(ref_ptr<AbstractRenderTarget>) override {}
    void copyFaceFromTexture(ref_ptr<Texture2>, int) override {}
    void copyFaceFromRenderTarget(ref_ptr<AbstractRenderTarget>, int, int) override {}
    void copyFaceFromRegion(int, ref_ptr<Texture2>, int, int, int) override {}
    ref_ptr<Texture2> getFaceTexture() override { return ref_ptr<Texture2>(); }
    void bindToShader(CubeTextureBinding*) override {}
    unsigned int getByteSize() const override { return static_cast<unsigned>(faces_[0].size() * 6); }
    void bind(int) override {}
    void unbind() override {}
    void destroy() override {}
    unsigned char* getFileInMemory(EFileFormat, unsigned&) override { return nullptr; }
    bool saveTexture(std::string, EFileFormat) const override { return false; }
    bool isSupportedFormat(const EFormat&) const override { return true; }

private:
    std::vector<std::vector<unsigned char>> faces_;
};

const Point3D kNormals[] = {{0, 1, 0},  {0, -1, 0},         {1, 0, 0},           {-1, 0, 0},          {0, 0, 1},
                            {0, 0, -1}, {0.6f, 0.8f, 0.0f}, {0.0f, -0.6f, 0.8f}, {0.48f, 0.6f, 0.64f}};

TEST(LightProbe, WithoutIrradianceIsDark) {
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(1, 2, 3), 5.0f, nullptr));
    for (const Point3D& n : kNormals) EXPECT_TRUE(probe->getLighting(Point3D(), n).isZero());
    EXPECT_EQ(probe->getType(), Light::LT_LIGHT_PROBE);
    EXPECT_TRUE(probe->getColor().isZero());
    // This point is exactly 5 away from the centre (1, 2, 3), so a point on the rim counts as
    // outside.
    EXPECT_FALSE(probe->contains(Point3D(6, 2, 3)));
    EXPECT_TRUE(probe->contains(Point3D(5.9f, 2, 3)));
    EXPECT_FLOAT_EQ(probe->getBound().GetMin().x, -4.0f);
    probe->setRadius(1.0f);
    // The bound follows the radius: its lowest x moves from 1 - 5 = -4 to 1 - 1 = 0.
    EXPECT_FLOAT_EQ(probe->getBound().GetMin().x, 0.0f);
}

TEST(LightProbe, BandZeroAloneIsUniform) {
    float sh[3][9] = {};
    for (auto& c : sh) c[0] = 1.0f;
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 1.0f, nullptr));
    probe->setIrradianceFromSH(sh);
    const Point4D* v = probe->getIrradianceValues();
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    // 0.2820948 is the constant basis function, 1 / (2 sqrt(pi)). The constant term of the
    // irradiance is kept in w, and the directional part in x stays 0.
    EXPECT_NEAR(v[0].w, 0.2820948f, 1e-6f);
    for (const Point3D& n : kNormals) {
        // The position is far outside the radius of 1, yet the result is the same: getLighting
        // doesn't fade with distance, so callers have to test contains themselves.
        const Point3D e = probe->getLighting(Point3D(100, 0, 0), n);
        EXPECT_NEAR(e.x, 0.2820948f, 1e-6f);
        EXPECT_NEAR(e.z, 0.2820948f, 1e-6f);
    }
}

TEST(LightProbe, FacesSolidAnglesSumToAFourthOfPi) {
    for (int n : {1, 2, 5, 16}) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) sum += LightProbe::texelSolidAngle(j, k, n);
        }
        // The six faces share the full sphere of 4 pi equally, so one face adds up to 4 pi / 6,
        // about 2.0944, at any resolution. With n = 1 a single texel has to cover the whole face.
        EXPECT_NEAR(sum, 4.0 * M_PI / 6.0, 1e-6) << n;
    }
}

TEST(LightProbe, UniformWhiteCubeGivesUnitIrradiance) {
    ref_ptr<MemoryCube> cube(new MemoryCube(8));
    cube->fill([](const Point3D&, unsigned char* t) { t[0] = t[1] = t[2] = 255; });
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 1.0f, nullptr));
    ASSERT_TRUE(probe->setIrradianceFromCubeMap(cube));
    EXPECT_EQ(cube->locks_, 6);
    EXPECT_EQ(cube->unlocks_, 6);
    for (const Point3D& n : kNormals) {
        const Point3D e = probe->getLighting(Point3D(), n);
        // Irradiance is scaled so that a uniformly white surrounding gives 1 and not pi.
        EXPECT_NEAR(e.x, 1.0f, 1e-4f);
        EXPECT_NEAR(e.y, 1.0f, 1e-4f);
    }
}

// Radiance 0.5 + 0.5 y convolved with the cosine lobe: the constant passes
// whole, the linear band is scaled by 2/3.
TEST(LightProbe, LinearRadianceGivesTwoThirdsOfItsSlope) {
    ref_ptr<MemoryCube> cube(new MemoryCube(32));
    cube->fill([](const Point3D& d, unsigned char* t) {
        // d has unit length, so its y runs from -1 to 1 and the radiance from 0 to 1, which fills
        // the byte range without clamping.
        const float radiance = 0.5f + 0.5f * d.y;
        t[0] = t[1] = t[2] = static_cast<unsigned char>(std::lround(radiance * 255.0f));
    });
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 1.0f, nullptr));
    ASSERT_TRUE(probe->setIrradianceFromCubeMap(cube));
    for (const Point3D& n : kNormals) {
        const Point3D e = probe->getLighting(Point3D(), n);
        // The slope 0.5 x 2/3 gives 1/3: for n.y = 0.8 the expected value is 0.5 + 0.267 = 0.767.
        // The tolerance leaves room for 8-bit rounding and the finite number of texels.
        EXPECT_NEAR(e.y, 0.5f + n.y / 3.0f, 0.01f) << n.x << " " << n.y << " " << n.z;
    }
}

TEST(LightProbe, AFaceThatCannotBeLockedLeavesTheProbeAlone) {
    float sh[3][9] = {};
    // The probe starts out purely green while the cube is purely red, so even a partly stored
    // projection would show.
    sh[1][0] = 2.0f;
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 1.0f, nullptr));
    probe->setIrradianceFromSH(sh);
    const Point3D before = probe->getLighting(Point3D());
    ref_ptr<MemoryCube> cube(new MemoryCube(4));
    cube->fill([](const Point3D&, unsigned char* t) { t[0] = 255; });
    // The other faces can still be read, so a probe that stored its result face by face would end
    // up changed.
    cube->refuse_face_ = 3;
    EXPECT_FALSE(probe->setIrradianceFromCubeMap(cube));
    EXPECT_TRUE(probe->getLighting(Point3D()).compare(before));
    EXPECT_EQ(cube->locks_, cube->unlocks_);
}

TEST(LightProbe, WritingIrradianceClampsAndKeepsTheFourthByte) {
    // Red: 2.0 everywhere, green: 0.5, blue: negative.
    Point4D v[7];
    // The w of the first three vectors is the constant term of red, green and blue in turn, so
    // each channel tests its own case: above the range, inside it, and below it.
    v[0].w = 2.0f;
    v[1].w = 0.5f;
    v[2].w = -1.0f;
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 1.0f, v));
    ref_ptr<MemoryCube> cube(new MemoryCube(4));
    cube->fill([](const Point3D&, unsigned char* t) { t[3] = 77; });
    cube->refuse_face_ = 5;
    // A refused face is skipped and the call still reports success, whereas
    // setIrradianceFromCubeMap gives up as a whole.
    EXPECT_TRUE(probe->applyLightintOnCubemap(cube));
    for (int face = 0; face < 5; ++face) {
        const unsigned char* t = cube->at(face, 1, 2);
        EXPECT_EQ(t[0], 255);
        // 0.5 x 255 is 127.5, and the conversion to a byte truncates instead of rounding up to
        // 128.
        EXPECT_EQ(t[1], 127);
        EXPECT_EQ(t[2], 0);
        EXPECT_EQ(t[3], 77);
    }
    EXPECT_EQ(cube->at(5, 0, 0)[0], 0);
}

TEST(LightProbe, WrittenIrradianceProjectsBackToItself) {
    float sh[3][9] = {};
    // A coefficient of 2 gives a constant of about 0.56, near the middle of what a byte can store,
    // which leaves the linear terms room in both directions before clamping.
    for (auto& c : sh) c[0] = 2.0f;
    sh[0][1] = -0.8f;
    sh[2][3] = 0.5f;
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 1.0f, nullptr));
    probe->setIrradianceFromSH(sh);
    ref_ptr<MemoryCube> cube(new MemoryCube(16));
    ASSERT_TRUE(probe->applyLightintOnCubemap(cube));
    ref_ptr<LightProbe> copy(new LightProbe(Point3D(), 1.0f, nullptr));
    ASSERT_TRUE(copy->setIrradianceFromCubeMap(cube));
    // Irradiance is a smoothed radiance: re-projecting smooths the linear band
    // once more by 2/3, while the constant stays.
    const Point3D up = probe->getLighting(Point3D(), Point3D(0, 1, 0));
    const Point3D upCopy = copy->getLighting(Point3D(), Point3D(0, 1, 0));
    const Point3D down = probe->getLighting(Point3D(), Point3D(0, -1, 0));
    const Point3D downCopy = copy->getLighting(Point3D(), Point3D(0, -1, 0));
    // Averaging the two opposite directions cancels the linear part and leaves the rest;
    // subtracting them on the next line cancels the constant and leaves the linear part alone. Red
    // is used because its linear coefficient varies along y.
    EXPECT_NEAR((upCopy.x + downCopy.x) * 0.5f, (up.x + down.x) * 0.5f, 0.01f);
    EXPECT_NEAR(upCopy.x - downCopy.x, (up.x - down.x) * 2.0f / 3.0f, 0.02f);
}

TEST(LightProbe, RecordsCarryPositionFlagsAndTheSevenVectors) {
    Point4D v[7];
    for (int i = 0; i < 7; ++i) v[i] = Point4D(static_cast<float>(i), 0, 0, 0);
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(1, 2, 3), 4.0f, v));
    std::vector<Point4D> records;
    probe->insertLightData(records, true);
    // Two leading records, for position with radius and for the flags, and then the seven vectors.
    ASSERT_EQ(records.size(), 9u);
    EXPECT_FLOAT_EQ(records[0].w, 4.0f);
    // Both start as the opposite of what is expected, so the checks fail if unpackLightFlags
    // leaves either of them unwritten.
    bool inside = false, specular = true;
    unpackLightFlags(records[1].w, inside, specular);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(specular);
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(records[2 + i].x, static_cast<float>(i));
}

}  // namespace
