// The reference device's texturing (formats, point and linear filters, address modes, mip levels), its lines and
// points, and its coverage of lines and triangles against Cairo's unantialiased drawing.
#include <cairo.h>
#include <gtest/gtest.h>

#include <d3d9.h>
#include <d3d9_platform.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"

namespace d3d = platform::d3d9;

namespace {

// Draws small shapes in screen coordinates on the reference device, reads the pixels back and
// compares them with colours worked out by hand, with maps of how often each pixel was drawn, or
// with Cairo's coverage. The fixture opens a device for each test and keeps one texture, which
// makeTexture replaces and binds to stage 0, where sampler sets its states. States stay set from
// one draw to the next within a test, so tests that loop over cases set or restore what a case
// depends on. The coverage test swaps the small device for a larger one through close and open.
constexpr UINT kReferenceRasterSize = 16;
constexpr DWORD kReferenceRasterBlack = 0xFF000000u;

using ReferenceRasterScreenVertex = TexturedScreenVertex;

ReferenceRasterScreenVertex referenceRasterAt(float x, float y, DWORD colour = 0xFFFFFFFFu, float u = 0.f,
                                              float v = 0.f) {
    // Depth and the fourth coordinate are the same at each vertex, so colours and texture
    // coordinates run linearly across the screen. Pixel centres lie at whole numbers, as Direct3D
    // 9 has them.
    return {x, y, 0.5f, 1.f, colour, u, v};
}

// Shift 16 gives red and 8 green in A8R8G8B8. The result is signed so that it can be subtracted
// and compared with a tolerance.
int referenceRasterChannelOf(DWORD pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The members device_, back_ and size_ come from the inherited fixture. GoogleTest makes a new
// fixture object for each test, so a texture or state set in one does not reach the next.
class ReferenceRasterTest : public ::testing::Test, protected RasterTestFixture<ReferenceRasterScreenVertex> {
protected:
    void SetUp() override { open(kReferenceRasterSize); }
    void TearDown() override { close(); }

    void open(UINT size) {
        ASSERT_TRUE(openDevice("ReferenceRasterTestClass", size, kTexturedScreenVertexElements));
        // The device kind is a setting shared by the process, and other tests change it, so the
        // kind actually obtained is checked here.
        ASSERT_EQ(d3d::deviceKind(device_), d3d::DeviceKind::Reference);
    }
    // The texture goes before the device that made it. Clearing the pointer allows a test to call
    // close itself, open another device and leave the second close to TearDown.
    void close() {
        if (texture_) texture_->Release();
        texture_ = nullptr;
        EXPECT_TRUE(closeDevice());
    }

    void clear(DWORD colour = kReferenceRasterBlack) { clearPlain(colour); }
    void draw(D3DPRIMITIVETYPE type, const std::vector<ReferenceRasterScreenVertex>& vertices, UINT primitives) {
        ASSERT_TRUE(drawVertices(type, vertices, primitives));
    }

    // A quad whose corners lie half a pixel outside the centres (x0, y0) and (x1 - 1, y1 - 1), so that the texture
    // coordinates from (u0, v0) to (u1, v1) spread evenly over the pixels.
    void quad(float x0, float y0, float x1, float y1, float u0 = 0.f, float v0 = 0.f, float u1 = 1.f, float v1 = 1.f) {
        // For quad(0, 0, 8, 1) the left and right edges are -0.5 and 7.5, so the centre of pixel i
        // lies (i + 0.5) / 8 of the way across. With eight texels that would be exactly a texel
        // centre.
        const float l = x0 - 0.5f, t = y0 - 0.5f, r = x1 - 0.5f, b = y1 - 0.5f;
        // Both triangles run clockwise on the screen, the winding that Direct3D's default culling
        // keeps.
        draw(D3DPT_TRIANGLELIST,
             {referenceRasterAt(l, t, 0xFFFFFFFFu, u0, v0), referenceRasterAt(r, t, 0xFFFFFFFFu, u1, v0),
              referenceRasterAt(r, b, 0xFFFFFFFFu, u1, v1), referenceRasterAt(l, t, 0xFFFFFFFFu, u0, v0),
              referenceRasterAt(r, b, 0xFFFFFFFFu, u1, v1), referenceRasterAt(l, b, 0xFFFFFFFFu, u0, v1)},
             2);
    }

    // A dynamic texture of the format, its levels filled by rows of raw texel bytes.
    void makeTexture(UINT width, UINT height, UINT levels, D3DFORMAT format,
                     const std::vector<std::vector<uint8_t>>& levelBytes) {
        // Lets a test make one texture after another: the fixture's reference to the previous one
        // is given up before the pointer is overwritten.
        if (texture_) texture_->Release();
        texture_ = nullptr;
        ASSERT_EQ(device_->CreateTexture(width, height, levels, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &texture_,
                                         nullptr),
                  D3D_OK);
        for (UINT level = 0; level < levels; ++level) {
            D3DSURFACE_DESC desc{};
            texture_->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture_->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // The caller must supply one byte vector for each level; the count is not checked
            // here.
            const std::vector<uint8_t>& bytes = levelBytes[level];
            // DXT formats store blocks of 4 x 4 texels, so a row to copy is a row of blocks. A
            // height of 4 gives (4 + 3) / 4 = 1 row, and heights of 2 and 1 also round up to one.
            const bool block = format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
            const UINT rows = block ? (desc.Height + 3) / 4 : desc.Height;
            // The row length follows from the data, so the bytes must be packed without padding:
            // 64 bytes for a 4 x 4 A8R8G8B8 level make 16 a row.
            const size_t rowBytes = bytes.size() / rows;
            for (UINT row = 0; row < rows; ++row) {
                // The pitch may be larger than a row of texels, so each row is placed by the pitch
                // and not copied in one run.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                            bytes.data() + row * rowBytes, rowBytes);
            }
            texture_->UnlockRect(level);
        }
        device_->SetTexture(0, texture_);
    }
    void sampler(D3DSAMPLERSTATETYPE state, DWORD value) { device_->SetSamplerState(0, state, value); }

    DWORD pixel(UINT x, UINT y) const { return d3d::surfacePixel(back_, x, y); }
    // One layer is drawn with red 0x20, so red 0x40 means that the pixel was drawn twice. Red is
    // at most 0xFF, which gives 7, so a count always fits in one digit.
    int layers(UINT x, UINT y) const { return referenceRasterChannelOf(pixel(x, y), 16) / 0x20; }
    // Gives one digit per pixel and a newline after each row, the same layout as
    // referenceRasterMapOf, so that two maps compare as strings and a failure prints as a picture.
    std::string layerMap() const {
        std::string map;
        for (UINT y = 0; y < size_; ++y) {
            for (UINT x = 0; x < size_; ++x) map += static_cast<char>('0' + layers(x, y));
            map += '\n';
        }
        return map;
    }

    // The fixture owns this reference; makeTexture and close release it. It is null until a test
    // makes a texture.
    IDirect3DTexture9* texture_ = nullptr;
};

// A map of the pixels listed, '1' for each, in a kSize square.
std::string referenceRasterMapOf(const std::vector<std::pair<int, int>>& pixels, int count = 1) {
    // The map has the fixture's default size, so it can equal layerMap only on a device opened
    // with that size.
    std::string map;
    for (int y = 0; y < static_cast<int>(kReferenceRasterSize); ++y) {
        for (int x = 0; x < static_cast<int>(kReferenceRasterSize); ++x) {
            int n = 0;
            // Matches add up: with a count of 1, a pixel listed twice appears as '2'.
            for (const auto& [px, py] : pixels) n += px == x && py == y ? count : 0;
            map += static_cast<char>('0' + n);
        }
        map += '\n';
    }
    return map;
}

}  // namespace

// Each texture is drawn at one pixel per texel with point filters, so a pixel shows one texel
// unblended. The first and last texels differ, which makes the second check depend on the row and
// column being addressed correctly.
TEST_F(ReferenceRasterTest, TexelsOfEachFormatReadAsTheirColours) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        std::vector<uint8_t> bytes;  // a 4 x 4 texture, rows one after another
        // The colours (A8R8G8B8) expected at texels (0, 0) and (3, 3).
        DWORD first, last;
    };
    // Fifteen copies of the first texel and one of the last make up the 16 texels of a 4 x 4
    // level, whatever the size of a texel.
    auto repeat = [](std::vector<uint8_t> texel, std::vector<uint8_t> lastTexel) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 15; ++i) bytes.insert(bytes.end(), texel.begin(), texel.end());
        bytes.insert(bytes.end(), lastTexel.begin(), lastTexel.end());
        return bytes;
    };
    // DXT1: colour 0 red (0xF800), colour 1 blue (0x001F); texel (0, 0) index 0, texel (3, 3) index 1.
    std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x40};
    // Texel bytes are in memory order, low byte first: 0x30, 0x20, 0x10, 0xFF read as 0xFF102030.
    // In A1R5G5B5 the bytes 0x1F, 0x80 make 0x801F, whose top bit is alpha and whose low five bits
    // are full blue, hence 0xFF0000FF.
    const Case cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, repeat({0x30, 0x20, 0x10, 0xFF}, {0x01, 0x02, 0x03, 0xFF}), 0xFF102030u,
         0xFF030201u},
        {"X8R8G8B8 reads alpha 1", D3DFMT_X8R8G8B8, repeat({0x30, 0x20, 0x10, 0x00}, {0xFF, 0x00, 0x80, 0x00}),
         0xFF102030u, 0xFF8000FFu},
        {"R5G6B5", D3DFMT_R5G6B5, repeat({0x00, 0xF8}, {0xE0, 0x07}), 0xFFFF0000u, 0xFF00FF00u},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, repeat({0x1F, 0x80}, {0x00, 0x7C}), 0xFF0000FFu, 0x00FF0000u},
        {"L8 is grey", D3DFMT_L8, repeat({0x80}, {0x40}), 0xFF808080u, 0xFF404040u},
        {"A8 has no colour", D3DFMT_A8, repeat({0x80}, {0xFF}), 0x80000000u, 0xFF000000u},
        {"A8L8", D3DFMT_A8L8, repeat({0x20, 0x80}, {0xFF, 0xFF}), 0x80202020u, 0xFFFFFFFFu},
        {"DXT1 blocks", D3DFMT_DXT1, dxt1, 0xFFFF0000u, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        makeTexture(4, 4, 1, c.format, {c.bytes});
        sampler(D3DSAMP_MINFILTER, D3DTEXF_POINT);
        sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        quad(0, 0, 4, 4);
        // Alpha is compared along with the colour, which relies on blending being off: the A8 case
        // expects the texel's 0x80 and not the 0xFF that the clear left.
        EXPECT_EQ(pixel(0, 0), c.first);
        EXPECT_EQ(pixel(3, 3), c.last);
    }
}

TEST_F(ReferenceRasterTest, LinearFilteringBlendsBetweenTexelCentres) {
    // Two texels, black and white, spread over eight pixels: pixel i reads u = (i + 0.5) / 8, two texels wide,
    // so white's weight is 2u - 0.5, clamped at the ends.
    makeTexture(2, 1, 1, D3DFMT_A8R8G8B8, {{0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    // With wrapping, the outer pixels would blend with the texel at the other end: pixel 0 lies
    // 0.375 texels before the first centre and would read 37.5% white instead of black.
    sampler(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    // Two texels over eight pixels is a magnification, so this filter is the one that counts.
    sampler(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    clear();
    quad(0, 0, 8, 1);
    for (int i = 0; i < 8; ++i) {
        const float u = (static_cast<float>(i) + 0.5f) / 8.f;
        // Pixel 2 has u = 0.3125 and so a weight of 0.125, about 32 of 255; pixel 3 has 0.375,
        // about 96. The tolerance of 1 leaves room for rounding.
        const float white = std::min(std::max(2.f * u - 0.5f, 0.f), 1.f);
        EXPECT_NEAR(referenceRasterChannelOf(pixel(static_cast<UINT>(i), 0), 16), white * 255.f, 1.0) << i;
    }
    // Point filtering takes the texel the coordinate falls in.
    sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    clear();
    quad(0, 0, 8, 1);
    // Pixel 3 reads 0.4375 * 2 = 0.875, still in texel 0, and pixel 4 reads 1.125, in texel 1, so
    // the colour changes between them without a blend.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(referenceRasterChannelOf(pixel(static_cast<UINT>(i), 0), 16), i < 4 ? 0 : 255) << i;
}

TEST_F(ReferenceRasterTest, AddressModesFoldCoordinatesOutsideTheTexture) {
    // Two texels, 'a' (red) and 'b' (green), over u from -1 to 1 on eight pixels: the texel indices read are
    // -2, -2, -1, -1, 0, 0, 1, 1.
    const DWORD a = 0xFFFF0000u, b = 0xFF00FF00u, border = 0xFF0000FFu;
    makeTexture(2, 1, 1, D3DFMT_A8R8G8B8, {{0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF}});
    struct Case {
        const char* name;
        DWORD mode;
        DWORD expected[8];
    };
    // Index -2 wraps to 0 and -1 to 1, while mirroring swaps them: -1 becomes 0 and -2 becomes 1.
    // Clamping takes both to 0. Mirror once gives the same as mirror here, since the two part only
    // beyond one texture width from zero.
    const Case cases[] = {
        {"wrap", D3DTADDRESS_WRAP, {a, a, b, b, a, a, b, b}},
        {"mirror", D3DTADDRESS_MIRROR, {b, b, a, a, a, a, b, b}},
        {"clamp", D3DTADDRESS_CLAMP, {a, a, a, a, a, a, b, b}},
        {"border", D3DTADDRESS_BORDER, {border, border, border, border, a, a, b, b}},
        {"mirror once", D3DTADDRESS_MIRRORONCE, {b, b, a, a, a, a, b, b}},
    };
    // Both filters are set to point, so the pixels hold pure texel colours whichever of the two
    // the device picks.
    sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    sampler(D3DSAMP_MINFILTER, D3DTEXF_POINT);
    sampler(D3DSAMP_BORDERCOLOR, border);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the U mode needs setting: the texture is one texel high and v stays between 0 and
        // 1.
        sampler(D3DSAMP_ADDRESSU, c.mode);
        clear();
        quad(0, 0, 8, 1, -1.f, 0.f, 1.f, 1.f);
        for (UINT i = 0; i < 8; ++i) EXPECT_EQ(pixel(i, 0), c.expected[i]) << i;
    }
}

TEST_F(ReferenceRasterTest, MipLevelsFollowTheMinificationAndTheMipStates) {
    // An 8 x 8 texture whose four levels are red, green, blue and white.
    const uint8_t colours[4][4] = {
        {0, 0, 0xFF, 0xFF}, {0, 0xFF, 0, 0xFF}, {0xFF, 0, 0, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}};
    std::vector<std::vector<uint8_t>> levels;
    // The edges are 8, 4, 2 and 1, so the four levels hold 64, 16, 4 and 1 texels and form a
    // complete chain. Each level has one colour, which makes the level that was read visible in
    // the pixel.
    for (UINT level = 0, edge = 8; level < 4; ++level, edge /= 2) {
        std::vector<uint8_t> bytes;
        for (UINT i = 0; i < edge * edge; ++i) bytes.insert(bytes.end(), colours[level], colours[level] + 4);
        levels.push_back(bytes);
    }
    makeTexture(8, 8, 4, D3DFMT_A8R8G8B8, levels);
    const DWORD red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    struct Case {
        const char* name;
        UINT pixels;  // the quad's edge: 8 reads level 0, 4 level 1, 2 level 2
        DWORD mipFilter;
        DWORD maxMipLevel;
        float bias;
        DWORD expected;
    };
    // The level is the base-two logarithm of the texels per pixel: 8 texels over 2 pixels are 4
    // per pixel, so level 2, blue. As that is a whole number, the linear mip filter has nothing to
    // blend. D3DSAMP_MAXMIPLEVEL names the most detailed level allowed, so 1 rules out red even at
    // one to one.
    const Case cases[] = {
        {"one to one", 8, D3DTEXF_POINT, 0, 0.f, red},
        {"halved", 4, D3DTEXF_POINT, 0, 0.f, green},
        {"quartered", 2, D3DTEXF_POINT, 0, 0.f, blue},
        {"quartered, linear between levels", 2, D3DTEXF_LINEAR, 0, 0.f, blue},
        {"quartered without mip filter", 2, D3DTEXF_NONE, 0, 0.f, red},
        {"most detailed level 1", 8, D3DTEXF_POINT, 1, 0.f, green},
        {"bias of one level", 8, D3DTEXF_POINT, 0, 1.f, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sampler(D3DSAMP_MIPFILTER, c.mipFilter);
        sampler(D3DSAMP_MAXMIPLEVEL, c.maxMipLevel);
        DWORD bias;
        // The sampler state takes a DWORD but expects the bits of a float, so they are copied
        // unchanged: 1.0 goes in as 0x3F800000. A numeric conversion would pass the integer 1,
        // which read as a float is almost zero.
        std::memcpy(&bias, &c.bias, sizeof bias);
        sampler(D3DSAMP_MIPMAPLODBIAS, bias);
        clear();
        quad(0, 0, static_cast<float>(c.pixels), static_cast<float>(c.pixels));
        // Opposite corners are read to show that the level is the same across the quad.
        EXPECT_EQ(pixel(0, 0), c.expected);
        EXPECT_EQ(pixel(c.pixels - 1, c.pixels - 1), c.expected);
    }
    // Halfway between two levels the linear mip filter blends them.
    sampler(D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    sampler(D3DSAMP_MAXMIPLEVEL, 0);
    const float half = 0.5f;
    DWORD bias;
    std::memcpy(&bias, &half, sizeof bias);
    sampler(D3DSAMP_MIPMAPLODBIAS, bias);
    clear();
    quad(0, 0, 8, 8);
    // At one to one the level is 0, and the bias makes it 0.5: half red and half green, 127.5
    // each, which may round either way.
    EXPECT_NEAR(referenceRasterChannelOf(pixel(2, 2), 16), 128, 1);
    EXPECT_NEAR(referenceRasterChannelOf(pixel(2, 2), 8), 128, 1);
}

TEST_F(ReferenceRasterTest, AlphaTestSrgbAndSeparateAlphaBlendingFollowTheirStates) {
    // One texel: colour 0x80 in each channel, alpha 0x40.
    makeTexture(1, 1, 1, D3DFMT_A8R8G8B8, {{0x80, 0x80, 0x80, 0x40}});
    sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    struct Case {
        const char* name;
        std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
        DWORD srgbTexture;
        DWORD expected;
    };
    // Alpha 0x40 passes against a reference of 0x40 but not 0x41, and then the cleared pixel
    // stays, its alpha of 0xFF included. The sRGB conversions change the colour and leave alpha at
    // 0x40. The blend factor scales all four channels: red 0x80 * 1 = 0x80, green and blue 0, and
    // alpha 0x40 * 0x80 / 0xFF = 0x20.
    const Case cases[] = {
        {"plain", {}, FALSE, 0x40808080u},
        {"alpha test passes",
         {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAREF, 0x40}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}},
         FALSE,
         0x40808080u},
        {"alpha test fails",
         {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAREF, 0x41}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}},
         FALSE,
         kReferenceRasterBlack},
        // 0x80 is 0.2159 in linear light, 55 of 255.
        {"sRGB read", {}, TRUE, 0x40373737u},
        {"sRGB read and written", {{D3DRS_SRGBWRITEENABLE, TRUE}}, TRUE, 0x40808080u},
        // Colour: 0x80 * 0.25 + 0 = 0x20; alpha on its own factors: 0x40 * 1 + 0xFF * 1, saturated.
        {"separate alpha",
         {{D3DRS_ALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_ZERO},
          {D3DRS_SEPARATEALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
          {D3DRS_DESTBLENDALPHA, D3DBLEND_ONE}},
         FALSE,
         0xFF202020u},
        {"blend factor",
         {{D3DRS_ALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR},
          {D3DRS_DESTBLEND, D3DBLEND_ZERO},
          {D3DRS_BLENDFACTOR, 0x80FF0000u}},
         FALSE,
         0x20800000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        for (const auto& [state, value] : c.states) device_->SetRenderState(state, value);
        // Set for each case, FALSE included, so it needs no place in the list of defaults below.
        sampler(D3DSAMP_SRGBTEXTURE, c.srgbTexture);
        quad(0, 0, 2, 2);
        EXPECT_EQ(pixel(1, 1), c.expected) << std::hex << pixel(1, 1);
        // Back to Direct3D's defaults for the next case.
        const std::pair<D3DRENDERSTATETYPE, DWORD> defaults[] = {
            {D3DRS_ALPHATESTENABLE, FALSE},          {D3DRS_ALPHAREF, 0},
            {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},        {D3DRS_SRGBWRITEENABLE, FALSE},
            {D3DRS_SRCBLEND, D3DBLEND_ONE},          {D3DRS_DESTBLEND, D3DBLEND_ZERO},
            {D3DRS_SEPARATEALPHABLENDENABLE, FALSE}, {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
            {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},   {D3DRS_BLENDFACTOR, 0xFFFFFFFFu}};
        // Source times ONE plus destination times ZERO is the source itself, so these factors keep
        // one case's blending from altering the next case's colours.
        for (const auto& [state, value] : defaults) device_->SetRenderState(state, value);
    }
}

// A pixel is drawn when the line leaves the diamond around its centre, the points whose horizontal
// and vertical distances add up to less than one half. The pixel whose diamond holds the line's
// end is not left, so D3DRS_LASTPIXEL decides whether it is drawn.
TEST_F(ReferenceRasterTest, LinesLeaveTheDiamondOfEveryPixelTheyDraw) {
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<ReferenceRasterScreenVertex> vertices;
        UINT primitives;
        BOOL lastPixel;
        std::vector<std::pair<int, int>> expected;
    };
    // A start at x = 1.3 is 0.3 from centre 1, inside its diamond, so pixel 1 is still left and
    // drawn. The end (3.6, 2.4) lies outside the diamonds of both (3, 2) and (4, 2): the first has
    // been left and is drawn, the second was not reached. Ties go to the smaller coordinate: on
    // the slope of one half, x = 1 has y = 0.5 and takes row 0, and column 3.5 takes 3.
    const Case cases[] = {
        {"horizontal, last pixel left out",
         D3DPT_LINELIST,
         {referenceRasterAt(2, 3), referenceRasterAt(9, 3)},
         1,
         FALSE,
         {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}}},
        {"horizontal, last pixel drawn",
         D3DPT_LINELIST,
         {referenceRasterAt(2, 3), referenceRasterAt(9, 3)},
         1,
         TRUE,
         {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}},
        {"right to left",
         D3DPT_LINELIST,
         {referenceRasterAt(9, 3), referenceRasterAt(5, 3)},
         1,
         FALSE,
         {{9, 3}, {8, 3}, {7, 3}, {6, 3}}},
        {"vertical",
         D3DPT_LINELIST,
         {referenceRasterAt(4, 1), referenceRasterAt(4, 5)},
         1,
         FALSE,
         {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {"diagonal",
         D3DPT_LINELIST,
         {referenceRasterAt(1, 1), referenceRasterAt(5, 5)},
         1,
         FALSE,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"slope one half, ties go up",
         D3DPT_LINELIST,
         {referenceRasterAt(0, 0), referenceRasterAt(8, 4)},
         1,
         FALSE,
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}}},
        {"between pixel rows",
         D3DPT_LINELIST,
         {referenceRasterAt(1, 2.5f), referenceRasterAt(4, 2.5f)},
         1,
         FALSE,
         {{1, 2}, {2, 2}, {3, 2}}},
        {"between pixel columns",
         D3DPT_LINELIST,
         {referenceRasterAt(3.5f, 1), referenceRasterAt(3.5f, 4)},
         1,
         FALSE,
         {{3, 1}, {3, 2}, {3, 3}}},
        {"starting past a centre, still leaving its diamond",
         D3DPT_LINELIST,
         {referenceRasterAt(1.3f, 2), referenceRasterAt(4, 2)},
         1,
         FALSE,
         {{1, 2}, {2, 2}, {3, 2}}},
        {"ending in a diamond gap",
         D3DPT_LINELIST,
         {referenceRasterAt(1, 2.4f), referenceRasterAt(3.6f, 2.4f)},
         1,
         FALSE,
         {{1, 2}, {2, 2}, {3, 2}}},
        {"strip corner drawn once",
         D3DPT_LINESTRIP,
         {referenceRasterAt(2, 2), referenceRasterAt(6, 2), referenceRasterAt(6, 5)},
         2,
         TRUE,
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        countLayers();
        device_->SetRenderState(D3DRS_LASTPIXEL, c.lastPixel);
        std::vector<ReferenceRasterScreenVertex> vertices = c.vertices;
        // The cases use the default white, whose red would count as seven layers. The copy is
        // recoloured to the red of a single layer, since the cases are constant.
        for (ReferenceRasterScreenVertex& v : vertices) v.colour = 0xFF200000u;
        draw(c.type, vertices, c.primitives);
        // The whole image is compared, so a stray pixel or one drawn twice fails as surely as a
        // missing one.
        EXPECT_EQ(layerMap(), referenceRasterMapOf(c.expected));
    }
}

// With the last pixel enabled, two list segments that meet both draw the shared pixel, where the
// strip in the test above draws its corner once.
TEST_F(ReferenceRasterTest, AListDrawsTheLastPixelOfEverySegmentAStripOnlyAtItsEnd) {
    countLayers();
    device_->SetRenderState(D3DRS_LASTPIXEL, TRUE);
    draw(D3DPT_LINELIST,
         {referenceRasterAt(2, 2, 0xFF200000u), referenceRasterAt(5, 2, 0xFF200000u),
          referenceRasterAt(5, 2, 0xFF200000u), referenceRasterAt(5, 4, 0xFF200000u)},
         2);
    std::string expected = referenceRasterMapOf({{2, 2}, {3, 2}, {4, 2}, {5, 3}, {5, 4}});
    // A map row is 16 digits and a newline, so pixel (5, 2) is at 2 * 17 + 5 = 39. It is left out
    // of the list above and set to two layers here.
    expected[2 * (kReferenceRasterSize + 1) + 5] = '2';
    EXPECT_EQ(layerMap(), expected) << "the shared corner is the first segment's last pixel and the second's first";
}

TEST_F(ReferenceRasterTest, PointsCoverThePixelOfTheSquareAroundThem) {
    countLayers();
    draw(D3DPT_POINTLIST,
         {referenceRasterAt(3, 4, 0xFF200000u), referenceRasterAt(5.4f, 6.6f, 0xFF200000u),
          referenceRasterAt(7.5f, 2.5f, 0xFF200000u)},
         3);
    // A point covers the pixel whose centre lies in the unit square around it: (5.4, 6.6) gives
    // (5, 7). At (7.5, 2.5) four centres tie, and the smaller coordinates win, giving (7, 2).
    EXPECT_EQ(layerMap(), referenceRasterMapOf({{3, 4}, {5, 7}, {7, 2}}));
}

TEST_F(ReferenceRasterTest, LinesInterpolateTheirColoursAlongThem) {
    clear();
    device_->SetRenderState(D3DRS_LASTPIXEL, TRUE);
    // Red rises from 0 to 0xFA, which is 250, over ten steps: 25 a pixel, so 75 at x = 3. The last
    // pixel is enabled because x = 10 is read as well.
    draw(D3DPT_LINELIST, {referenceRasterAt(0, 1, 0xFF000000u), referenceRasterAt(10, 1, 0xFFFA0000u)}, 1);
    for (UINT x = 0; x <= 10; ++x)
        EXPECT_NEAR(referenceRasterChannelOf(pixel(x, 1), 16), 25 * static_cast<int>(x), 1) << x;
}

namespace {

// Larger than the other tests' target, so that random lines and triangles have long edges on which
// small errors of slope can show.
constexpr UINT kCoverageSize = 128;

// What Cairo covers without antialiasing: a stroke one pixel wide with butt ends, or a filled triangle, with pixel
// centres moved to Cairo's half-integers.
std::vector<bool> cairoCoverage(const float* points, int count, bool line) {
    // An A8 surface holds nothing but coverage, and Cairo creates it cleared to zero, so no clear
    // is needed before drawing.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kCoverageSize, kCoverageSize);
    cairo_t* cr = cairo_create(surface);
    // Without antialiasing a pixel is either fully covered or untouched, which makes the test for
    // nonzero below exact.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Direct3D 9 has the centre of pixel (3, 4) at (3, 4) and Cairo has it at (3.5, 4.5). Without
    // the shift the two would differ by half a pixel along the edges.
    cairo_move_to(cr, points[0] + 0.5, points[1] + 0.5);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[2 * i] + 0.5, points[2 * i + 1] + 0.5);
    if (line) {
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
    } else {
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    // Cairo requires a flush before the image memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(surface);
    std::vector<bool> covered(kCoverageSize * kCoverageSize);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so they are stepped by the stride, while the result is packed at
    // kCoverageSize per row.
    const int stride = cairo_image_surface_get_stride(surface);
    for (UINT y = 0; y < kCoverageSize; ++y) {
        for (UINT x = 0; x < kCoverageSize; ++x) covered[y * kCoverageSize + x] = data[y * stride + x] != 0;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return covered;
}

}  // namespace

TEST_F(ReferenceRasterTest, LinesAndTrianglesCoverWhatCairoCoversUpToTheirEdges) {
    // SetUp has already opened the small device, so it is closed before the larger one is opened;
    // TearDown closes the second.
    close();
    open(kCoverageSize);
    // The fixed seed repeats the same shapes on each run, so the round number in a failure is
    // enough to find its shape again.
    std::mt19937 random(20261219u);
    // The margin of 4 keeps the vertices inside the target, so clipping plays no part in the
    // comparison.
    std::uniform_real_distribution<float> coordinate(4.f, kCoverageSize - 4.f);
    int lineDifferences = 0, lineLength = 0, lineExtra = 0;
    int triangleDifferences = 0, triangleEdge = 0;
    for (int round = 0; round < 40; ++round) {
        const bool line = round % 2 == 0;
        float points[6];
        // All six numbers are drawn even for a line, which uses the first four, so each round
        // takes the same share of the random sequence.
        for (float& p : points) p = coordinate(random);
        clear();
        // Leaving out the last pixel suits the butt ends of Cairo's stroke: a line from x = 2 to x
        // = 9 then draws seven pixels, as many as its length.
        device_->SetRenderState(D3DRS_LASTPIXEL, FALSE);
        if (line) {
            draw(D3DPT_LINELIST, {referenceRasterAt(points[0], points[1]), referenceRasterAt(points[2], points[3])}, 1);
        } else {
            draw(D3DPT_TRIANGLELIST,
                 {referenceRasterAt(points[0], points[1]), referenceRasterAt(points[2], points[3]),
                  referenceRasterAt(points[4], points[5])},
                 1);
        }
        const std::vector<bool> cairo = cairoCoverage(points, line ? 2 : 3, line);
        int differences = 0, extra = 0;
        for (UINT y = 0; y < kCoverageSize; ++y) {
            for (UINT x = 0; x < kCoverageSize; ++x) {
                // The vertices are white and the target was cleared to black, so any other colour
                // than black marks a drawn pixel.
                const bool ours = pixel(x, y) != kReferenceRasterBlack;
                const bool theirs = cairo[y * kCoverageSize + x];
                if (ours == theirs) continue;
                ++differences;
                // A pixel drawn here that Cairo leaves must at least touch what Cairo drew.
                if (ours) {
                    bool nearCairo = false;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = static_cast<int>(x) + dx, ny = static_cast<int>(y) + dy;
                            // The shapes keep away from the border, but a wrongly drawn pixel
                            // could lie on it, and its neighbours would then fall outside the
                            // array.
                            if (nx >= 0 && ny >= 0 && nx < static_cast<int>(kCoverageSize) &&
                                ny < static_cast<int>(kCoverageSize))
                                nearCairo |= cairo[static_cast<size_t>(ny) * kCoverageSize + nx];
                        }
                    }
                    // Pixels that Cairo alone covers count as differences but not here; this is
                    // for drawn pixels with no Cairo pixel in the 3 x 3 square around them.
                    if (!nearCairo) ++extra;
                }
            }
        }
        EXPECT_EQ(extra, 0) << "round " << round << ": pixels far from Cairo's";
        if (line) {
            const float dx = points[2] - points[0], dy = points[3] - points[1];
            // The diamond rule takes one pixel per step along the longer axis, so that axis gives
            // the pixel count. A diagonal of 100 steps may differ by about 41 pixels, and the
            // limit below allows 100 / 2 + 3 = 53.
            const int length = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy)));
            lineLength += length;
            lineDifferences += differences;
            lineExtra += extra;
            // A one-pixel stroke covers up to sqrt(2) pixels per step where the diamond rule takes one; the ends
            // add a pixel or two.
            EXPECT_LE(differences, length / 2 + 3) << "round " << round;
        } else {
            // Triangles agree but for centres that lie on an edge to within Cairo's fixed-point rounding.
            const float perimeter = std::hypot(points[2] - points[0], points[3] - points[1]) +
                                    std::hypot(points[4] - points[2], points[5] - points[3]) +
                                    std::hypot(points[0] - points[4], points[1] - points[5]);
            // The allowance grows with the edge, where the disagreements lie, and not with the
            // area: a perimeter of 300 permits 300 / 50 + 2 = 8 pixels.
            triangleEdge += static_cast<int>(perimeter);
            triangleDifferences += differences;
            EXPECT_LE(differences, static_cast<int>(perimeter) / 50 + 2) << "round " << round;
        }
    }
    // The totals go into the test report, where a gradual change can be seen while the limits for
    // single rounds still hold.
    RecordProperty("lineDifferences", lineDifferences);
    RecordProperty("lineLength", lineLength);
    RecordProperty("triangleDifferences", triangleDifferences);
    RecordProperty("triangleEdgeLength", triangleEdge);
    EXPECT_EQ(lineExtra, 0);
}
