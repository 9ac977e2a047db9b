// Effect passes shaded on the reference device: routines found by technique name or by the name a pass declares,
// the fallback to the vertex colour, and the internal effects' techniques drawn on both devices, Mesa compiling
// their GLSL, agreeing within 1/255 away from edges.
#include <gtest/gtest.h>

#include <d3d9.h>
#include <d3d9_platform.h>
#include <d3d9_shading.h>
#include <d3dx9.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"

namespace d3d = platform::d3d9;
namespace fs = std::filesystem;

namespace {

// Both devices in the comparison test use this size, so pixel (x, y) has the same index, y * 128 +
// x, in both images.
constexpr UINT kReferenceShadingWidth = 128;
constexpr UINT kReferenceShadingHeight = 96;
// The comparison test counts a pixel as drawn when the reference image differs from this value
// there.
constexpr DWORD kClearColour = 0xFF203040u;

// The layout is fixed by the declaration in Canvas: position at byte 0, colour at 12, texture
// coordinate at 16, 24 bytes in all. A field added or moved here needs the same change there.
struct ReferenceShadingVertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};

// Shift 0 gives blue, 8 green, 16 red and 24 alpha: 0xFF203040 with shift 8 gives 0x30, which is
// 48. The int result lets callers subtract two channels without wrapping round.
int referenceShadingChannelOf(DWORD pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Compiles the file to a blob and then creates the effect from that blob. A failure at either step
// leaves the result null, which callers must check; a non-null effect is the caller's to release.
ID3DXEffect* loadEffect(IDirect3DDevice9* device, const std::string& path, std::string* log = nullptr) {
    ID3DXEffectCompiler* compiler = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXEffect* effect = nullptr;
    if (SUCCEEDED(D3DXCreateEffectCompilerFromFileA(path.c_str(), nullptr, nullptr, 0, &compiler, &errors))) {
        ID3DXBuffer* blob = nullptr;
        if (SUCCEEDED(compiler->CompileEffect(0, &blob, &errors))) {
            D3DXCreateEffect(device, blob->GetBufferPointer(), blob->GetBufferSize(), nullptr, nullptr, 0, nullptr,
                             &effect, &errors);
            blob->Release();
        }
        compiler->Release();
    }
    // Tested apart from the result, since the compiler may hand back messages even when it
    // succeeds. The text is copied into the log before the buffer that holds it is released.
    if (errors) {
        if (log) *log = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return effect;
}

// The device's objects for drawing Vertex arrays, and its back buffer read back whole.
class Canvas {
public:
    // The device pointer is borrowed without a reference, so a Canvas has to be destroyed before
    // its device.
    explicit Canvas(IDirect3DDevice9* device) : device_(device) {
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        device_->CreateVertexDeclaration(elements, &declaration_);
    }
    ~Canvas() {
        if (buffer_) buffer_->Release();
        if (declaration_) declaration_->Release();
    }
    // A copy would release the same declaration and vertex buffer a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear(float depth = 1.f) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, depth, 0);
    }
    // Draws through every pass of the effect's technique.
    void draw(ID3DXEffect* effect, const char* technique, D3DPRIMITIVETYPE type,
              const std::vector<ReferenceShadingVertex>& vertices, UINT primitives) {
        // The buffer is a member rather than a local so that an assertion returning early from
        // this method leaves it to be released by the next draw or by the destructor.
        if (buffer_) buffer_->Release();
        buffer_ = nullptr;
        // The buffer is sized to fit exactly: a quad of six vertices takes 6 * 24 = 144 bytes.
        const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(ReferenceShadingVertex));
        ASSERT_EQ(device_->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer_, nullptr),
                  D3D_OK);
        void* p = nullptr;
        ASSERT_EQ(buffer_->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, vertices.data(), bytes);
        buffer_->Unlock();
        ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName(technique)), D3D_OK) << technique;
        device_->BeginScene();
        device_->SetVertexDeclaration(declaration_);
        device_->SetStreamSource(0, buffer_, 0, sizeof(ReferenceShadingVertex));
        UINT passes = 0;
        // Effect parameters must be set before this point, because BeginPass sends the values to
        // the device and nothing commits later changes inside the loop.
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        for (UINT pass = 0; pass < passes; ++pass) {
            ASSERT_EQ(effect->BeginPass(pass), D3D_OK);
            EXPECT_EQ(device_->DrawPrimitive(type, 0, primitives), D3D_OK);
            effect->EndPass();
        }
        effect->End();
        device_->EndScene();
    }
    // Returns the rows from top to bottom and each row from left to right. Callers index the
    // result as y * width + x, so the two loops must stay nested this way.
    std::vector<DWORD> pixels() const {
        IDirect3DSurface9* back = nullptr;
        device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        std::vector<DWORD> out;
        for (UINT y = 0; y < desc.Height; ++y) {
            for (UINT x = 0; x < desc.Width; ++x) out.push_back(d3d::surfacePixel(back, x, y));
        }
        // GetBackBuffer added a reference. Without this release the surface would still count as
        // alive after the device is gone.
        back->Release();
        return out;
    }

private:
    IDirect3DDevice9* device_;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    IDirect3DVertexBuffer9* buffer_ = nullptr;
};

// A fresh folder for the effect files a test writes.
class ScratchFolder {
public:
    ScratchFolder() {
        // This must be a writable array and not a pointer to a literal, because mkdtemp replaces
        // the six X characters in place.
        char pattern[] = "/tmp/reference_shading_XXXXXX";
        const char* made = mkdtemp(pattern);
        // When the folder can't be made the path stays empty, and the destructor then removes
        // nothing.
        if (made) path_ = made;
    }
    ~ScratchFolder() {
        // The overload of remove_all that takes an error code reports a failed removal there
        // instead of throwing out of a destructor.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path file = path_ / name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned. Writing the same name again replaces the old text, which
        // the fallback test relies on in its loop.
        std::ofstream(file) << text;
        return file.string();
    }

private:
    fs::path path_;
};

// A routine pair of the test's own: clip-space positions, and the colour of the parameter "Tint".
void tintVertex(const d3d::ShadingInputs&, const float (*attributes)[4], d3d::ShadingVertexOut& out) {
    std::memcpy(out.position, attributes[0], sizeof out.position);
}
bool tintPixel(const d3d::ShadingInputs& in, const float (*)[4], float colour[4]) {
    // Index 0 is the place of "Tint" in the parameter list that SetUp registers with this routine,
    // so changing the order of that list changes what is read here.
    std::memcpy(colour, in.parameter(0), 4 * sizeof(float));
    return true;
}

const char* const kTintRoutines = "ReferenceShadingTestTint";

// The colours tell the paths apart: the fragment shader's own GLSL writes white, the default Tint
// is green, and the tests pass blue vertices. Without withTint the effect declares only "Other",
// which leaves the routines' parameter missing. The passExtra text lands inside the pass, so it
// must be complete statements.
std::string effectText(const std::string& technique, const std::string& passExtra, bool withTint) {
    return std::string(withTint ? "float4 Tint = {0, 1, 0, 1};\n" : "float4 Other = {0, 0, 0, 1};\n") + "technique " +
           technique + " {\n pass P0 {\n  ZEnable = false; CullMode = None;\n" + passExtra +
           "  vertex { layout(location = ATTR_POSITION) in vec3 aPosition; void main() { gl_Position = "
           "vec4(aPosition, 1.0); } }\n"
           "  fragment { out vec4 colour; void main() { colour = vec4(1.0); } }\n }\n}\n";
}

// A quad over the whole target in clip space, in one colour.
std::vector<ReferenceShadingVertex> fullQuad(DWORD colour) {
    // Two triangles sharing the diagonal from bottom left to top right. The depth of 0.5 lies
    // inside the 0 to 1 clip range.
    return {{-1, -1, 0.5f, colour, 0, 1}, {-1, 1, 0.5f, colour, 0, 0}, {1, 1, 0.5f, colour, 1, 0},
            {-1, -1, 0.5f, colour, 0, 1}, {1, 1, 0.5f, colour, 1, 0},  {1, -1, 0.5f, colour, 1, 1}};
}

class ReferenceShadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the device exists, so that TearDown can require the count to return to
        // exactly this number.
        baseline_ = d3d::liveObjectCount();
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        d3d::clearFailures();
        d3d::ShadingRoutines routines;
        routines.vertex = tintVertex;
        routines.pixel = tintPixel;
        routines.parameters = {"Tint"};
        // The routines must be registered before a test draws with them, and TearDown takes them
        // out again so that the name doesn't stay bound for other tests.
        ASSERT_TRUE(d3d::registerShading(kTintRoutines, routines));
        target_.emplace("ReferenceShadingTestClass", kReferenceShadingWidth, kReferenceShadingHeight);
        ASSERT_NE(target_->device(), nullptr);
        // The tests below are about the reference device's shading, so a device of another kind
        // stops the test here.
        ASSERT_EQ(d3d::deviceKind(target_->device()), d3d::DeviceKind::Reference);
        canvas_.emplace(target_->device());
    }
    void TearDown() override {
        // The canvas goes first because it releases objects made by the device and holds only a
        // borrowed pointer to it. The live count is compared once both are gone.
        canvas_.reset();
        target_.reset();
        d3d::unregisterShading(kTintRoutines);
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }
    DWORD centre() const {
        // Row 48, column 64, which is index 48 * 128 + 64 = 6208. The full quad covers it
        // whichever triangle it falls in.
        return canvas_->pixels()[(kReferenceShadingHeight / 2) * kReferenceShadingWidth + kReferenceShadingWidth / 2];
    }

    size_t baseline_ = 0;
    ScratchFolder scratch_;
    // Optional, so that TearDown can destroy the device before counting live objects; a plain
    // member would live until after that check.
    std::optional<TestDevice> target_;
    std::optional<Canvas> canvas_;
};

}  // namespace

// Draws twice with the same blue vertices: first with the default Tint, then after setting it to
// red. The second result shows that the routine reads the current parameter value and not one kept
// from the first draw.
TEST_F(ReferenceShadingTest, APassShadesThroughTheRoutinesOfItsTechniquesNameWithTheCommittedRegisters) {
    ID3DXEffect* effect = loadEffect(target_->device(), scratch_.write("tint.fx", effectText(kTintRoutines, "", true)));
    ASSERT_NE(effect, nullptr);
    canvas_->clear();
    canvas_->draw(effect, kTintRoutines, D3DPT_TRIANGLELIST, fullQuad(0xFF0000FFu), 2);
    EXPECT_EQ(centre(), 0xFF00FF00u) << "the default of Tint, not the vertex colour";
    const D3DXVECTOR4 red(1, 0, 0, 1);
    ASSERT_EQ(effect->SetVector(effect->GetParameterByName(nullptr, "Tint"), &red), D3D_OK);
    // There is no clear in between, since the quad covers the whole target and replaces the green
    // of the first draw.
    canvas_->draw(effect, kTintRoutines, D3DPT_TRIANGLELIST, fullQuad(0xFF0000FFu), 2);
    EXPECT_EQ(centre(), 0xFFFF0000u);
    effect->Release();
}

// No routines are registered as "Unrelated", so green can only come from the ReferenceShading line
// inside the pass.
TEST_F(ReferenceShadingTest, APassMayNameItsRoutinesWhateverItsTechniqueIsCalled) {
    const std::string text =
        effectText("Unrelated", std::string("  ReferenceShading = ") + kTintRoutines + ";\n", true);
    ID3DXEffect* effect = loadEffect(target_->device(), scratch_.write("named.fx", text));
    ASSERT_NE(effect, nullptr);
    canvas_->clear();
    canvas_->draw(effect, "Unrelated", D3DPT_TRIANGLELIST, fullQuad(0xFF0000FFu), 2);
    EXPECT_EQ(centre(), 0xFF00FF00u);
    effect->Release();
}

TEST_F(ReferenceShadingTest, WithoutUsableRoutinesAPassDrawsItsVertexColourAndSaysSoOnce) {
    struct Case {
        const char* name;
        std::string text;
        const char* technique;
        const char* logged;
    };
    // In the first case no routines have the technique's name. In the second they are found, but
    // the effect lacks the parameter they read. Both must end in the blue of the vertices.
    const Case cases[] = {
        {"no routines of the name", effectText("NothingBound", "", true), "NothingBound",
         "no reference shading is bound to \"NothingBound\""},
        {"a parameter the routines read is missing", effectText(kTintRoutines, "", false), kTintRoutines,
         "reads the parameter \"Tint\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3DXEffect* effect = loadEffect(target_->device(), scratch_.write("fallback.fx", c.text));
        ASSERT_NE(effect, nullptr);
        // Capturing starts after the effect is loaded, so the log holds only what the two draws
        // write.
        testing::internal::CaptureStderr();
        canvas_->clear();
        canvas_->draw(effect, c.technique, D3DPT_TRIANGLELIST, fullQuad(0xFF0000FFu), 2);
        // The second, identical draw is what tests that the message isn't repeated.
        canvas_->draw(effect, c.technique, D3DPT_TRIANGLELIST, fullQuad(0xFF0000FFu), 2);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(centre(), 0xFF0000FFu);
        const size_t first = log.find(c.logged);
        EXPECT_NE(first, std::string::npos) << log;
        // Searching again from one character past the first hit finds any second copy of the
        // message.
        EXPECT_EQ(log.find(c.logged, first + 1), std::string::npos) << "logged once: " << log;
        effect->Release();
    }
}

TEST_F(ReferenceShadingTest, IncompleteRoutinesAreRefusedAndAPassEndedGoesBackToTheColourPath) {
    // Starts with a vertex routine alone and is then completed step by step, so that each refusal
    // has a single cause.
    d3d::ShadingRoutines incomplete;
    incomplete.vertex = tintVertex;
    EXPECT_FALSE(d3d::registerShading("ReferenceShadingTestIncomplete", incomplete));
    incomplete.pixel = tintPixel;
    // The pixel routine is now present, which leaves the varying count, one above the limit, as
    // the only reason to refuse.
    incomplete.varyingCount = d3d::kShadingVaryings + 1;
    EXPECT_FALSE(d3d::registerShading("ReferenceShadingTestIncomplete", incomplete));
    // A refused registration must leave nothing behind under its name.
    EXPECT_EQ(d3d::findShading("ReferenceShadingTestIncomplete"), nullptr);
    EXPECT_NE(d3d::findShading("BatcherColourAA"), nullptr)
        << "the internal effects' routines are bound from the start";

    // A binding whose slots do not match its routines is refused.
    d3d::ShadingBinding mismatched;
    // The routines read one parameter, but the binding's register list is still empty.
    mismatched.routines = d3d::findShading(kTintRoutines);
    EXPECT_EQ(d3d::setReferenceShading(target_->device(), &mismatched), D3DERR_INVALIDCALL);
    // The one parameter now has a register entry and the binding is still refused, so filling the
    // list isn't enough to make it valid.
    mismatched.registers = {300};
    mismatched.stages = {-1};
    EXPECT_EQ(d3d::setReferenceShading(target_->device(), &mismatched), D3DERR_INVALIDCALL);
    // After the effect's pass has ended, a plain draw takes the vertex colour again.
    ID3DXEffect* effect = loadEffect(target_->device(), scratch_.write("tint.fx", effectText(kTintRoutines, "", true)));
    ASSERT_NE(effect, nullptr);
    canvas_->clear();
    canvas_->draw(effect, kTintRoutines, D3DPT_TRIANGLELIST, fullQuad(0xFF0000FFu), 2);
    ASSERT_EQ(centre(), 0xFF00FF00u);
    effect->Release();
}

namespace {

// The effects are read from the source tree at run time, so the comparison test needs that tree in
// place beside the test sources.
fs::path shaderFolder() { return fs::path(TARVISK_TEST_SOURCE_DIR) / "../../Korvane/media/shader"; }

// A 16 x 16 texture of gentle gradients, alpha included, with a few fully transparent texels for the masked blits.
IDirect3DTexture9* gradientTexture(IDirect3DDevice9* device) {
    // Returns null when creation fails; otherwise the caller releases the texture. Dynamic usage
    // is needed because a default-pool texture can't be locked without it.
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 16; ++y) {
        // Rows are stepped by the pitch, in bytes, because the driver may pad a row beyond its 16
        // * 4 = 64 bytes of texels.
        auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 16; ++x) {
            // Alpha runs from 150 at the left to 240 at the right. Column 3 is fully transparent
            // in rows 9 to 15, which makes seven such texels.
            const DWORD alpha = (x == 3 && y > 8) ? 0u : static_cast<DWORD>(150 + 6 * x);
            // Colour channels change by at most 12 between neighbouring texels, below the jump of
            // 24 that the comparison test treats as an edge, so the gradient itself isn't excused
            // as edges. All values stay within 50 to 220 for blue and 40 to 220 for the others.
            row[x] = D3DCOLOR_ARGB(alpha, 40 + 12 * x, 60 + 10 * y, 200 - 5 * (x + y));
        }
    }
    texture->UnlockRect(0);
    return texture;
}

D3DXMATRIX perspectiveView() {
    const D3DXVECTOR3 eye(0.3f, 0.4f, -3.f), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, projection, both;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3.f,
                               static_cast<float>(kReferenceShadingWidth) / kReferenceShadingHeight, 0.5f, 10.f);
    // D3DX multiplies row vectors from the left, so the view comes first and the projection
    // second.
    D3DXMatrixMultiply(&both, &view, &projection);
    return both;
}

D3DXMATRIX pixelView() {
    D3DXMATRIX m;
    // Maps pixel coordinates to clip space with y pointing down: (0, 0) becomes (-1, 1), (64, 48)
    // becomes (0, 0) and (128, 96) becomes (1, -1).
    D3DXMatrixOrthoOffCenterLH(&m, 0, static_cast<float>(kReferenceShadingWidth),
                               static_cast<float>(kReferenceShadingHeight), 0, 0, 1);
    return m;
}

// A quad tilted away from the camera, with colours and texture coordinates that vary across it.
std::vector<ReferenceShadingVertex> tiltedQuad() {
    // The corners go bottom left, top left, top right, bottom right, and the list repeats a and c
    // for the second triangle. Each corner has its own depth, so interpolation across the quad has
    // to be perspective correct to agree.
    const ReferenceShadingVertex a{-1.2f, -0.9f, -0.6f, 0xC0FF4020u, 0, 1}, b{-1.f, 0.9f, 0.8f, 0xFF20C040u, 0, 0};
    const ReferenceShadingVertex c{1.1f, 0.8f, 0.7f, 0x804080FFu, 1, 0}, d{1.2f, -0.8f, -0.5f, 0xE0E0E0E0u, 1, 1};
    return {a, b, c, a, c, d};
}

// The caller picks the direction of y: with pixelView top is the smaller value, while the
// PlainTextured case passes 0.5 as top and -0.5 as bottom.
std::vector<ReferenceShadingVertex> pixelQuad(float left, float top, float right, float bottom) {
    const ReferenceShadingVertex a{left, bottom, 0, 0xFFFFFFFFu, 0, 1}, b{left, top, 0, 0xFFFFFFFFu, 0, 0};
    const ReferenceShadingVertex c{right, top, 0, 0xFFFFFFFFu, 1, 0}, d{right, bottom, 0, 0xFFFFFFFFu, 1, 1};
    return {a, b, c, a, c, d};
}

std::vector<ReferenceShadingVertex> unitCube() {
    std::vector<ReferenceShadingVertex> out;
    // Each face as two triangles, corners of the unit cube.
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}};
    for (const auto& f : faces) {
        // Turns each four-cornered face into triangles 0-1-2 and 0-2-3, giving 6 * 6 = 36 vertices
        // for the cube.
        for (int k : {0, 1, 2, 0, 2, 3}) {
            out.push_back({static_cast<float>(f[k][0]), static_cast<float>(f[k][1]), static_cast<float>(f[k][2]),
                           0xFFFFFFFFu, 0, 0});
        }
    }
    return out;
}

std::vector<ReferenceShadingVertex> clipQuad() {
    // Leaves a margin of the clear colour: the quad spans 0.8 of the width and 0.7 of the height,
    // about 102 by 67 pixels, so its outline is compared too.
    const ReferenceShadingVertex a{-0.8f, -0.7f, 0, 0xFFFFFFFFu, 0, 1}, b{-0.8f, 0.7f, 0, 0xFFFFFFFFu, 0, 0};
    const ReferenceShadingVertex c{0.8f, 0.7f, 0, 0xFFFFFFFFu, 1, 0}, d{0.8f, -0.7f, 0, 0xFFFFFFFFu, 1, 1};
    return {a, b, c, a, c, d};
}

// Built anew for each device, as a texture can be used only with the device that created it.
struct Resources {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DTexture9* depthTexture = nullptr;
};

struct TechniqueCase {
    const char* file;
    const char* technique;
    // A function rather than stored values, because it runs once per device, on that device's own
    // effect and textures.
    std::function<void(ID3DXEffect*, const Resources&)> parameters;
    std::vector<ReferenceShadingVertex> vertices;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    // Depth the buffer is cleared to before drawing. WireframeZInverted is the one case that asks
    // for 0 instead.
    float clearDepth = 1.f;
};

void setMatrix(ID3DXEffect* e, const char* name, const D3DXMATRIX& m) {
    // The setters don't check the result, so a name the effect doesn't declare passes quietly
    // here. A misspelt name would leave both devices on the same default.
    e->SetMatrix(e->GetParameterByName(nullptr, name), &m);
}
void setVector(ID3DXEffect* e, const char* name, float x, float y, float z, float w) {
    const D3DXVECTOR4 v(x, y, z, w);
    e->SetVector(e->GetParameterByName(nullptr, name), &v);
}
void setFloat(ID3DXEffect* e, const char* name, float value) {
    e->SetFloat(e->GetParameterByName(nullptr, name), value);
}
void setTexture(ID3DXEffect* e, const char* name, IDirect3DBaseTexture9* t) {
    e->SetTexture(e->GetParameterByName(nullptr, name), t);
}

std::vector<TechniqueCase> techniqueCases() {
    const auto perspective = [](ID3DXEffect* e, const Resources&) {
        setMatrix(e, "ModelViewProjectionMatrix", perspectiveView());
        setVector(e, "DiffuseColor", 0.9f, 0.7f, 1.f, 0.8f);
    };
    // Across a 2-D quad the feather runs from one long edge to the other; the texture coordinate is scaled
    // about its centre to make the core narrower.
    const auto colourAA = [](ID3DXEffect* e, const Resources& r) {
        setMatrix(e, "ModelViewProjectionMatrix", pixelView());
        D3DXMATRIX transform;
        D3DXMatrixIdentity(&transform);
        // With row vectors v becomes 1.2 * v - 0.1: the centre 0.5 stays at 0.5, while 0 goes to
        // -0.1 and 1 to 1.1.
        transform._22 = 1.2f;
        transform._42 = -0.1f;
        setMatrix(e, "gTexTrans", transform);
        setVector(e, "gColorMul", 1.f, 0.8f, 0.6f, 1.f);
        setVector(e, "gColorAdd", 0.1f, 0.f, 0.05f, 0.f);
        setFloat(e, "gZ", 0.5f);
        // The texture is offered under both names since this function serves effects from two
        // different files.
        setTexture(e, "tex0", r.texture);
        setTexture(e, "gTex0", r.texture);
    };
    const auto blit = [](ID3DXEffect* e, const Resources& r) {
        // Chosen so that no pixel centre samples exactly on a texel boundary.
        setVector(e, "ViewportRegion", 0.1037f, 0.2031f, 0.7913f, 0.6021f);
        setTexture(e, "screentex", r.texture);
        setTexture(e, "depthtex", r.depthTexture);
    };
    const std::vector<ReferenceShadingVertex> aaQuad = pixelQuad(10.5f, 20.25f, 117.25f, 70.75f);
    std::vector<ReferenceShadingVertex> wires;
    for (const ReferenceShadingVertex& v : tiltedQuad()) wires.push_back(v);
    std::vector<TechniqueCase> cases = {
        {"dx9/Primitives.hlsl_fx", "WireframeNoZ", perspective, tiltedQuad()},
        {"dx9/Primitives.hlsl_fx", "WireframeZInverted", perspective, tiltedQuad(), D3DPT_TRIANGLELIST, 0.f},
        {"dx9/Primitives.hlsl_fx", "SolidTransparentColor", perspective, tiltedQuad()},
        {"dx9/Primitives.hlsl_fx", "Wireframe2D", perspective, tiltedQuad()},
        {"dx9/Primitives.hlsl_fx", "Sprite2D",
         [](ID3DXEffect* e, const Resources& r) {
             setMatrix(e, "ModelViewProjectionMatrix", perspectiveView());
             setVector(e, "gColorMul", 1.f, 0.9f, 0.8f, 0.9f);
             setTexture(e, "tex0", r.texture);
         },
         tiltedQuad()},
        {"dx9/Primitives.hlsl_fx", "colTechAA", colourAA, aaQuad},
        {"dx9/Primitives.hlsl_fx", "ScaledUnitBox",
         [](ID3DXEffect* e, const Resources&) {
             setMatrix(e, "ModelViewProjectionMatrix", perspectiveView());
             setVector(e, "BoundMinPos", -0.8f, -0.6f, -0.5f, 0.f);
             setVector(e, "BoundMaxPos", 0.7f, 0.5f, 0.6f, 0.f);
             setVector(e, "DiffuseColor", 0.2f, 0.9f, 0.4f, 0.5f);
         },
         unitCube()},
        {"abstracted_shader/dx9/Primitives.hlsl_fx", "PlainTextured",
         [](ID3DXEffect* e, const Resources& r) {
             setMatrix(e, "ModelViewProjectionMatrix", perspectiveView());
             setVector(e, "PlaneCenter", 0.1f, -0.1f, 0.3f, 0.f);
             setVector(e, "PlaneSize", 1.6f, 1.2f, 1.f, 0.f);
             setTexture(e, "tex0", r.texture);
         },
         pixelQuad(-0.5f, 0.5f, 0.5f, -0.5f)},
        {"dx9/PostEffectNormal.hlsl_fx", "FullQuadBlit", blit, clipQuad()},
        {"dx9/PostEffectNormal.hlsl_fx", "FullQuadBlitLin", blit, clipQuad()},
        {"dx9/PostEffectNormal.hlsl_fx", "FullQuadBlitMasked", blit, clipQuad()},
        {"dx9/PostEffectNormal.hlsl_fx", "FullQuadBlitLinMasked", blit, clipQuad()},
        {"dx9/PostEffectNormal.hlsl_fx", "FullQuadBlitDepth", blit, clipQuad()},
        {"dx9/rodadu.fx", "colTechAA",
         [colourAA](ID3DXEffect* e, const Resources& r) {
             // The shared lambda is captured by value because this one is stored in the returned
             // cases and runs after the local variable is gone.
             colourAA(e, r);
             setFloat(e, "gMagFilter", 1.f);
         },
         aaQuad},
        {"dx9/rodadu.fx", "colTechAA",
         [colourAA](ID3DXEffect* e, const Resources& r) {
             colourAA(e, r);
             setFloat(e, "gMagFilter", 0.f);
         },
         aaQuad},
        {"dx9/rodadu.fx", "blitTech",
         [](ID3DXEffect* e, const Resources& r) {
             setMatrix(e, "ModelViewProjectionMatrix", pixelView());
             setVector(e, "gColorMul", 0.9f, 1.f, 0.7f, 0.8f);
             setVector(e, "gColorAdd", 0.05f, 0.f, 0.1f, 0.f);
             setFloat(e, "gMagFilter", 1.f);
             setTexture(e, "gTex0", r.texture);
         },
         pixelQuad(8.5f, 6.5f, 100.5f, 90.5f)},
    };
    // The wireframe techniques also draw lines.
    cases.push_back({"dx9/Primitives.hlsl_fx", "WireframeNoZ", perspective, wires, D3DPT_LINELIST});
    return cases;
}

// Whether the case samples a texture through a linear filter and blends the result.
bool textured(const TechniqueCase& c) {
    // Made a std::string so that the comparisons below look at the characters and not at pointers.
    // A match lets the comparison accept a limited number of pixels that are 2/255 apart.
    const std::string t = c.technique;
    return t == "Sprite2D" || t == "colTechAA" || t == "PlainTextured" || t == "blitTech" ||
           t == "FullQuadBlitLinMasked";
}

// What one device draws of a case.
std::vector<DWORD> drawCase(IDirect3DDevice9* device, const TechniqueCase& c, std::string* failure) {
    Canvas canvas(device);
    Resources r;
    r.texture = gradientTexture(device);
    // A depth texture cleared to a known depth for the depth blit.
    IDirect3DSurface9* depthSurface = nullptr;
    IDirect3DSurface9* autoDepth = nullptr;
    if (SUCCEEDED(device->CreateTexture(kReferenceShadingWidth, kReferenceShadingHeight, 1, D3DUSAGE_DEPTHSTENCIL,
                                        D3DFMT_D24S8, D3DPOOL_DEFAULT, &r.depthTexture, nullptr))) {
        r.depthTexture->GetSurfaceLevel(0, &depthSurface);
        // The device's own depth surface is fetched first because Clear acts only on the surface
        // that is bound. This call adds a reference, released below once the surface is bound
        // again.
        device->GetDepthStencilSurface(&autoDepth);
        device->SetDepthStencilSurface(depthSurface);
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
        // Must come before the case is drawn; otherwise the depth texture would be the depth
        // target while the depth blit samples it.
        device->SetDepthStencilSurface(autoDepth);
        autoDepth->Release();
        depthSurface->Release();
    }
    std::vector<DWORD> pixels;
    // When loading fails the pixels stay empty and the message is in failure; the caller tells
    // failure by that empty result. The textures are still released below.
    ID3DXEffect* effect = loadEffect(device, (shaderFolder() / c.file).string(), failure);
    if (effect) {
        c.parameters(effect, r);
        canvas.clear(c.clearDepth);
        // The primitive count follows from the vertices: a quad's 6 give 2 triangles or 3 lines,
        // and the cube's 36 give 12 triangles.
        canvas.draw(effect, c.technique, c.type, c.vertices,
                    static_cast<UINT>(c.type == D3DPT_LINELIST ? c.vertices.size() / 2 : c.vertices.size() / 3));
        pixels = canvas.pixels();
        effect->Release();
    }
    // A device keeps a reference to each bound texture, so both stages are emptied to let the
    // releases below free the textures and to keep them out of the next case.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    if (r.texture) r.texture->Release();
    if (r.depthTexture) r.depthTexture->Release();
    return pixels;
}

}  // namespace

TEST(InternalTechniquesOnBothDevices, AgreeWithin1Of255AwayFromEdges) {
    d3d::setAdapterConfig(d3d::defaultAdapterConfig());
    d3d::clearFailures();
    std::optional<TestDevice> reference;
    reference.emplace("InternalTechniquesReference", kReferenceShadingWidth, kReferenceShadingHeight);
    // The kind applies to devices created afterwards. It is set back to Reference right after the
    // second device is made, before any assertion or skip can leave the test, because the fixture
    // above expects Reference.
    d3d::setDeviceKind(d3d::DeviceKind::Gl);
    std::optional<TestDevice> gl;
    gl.emplace("InternalTechniquesGl", kReferenceShadingWidth, kReferenceShadingHeight);
    d3d::setDeviceKind(d3d::DeviceKind::Reference);
    ASSERT_NE(reference->device(), nullptr);
    ASSERT_NE(gl->device(), nullptr);
    ASSERT_EQ(d3d::deviceKind(reference->device()), d3d::DeviceKind::Reference);
    // Asking for GL doesn't guarantee it, so the kind is read back, and without GL the test is
    // skipped rather than failed.
    if (d3d::deviceKind(gl->device()) != d3d::DeviceKind::Gl) GTEST_SKIP() << "no GL: " << d3d::glStartFailure();

    int totalEdgeDifferences = 0, totalEdgePixels = 0, totalNearMisses = 0;
    for (const TechniqueCase& c : techniqueCases()) {
        SCOPED_TRACE(std::string(c.file) + " " + c.technique + (c.type == D3DPT_LINELIST ? " (lines)" : ""));
        std::string failure;
        const std::vector<DWORD> expected = drawCase(reference->device(), c, &failure);
        ASSERT_FALSE(expected.empty()) << failure;
        const std::vector<DWORD> actual = drawCase(gl->device(), c, &failure);
        ASSERT_EQ(actual.size(), expected.size()) << failure;
        // One channel is enough, and the limit itself doesn't count: 100 against 124 is no jump,
        // 100 against 125 is.
        auto jumps = [](DWORD a, DWORD b) {
            for (int shift = 0; shift < 32; shift += 8) {
                if (std::abs(referenceShadingChannelOf(a, shift) - referenceShadingChannelOf(b, shift)) > 24)
                    return true;
            }
            return false;
        };
        // An edge pixel is one whose neighbourhood jumps in either image: a primitive's edge, or a texel's.
        auto isEdge = [&](int x, int y) {
            for (const std::vector<DWORD>* image : {&expected, &actual}) {
                const DWORD centre = (*image)[static_cast<size_t>(y) * kReferenceShadingWidth + x];
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        // Neighbours outside the image are passed over, so a corner pixel is
                        // compared with its three real neighbours only.
                        if (nx < 0 || ny < 0 || nx >= static_cast<int>(kReferenceShadingWidth) ||
                            ny >= static_cast<int>(kReferenceShadingHeight))
                            continue;
                        if (jumps(centre, (*image)[static_cast<size_t>(ny) * kReferenceShadingWidth + nx])) return true;
                    }
                }
            }
            return false;
        };
        int interior = 0, drawn = 0, edgePixels = 0, edgeDifferences = 0, nearMisses = 0;
        for (int y = 0; y < static_cast<int>(kReferenceShadingHeight); ++y) {
            for (int x = 0; x < static_cast<int>(kReferenceShadingWidth); ++x) {
                const DWORD e = expected[static_cast<size_t>(y) * kReferenceShadingWidth + x];
                const DWORD a = actual[static_cast<size_t>(y) * kReferenceShadingWidth + x];
                // A drawn pixel that happens to equal the clear colour isn't counted, so this is a
                // lower bound on the area covered.
                if (e != kClearColour) ++drawn;
                int worst = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(
                        worst, std::abs(referenceShadingChannelOf(e, shift) - referenceShadingChannelOf(a, shift)));
                // Worked out before the early continue so that edgePixels counts every edge pixel,
                // including those that agree; the bound on edge differences is a share of that
                // total.
                const bool edge = isEdge(x, y);
                edgePixels += edge ? 1 : 0;
                if (worst <= 1) continue;
                if (edge) {
                    ++edgeDifferences;
                } else if (worst == 2 && textured(c)) {
                    // The GPU's filtering and blending run in fixed point: a filtered texel blended over the
                    // target may land one step further off than either alone.
                    ++nearMisses;
                } else if (++interior <= 5) {
                    // Only the first five are printed for a case, but counting goes on and the
                    // check after the loops reports the full number.
                    ADD_FAILURE() << "pixel " << x << "," << y << ": reference " << std::hex << e << ", GL " << a;
                }
            }
        }
        EXPECT_EQ(interior, 0);
        // Allows one drawn pixel in fifty, rounded down: 6800 drawn pixels permit 136 near misses.
        EXPECT_LE(nearMisses, drawn / 50) << nearMisses << " of " << drawn << " pixels 2/255 apart";
        totalNearMisses += nearMisses;
        // Two blank images would agree perfectly, so a case must also cover a minimum number of
        // pixels to pass.
        EXPECT_GT(drawn, c.type == D3DPT_LINELIST ? 100 : 1000) << "the case draws something";
        // Lines follow each device's own aliased rule, so their pixels may differ more than triangle edges.
        const int bound = c.type == D3DPT_LINELIST ? edgePixels / 3 : edgePixels / 20 + 4;
        EXPECT_LE(edgeDifferences, bound) << edgeDifferences << " of " << edgePixels << " edge pixels differ";
        totalEdgeDifferences += edgeDifferences;
        totalEdgePixels += edgePixels;
    }
    // The totals over all cases go into the test report, where a slow drift shows even while each
    // case stays within its bound.
    RecordProperty("edgePixels", totalEdgePixels);
    RecordProperty("edgeDifferences", totalEdgeDifferences);
    RecordProperty("nearMisses", totalNearMisses);
    gl.reset();
    reference.reset();
}
