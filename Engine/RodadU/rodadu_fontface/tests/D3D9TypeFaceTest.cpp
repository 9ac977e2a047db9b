#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/RenderCheck.h"
#include "RendererDX9/RendererXBox.h"
#include "rodadu/core/StandardException.h"
#include "rodadu/fx/EffectAtoms.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu_d3d9/tests/GuiDeviceFixture.h"
#include "rodadu_fontface/DXTypeFace.h"
#include "rodadu_fontface/FreeType.h"
#include "rodadu_fontface/XBoxTypeFace.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

using Rodad::Core::Rectangle;
using Rodad::Font::CacheEntry;
using Rodad::Font::DXTypeFace;
using Rodad::Font::FreeType;
using Rodad::Font::TextureInfo;
using Rodad::Font::TypeFace;
using Rodad::Font::XBoxTypeFace;
using Rodad::FX::EffectParamsStack;

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

std::vector<std::string>& reports() {
    static std::vector<std::string> texts;
    return texts;
}

void collect(const char* text, const char*, int, const char*) { reports().push_back(text); }

// The engine's renderer with the GUI renderer over it, on each device kind,
// so the alpha atlases are sampled by the GL device and the reference one.
class RodaduD3D9TypeFace : public GuiDeviceFixture {
protected:
    void SetUp() override {
        reports().clear();
        ASSERT_NO_FATAL_FAILURE(startGui(collect));
    }
    void TearDown() override {
        stopGui();
        TypeFace::clearImportantGlyphs();
        EXPECT_EQ(FreeType::userCount(), 0);
    }
    // The frame's pixels as 0x00RRGGBB.
    std::vector<DWORD> pixels() {
        IDirect3DSurface9* target = nullptr;
        EXPECT_EQ(device()->GetRenderTarget(0, &target), D3D_OK);
        std::vector<DWORD> out;
        for (UINT y = 0; y < 240; ++y) {
            for (UINT x = 0; x < 320; ++x) out.push_back(platform::d3d9::surfacePixel(target, x, y) & 0xffffffu);
        }
        target->Release();
        return out;
    }
    static std::vector<BYTE> texels(const TextureInfo& info) {
        std::vector<BYTE> out(static_cast<size_t>(info.width) * info.height);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(info.texture_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < info.height && locked.pBits; ++y) {
            std::copy_n(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, info.width, &out[y * info.width]);
        }
        info.texture_->UnlockRect(0);
        return out;
    }
};

// The atlas is a cleared dynamic alpha texture holding FreeType's bitmaps.
TEST_P(RodaduD3D9TypeFace, TheAtlasHoldsFreeTypesBitmapsInAClearedAlphaTexture) {
    XBoxTypeFace face(kSans, 12, 100);
    ASSERT_TRUE(face.preCached());
    ASSERT_EQ(face.data().glyphs_.size(), 96u);
    ASSERT_EQ(face.data().textures_.size(), 1u);
    const TextureInfo& atlas = face.data().textures_[0];
    ASSERT_NE(atlas.texture_, nullptr);
    D3DSURFACE_DESC desc{};
    atlas.texture_->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8);
    EXPECT_EQ(desc.Usage & D3DUSAGE_DYNAMIC, static_cast<DWORD>(D3DUSAGE_DYNAMIC));
    EXPECT_EQ(face.fontInfo().textureBytes, static_cast<int>(atlas.width * atlas.height));
    const std::vector<BYTE> bytes = texels(atlas);
    FT_Face reference = nullptr;
    ASSERT_EQ(FT_New_Face(FreeType::library(), kSans.c_str(), 0, &reference), 0);
    FT_Set_Char_Size(reference, 0, 12 * 64, 100, 100);
    size_t covered = 0;
    for (uint32_t c : {uint32_t('A'), uint32_t('g'), uint32_t('~'), uint32_t(0xFFFD)}) {
        const CacheEntry& e = face.glyphEntry(face.glyphIndex(c), false);
        ASSERT_EQ(FT_Load_Glyph(reference, FT_Get_Char_Index(reference, c), FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(FT_Render_Glyph(reference->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& b = reference->glyph->bitmap;
        ASSERT_EQ(e.width, static_cast<int>(b.width));
        const size_t x0 = static_cast<size_t>(e.uMin * atlas.width + 0.5f);
        const size_t y0 = static_cast<size_t>(e.vMin * atlas.height + 0.5f);
        for (unsigned r = 0; r < b.rows; ++r) {
            for (unsigned col = 0; col < b.width; ++col) {
                ASSERT_EQ(bytes[(y0 + r) * atlas.width + x0 + col], b.buffer[r * b.pitch + col]) << c;
            }
        }
        covered += b.rows * b.width;
    }
    EXPECT_GT(covered, 0u);
    // The margins stay transparent.
    for (UINT x = 0; x < atlas.width; ++x) EXPECT_EQ(bytes[x], 0) << x;
    FT_Done_Face(reference);
    EXPECT_TRUE(reports().empty());
}

// Red text on black: the glyphs' coverage is the alpha, the colour the
// text's, on both devices; the space draws nothing.
TEST_P(RodaduD3D9TypeFace, TextIsDrawnInItsColourWhereTheGlyphsCover) {
    XBoxTypeFace face(kSans, 24, 100);
    face.refreshEffect();
    const auto draws = frame([&] { face.renderText("H H", 20.0f, 100.0f, 0.5f, kRed); });
    // Both H share the atlas and the colour: one draw of two quads.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].primitiveCount, 4u);
    const std::vector<DWORD> p = pixels();
    const CacheEntry& h = face.glyphEntry(face.glyphIndex('H'), false);
    size_t red = 0, other = 0;
    for (UINT y = 0; y < 240; ++y) {
        for (UINT x = 0; x < 320; ++x) {
            const DWORD v = p[y * 320 + x];
            if (v == 0) continue;
            (v & 0x00ffffu) == 0 ? ++red : ++other;
            // Nothing is drawn above the ascent or left of the pen.
            EXPECT_GE(static_cast<float>(y), 100.0f + h.bearingY - 1.0f);
            EXPECT_GE(static_cast<float>(x), 20.0f);
        }
    }
    EXPECT_GT(red, static_cast<size_t>(h.height * 4));
    EXPECT_EQ(other, 0u);
    EXPECT_TRUE(reports().empty());
}

// A run's glyphs on one atlas with one colour go to the device as one draw, or as few as the atlases the run
// crosses, and the frame is what drawing every glyph on its own gives: plain text, text under a window effect's
// rotation and fading, a face whose glyphs fill several atlases, and marquee text cut at its box. A projective
// effect cannot be folded into the corners: each glyph is still its own draw.
TEST_P(RodaduD3D9TypeFace, ARunIsDrawnInFewerDrawsThanGlyphsWithTheSamePixels) {
    const bool ownStack = EffectParamsStack::getInstance() == nullptr;
    if (ownStack) EffectParamsStack::create();
    struct Stack {
        bool own;
        ~Stack() {
            if (own) EffectParamsStack::destroy();
        }
    } stack{ownStack};
    matrix_t projective;
    projective(0, 3) = 0.0004f;
    const struct {
        const char* name;
        int points;
        matrix_t matrix;
        float alpha;
        int mode;
        bool scrolling;
        bool folded;
    } cases[] = {
        {"plain", 12, matrix_t(), 1.0f, 1, false, true},
        {"rotated and faded", 14, Rodad::FX::rotationAbout(160.0f, 120.0f, 0.0f, 2, 11.0f), 0.6f, 2, false, true},
        {"several atlases", 60, matrix_t(), 1.0f, 1, false, true},
        {"marquee", 16, matrix_t(), 1.0f, 1, true, true},
        {"projective", 12, projective, 1.0f, 1, false, false},
    };
    const Rodad::Core::UTF8String text = "LAP 2/3  1:07.25 Pos 4th gy~@";
    const Rectangle box(30.0f, 10.0f, 250.0f, 200.0f);
    const float colour[4] = {0.9f, 0.7f, 0.2f, 0.85f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XBoxTypeFace face(kSans, c.points, 100);
        face.refreshEffect();
        EffectParamsStack::getInstance()->push();
        EffectParamsStack::getInstance()->top().matrix = c.matrix;
        EffectParamsStack::getInstance()->top().alpha = c.alpha;
        EffectParamsStack::getInstance()->top().mode = c.mode;
        const auto draw = [&] {
            if (c.scrolling) {
                face.renderScrollingText(text, 20.0f, 60.0f, box, 0.25f, colour);
            } else {
                face.renderText(text, 10.0f, 40.0f, 0.0f, colour);
                face.renderText(text, 10.0f, 150.0f, 0.0f, colour);
            }
        };
        face.setGlyphBatching(false);
        const auto single = frame(draw);
        const std::vector<DWORD> expected = pixels();
        face.setGlyphBatching(true);
        const auto batched = frame(draw);
        const std::vector<DWORD> got = pixels();
        EffectParamsStack::getInstance()->pop();
        // Each atlas change along a run costs a draw; the spaces draw nothing.
        size_t changes = 0;
        int atlas = -1;
        for (char code : text.bytes()) {
            if (code == ' ') continue;
            const int index = face.glyphEntry(face.glyphIndex(static_cast<uint32_t>(code)), false).textureIndex_;
            changes += index != atlas;
            atlas = index;
        }
        ASSERT_GT(single.size(), 10u);
        if (c.folded) {
            EXPECT_LT(batched.size(), single.size());
            if (!c.scrolling) {
                EXPECT_EQ(batched.size(), 2 * changes);
            }
            if (changes == 1) {
                EXPECT_LE(batched.size(), 2u);
            }
        } else {
            EXPECT_EQ(batched.size(), single.size());
        }
        if (c.points == 60) {
            EXPECT_GT(face.data().textures_.size(), 1u);
        }
        size_t lit = 0, differ = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            lit += expected[i] != 0;
            differ += got[i] != expected[i];
        }
        EXPECT_GT(lit, 200u);
        EXPECT_EQ(differ, 0u);
        EXPECT_TRUE(reports().empty()) << reports()[0];
    }
}

// A failed shared draw is reported once, the gathered quads go, and the next run draws again.
TEST_P(RodaduD3D9TypeFace, AFailedSharedDrawIsReportedAndTheNextRunDraws) {
    XBoxTypeFace face(kSans, 12, 100);
    face.refreshEffect();
    platform::d3d9::failCalls("DrawPrimitiveUP", E_FAIL);
    const auto failed = frame([&] { face.renderText("ABC", 10.0f, 50.0f, 0.0f, kRed); });
    EXPECT_TRUE(failed.empty());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].rfind("SAFE_FAIL: d3d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST", 0), 0u) << reports()[0];
    reports().clear();
    const auto drawn = frame([&] { face.renderText("ABC", 10.0f, 50.0f, 0.0f, kRed); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].primitiveCount, 6u);
    // The renderer's unit quad is the stream again for the widgets drawn after the text.
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    ASSERT_EQ(device()->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, gui_->quadBuffer());
    EXPECT_EQ(stride, sizeof(Rodad::GuiVertex));
    if (stream) stream->Release();
    EXPECT_TRUE(reports().empty());
}

TEST_P(RodaduD3D9TypeFace, FailedCallsAreReportedAndTheFaceGoesOn) {
    XBoxTypeFace face(kSans, 12, 100);
    face.refreshEffect();
    platform::d3d9::failCalls("DrawPrimitive", E_FAIL);
    const float width = face.textWidth("AB");
    const auto draws = frame([&] {
        const TypeFace::Vector end = face.renderGlyphs("AB", 10.0f, 50.0f);
        EXPECT_FLOAT_EQ(end.first - 10.0f, width);
    });
    EXPECT_EQ(draws.size(), 1u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "SAFE_FAIL: d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)");
    reports().clear();
    platform::d3d9::failCalls("CreateTexture", E_OUTOFMEMORY);
    const TextureInfo info = face.createTexture(16, 20, 96);
    EXPECT_EQ(info.texture_, nullptr);
    EXPECT_EQ(info.width, 512u);
    EXPECT_EQ(info.height, 128u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].rfind("SAFE_FAIL: D3DXCreateTexture(d3d_, ", 0), 0u);
    reports().clear();
    platform::d3d9::failCalls("D3DXLoadSurfaceFromMemory", E_FAIL);
    face.releaseTextures();
    face.preCacheImportantGlyphs();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].rfind("SAFE_VOID: D3DXLoadSurfaceFromMemory(surface, NULL, &destRect", 0), 0u);
    EXPECT_EQ(face.data().glyphs_.size(), 96u);
    // Every failed upload gave the render context back.
    EXPECT_EQ(engine_->getRenderContextDepth(), 0);
}

// Both faces bind a glyph's atlas through the same checks, each under its
// own unit: an index past the atlases throws, a texture never made is said.
TEST_P(RodaduD3D9TypeFace, BothFacesCheckTheAtlasTheyBind) {
    XBoxTypeFace xbox(kSans, 12, 100);
    DXTypeFace dx(kSans, 12, 100);
    xbox.refreshEffect();
    const struct {
        TypeFace* face;
        const char* unit;
    } cases[] = {{&xbox, "fontface/XBoxtypeface"}, {&dx, "fontface/DXtypeface"}};
    for (const auto& c : cases) {
        CacheEntry past;
        past.textureIndex_ = static_cast<int>(c.face->data().textures_.size());
        try {
            c.face->bindGlyphTexture(past);
            ADD_FAILURE() << c.unit << " bound an atlas it does not have";
        } catch (const Rodad::Core::StandardException& e) {
            EXPECT_NE(std::string(e.what()).find("aCacheEntry.textureIndex_ < data_->textures_.size()"),
                      std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.unit), std::string::npos) << e.what();
        }
        reports().clear();
        CacheEntry first;
        c.face->bindGlyphTexture(first);
        EXPECT_TRUE(reports().empty()) << c.unit;
    }
    // A texture the device refused leaves a hole the binding reports.
    platform::d3d9::failCalls("CreateTexture", E_OUTOFMEMORY, 2);
    XBoxTypeFace bare(kSans, 12, 100);
    DXTypeFace dxBare(kSans, 12, 100);
    platform::d3d9::clearFailures();
    for (TypeFace* face : {static_cast<TypeFace*>(&bare), static_cast<TypeFace*>(&dxBare)}) {
        ASSERT_FALSE(face->data().textures_.empty());
        reports().clear();
        face->bindGlyphTexture(CacheEntry());
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0], "SAFE_FAIL: NOT_NULL(tex)");
    }
}

// The race's countdown size: the face's box is wider than a texture, the
// glyphs are not, and the digit is drawn.
TEST_P(RodaduD3D9TypeFace, ALargeFaceDrawsItsGlyphs) {
    XBoxTypeFace face(kSans, 140, 100);
    ASSERT_GT(face.maxGlyphSize().first, 510);
    ASSERT_TRUE(face.hasText());
    face.refreshEffect();
    frame([&] { face.renderText("3", 40.0f, 200.0f, 0.0f, kRed); });
    int red = 0;
    for (DWORD p : pixels()) red += (p & 0xff0000u) > 0x800000u && (p & 0xffffu) == 0;
    EXPECT_GT(red, 2000);
    EXPECT_TRUE(reports().empty()) << reports()[0];
}

// Two atlases of 512 x 512 and 512 x 128 count 327680 bytes; the report
// line carries them with the flags that ask for figures.
TEST_P(RodaduD3D9TypeFace, TextureBytesAndTheMemoryReport) {
    XBoxTypeFace face("no such font.ttf", 12, 100);
    EXPECT_EQ(face.data().face_, nullptr);
    EXPECT_FALSE(face.preCached());
    TextureInfo big = face.createTexture(16, 20, 2000), small = face.createTexture(16, 20, 96);
    EXPECT_EQ(big.height, 512u);
    EXPECT_EQ(small.height, 128u);
    EXPECT_EQ(face.fontInfo().textureBytes, 327680);
    big.texture_->Release();
    small.texture_->Release();
    const struct {
        int flags;
        std::string text;
        int a, b;
    } cases[] = {{0x04 | 0x10 | 0x20, "no such font.ttf 12pt 0 B + cur 327680 B Tex\n", 327680, 0},
                 {0x04, "no such font.ttf 12pt ", 0, 0},
                 {0x08 | 0x10, "no such font.ttf 12pt 0 B\n", 0, 327680},
                 {0x10, "", 0, 0}};
    for (const auto& c : cases) {
        int a = 0, b = 0;
        EXPECT_EQ(face.describeMemory(a, b, c.flags), c.text) << c.flags;
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

TEST_P(RodaduD3D9TypeFace, AScrollStateIsDroppedAtItsSecondTickAndTheTimerStopsAfter) {
    XBoxTypeFace face(kSans, 12, 100);
    face.refreshEffect();
    const Rectangle box(0.0f, 0.0f, 200.0f, 20.0f);  // corners
    frame([&] { face.renderScrollingText("once", 0.0f, 15.0f, box, 0.0f, kRed); });
    frame([&] { face.renderScrollingText("always", 0.0f, 15.0f, box, 0.0f, kRed); });
    EXPECT_TRUE(face.scrollTimer().isRunning());
    EXPECT_FLOAT_EQ(face.scrollTimer().interval(), 0.02f);
    face.scrollTick();  // both lose their flag and a pixel
    EXPECT_FLOAT_EQ(face.scrollStates().at("once").offset, -1.0f);
    face.renderScrollingText("always", 0.0f, 15.0f, box, 0.0f, kRed);
    face.scrollTick();  // "always" comes first and moves; "once" goes
    EXPECT_EQ(face.scrollStates().count("once"), 0u);
    EXPECT_FLOAT_EQ(face.scrollStates().at("always").offset, -2.0f);
    face.scrollTick();  // "always" was not drawn since: it goes
    EXPECT_TRUE(face.scrollStates().empty());
    EXPECT_TRUE(face.scrollTimer().isRunning());
    face.scrollTick();  // nothing scrolls any more
    EXPECT_FALSE(face.scrollTimer().isRunning());
}

// A period wholly left of the box puts the second copy in its place, and
// glyphs are cut at the box's edges, not drawn past them.
TEST_P(RodaduD3D9TypeFace, ScrollingWrapsAndCutsAtTheBox) {
    XBoxTypeFace face(kSans, 24, 100);
    face.refreshEffect();
    const float period = face.textWidth("HHHH   |   ");
    face.renderScrollingText("HHHH", 0.0f, 50.0f, Rectangle(period + 5.0f, 0.0f, period + 15.0f, 60.0f), 0.0f, kRed);
    EXPECT_FLOAT_EQ(face.scrollStates().at("HHHH").offset, period);
    const Rectangle box(100.0f, 0.0f, 160.0f, 100.0f);
    frame([&] { face.renderScrollingText("HHHHHHHHHHHH", 80.0f, 60.0f, box, 0.0f, kRed); });
    const std::vector<DWORD> p = pixels();
    // The cut is measured with the advance, so a cut glyph may reach past
    // the edge by its side bearing; whole glyphs outside are not drawn.
    const CacheEntry& h = face.glyphEntry(face.glyphIndex('H'), false);
    const UINT slack = static_cast<UINT>(h.advanceX - static_cast<float>(h.width)) + 1;
    size_t inside = 0;
    for (UINT y = 0; y < 240; ++y) {
        for (UINT x = 0; x < 320; ++x) {
            if (p[y * 320 + x] == 0) continue;
            EXPECT_GE(x, 100u - slack);
            EXPECT_LE(x, 160u + slack);
            ++inside;
        }
    }
    EXPECT_GT(inside, 100u);
}

TEST_P(RodaduD3D9TypeFace, ThePlainFaceDrawsWithoutScrollingAndThrowsForAMissingFont) {
    {
        DXTypeFace face(kSans, 24, 100);
        EXPECT_TRUE(face.preCached());
        EXPECT_EQ(face.maxTextureSize(), 512u);
        const auto draws = frame([&] {
            face.renderText("HI", 20.0f, 100.0f, 0.0f, kRed);
            face.renderScrollingText("HI", 20.0f, 150.0f, Rectangle(0, 110, 300, 200), 0.0f, kRed);
        });
        EXPECT_EQ(draws.size(), 2u);
        EXPECT_FALSE(face.drawClippedGlyph(face.glyphEntry(face.glyphIndex('H'), false), 0, 0, 5, false));
        int a = 3, b = 4;
        EXPECT_EQ(face.describeMemory(a, b, 0x3c), "");
        EXPECT_EQ(a + b, 7);
    }
    EXPECT_EQ(FreeType::userCount(), 0);
    try {
        DXTypeFace missing("no such font.ttf", 12, 100);
        ADD_FAILURE() << "a missing font must throw";
    } catch (const Rodad::Core::StandardException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion <FT_New_Face(FreeType::library(), aFaceName.c_str(), 0, "
                                             "&data_->face_) == 0> failedfilename: "
                                             "Engine/GUI/RodadU/libs/rodadu/services/fontface/DXtypeface   line: "),
                  std::string::npos)
            << e.what();
    }
    // The library count is back where it was; the record went with the base.
    EXPECT_EQ(FreeType::userCount(), 0);
}

// A font file FreeType cannot read is said in the log: the scrolling face is
// left without text and draws nothing, the plain face throws; neither keeps
// the library.
TEST_P(RodaduD3D9TypeFace, AFontFileThatIsNotAFontIsRefused) {
    TempFolder folder("rodadu_d3d9_fonts");
    folder.write("cut.ttf", std::string("\0\1\0\0\0\x10", 6));
    const std::string file = folder / "cut.ttf";
    LogCapture log;
    {
        XBoxTypeFace face(file, 12, 100);
        EXPECT_FALSE(face.preCached());
        EXPECT_EQ(face.textWidth("abc"), 0.0f);
        const auto draws = frame([&] { face.renderText("abc", 20.0f, 100.0f, 0.0f, kRed); });
        EXPECT_TRUE(draws.empty());
    }
    EXPECT_EQ(log.count("cut.ttf is refused: FreeType cannot read it"), 1u);
    EXPECT_THROW(DXTypeFace(file, 12, 100), Rodad::Core::StandardException);
    EXPECT_EQ(log.count("cut.ttf is refused: FreeType cannot read it"), 2u);
    EXPECT_EQ(FreeType::userCount(), 0);
    EXPECT_TRUE(reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Devices, RodaduD3D9TypeFace,
                         ::testing::Values(platform::d3d9::DeviceKind::Gl, platform::d3d9::DeviceKind::Reference),
                         [](const ::testing::TestParamInfo<platform::d3d9::DeviceKind>& info) {
                             return std::string(info.param == platform::d3d9::DeviceKind::Gl ? "Gl" : "Reference");
                         });

}  // namespace
