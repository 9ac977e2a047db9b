// The bloom drawn on the GPU device against a CPU evaluation of its passes
// and of the formulas its effect file states (320 x 180 box and blur, last
// frame's luminance, the five keys, the shutter's "FadeValue"), also across
// a dark-to-bright step; and its keys read from the post-effect settings.
#include <array>
#include <cmath>
#include <limits>

#include "FileIO/Settings.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "PostChainFixture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The picture is four times the blur size each way, 4 x 320 by 4 x 180, so one texel of the small
// picture covers a whole 4 x 4 block. The model's block average in blurred() relies on that ratio.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kBw = StandardBloomTechnique::kBlurWidth;
constexpr int kBh = StandardBloomTechnique::kBlurHeight;

// The weights sum to 1, so a grey keeps its own value and a full white measures 1.
float luma(const Rgb& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }
// A value stored in an 8-bit channel.
float q8(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; }
// The tests pass their pictures through this before upload, so the model and the device start from
// the same bytes: a ground of 0.08 is 20.4 steps and becomes 20 / 255 on both sides.
Rgb q8(const Rgb& c) { return {q8(c.r), q8(c.g), q8(c.b)}; }

// The box and blur passes' guard against rounding ties.
Rgb guarded(const Rgb& c) {
    // A tenth of one 8-bit step. A sum that lands on 100.5 steps becomes 100.6 and rounds to 101,
    // whatever the last bit of the float sum was, while 100.3 becomes 100.4 and still rounds to
    // 100.
    constexpr float g = 0.1f / 255.0f;
    return {c.r + g, c.g + g, c.b + g};
}

// The passes of the effect file, evaluated on the CPU.
struct BloomModel {
    // The history starts cleared to the start grey, and a clear passes
    // through a 32-bit colour: 0.3 becomes 76 / 255.
    float luminance = std::floor(StandardBloomTechnique::kStartLuminance * 255.0f) / 255.0f;

    // One direction of a separable nine-tap blur; (dx, dy) is the step between taps, (1, 0) for
    // rows and (0, 1) for columns. The result is rounded to 8 bits, as a render target would store
    // it, so the next pass reads rounded values.
    static std::vector<Rgb> blurAlong(const std::vector<Rgb>& in, int dx, int dy) {
        // Indexed by distance from the centre. 70 + 2 x (56 + 28 + 8 + 1) is 256, so dividing by
        // 256 keeps a flat area at its brightness.
        static constexpr float w[5] = {70, 56, 28, 8, 1};
        std::vector<Rgb> out(in.size());
        for (int y = 0; y < kBh; ++y)
            for (int x = 0; x < kBw; ++x) {
                Rgb s{0, 0, 0};
                for (int k = -4; k <= 4; ++k) {
                    // Taps past the border repeat the edge texel. At x = 0 the taps from -4 to 0
                    // all read column 0, which then carries 163 of the 256 parts.
                    const int sx = std::clamp(x + k * dx, 0, kBw - 1), sy = std::clamp(y + k * dy, 0, kBh - 1);
                    const Rgb& c = in[static_cast<size_t>(sy * kBw + sx)];
                    const float wk = w[std::abs(k)] / 256.0f;
                    s = {s.r + wk * c.r, s.g + wk * c.g, s.b + wk * c.b};
                }
                out[static_cast<size_t>(y * kBw + x)] = q8(guarded(s));
            }
        return out;
    }
    // Shrinks the picture to the blur size by averaging blocks, then blurs along x and along y.
    // Both the glow and the luminance measurement in frame() work from this result.
    static std::vector<Rgb> blurred(const std::vector<Rgb>& picture) {
        std::vector<Rgb> down(static_cast<size_t>(kBw * kBh));
        for (int y = 0; y < kBh; ++y)
            for (int x = 0; x < kBw; ++x) {
                Rgb s{0, 0, 0};
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        // Texel (2, 1) averages columns 8 to 11 of rows 4 to 7.
                        const Rgb& c = picture[static_cast<size_t>((4 * y + j) * kWidth + 4 * x + i)];
                        s = {s.r + c.r / 16, s.g + c.g / 16, s.b + c.b / 16};
                    }
                down[static_cast<size_t>(y * kBw + x)] = q8(guarded(s));
            }
        // Rows first, then columns. Each pass rounds its output, so the other order could move a
        // byte by a step.
        return blurAlong(blurAlong(down, 1, 0), 0, 1);
    }
    // Samples the small picture at u, v in 0 to 1, blending the four nearest texels and repeating
    // the edge ones, as a linear sampler with clamped addresses does.
    static Rgb bilinear(const std::vector<Rgb>& b, float u, float v) {
        // Texel centres lie at half positions, hence the 0.5. For the leftmost screen pixel fx is
        // 0.125 - 0.5 = -0.375, so x0 is -1 and ax 0.625, and both columns clamp to 0. The floor
        // matters here: a plain cast would give x0 = 0 and a negative weight.
        const float fx = u * kBw - 0.5f, fy = v * kBh - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float ax = fx - x0, ay = fy - y0;
        auto at = [&](int x, int y) {
            return b[static_cast<size_t>(std::clamp(y, 0, kBh - 1) * kBw + std::clamp(x, 0, kBw - 1))];
        };
        auto mix = [](const Rgb& a, const Rgb& c, float t) {
            return Rgb{a.r + (c.r - a.r) * t, a.g + (c.g - a.g) * t, a.b + (c.b - a.b) * t};
        };
        return mix(mix(at(x0, y0), at(x0 + 1, y0), ax), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), ax), ay);
    }
    // One frame: the expected output bytes; the luminance moves on to this frame's.
    std::vector<uint8_t> frame(const std::vector<Rgb>& picture, float fade) {
        // The blur is of this frame, but the exposure below still uses the luminance left by the
        // previous one. At the start that is 76 / 255, giving 0.5 / 0.298, about 1.68. The floor
        // of 0.01 prevents a division by zero; any luminance under 0.125 already reaches the limit
        // of 4.
        const std::vector<Rgb> b = blurred(picture);
        // Exposure towards the display's mid grey.
        const float e = std::clamp(0.5f / std::max(luminance, 0.01f), 0.25f, 4.0f);
        // Three bytes per pixel in the order red, green, blue, the layout the tests compare and
        // index.
        std::vector<uint8_t> out(picture.size() * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Rgb& s = picture[static_cast<size_t>(y * kWidth + x)];
                const Rgb bl = bilinear(b, (x + 0.5f) / kWidth, (y + 0.5f) / kHeight);
                // What exceeds 0.4 after exposure glows. At an exposure of 1.68 a blurred 0.2
                // gives 0.34 and adds nothing, while 0.5 gives 0.84 and leaves 0.44.
                const Rgb g{std::max(e * bl.r - 0.4f, 0.0f), std::max(e * bl.g - 0.4f, 0.0f),
                            std::max(e * bl.b - 0.4f, 0.0f)};
                // The lens part is one grey amount added to all three channels; the detail part
                // keeps the glow's colour. The settings are read from the effect's own statics, so
                // a test that changes them changes the model and the device together.
                const float lens = BloomPostEffect::sh_lens_bloom_amount_ * 0.25f * luma(g);
                const float detail = BloomPostEffect::sh_detail_bloom_amount_ * 0.5f;
                Rgb c{e * s.r + detail * g.r + lens, e * s.g + detail * g.g + lens, e * s.b + detail * g.b + lens};
                // A saturation setting of 0 leaves the colour as it is, and -1 would make it grey.
                // With 0.2, a channel of 0.7 at luma 0.5 moves to 0.74; a mult of 0.9 and an add
                // of 0.02 then make it 0.686.
                const float yv = luma(c), sat = 1.0f + BloomPostEffect::sh_light_saturate_;
                const float mult = BloomPostEffect::sh_light_adjustment_mult_;
                const float add = BloomPostEffect::sh_light_adjustment_add_;
                // The resting fade of 2 counts as 1, no fade at all. The fade multiplies after the
                // add, so at 0 the picture is fully black whatever the add is.
                const float f = std::clamp(fade, 0.0f, 1.0f);
                const float ch[3] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; ++k)
                    out[static_cast<size_t>(y * kWidth + x) * 3 + k] = static_cast<uint8_t>(
                        std::lround(std::clamp(((yv + (ch[k] - yv) * sat) * mult + add) * f, 0.0f, 1.0f) * 255));
            }
        // Samples the blurred picture at the centres of a 16 x 9 grid of 20 x 20 cells: x runs
        // from 10 to 310 and y from 10 to 170, 144 samples in all.
        float m = 0.0f;
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 16; ++i) m += luma(b[static_cast<size_t>((20 * j + 10) * kBw + 20 * i + 10)]);
        // Moves a quarter of the way to the measured value: from 0.4 towards 0.8 gives 0.5. This
        // comes after the composition, or the frame would be exposed by its own luminance.
        luminance += (m / 144.0f - luminance) * 0.25f;
        return out;
    }
};

// A lit yard in miniature: a ground of `ground`, a lamp of full white, a
// coloured wall and a thin bright line, all on whole 4 x 4 blocks or not.
std::vector<Rgb> yard(float ground) {
    // The three channels differ, so swapped channels would show in a comparison.
    std::vector<Rgb> p(static_cast<size_t>(kWidth * kHeight), Rgb{ground, ground * 0.9f, ground * 0.8f});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgb& c = p[static_cast<size_t>(y * kWidth + x)];
            // The lamp starts and ends on multiples of 4, so it fills whole blocks and stays at
            // full white when shrunk.
            if (x >= 600 && x < 640 && y >= 200 && y < 240) c = {1, 1, 1};
            // The wall's last column is 400, the first of its block, so that block is one quarter
            // wall and three quarters ground.
            if (x >= 100 && x < 401 && y >= 400 && y < 650) c = {0.8f, 0.3f, 0.2f};
            // Column 903 is the last of the block from 900 to 903, so the line reaches the small
            // picture at a quarter of its strength.
            if (x == 903) c = {0.95f, 0.95f, 0.6f};
        }
    return p;
}

// The bloom's settings are statics that outlive a test. They are saved before each test and put
// back after it, so tests can set them freely without affecting the next one.
class BloomPostEffectTest : public PostChainFixture {
protected:
    void SetUp() override {
        // The order must match the indices TearDown reads back.
        saved_ = {BloomPostEffect::sh_light_saturate_, BloomPostEffect::sh_light_adjustment_mult_,
                  BloomPostEffect::sh_light_adjustment_add_, BloomPostEffect::sh_detail_bloom_amount_,
                  BloomPostEffect::sh_lens_bloom_amount_};
        // The shutter effect is made too, because the bloom's fade value follows its
        // shutdown_value_.
        start(kWidth, kHeight, {new BloomPostEffect(), new CamShutDownPostEffect()});
    }
    void TearDown() override {
        BloomPostEffect::sh_light_saturate_ = saved_[0];
        BloomPostEffect::sh_light_adjustment_mult_ = saved_[1];
        BloomPostEffect::sh_light_adjustment_add_ = saved_[2];
        BloomPostEffect::sh_detail_bloom_amount_ = saved_[3];
        BloomPostEffect::sh_lens_bloom_amount_ = saved_[4];
        // These two switches go back to fixed values rather than saved ones.
        BloomPostEffect::render_fully_blurred_ = false;
        BloomPostEffect::process_luminance_ = true;
        PostChainFixture::TearDown();
    }
    StandardBloomTechnique* bloom() { return technique<StandardBloomTechnique>(BloomPostEffect::kTechniqueName); }
    // The largest difference between two pictures, in 1/255.
    static int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        // One more than two bytes can differ, so pictures of unequal size fail whatever bound the
        // caller sets.
        if (a.size() != b.size()) return 256;
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            // The bytes are widened to int first, so the difference can be negative before abs.
            const int d = std::abs(int(a[i]) - int(b[i]));
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        // The limit is the tolerance the callers use, and here the place is named as well. Byte
        // 3845 belongs to pixel 1281, which is x 1, y 1, channel 2. This holds for pictures kWidth
        // wide with three bytes per pixel.
        if (worst > 2)
            ADD_FAILURE() << "at x " << (at / 3) % kWidth << ", y " << (at / 3) / kWidth << ", channel " << at % 3
                          << ": " << int(a[at]) << " against " << int(b[at]);
        return worst;
    }
    std::array<float, 5> saved_{};
};

// Looking the technique up by name and asking the effect for its forward technique must give the
// same object, since the other tests inspect through the first what the second draws.
TEST_F(BloomPostEffectTest, TheTechniqueIsSharedAndItsTargetsHaveTheirFixedSizes) {
    PostEffect* e = effect(BloomPostEffect::kName);
    ASSERT_NE(e, nullptr);
    StandardBloomTechnique* t = bloom();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_FORWARD), t);
    EXPECT_EQ(t->GetQuality(), QS_MEDIUM);
    EXPECT_EQ(t->GetPriority(), 10);
    EXPECT_TRUE(e->hasImpact());
    ASSERT_TRUE(t->getBlurTarget() && t->getLuminanceTarget());
    EXPECT_EQ(t->getBlurTarget()->getDesc().width, 320u);
    EXPECT_EQ(t->getBlurTarget()->getDesc().height, 180u);
    EXPECT_EQ(t->getBlurTarget()->getDesc().num_textures, 2);
    EXPECT_EQ(t->getLuminanceTarget()->getDesc().num_textures, 8);
    EXPECT_EQ(t->getLuminanceTarget()->getDesc().color_format, Texture::FORMAT_RGBA32F);
    const Point4D& texel = t->getTexelSize();
    // Half a blur texel in x and y (0.5 / 320 and 0.5 / 180), then a whole one (1 / 320 and 1 /
    // 180).
    EXPECT_FLOAT_EQ(texel.x, 0.0015625f);
    EXPECT_FLOAT_EQ(texel.y, 0.0027777778f);
    EXPECT_FLOAT_EQ(texel.z, 0.003125f);
    EXPECT_FLOAT_EQ(texel.w, 0.0055555557f);
    // The value is reached through two pointers, so both are checked before the read below.
    ASSERT_TRUE(t->getFadeValue() && t->getFadeValue()->get());
    EXPECT_FLOAT_EQ(*t->getFadeValue()->get(), 2.0f);
}

TEST_F(BloomPostEffectTest, FramesMatchTheCpuPassesAcrossADarkToBrightStep) {
    // None of the five is neutral, so every term of the composition contributes to the compared
    // bytes.
    BloomPostEffect::sh_light_saturate_ = 0.2f;
    BloomPostEffect::sh_light_adjustment_mult_ = 0.9f;
    BloomPostEffect::sh_light_adjustment_add_ = 0.02f;
    BloomPostEffect::sh_detail_bloom_amount_ = 1.5f;
    BloomPostEffect::sh_lens_bloom_amount_ = 0.8f;
    // One model serves all five frames, because its luminance has to carry over from frame to
    // frame as the device's history does.
    BloomModel model;
    const std::vector<Rgb> dark = yard(0.08f), bright = yard(0.75f);
    const std::vector<Rgb>* frames[] = {&dark, &dark, &bright, &bright, &bright};
    // The flip index after each frame. It turns over with each luminance measurement, so the first
    // frame leaves it at 1.
    const int flips[] = {1, 0, 1, 0, 1};
    for (int i = 0; i < 5; ++i) {
        // The picture as the device keeps it: 8 bits per channel.
        std::vector<Rgb> stored(frames[i]->size());
        std::transform(frames[i]->begin(), frames[i]->end(), stored.begin(), [](const Rgb& c) { return q8(c); });
        setSource(stored);
        const std::vector<uint8_t> got = apply(BloomPostEffect::kName);
        const std::vector<uint8_t> want = model.frame(stored, 2.0f);
        EXPECT_LE(largestDifference(got, want), 2) << "frame " << i;
        EXPECT_EQ(bloom()->getLuminanceFlip(0), flips[i]) << "frame " << i;
        if (i == 0) {
            // Column 641 is the second one past the lamp's last column, 639, and row 220 runs
            // through its middle. The stored red there is 20 steps of ground, so the output must
            // exceed 28.
            EXPECT_GT(got[(220 * kWidth + 641) * 3], (stored[220 * kWidth + 641].r) * 255 + 8)
                << "the lamp's surroundings glow";
        }
    }
}

TEST_F(BloomPostEffectTest, TheShutterFadesTheComposition) {
    BloomModel model;
    const std::vector<Rgb> picture = yard(0.4f);
    std::vector<Rgb> stored(picture.size());
    std::transform(picture.begin(), picture.end(), stored.begin(), [](const Rgb& c) { return q8(c); });
    // The model is kept for both values, because the luminance is measured from the blurred
    // picture and not from the faded output: it moves on under a half-closed or closed shutter
    // too.
    for (float shutter : {0.5f, 0.0f}) {
        // Set before the draw; the check after it shows that the value has reached the technique.
        CamShutDownPostEffect::shutdown_value_[0] = shutter;
        setSource(stored);
        const std::vector<uint8_t> got = apply(BloomPostEffect::kName);
        EXPECT_FLOAT_EQ(*bloom()->getFadeValue()->get(), shutter);
        EXPECT_LE(largestDifference(got, model.frame(stored, shutter)), 2) << shutter;
    }
}

TEST_F(BloomPostEffectTest, FullyBlurredLeavesNoSharpEdge) {
    BloomPostEffect::render_fully_blurred_ = true;
    setSource(yard(0.3f));
    const std::vector<uint8_t> got = apply(BloomPostEffect::kName);
    ASSERT_EQ(got.size(), size_t(kWidth) * kHeight * 3);
    // The one-pixel line at x 903 stands out of the sharp picture; blurred, its neighbours hold nearly as much.
    const size_t row = size_t(100) * kWidth;
    // In blue the line is 0.6 and the ground 0.24, about 92 steps apart in the source. The two
    // columns also fall in different blocks, so the shrinking alone does not make them equal.
    EXPECT_LT(std::abs(int(got[(row + 903) * 3 + 2]) - int(got[(row + 904) * 3 + 2])), 6);
    // Column 99 is ground and column 100 wall, about 127 steps apart in red in the source. The
    // edge lies on a block boundary, so averaging blocks would leave it hard; the blur and the
    // filtered enlargement soften it.
    const int wallStep =
        std::abs(int(got[(size_t(500) * kWidth + 99) * 3]) - int(got[(size_t(500) * kWidth + 100) * 3]));
    EXPECT_LT(wallStep, 40) << "the wall's edge is soft";
}

// Put on the screen as a chain's last pass (nothing bound: the back buffer), the composition is the picture the
// bloom draws into a target, pixel for pixel, every pixel written over what the back buffer held.
TEST_F(BloomPostEffectTest, OnTheScreenItDrawsThePictureItDrawsIntoATarget) {
    PostEffect* e = effect(BloomPostEffect::kName);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->mayDrawToScreen());
    const std::vector<Rgb> picture = yard(0.4f);
    std::vector<Rgb> stored(picture.size());
    std::transform(picture.begin(), picture.end(), stored.begin(), [](const Rgb& c) { return q8(c); });
    setSource(stored);
    // Each draw starts from the same luminance history.
    bloom()->ReInit();
    const std::vector<uint8_t> inTarget = apply(BloomPostEffect::kName);
    ASSERT_EQ(inTarget.size(), size_t(kWidth) * kHeight * 3);
    // The first draw has moved the luminance on, and without a second reset this draw would be
    // exposed differently.
    bloom()->ReInit();
    IDirect3DDevice9* device = renderer_->getDevice();
    // The effect is applied directly here, so the test opens and closes the scene itself.
    renderer_->beginScene();
    // A colour the composition never gives on its own.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(1, 254, 3), 1.0f, 0), D3D_OK);
    PostEffectEngine::current_target_ = nullptr;
    e->apply();
    renderer_->endScene(false);
    // GetBackBuffer adds a reference to the surface, which is released once the pixels have been
    // read.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Every third row and column, and the last ones: a read per pixel.
    const auto every3 = [](int size) {
        // For a width of 1280 this gives 0, 3, up to 1278, then 1279: 428 columns. For 720 rows it
        // gives 241.
        std::vector<int> at;
        for (int i = 0; i < size; i += 3) at.push_back(i);
        if (at.back() != size - 1) at.push_back(size - 1);
        return at;
    };
    int differing = 0, checked = 0;
    for (int y : every3(kHeight)) {
        for (int x : every3(kWidth)) {
            // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, while the
            // picture from the target is in byte order red, green, blue.
            const DWORD c = platform::d3d9::surfacePixel(back, static_cast<UINT>(x), static_cast<UINT>(y));
            const uint8_t* want = &inTarget[(size_t(y) * kWidth + x) * 3];
            const bool same = ((c >> 16) & 0xFF) == want[0] && ((c >> 8) & 0xFF) == want[1] && (c & 0xFF) == want[2];
            // The increment runs for each differing pixel, but its old value is 0 just once, so
            // all are counted and the first is described.
            if (!same && differing++ == 0) {
                ADD_FAILURE() << "first at x " << x << ", y " << y << ": " << std::hex << (c & 0xFFFFFF);
            }
            ++checked;
        }
    }
    back->Release();
    // 428 x 241 is 103148, so the bound catches a sampling that has become too sparse to mean
    // anything.
    EXPECT_GT(checked, 100000);
    EXPECT_EQ(differing, 0) << "of " << checked;
}

TEST_F(BloomPostEffectTest, SettingsKeysAreReadKeyByKeyAndBrokenOnesRefused) {
    // Known values first: a refused key must leave exactly these in place.
    BloomPostEffect::sh_light_saturate_ = 0.0f;
    BloomPostEffect::sh_light_adjustment_mult_ = 1.0f;
    BloomPostEffect::sh_light_adjustment_add_ = 0.0f;
    BloomPostEffect::sh_detail_bloom_amount_ = 1.0f;
    BloomPostEffect::sh_lens_bloom_amount_ = 1.0f;
    Settings s;
    ASSERT_TRUE(
        s.loadFromString("LightAdjustmentSaturation=0.25\nLightAdjustmentMult=\"bright\"\nDetailBloomAmount=0.5\n"));
    // These two are set as floats, so they are refused for not being finite, unlike the text value
    // above, which has the wrong type.
    s.set(BloomPostEffect::kAddKey, std::numeric_limits<float>::quiet_NaN());
    s.set(BloomPostEffect::kLensBloomKey, std::numeric_limits<float>::infinity());
    effect(BloomPostEffect::kName)->loadFromSettings(s);
    EXPECT_FLOAT_EQ(BloomPostEffect::sh_light_saturate_, 0.25f);
    EXPECT_FLOAT_EQ(BloomPostEffect::sh_light_adjustment_mult_, 1.0f) << "text is refused";
    EXPECT_FLOAT_EQ(BloomPostEffect::sh_light_adjustment_add_, 0.0f) << "NaN is refused";
    EXPECT_FLOAT_EQ(BloomPostEffect::sh_detail_bloom_amount_, 0.5f);
    EXPECT_FLOAT_EQ(BloomPostEffect::sh_lens_bloom_amount_, 1.0f) << "infinity is refused";

    // Saving writes all five; a file without them changes nothing.
    Settings saved;
    effect(BloomPostEffect::kName)->saveToSettings(saved);
    for (const char* key : {BloomPostEffect::kSaturationKey, BloomPostEffect::kMultKey, BloomPostEffect::kAddKey,
                            BloomPostEffect::kDetailBloomKey, BloomPostEffect::kLensBloomKey})
        EXPECT_TRUE(saved.isSet(key)) << key;
    // A value no earlier step used, so a load that reset the setting or restored an older value
    // would show.
    BloomPostEffect::sh_lens_bloom_amount_ = 3.0f;
    effect(BloomPostEffect::kName)->loadFromSettings(Settings());
    EXPECT_FLOAT_EQ(BloomPostEffect::sh_lens_bloom_amount_, 3.0f);
}

}  // namespace

namespace {

// The game's shaders with the luminance-measuring technique taken out of the
// post file, or left in with a line that does not compile.
void copyShadersWithoutLuminanceMeasure(const TempFolder& folder, bool broken = false) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(TARVISK_TEST_SOURCE_DIR) / "../../Korvane/media/shader";
    // The edit is made on a copy in the temporary folder, so the game's own shader files stay as
    // they are.
    fs::copy(from, fs::path(folder / "shader"), fs::copy_options::recursive);
    std::string text = folder.read("shader/dx9/PostEffectNormal.hlsl_fx");
    const size_t begin = text.find("technique LuminanceMeasure {");
    ASSERT_NE(begin, std::string::npos);
    // Finds the technique's closing brace by counting depth from its opening one. A technique with
    // one pass inside goes 1, 2, 1, 0, and the loop stops with end on the last brace. Unbalanced
    // text leaves end at the text's size, which the check below catches.
    size_t end = text.find('{', begin);
    for (int depth = 0; end < text.size(); ++end) {
        if (text[end] == '{') ++depth;
        if (text[end] == '}' && --depth == 0) break;
    }
    ASSERT_LT(end, text.size());
    if (broken) {
        // Searched from the technique's start and required to lie before its end, so the same line
        // elsewhere in the file is not changed. A failed search gives npos, the largest value, and
        // fails the check too.
        const size_t line = text.find("m /= 144.0;", begin);
        ASSERT_LT(line, end);
        // 11 is the length of the replaced line. The braces stay balanced, so the technique is
        // still there with its pass and just the expression is invalid.
        text.replace(line, 11, "m /= ;");
    } else {
        // The + 1 takes the closing brace along; left behind, it would unbalance the rest of the
        // file.
        text.erase(begin, end + 1 - begin);
    }
    folder.write("shader/dx9/PostEffectNormal.hlsl_fx", text);
}

// The largest difference of two pictures' bytes, of the same size.
int largestDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // The second picture is indexed by the first one's length, so callers check that the sizes
    // agree before calling.
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    return worst;
}

// Adds no SetUp of its own, because each test must prepare an altered shader folder and point
// media_root_ at it before it calls start().
class BloomWithoutLuminanceTest : public PostChainFixture {};

TEST_F(BloomWithoutLuminanceTest, WithoutTheMeasuringPassTheLastLuminanceStaysInUse) {
    TempFolder folder("bloom-luminance");
    copyShadersWithoutLuminanceMeasure(folder);
    // Has to be set before start(), which makes the effects from the shaders under this root. The
    // folder object lives until the test ends, and its files with it.
    media_root_ = folder.path() + "/";
    start(kWidth, kHeight, {new BloomPostEffect(), new CamShutDownPostEffect()});
    auto* t = technique<StandardBloomTechnique>(BloomPostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    // The composition, the blur and the targets are all there: only the measure is missing.
    ASSERT_TRUE(t->getBlurTarget() && t->getLuminanceTarget());
    BloomModel model;
    // Kept because frame() always moves the model's luminance on. Putting this value back before
    // each frame imitates a device that measures nothing, so the exposure stays at about 1.68.
    const float start = model.luminance;
    const std::vector<Rgb> dark = yard(0.08f), bright = yard(0.75f);
    // Dark first, then bright: had the dark frame been measured, the luminance would have dropped
    // and the bright frame would come out brighter than expected.
    for (const std::vector<Rgb>* picture : {&dark, &bright, &bright}) {
        std::vector<Rgb> stored(picture->size());
        std::transform(picture->begin(), picture->end(), stored.begin(), [](const Rgb& c) { return q8(c); });
        setSource(stored);
        const std::vector<uint8_t> got = apply(BloomPostEffect::kName);
        model.luminance = start;
        const std::vector<uint8_t> want = model.frame(stored, 2.0f);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_LE(largestDifference(got, want), 2);
        EXPECT_EQ(t->getLuminanceFlip(0), 0) << "nothing was measured, so nothing flips";
    }
}

// The driver sees a pass at its first draw: the post file is made, and the measuring pass that does not compile
// logs the driver's text once and draws nothing, so the bloom goes on with the last luminance, as without it.
TEST_F(BloomWithoutLuminanceTest, AMeasuringPassThatDoesNotCompileIsLoggedAndTheLastLuminanceStaysInUse) {
    TempFolder folder("bloom-broken");
    copyShadersWithoutLuminanceMeasure(folder, true);
    media_root_ = folder.path() + "/";
    start(kWidth, kHeight, {new BloomPostEffect(), new CamShutDownPostEffect()});
    auto* t = technique<StandardBloomTechnique>(BloomPostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    BloomModel model;
    const float start = model.luminance;
    const std::vector<Rgb> bright = yard(0.75f);
    std::vector<Rgb> stored(bright.size());
    std::transform(bright.begin(), bright.end(), stored.begin(), [](const Rgb& c) { return q8(c); });
    // Capturing starts after the effects are made, so what is counted below was logged while
    // drawing.
    LogCapture log;
    // Two frames, so that a message repeated at each draw would be counted twice and fail the
    // check for one.
    for (int frame = 0; frame < 2; ++frame) {
        setSource(stored);
        const std::vector<uint8_t> got = apply(BloomPostEffect::kName);
        model.luminance = start;
        const std::vector<uint8_t> want = model.frame(stored, 2.0f);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_LE(largestDifference(got, want), 2) << "frame " << frame;
    }
    EXPECT_EQ(log.count("an effect pass does not build on this device and draws nothing"), 1u);
    EXPECT_TRUE(log.has({"PostEffectNormal.hlsl_fx: technique LuminanceMeasure, pass "}));
}

}  // namespace
