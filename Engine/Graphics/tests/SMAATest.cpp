// The morphological anti-aliasing: its lookup tables against the generator
// and the area formulas, its three passes on the GPU device against a CPU
// evaluation of the same passes on small pictures (edges, weights, blend),
// the runners' device bookkeeping and the post effects around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RendererDX9/Texture2XBox.h"
#include "Renderer/ShaderCompilation.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Graphics/gfx/techniques/post/SMAAPostEffects.h"
#include "Graphics/gfx/techniques/post/SMAARunners.h"
#include "Graphics/gfx/techniques/post/SMAATables.h"
#include "PostChainFixture.h"
#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"

namespace {

// ---- tables ---------------------------------------------------------------------

TEST(SMAATables, TheCommittedTablesAreTheGeneratorsOutputWithTheirChecksums) {
    // Both sizes of the table are compared byte for byte. The larger one holds seven times the
    // bytes of the smaller: 179200 / 25600 = 7.
    for (bool all : {true, false}) {
        const std::vector<uint8_t> generated = smaa::generateAreaTable(all);
        ASSERT_EQ(generated.size(), smaa::areaTableSize(all));
        EXPECT_EQ(std::memcmp(generated.data(), smaa::areaTable(all), generated.size()), 0) << all;
    }
    EXPECT_EQ(smaa::areaTableSize(true), 179200u);
    EXPECT_EQ(smaa::areaTableSize(false), 25600u);
    const std::vector<uint8_t> search = smaa::generateSearchTable();
    // 2178 bytes are 66 columns by 33 rows, with the left search's answers in the first 33 columns
    // and the right search's in the other 33.
    ASSERT_EQ(search.size(), 2178u);
    EXPECT_EQ(std::memcmp(search.data(), smaa::searchTable(), search.size()), 0);
    EXPECT_TRUE(std::all_of(search.begin(), search.end(), [](uint8_t v) { return v <= 2; }));
    // If the generator and the stored table were changed together, the byte comparison would still
    // pass. The fixed checksums catch that case.
    EXPECT_EQ(smaa::checksum(smaa::areaTable(true), smaa::areaTableSize(true)), 0x51e95259171c4a9cull);
    EXPECT_EQ(smaa::checksum(smaa::searchTable(), smaa::kSearchTableSize), 0xd25829c583d0ad3bull);
}

// The entry of the offset-0 orthogonal block for the pattern's crossing codes
// and the squared distances, as two fractions.
std::pair<float, float> orthoEntry(int pattern, int sqrtLeft, int sqrtRight) {
    // The pattern picks a tile and the two distances a place within it. Distances enter as square
    // roots, so a root of 3 stands for 9 pixels and a small tile reaches far along a line.
    const int x = smaa::kOrthoEdges[pattern][0] * smaa::kOrthoTile + sqrtLeft;
    const int y = smaa::kOrthoEdges[pattern][1] * smaa::kOrthoTile + sqrtRight;
    // Each texel takes two bytes, one for the area on either side of the edge.
    const uint8_t* t = smaa::areaTable(false) + (static_cast<size_t>(y) * smaa::kAreaWidth + x) * 2;
    return {t[0] / 255.0f, t[1] / 255.0f};
}

// Compares table entries with areas worked out by hand, covering steps at either end, lines
// without a step, and crossings that cancel out.
TEST(SMAATables, OrthogonalEntriesFollowTheAreaFormulas) {
    // An L shape of length d = l + r + 1 whose line runs from half a pixel
    // off the edge at one end to the edge's middle: pixel l covers the
    // trapezoid 0.5 (1 - (2 l + 1) / d) while it lies on the near half.
    struct Case {
        // The distances to the two ends are given as square roots, as the table is indexed; the
        // formulas take the squares. Roots 1 and 3 go with lShape(1, 9).
        int pattern, sl, sr;
        float below, above;
    };
    // For l = 1 and r = 9 the length is 11 and the area 0.5 (1 - 3/11) = 0.364. For l = 1 and r =
    // 4 it is 0.5 (1 - 3/6) = 0.25. The result would turn negative past the middle, so it is meant
    // for the near half.
    auto lShape = [](int l, int r) {
        const float d = static_cast<float>(l + r + 1);
        return 0.5f * (1.0f - (2.0f * l + 1.0f) / d);
    };
    // A Z shape crossing the whole length: pixel l's trapezoid 0.5 |1 - (2 l + 1) / d|.
    const Case cases[] = {
        {1, 1, 3, lShape(1, 9), 0.0f},   // step below at the left
        {1, 2, 4, lShape(4, 16), 0.0f},  //
        {4, 1, 2, 0.0f, lShape(1, 4)},   // step above at the left
        {2, 3, 1, lShape(1, 9), 0.0f},   // mirrored: the right end's step, seen from the other end
        {8, 2, 1, 0.0f, lShape(1, 4)},
        {1, 3, 1, 0.0f, 0.0f},  // the far half of an L is not filtered
        {5, 2, 2, 0.0f, 0.0f},  // crossings on both sides: no line
        {15, 1, 1, 0.0f, 0.0f},
        {0, 3, 3, 0.0f, 0.0f},
        {6, 2, 3, 0.0f, lShape(4, 9) * 1.0f},  // Z: above on the near half
    };
    // Table entries are bytes, so a correct value can be off by half a step of 1/255; the limit of
    // 0.6 leaves a little room for float error.
    for (const Case& c : cases) {
        const auto [below, above] = orthoEntry(c.pattern, c.sl, c.sr);
        EXPECT_NEAR(below, c.below, 0.6f / 255.0f) << "pattern " << c.pattern << " at " << c.sl << ", " << c.sr;
        EXPECT_NEAR(above, c.above, 0.6f / 255.0f) << "pattern " << c.pattern << " at " << c.sl << ", " << c.sr;
    }
    // A Z's single pixel of a one-pixel line: two triangles of 1/8 each side.
    const auto [b, a] = orthoEntry(6, 0, 0);
    EXPECT_NEAR(b, 0.125f, 0.6f / 255.0f);
    EXPECT_NEAR(a, 0.125f, 0.6f / 255.0f);
}

// An entry tells the search how many pixels the last fetch still adds, 0 to 2. The tests read it
// by the edge flags of the texels a single filtered fetch touches.
TEST(SMAATables, SearchAnswersFollowTheEdgeFlags) {
    const uint8_t* t = smaa::searchTable();
    auto left = [&](int l, int tp) { return t[static_cast<size_t>(tp) * smaa::kSearchWidth + l]; };
    // Both lambdas take the code of the left edges as column and that of the top edges as row. The
    // right search reads the same row, 33 columns further on.
    auto right = [&](int l, int tp) { return t[static_cast<size_t>(tp) * smaa::kSearchWidth + 33 + l]; };
    const int none = smaa::searchCode(0, 0, 0, 0);
    // Both texels carry the edge and nothing crosses: two more pixels.
    EXPECT_EQ(left(none, smaa::searchCode(0, 0, 1, 1)), 2);
    EXPECT_EQ(right(none, smaa::searchCode(0, 0, 1, 1)), 2);
    // Only the nearer texel: one.
    EXPECT_EQ(left(none, smaa::searchCode(0, 0, 0, 1)), 1);
    // A crossing edge stops the left search after the first texel.
    EXPECT_EQ(left(smaa::searchCode(0, 1, 0, 0), smaa::searchCode(0, 0, 1, 1)), 1);
    // The same flags that allow one pixel to the left allow none to the right. A crossing is
    // stored in the pixel to its right, so going left one enters that pixel before meeting it,
    // while going right it bars the way at once.
    EXPECT_EQ(right(smaa::searchCode(0, 1, 0, 0), smaa::searchCode(0, 0, 1, 1)), 0);
    EXPECT_EQ(left(none, none), 0);
}

// ---- CPU evaluation of the passes -----------------------------------------------

struct SMAAPicture {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    // Coordinates outside the picture give the nearest border pixel, as a clamping sampler does,
    // so the picture's rim makes no edges of its own. The picture must not be empty.
    const Rgb& at(int x, int y) const {
        return px[static_cast<size_t>(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))];
    }
};

// Keeps the result of every pass and not just the last, so that a mismatch can be placed in edge
// detection, weights or blending.
struct Model {
    int w, h;
    std::vector<std::array<float, 2>> edges;    // left, top
    std::vector<std::array<float, 4>> weights;  // r g b a
    std::vector<Rgb> out;
};

// The difference of two colours is that of their most different channel, so a change in blue alone
// counts as much as one in all three.
float max3(const Rgb& a, const Rgb& b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}
// Rounds to what an 8-bit target can hold: 0.25 becomes 64/255, or 0.251. The blend pass reads its
// weights from such a target, so the model must lose the same precision.
float smaaQ8(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; }

// Works through the three passes in separate loops over the whole picture, since each pass reads
// neighbours from the finished result of the one before. The threshold and step count must match
// those the shaders use, or the comparison means nothing.
Model evaluate(const SMAAPicture& pic, float threshold, int maxSearchSteps, float cornerRounding = 25.0f) {
    Model m{pic.w, pic.h, {}, {}, {}};
    const size_t n = static_cast<size_t>(pic.w) * pic.h;
    m.edges.assign(n, {0, 0});
    m.weights.assign(n, {0, 0, 0, 0});
    m.out.resize(n);
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            // An edge belongs to the pixel on its right or below it, so a pixel looks at its left
            // and top neighbours. Its other two sides are found as edges of the next pixels.
            const Rgb &C = pic.at(x, y), &L = pic.at(x - 1, y), &T = pic.at(x, y - 1);
            const float dl = max3(C, L), dt = max3(C, T);
            float el = dl >= threshold ? 1.0f : 0.0f, et = dt >= threshold ? 1.0f : 0.0f;
            // Skips pixels without an edge; they keep the zeros assigned above.
            if (el + et == 0.0f) continue;
            // The strongest difference nearby, taken across the pixel's four sides and one step
            // beyond the left and top neighbours.
            const float mx = std::max({dl, dt, max3(C, pic.at(x + 1, y)), max3(C, pic.at(x, y + 1)),
                                       max3(L, pic.at(x - 2, y)), max3(T, pic.at(x, y - 2))});
            // Drops an edge next to one more than twice as strong. With dl = 0.2 a neighbouring
            // difference of 0.5 removes it, while 0.4 still leaves it. This keeps soft gradients
            // beside a hard edge from being blended as well.
            if (mx > 2.0f * dl) el = 0;
            if (mx > 2.0f * dt) et = 0;
            m.edges[static_cast<size_t>(y * pic.w + x)] = {el, et};
        }
    // Index 0 asks for the pixel's left edge, 1 for its top edge. Clamping lets the searches look
    // past the picture without leaving the array.
    auto edge = [&](int x, int y, int k) {
        x = std::clamp(x, 0, pic.w - 1), y = std::clamp(y, 0, pic.h - 1);
        return m.edges[static_cast<size_t>(y * pic.w + x)][static_cast<size_t>(k)] > 0.5f;
    };
    // Reads the full table with the indexing of the small one, so it stays in the block at the
    // table's start.
    auto texel = [&](int x, int y) {
        const uint8_t* t = smaa::areaTable(true) + (static_cast<size_t>(y) * smaa::kAreaWidth + x) * 2;
        return std::array<float, 2>{t[0] / 255.0f, t[1] / 255.0f};
    };
    // Looks up the two areas as a filtering sampler would. The roots are seldom whole: a distance
    // of 2 gives 1.414, which mixes entries 1 and 2 with a share of 0.414 for the latter.
    auto area = [&](float sl, float sr, int e1, int e2) {
        sl = std::min(sl, 15.0f), sr = std::min(sr, 15.0f);
        const int il = static_cast<int>(std::floor(sl)), ir = static_cast<int>(std::floor(sr));
        const float fx = sl - il, fy = sr - ir;
        // The crossing code picks a tile 16 entries wide. The second sample stops at entry 15,
        // because one further would mix in values from the neighbouring pattern.
        const int x0 = 16 * e1 + il, x1 = 16 * e1 + std::min(il + 1, 15);
        const int y0 = 16 * e2 + ir, y1 = 16 * e2 + std::min(ir + 1, 15);
        std::array<float, 2> r{};
        for (int k = 0; k < 2; ++k) {
            const float top = texel(x0, y0)[k] + (texel(x1, y0)[k] - texel(x0, y0)[k]) * fx;
            const float bottom = texel(x0, y1)[k] + (texel(x1, y1)[k] - texel(x0, y1)[k]) * fx;
            r[static_cast<size_t>(k)] = top + (bottom - top) * fy;
        }
        return r;
    };
    // The model walks one pixel at a time where a search step covers two, so 16 steps become 32
    // pixels.
    const int steps = std::clamp(2 * maxSearchSteps, 0, 112);
    // The scaling of an edge's two weights near corners, d its ends' distances.
    auto corner = [&](int dl, int dr, bool a, bool b, bool a2, bool b2) {
        // The nearer end of the line decides, and equally near ends share the reduction. One of
        // the two comparisons is true for any pair, so the sum dividing below is 1 or 2 and not 0.
        const float kl = dl <= dr ? 1.0f : 0.0f, kr = dr <= dl ? 1.0f : 0.0f;
        // With a rounding of 25 the factor is 0.75. A corner at the nearer end thus leaves 0.25 of
        // the weight; with equal distances each end takes 0.375. A rounding of 100 gives 0 and
        // switches the reduction off.
        const float ql = (1.0f - cornerRounding / 100.0f) * kl / (kl + kr);
        const float qr = (1.0f - cornerRounding / 100.0f) * kr / (kl + kr);
        return std::array<float, 2>{std::clamp(1.0f - ql * a - qr * b, 0.0f, 1.0f),
                                    std::clamp(1.0f - ql * a2 - qr * b2, 0.0f, 1.0f)};
    };
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            std::array<float, 4>& w = m.weights[static_cast<size_t>(y * pic.w + x)];
            // A top edge is followed along its row in both directions. What the ends look like and
            // how far away they are gives the two weights.
            if (edge(x, y, 1)) {
                int xl = x, xr = x;
                // Leaving a pixel to the left means crossing its own left edge, so that edge is
                // tested at xl itself, in the rows below and above the line. The walk also ends
                // where the line does.
                for (int i = 0; i < steps && !edge(xl, y, 0) && !edge(xl, y - 1, 0) && edge(xl - 1, y, 1); ++i) --xl;
                // Going right, the edge to be crossed is stored in the next pixel, hence xr + 1 in
                // all the tests.
                for (int i = 0; i < steps && !edge(xr + 1, y, 0) && !edge(xr + 1, y - 1, 0) && edge(xr + 1, y, 1); ++i)
                    ++xr;
                // Packs an end's crossings into one number: 3 for a step below the line, 1 for one
                // above, 4 for both and 0 for none. Code 2 does not occur.
                const int e1 = 3 * edge(xl, y, 0) + edge(xl, y - 1, 0);
                const int e2 = 3 * edge(xr + 1, y, 0) + edge(xr + 1, y - 1, 0);
                const auto a = area(std::sqrt(float(x - xl)), std::sqrt(float(xr - x)), e1, e2);
                // Looks one row beyond the rows that touch the line, y + 1 and y - 2. An edge
                // there means that the step goes on, which is a real corner and not a stair of a
                // slanted line.
                const auto k = corner(x - xl, xr - x, edge(xl, y + 1, 0), edge(xr + 1, y + 1, 0), edge(xl, y - 2, 0),
                                      edge(xr + 1, y - 2, 0));
                w[0] = smaaQ8(a[0] * k[0]), w[1] = smaaQ8(a[1] * k[1]);
            }
            // The same for a left edge, with rows and columns exchanged: the walk follows the
            // column, and 3 now marks a step in the pixel's own column, 1 one in the column to its
            // left.
            if (edge(x, y, 0)) {
                int yt = y, yb = y;
                for (int i = 0; i < steps && !edge(x, yt, 1) && !edge(x - 1, yt, 1) && edge(x, yt - 1, 0); ++i) --yt;
                for (int i = 0; i < steps && !edge(x, yb + 1, 1) && !edge(x - 1, yb + 1, 1) && edge(x, yb + 1, 0); ++i)
                    ++yb;
                const int e1 = 3 * edge(x, yt, 1) + edge(x - 1, yt, 1);
                const int e2 = 3 * edge(x, yb + 1, 1) + edge(x - 1, yb + 1, 1);
                const auto a = area(std::sqrt(float(y - yt)), std::sqrt(float(yb - y)), e1, e2);
                const auto k = corner(y - yt, yb - y, edge(x + 1, yt, 1), edge(x + 1, yb + 1, 1), edge(x - 2, yt, 1),
                                      edge(x - 2, yb + 1, 1));
                w[2] = smaaQ8(a[0] * k[0]), w[3] = smaaQ8(a[1] * k[1]);
            }
        }
    // Clamped like the picture, so the last row and column read their own weights in place of a
    // missing neighbour's.
    auto weight = [&](int x, int y) {
        x = std::clamp(x, 0, pic.w - 1), y = std::clamp(y, 0, pic.h - 1);
        return m.weights[static_cast<size_t>(y * pic.w + x)];
    };
    auto mix = [](const Rgb& a, const Rgb& b, float t) {
        return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
    };
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            const auto here = weight(x, y);
            // A pixel is blended across its four sides. Its top and left sides have their weights
            // stored here, but the right side is the right neighbour's left edge and the bottom
            // side the lower neighbour's top edge, so those come from the neighbours.
            const float ax = weight(x + 1, y)[3], ay = weight(x, y + 1)[1], az = here[2], aw = here[0];
            const Rgb& c = pic.at(x, y);
            Rgb& o = m.out[static_cast<size_t>(y * pic.w + x)];
            // Pixels without weights are copied. This also keeps the division by s further down
            // away from 0.
            if (ax + ay + az + aw < 1e-5f) {
                o = c;
                continue;
            }
            // Blends along one axis, the one with the larger single weight; at a tie the vertical
            // one is taken.
            const bool h = std::max(ax, az) > std::max(ay, aw);
            const float w1 = h ? ax : ay, w2 = h ? az : aw;
            const int dx = h ? 1 : 0, dy = h ? 0 : 1;
            // Moves the colour towards each of the two neighbours by that side's weight, then
            // averages both results by the same weights. With w1 = 0 and w2 = 0.25 a quarter of
            // the neighbour on the second side is mixed in.
            const Rgb c1 = mix(c, pic.at(x + dx, y + dy), w1), c2 = mix(c, pic.at(x - dx, y - dy), w2);
            const float s = w1 + w2;
            o = {(w1 * c1.r + w2 * c2.r) / s, (w1 * c1.g + w2 * c2.g) / s, (w1 * c1.b + w2 * c2.b) / s};
        }
    return m;
}

// A half plane through the picture's centre at the angle (degrees from the
// horizontal), dark above, light below, point-sampled at pixel centres.
SMAAPicture halfPlane(int w, int h, float degrees, int samples = 1) {
    SMAAPicture p{w, h, std::vector<Rgb>(static_cast<size_t>(w) * h)};
    const float a = degrees * 3.14159265f / 180.0f;
    // The line's normal. Since y grows downwards, a positive product with it means below the line,
    // the light side; at 0 degrees the normal is (0, 1).
    const float nx = -std::sin(a), ny = std::cos(a);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float cover = 0;
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i) {
                    // Sample positions are measured from the picture's centre in pixels. One
                    // sample per side falls on the pixel's centre and gives a hard, stepped edge.
                    const float sx = x + (i + 0.5f) / samples - w / 2.0f, sy = y + (j + 0.5f) / samples - h / 2.0f;
                    if (sx * nx + sy * ny > 0.0f) cover += 1.0f;
                }
            cover /= static_cast<float>(samples * samples);
            // Runs from 0.1 for a dark pixel to 0.9 for a fully covered one. The three channels
            // are scaled differently, so swapped channels would show in a comparison.
            const float v = 0.1f + 0.8f * cover;
            p.px[static_cast<size_t>(y * w + x)] = {v, v * 0.9f, v * 0.8f};
        }
    return p;
}

// ---- the passes on the GPU device -------------------------------------------------

class SMAAPassTest : public PostChainFixture {
protected:
    // Left empty on purpose of size: the tests differ in picture size and effects, so each calls
    // begin() itself, and device_ is null until then.
    void SetUp() override {}
    void begin(int w, int h, std::vector<Effect*> effects = {}) {
        start(w, h, std::move(effects));
        device_ = renderer_->getDevice();
    }
    ref_ptr<Shader> shader(const char* file, const char* technique) {
        return createShaderFromFile(renderer_.get(), DefaultPostTechnique::kShaderFolder, file, technique,
                                    ShaderMacros(), false, nullptr);
    }
    IDirect3DTexture9* sourceTexture() const { return reinterpret_cast<IDirect3DTexture9*>(source_->getID()); }
    // GetSurfaceLevel() adds a reference that is given back at once. The pointer stays usable
    // because the surface belongs to the texture, which out_ keeps alive.
    IDirect3DSurface9* outImage() {
        auto* t = reinterpret_cast<IDirect3DTexture9*>(out_->getTexture(0)->getID());
        IDirect3DSurface9* s = nullptr;
        t->GetSurfaceLevel(0, &s);
        s->Release();
        return s;
    }
    // The texture's texels as B, G, R, A bytes.
    std::vector<uint8_t> texels(IDirect3DTexture9* texture) {
        // A render target in video memory cannot be locked directly, so its content is copied into
        // a system-memory surface of the same size and format. If the copy or the lock fails, the
        // result is empty and the callers' size checks report it.
        IDirect3DSurface9* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        D3DSURFACE_DESC desc{};
        level->GetDesc(&desc);
        IDirect3DSurface9* plain = nullptr;
        device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain,
                                             nullptr);
        std::vector<uint8_t> bytes;
        D3DLOCKED_RECT locked{};
        if (plain && SUCCEEDED(device_->GetRenderTargetData(level, plain)) &&
            SUCCEEDED(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows may be padded in memory, so each one is located by the pitch and just its
                // width times 4 bytes are taken.
                const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch);
                bytes.insert(bytes.end(), row, row + desc.Width * 4);
            }
            plain->UnlockRect();
        }
        if (plain) plain->Release();
        level->Release();
        return bytes;
    }
    void upload(const SMAAPicture& p) { setSource(p.px); }
    // Runs the passes without the effect chain around them, inside a scene opened for the purpose.
    // The source serves as both input textures, and the scene is closed even when the runner
    // refuses.
    bool runDirect(SMAARunner& runner, int kind = SMAARunner::INPUT_COLOR) {
        renderer_->beginScene();
        const bool ran = runner.run(sourceTexture(), sourceTexture(), outImage(), kind);
        renderer_->endScene(false);
        return ran;
    }
    std::unique_ptr<SMAADirectX> directRunner(const ref_ptr<Shader>& s) {
        return std::make_unique<SMAADirectX>(device_, width_, height_, s, 2);
    }

    // Runs the passes on the picture and compares edges, weights and output
    // with the CPU evaluation.
    void checkAgainstModel(SMAARunner& runner, const SMAAPicture& pic);

    // Borrowed from the renderer, so it is not released here.
    IDirect3DDevice9* device_ = nullptr;
};

// Both angles go through the same runner, so anything left over from the first picture would show
// up as a mismatch in the second.
TEST_F(SMAAPassTest, EdgesWeightsAndBlendMatchTheCpuEvaluation) {
    const int w = 40, h = 24;
    begin(w, h);
    ref_ptr<Shader> s = shader("SMAADirectX", "ColorEdgeDetection");
    ASSERT_TRUE(s);
    auto runner = directRunner(s);
    ASSERT_TRUE(runner->isUsable());
    // A slanted edge (15 and 45 degrees), a rectangle (U and L shapes, rounded
    // corners) and a one-pixel line.
    for (float degrees : {15.0f, 45.0f}) {
        SCOPED_TRACE(degrees);
        SMAAPicture pic = halfPlane(w, h, degrees);
        // The rectangle covers columns 26 to 35 and rows 4 to 8; the line below fills columns 2 to
        // 19 of row 20. Both replace part of the half plane, so edges of different strength meet.
        for (int y = 4; y < 9; ++y)
            for (int x = 26; x < 36; ++x) pic.px[static_cast<size_t>(y * w + x)] = {0.9f, 0.2f, 0.1f};
        for (int x = 2; x < 20; ++x) pic.px[static_cast<size_t>(20 * w + x)] = {0.0f, 0.0f, 1.0f};
        checkAgainstModel(*runner, pic);
    }
}

// Compares in the order of the passes, so the first failure points to the pass at fault. A failed
// assertion leaves just this helper, and the caller goes on with its next picture.
void SMAAPassTest::checkAgainstModel(SMAARunner& runner, const SMAAPicture& pic) {
    const int w = pic.w, h = pic.h;
    upload(pic);
    ASSERT_TRUE(runDirect(runner));
    // Threshold 0.1 and 16 search steps are the values the shaders are expected to run with.
    const Model m = evaluate(pic, 0.1f, 16);
    const std::vector<uint8_t> edges = texels(runner.getEdgesTexture());
    const std::vector<uint8_t> weights = texels(runner.getBlendTexture());
    ASSERT_EQ(edges.size(), static_cast<size_t>(w * h * 4));
    ASSERT_EQ(weights.size(), edges.size());
    int edgePixels = 0, weighted = 0, changed = 0;
    for (int i = 0; i < w * h; ++i) {
        const size_t b = static_cast<size_t>(i) * 4;
        // B, G, R, A in memory: red is the left edge, green the top one.
        EXPECT_EQ(edges[b + 2], m.edges[static_cast<size_t>(i)][0] * 255) << "left edge at " << i % w << ", " << i / w;
        EXPECT_EQ(edges[b + 1], m.edges[static_cast<size_t>(i)][1] * 255) << "top edge at " << i % w << ", " << i / w;
        edgePixels += edges[b + 2] + edges[b + 1] > 0;
        const std::array<float, 4>& mw = m.weights[static_cast<size_t>(i)];
        // Puts the bytes read as B, G, R, A into the model's order of r, g, b, a.
        const uint8_t got[4] = {weights[b + 2], weights[b + 1], weights[b], weights[b + 3]};
        // Allows one step of 255, since the device's filtering and rounding may fall on the other
        // side of a half.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], mw[static_cast<size_t>(k)] * 255.0f, 1.01f) << i << " " << k;
        weighted += got[0] + got[1] + got[2] + got[3] > 0;
    }
    // The rectangle's corners are rounded: without rounding its weights differ.
    EXPECT_NE(evaluate(pic, 0.1f, 16, 100.0f).weights, m.weights);
    // The output comes back as three bytes a pixel, red first, unlike the four of the intermediate
    // images.
    const std::vector<uint8_t> out = readBack(*out_->getTexture(0));
    ASSERT_EQ(out.size(), static_cast<size_t>(w * h * 3));
    for (int i = 0; i < w * h; ++i) {
        const Rgb& e = m.out[static_cast<size_t>(i)];
        const float want[3] = {e.r, e.g, e.b};
        const Rgb& in = pic.px[static_cast<size_t>(i)];
        const float was[3] = {in.r, in.g, in.b};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out[static_cast<size_t>(i) * 3 + k], want[k] * 255.0f, 2.0f) << i % w << ", " << i / w;
            // Counts the channels that moved away from the input, to show that blending took
            // place.
            changed += std::fabs(out[static_cast<size_t>(i) * 3 + k] - std::round(was[k] * 255.0f)) > 2.0f;
        }
    }
    // Lower bounds for the amount of work seen. Without them, empty images on both sides would
    // count as a match.
    EXPECT_GT(edgePixels, 40);
    EXPECT_GT(weighted, 20);
    EXPECT_GT(changed, 20);
}

// The passes bind targets of their own. If the runner failed to restore the old ones, whatever is
// drawn next would land in its textures.
TEST_F(SMAAPassTest, TheRunnerLeavesTargetAndDepthStencilAsItFoundThem) {
    begin(16, 16);
    auto runner = directRunner(shader("SMAADirectX", "ColorEdgeDetection"));
    upload(halfPlane(16, 16, 30.0f));
    IDirect3DSurface9 *target = nullptr, *depth = nullptr;
    // Each Get call adds a reference, so four surfaces are released at the end. Holding them until
    // then also makes the pointer comparison reliable. A depth surface may be missing, hence the
    // test for null there.
    device_->GetRenderTarget(0, &target);
    device_->GetDepthStencilSurface(&depth);
    ASSERT_TRUE(runDirect(*runner));
    IDirect3DSurface9 *after = nullptr, *afterDepth = nullptr;
    device_->GetRenderTarget(0, &after);
    device_->GetDepthStencilSurface(&afterDepth);
    EXPECT_EQ(after, target);
    EXPECT_EQ(afterDepth, depth);
    for (IDirect3DSurface9* s : {target, depth, after, afterDepth})
        if (s) s->Release();
}

// Runs a picture with edges and then a flat one through the same runner. An edge image not emptied
// in between would still hold the first picture's edges where the second has none.
TEST_F(SMAAPassTest, EdgesOfAnEarlierPictureDoNotSurviveAndBadKindsAreRefused) {
    begin(16, 16);
    auto runner = directRunner(shader("SMAADirectX", "ColorEdgeDetection"));
    upload(halfPlane(16, 16, 30.0f));
    ASSERT_TRUE(runDirect(*runner));
    const std::vector<uint8_t> first = texels(runner->getEdgesTexture());
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](uint8_t v) { return v > 0; }));
    // A flat picture has no edges: the image must be empty, and the output the picture.
    upload(SMAAPicture{16, 16, std::vector<Rgb>(256, Rgb{0.5f, 0.5f, 0.5f})});
    ASSERT_TRUE(runDirect(*runner));
    const std::vector<uint8_t> second = texels(runner->getEdgesTexture());
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](uint8_t v) { return v == 0; }));
    const std::vector<uint8_t> out = readBack(*out_->getTexture(0));
    // 0.5 times 255 is 127.5, which may be stored as 127 or 128, so one step of difference is
    // accepted.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return std::abs(int(v) - 128) <= 1; }));
    // An unknown input kind draws nothing and throws nothing.
    for (int kind : {-1, 3, 7}) EXPECT_FALSE(runDirect(*runner, kind)) << kind;
}

// Storage from outside counts only when texture and image come together. With the texture alone
// the runner makes its own; with both it uses them but still creates its own blend texture.
TEST_F(SMAAPassTest, StorageIsTakenOnlyInPairsAndAFailedTextureDisablesTheRunner) {
    begin(16, 16);
    ref_ptr<Shader> s = shader("SMAAXbox", "ColorEdgeDetection");
    ASSERT_TRUE(s);
    IDirect3DTexture9* edges = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &edges, nullptr),
        D3D_OK);
    IDirect3DSurface9* edgesImage = nullptr;
    edges->GetSurfaceLevel(0, &edgesImage);
    {
        // The inner block ends the two runners' lives before the test releases the texture and
        // image they were given.
        SMAAStorage onlyTexture;
        onlyTexture.edges_texture = edges;
        SMAAXbox runner(device_, 16, 16, s, s, s, 2, onlyTexture);
        EXPECT_TRUE(runner.ownsEdges());
        EXPECT_NE(runner.getEdgesTexture(), edges);
        SMAAStorage pair;
        pair.edges_texture = edges;
        pair.edges_image = edgesImage;
        SMAAXbox external(device_, 16, 16, s, s, s, 2, pair);
        // Not owning the pair means leaving its release to the test, which does so after the
        // block.
        EXPECT_FALSE(external.ownsEdges());
        EXPECT_EQ(external.getEdgesTexture(), edges);
        EXPECT_TRUE(external.ownsBlend());
        EXPECT_TRUE(external.isUsable());
    }
    edgesImage->Release();
    edges->Release();
    // Larger than the device takes: no edges texture, so no passes at all.
    SMAAXbox tooLarge(device_, 9000, 16, s, s, s, 2);
    // The shader is there but the textures are not: the two questions have different answers, and
    // run() must go by the second one.
    EXPECT_TRUE(tooLarge.hasEffect());
    EXPECT_FALSE(tooLarge.isUsable());
    upload(halfPlane(16, 16, 30.0f));
    EXPECT_FALSE(runDirect(tooLarge));
}

// A grey picture as binary PGM.
void writePgm(const std::string& path, int w, int h, const std::vector<uint8_t>& grey) {
    // The P5 header gives the size and the highest value, 255, followed by one byte per pixel. The
    // vector must hold w times h bytes.
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
}

std::vector<uint8_t> readPgm(const std::string& path, int w, int h) {
    // Takes the last w times h bytes as pixels, so the header need not be parsed, whatever its
    // length. A file that is too short gives an empty result, which the caller's size check
    // catches.
    const std::string text = readAll(path);
    const size_t size = static_cast<size_t>(w) * h;
    if (text.size() < size) return {};
    return std::vector<uint8_t>(text.end() - static_cast<std::ptrdiff_t>(size), text.end());
}

// A dark-to-light edge through the centre at the angle, point-sampled `n`
// times per side of each pixel, as grey bytes.
std::vector<uint8_t> edgePicture(int w, int h, float degrees, int n) {
    // Returns the samples without averaging them: the picture is n times as wide and high, so n =
    // 8 gives 64 bytes for each final pixel.
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h * n * n);
    const float a = degrees * 3.14159265f / 180.0f, nx = -std::sin(a), ny = std::cos(a);
    for (int y = 0; y < h * n; ++y)
        for (int x = 0; x < w * n; ++x) {
            // Positions are in final pixels whatever n is, so both resolutions show the same edge.
            // The offsets 0.3 and 0.2 move it off the centre, away from an exact fit to the pixel
            // grid.
            const float sx = (x + 0.5f) / n - w / 2.0f + 0.3f, sy = (y + 0.5f) / n - h / 2.0f + 0.2f;
            grey[static_cast<size_t>(y) * w * n + x] = sx * nx + sy * ny > 0.0f ? 230 : 25;
        }
    return grey;
}

// Measures smoothing by its purpose: the stepped picture's distance from a finely sampled
// rendering of the same edge, before and after the passes.
TEST_F(SMAAPassTest, EdgeErrorShrinksAgainstABoxFilteredSupersampledRendering) {
    const int w = 64, h = 48;
    begin(w, h);
    auto runner = directRunner(shader("SMAADirectX", "ColorEdgeDetection"));
    ASSERT_TRUE(runner->isUsable());
    TempFolder folder("smaa-edges");
    // A straight 0-degree edge has nothing to follow: only a sub-pixel offset
    // no post pass can see, so it is left exactly as it was.
    for (float degrees : {0.0f, 15.0f, 30.0f, 45.0f, 80.0f}) {
        const std::vector<uint8_t> aliased = edgePicture(w, h, degrees, 1);
        writePgm(folder / "big.pgm", w * 8, h * 8, edgePicture(w, h, degrees, 8));
        int status = -1;
        // Shrinking by 12.5 percent with a box filter averages 8 by 8 samples into each pixel. The
        // convert program has to be installed, otherwise the status check ends the test.
        runProgram("convert " + (folder / "big.pgm") + " -filter Box -resize 12.5% " + (folder / "ref.pgm"), status);
        ASSERT_EQ(status, 0);
        const std::vector<uint8_t> reference = readPgm(folder / "ref.pgm", w, h);
        ASSERT_EQ(reference.size(), aliased.size());
        SMAAPicture pic{w, h, {}};
        for (uint8_t g : aliased) pic.px.push_back(Rgb{g / 255.0f, g / 255.0f, g / 255.0f});
        upload(pic);
        ASSERT_TRUE(runDirect(*runner));
        const std::vector<uint8_t> out = readBack(*out_->getTexture(0));
        double before = 0, after = 0;
        int changedAway = 0;
        for (size_t i = 0; i < aliased.size(); ++i) {
            const int x = static_cast<int>(i) % w, y = static_cast<int>(i) / w;
            // Leaving out three pixels on every side also keeps the neighbour lookup below inside
            // the picture.
            if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) continue;  // the picture's border has no neighbours
            before += std::abs(int(aliased[i]) - int(reference[i]));
            after += std::abs(int(out[i * 3]) - int(reference[i]));
            // Pixels the edge does not touch keep their value.
            if (reference[i] == aliased[i] && (reference[i] == 25 || reference[i] == 230)) {
                // Looks for a differing reference value among the pixel and its eight neighbours.
                // Pixels with none are well away from the edge and may change by no more than 1.
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near |= reference[static_cast<size_t>((y + dy) * w + x + dx)] != reference[i];
                if (!near) changedAway += std::abs(int(out[i * 3]) - int(aliased[i])) > 1;
            }
        }
        EXPECT_EQ(changedAway, 0) << degrees;
        // Here the edge runs 0.2 pixels above a row boundary: the row over it is 25 in the stepped
        // picture but a quarter light, about 76, in the reference. No step marks this, so the
        // error must stay exactly the same.
        if (degrees == 0.0f) {
            EXPECT_EQ(after, before);
        } else if (degrees == 45.0f) {
            // One-pixel stairs are walked along rows and columns only, as
            // one-pixel lines: they are not made worse.
            EXPECT_LE(after, before);
        } else {
            // At least 40 percent of the error has to go.
            EXPECT_LE(after, 0.6 * before) << degrees;
        }
    }
}

// The clip range is 2 wide, so at 200 pixels one pixel is 0.01 and half of it 0.005: the left side
// moves from -1 to -1.005. At 100 rows half a pixel is 0.01, which lifts the top to 1.01. Direct3D
// 9 puts pixel centres at whole coordinates, and the shift lines texels up with them.
TEST(SMAAQuad, VerticesAreShiftedByHalfAPixel) {
    SMAARunner::QuadVertex v[4];
    SMAARunner::quad(200, 100, v);
    EXPECT_FLOAT_EQ(v[0].x, -1.005f);
    EXPECT_FLOAT_EQ(v[0].y, 1.01f);
    EXPECT_FLOAT_EQ(v[3].x, 0.995f);
    EXPECT_FLOAT_EQ(v[3].y, -0.99f);
    // The corners run top left, top right, bottom left, bottom right, the order of a triangle
    // strip.
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);
    for (const auto& q : v) EXPECT_FLOAT_EQ(q.z, 0.5f);
}

// ---- the effects --------------------------------------------------------------------

TEST_F(SMAAPassTest, TheXboxEffectSmoothsThePictureAndStepsAsideWhenTheCameraJumps) {
    // The three effects are started side by side, so the plain one is also shown to work with its
    // variants present.
    begin(32, 32, {new SMAntiAliasingXbox(), new ParticleSMAntiAliasing(), new ShadowSMAntiAliasing()});
    auto* plain = technique<SMAntiAliasingTechniqueXbox>(SMAntiAliasingXbox::kTechniqueName);
    ASSERT_TRUE(plain);
    // The technique is registered under the effect's own constant; the class name finds nothing.
    EXPECT_EQ(gfx::GetTechnique("SMAntiAliasingTechniqueXbox"), nullptr);
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_TRUE(SMAntiAliasingXbox::isEnabled());
    EXPECT_EQ(plain->getWidth(), 32);
    const SMAAPicture pic = halfPlane(32, 32, 30.0f);
    upload(pic);
    const std::vector<uint8_t> out = apply(SMAntiAliasingXbox::kName);
    const Model m = evaluate(pic, 0.1f, 16);
    ASSERT_EQ(out.size(), 32u * 32u * 3u);
    for (size_t i = 0; i < m.out.size(); ++i) ASSERT_NEAR(out[i * 3], m.out[i].r * 255.0f, 2.0f) << i;

    // Jump test: strictly above 0.05 and strictly further than 0.15.
    job(0);
    // Both limits must be passed before the effect steps aside. Strength 0.05 is not above its
    // limit however far the camera moved, and 0.06 with 0.15 fails on the distance; 0.06 with 0.16
    // passes both.
    struct Case {
        float strength, distance;
        bool impact;
    } cases[] = {{0.05f, 1.0f, true}, {0.06f, 0.15f, true}, {0.06f, 0.16f, false}, {0.0f, 5.0f, true}};
    for (const Case& c : cases) {
        MotionBlurTechnique::blur_strength_[0] = c.strength;
        MotionBlurTechnique::last_camera_position_[0] = Point3D(c.distance, 0.0f, 0.0f);
        EXPECT_EQ(effect(SMAntiAliasingXbox::kName)->hasImpact(), c.impact) << c.strength << " " << c.distance;
    }
    // Strength and position are static arrays, so the values set here would otherwise reach other
    // tests.
    MotionBlurTechnique::resetViewports();
}

TEST_F(SMAAPassTest, TheParticleAndShadowVariantsKeepTheirOwnTargetsAndFlags) {
    // The source target is static too; clearing it makes the missing source certain, whichever
    // tests ran before.
    ShadowSMAntiAliasingTechnique::setSourceTarget(nullptr);
    // Without Init() the technique reports its built-in size, before any real picture size is
    // known.
    ParticleSMAntiAliasingTechnique unstarted;
    EXPECT_EQ(unstarted.getWidth(), 640);
    EXPECT_EQ(unstarted.getHeight(), 360);
    begin(64, 36, {new ParticleSMAntiAliasing(), new ShadowSMAntiAliasing(), new SMAntiAliasingXbox()});
    auto* particle = technique<ParticleSMAntiAliasingTechnique>(ParticleSMAntiAliasing::kTechniqueName);
    auto* shadow = technique<ShadowSMAntiAliasingTechnique>(ShadowSMAntiAliasing::kTechniqueName);
    ASSERT_TRUE(particle && shadow);
    // The particle variant works at half the picture's size, 64 by 36 giving 32 by 18. The shadow
    // variant is 1024 wide whatever the picture's size.
    EXPECT_EQ(particle->getWidth(), 32);
    EXPECT_EQ(particle->getHeight(), 18);
    EXPECT_EQ(shadow->getWidth(), 1024);
    ASSERT_TRUE(particle->getOwnTarget() && shadow->getOwnTarget());
    EXPECT_STREQ(particle->getOwnTarget()->getDesc().name, "tnp_particle_target");
    EXPECT_STREQ(shadow->getOwnTarget()->getDesc().name, "tnp_particle_target");
    EXPECT_TRUE(particle->isEnabled());
    // Without a source the shadow variant leaves the picture alone.
    upload(halfPlane(64, 36, 30.0f));
    const std::vector<uint8_t> out = apply(ShadowSMAntiAliasing::kName);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0; }));
    // A particle runner that cannot draw leaves the plain effect's flag alone.
    struct WithoutShaders : ParticleSMAntiAliasingTechnique {
        // Loads nothing, so Init() has no shader to build a runner from.
        void loadShader() override {}
    };
    // Set explicitly, so that the flag still being true after the failed Init() below can be told
    // from a chance value.
    SMAntiAliasingXbox::setEnabled(true);
    WithoutShaders broken;
    broken.Init();
    EXPECT_FALSE(broken.isEnabled());
    EXPECT_EQ(broken.getRunner(), nullptr);
    EXPECT_TRUE(SMAntiAliasingXbox::isEnabled());
    EXPECT_TRUE(effect(SMAntiAliasingXbox::kName)->hasImpact());
}

// The first effect is compared with the model like the plain runner, while the second has no
// runner and must leave the output untouched.
TEST_F(SMAAPassTest, TheDirectXEffectCreatesItsVariablesAndTheParticleOneDrawsNothing) {
    begin(24, 16, {new AntiAliasingPostEffect(), new ParticleAntiAliasingPostEffect()});
    auto* aa = technique<AntiAliasingTechnique>(AntiAliasingPostEffect::kTechniqueName);
    ASSERT_TRUE(aa && aa->getRunner());
    ASSERT_TRUE(aa->getCornerRounding());
    // The same 25 that evaluate() uses by default, so the comparison below needs no extra
    // argument.
    EXPECT_FLOAT_EQ(*aa->getCornerRounding()->get(), 25.0f);
    EXPECT_EQ(aa->getRunner()->getWidth(), 24);
    // Without a game engine the setting is off.
    EXPECT_FALSE(effect(AntiAliasingPostEffect::kName)->hasImpact());
    // Applied anyway (the chain asks hasImpact), it smooths like the runner.
    const SMAAPicture pic = halfPlane(24, 16, 15.0f);
    upload(pic);
    const std::vector<uint8_t> out = apply(AntiAliasingPostEffect::kName);
    const Model m = evaluate(pic, 0.1f, 16);
    // Compares green, where the Xbox effect's test compares red.
    for (size_t i = 0; i < m.out.size(); ++i) ASSERT_NEAR(out[i * 3 + 1], m.out[i].g * 255.0f, 2.0f) << i;
    auto* particle = technique<ParticleAntiAliasingPostEffectTechnique>(ParticleAntiAliasingPostEffect::kTechniqueName);
    ASSERT_TRUE(particle);
    EXPECT_EQ(particle->getRunner(), nullptr);
    const std::vector<uint8_t> none = apply(ParticleAntiAliasingPostEffect::kName);
    // Zeros everywhere mean that nothing was drawn, since even the darkest colour of the uploaded
    // picture is above 0.
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
