/*
 * Draws the GUI's shapes and images with Direct3D 9 from one unit quad, which a matrix stretches
 * and moves into place for each primitive. The constructor loads the effect and makes the quad;
 * beginRender binds both and opens the pass, and the draw calls before endRender set parameters,
 * commit them and draw. Shapes put their colour in the added term, images put the tint of the
 * current effect parameters in the multiplied one. Lines do not use the quad: they go through the
 * engine's line object with a packed colour, so setColor keeps the colour in two forms.
 */
#include "rodadu_d3d9/XBoxRenderer.h"

#include <cstring>

#include "Renderer/RenderCheck.h"
#include "RendererDX9/D3DEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "rodadu/Image.h"
#include "rodadu/fx/Effect.h"
#include "rodadu_d3d9/GuiFail.h"

namespace Rodad {
namespace {

const char kEffectFile[] = "media:/shader/rodadu.fx";

// The effect of the renderer constructed last. It is not owned here: the renderer deletes it and
// clears this pointer if it still refers to it.
GuiEffect* gGuiEffect = nullptr;

// E_UNEXPECTED.
constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x8000FFFFu);

// Position x, y, z, w, then texture u, v, with v running against y. The first four corners make
// the fan of two triangles and the four points; the fifth repeats the first so that a strip of
// four lines closes the outline.
const GuiVertex kQuad[5] = {
    {0, 0, 0, 1, 0, 1}, {1, 0, 0, 1, 1, 1}, {1, 1, 0, 1, 1, 0}, {0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 1}};

// The neutral factor for drawRectangle: the current colour comes through unchanged.
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Holds the engine renderer's render context for a scope.
class RenderContextScope {
public:
    // With no engine or no renderer nothing is taken, and the destructor then releases nothing.
    RenderContextScope(CD3DEngine* engine, const char* label) : renderer_(engine ? engine->getRenderer() : nullptr) {
        if (renderer_) renderer_->getRenderContext(label);
    }
    ~RenderContextScope() {
        if (renderer_) renderer_->releaseRenderContext();
    }
    // A copy would release the same context a second time.
    RenderContextScope(const RenderContextScope&) = delete;
    RenderContextScope& operator=(const RenderContextScope&) = delete;

private:
    AbstractRenderer* renderer_;
};

}  // namespace

GuiEffect::GuiEffect() { D3DXMatrixIdentity(&proj_); }

// Gives up before changing a member if any link is absent: the engine, its renderer, a shader
// access of the expected type or the compiled effect. The handle then stays as it was, and the
// drawing methods take a null one as a sign to do nothing.
HRESULT GuiEffect::load(CD3DEngine* engine) {
    RendererXBox* renderer = engine ? engine->getRenderer() : nullptr;
    auto* shaders = renderer ? dynamic_cast<ShaderAccessXBox*>(renderer->getShaderAccess()) : nullptr;
    ID3DXEffect* effect = shaders ? shaders->getEffects().compileFXFile(kEffectFile, ShaderMacros()) : nullptr;
    if (!effect) return kUnexpected;
    dx_effect_handle_ = effect;
    D3DXMatrixIdentity(&proj_);
    // Looked up once by name and kept, so that drawing does not search for names on each call.
    hTech_ = effect->GetTechniqueByName("texTech");
    hWVP_ = effect->GetParameterByName(nullptr, "ModelViewProjectionMatrix");
    hZ_ = effect->GetParameterByName(nullptr, "gZ");
    hTex0_ = effect->GetParameterByName(nullptr, "gTex0");
    hTexTrans_ = effect->GetParameterByName(nullptr, "gTexTrans");
    hColorMul_ = effect->GetParameterByName(nullptr, "gColorMul");
    hColorAdd_ = effect->GetParameterByName(nullptr, "gColorAdd");
    hMagFilter_ = effect->GetParameterByName(nullptr, "gMagFilter");
    loaded = true;
    return S_OK;
}

void GuiEffect::unload() {
    loaded = false;
    // Only forgets the pointer. load added no reference of its own, so there is none to release
    // here.
    dx_effect_handle_ = nullptr;
}

GuiEffect* GuiEffect::current() { return gGuiEffect; }

void GuiEffect::setCurrent(GuiEffect* effect) { gGuiEffect = effect; }

void XBoxRenderer::report(const char* text, int line) const {
    reportRenderCheck(text, source_, line, RENDER_BUILD_STAMP);
}

XBoxRenderer::XBoxRenderer(const char* source) : source_(source) {
    d3dEng_ = CD3DEngine::getInstance();
    if (!d3dEng_) report("HR: NOT_NULL(d3dEng_)", __LINE__);
    dx_effect_ = new GuiEffect();
    GuiEffect::setCurrent(dx_effect_);
    dx_effect_->load(d3dEng_);
    // A copy taken once, after the load. It stays null if the load failed, which is what the
    // drawing methods test.
    dx_effect_handle_ = dx_effect_->dx_effect_handle_;
    d3d_ = main_d3d_dev_;
    if (!d3d_) return;
    // The unit quad every primitive is drawn from.
    void* bytes = nullptr;
    // The lock is tried only if the buffer was made, and a failure of either ends in the one
    // report below.
    if (SUCCEEDED(d3d_->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &quad_, nullptr)) &&
        SUCCEEDED(quad_->Lock(0, 0, &bytes, 0))) {
        std::memcpy(bytes, kQuad, sizeof kQuad);
        quad_->Unlock();
    } else {
        report("HR: d3d_->CreateVertexBuffer(rodad_fx_vb_)", __LINE__);
    }
    // Must agree with the layout of kQuad: four floats of position take 16 bytes, so the texture
    // coordinate starts at offset 16.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    HR(d3d_->CreateVertexDeclaration(elements, &pos4tex0_vtx_decl_));
}

XBoxRenderer::~XBoxRenderer() {
    if (quad_) quad_->Release();
    if (pos4tex0_vtx_decl_) pos4tex0_vtx_decl_->Release();
    dx_effect_->unload();
    // A renderer made later may have put its own effect here, and that one must remain.
    if (GuiEffect::current() == dx_effect_) GuiEffect::setCurrent(nullptr);
    delete dx_effect_;
}

void XBoxRenderer::beginRender() {
    if (!dx_effect_handle_ || !d3d_) return;
    computeProjection();
    // Rectangles and images wind in opposite directions, since drawImage mirrors the quad
    // vertically, so culling on either side would make one of them vanish.
    d3d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    GUI_FAIL(d3d_->SetVertexDeclaration(pos4tex0_vtx_decl_), "d3d_->SetVertexDeclaration(d3dEng_->pos4tex0_vtx_decl_)");
    GUI_FAIL(d3d_->SetStreamSource(0, quad_, 0, sizeof(GuiVertex)),
             "d3d_->SetStreamSource(0, d3dEng_->rodad_fx_vb_, 0, sizeof (CD3DEngine::VERTEX))");
    GUI_FAIL(dx_effect_handle_->SetTechnique(dx_effect_->hTech_),
             "dx_effect_handle_->SetTechnique(dx_effect_->hTech_)");
    UINT passes = 0;
    dx_effect_handle_->Begin(&passes, 0);
    dx_effect_handle_->BeginPass(0);
}

// Returns the matrix by value, where the D3DX call fills one through a pointer, so that transforms
// can be multiplied in a single expression.
D3DXMATRIX XBoxRenderer::scaling(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, x, y, z);
    return m;
}

D3DXMATRIX XBoxRenderer::translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

void XBoxRenderer::computeProjection() {
    const RECT client = d3dEng_ ? d3dEng_->getScreenRect() : RECT{0, 0, 0, 0};
    D3DXMATRIX ortho;
    // Pixel coordinates start at 1. With a client area of 801 by 601, x 1 goes to -1, 401 to 0 and
    // 801 to 1. The vertical range comes out the same way and is then flipped by the scaling
    // below, so y 1 is the top edge and y grows downwards.
    D3DXMatrixOrthoOffCenterLH(&ortho, 1.0f, static_cast<float>(client.right), 1.0f, static_cast<float>(client.bottom),
                               -1.0f, 200.0f);
    dx_effect_->proj_ = ortho * scaling(1.0f, -1.0f, 1.0f);
}

void XBoxRenderer::endRender() {
    if (!dx_effect_handle_) return;
    // The reverse of beginRender: the pass has to be closed before the effect.
    dx_effect_handle_->EndPass();
    dx_effect_handle_->End();
}

// The last step before a shape is drawn. Other parameters, such as depth and filter, have to be
// set before it, because it ends with the commit. The added colour comes first here but second in
// drawImageQuad; both have the same type, so the compiler would not notice a swap.
bool XBoxRenderer::setQuad(const D3DXMATRIX& wvp, const GuiColour& colAdd, const GuiColour& colMul) {
    GUI_FAIL_FALSE(dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &wvp),
                   "dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &(primScale*primTrans*dx_effect_->proj_))");
    GUI_FAIL_FALSE(dx_effect_handle_->SetFloatArray(dx_effect_->hColorAdd_, colAdd.c, 4),
                   "dx_effect_handle_->SetValue(dx_effect_->hColorAdd_, &colAdd, sizeof(D3DXCOLOR))");
    GUI_FAIL_FALSE(dx_effect_handle_->SetFloatArray(dx_effect_->hColorMul_, colMul.c, 4),
                   "dx_effect_handle_->SetValue(dx_effect_->hColorMul_, &colMul, sizeof(D3DXCOLOR))");
    // Inside an open pass, changed parameters reach the device only through this call; without it
    // the quad would be drawn with the values of the primitive before.
    GUI_FAIL_FALSE(dx_effect_handle_->CommitChanges(), "dx_effect_handle_->CommitChanges()");
    return true;
}

void XBoxRenderer::drawRectangle(const Core::Point& p, const Core::Point& q, bool filled, const float colour[4]) {
    // Without the effect there is nothing to draw with.
    if (!dx_effect_handle_ || !d3d_) return;
    // The current colour times the factor, as the renderer interface has it:
    // the descriptions set a colour and pass white.
    const float* c = currentColour_.c;
    const GuiColour colAdd{{c[0] * colour[0], c[1] * colour[1], c[2] * colour[2], c[3] * colour[3]}};
    const GuiColour colMul{{0.0f, 0.0f, 0.0f, 0.0f}};
    // Otherwise the texture of the last image would still be set while the shape is drawn.
    unbindTexture();
    // Scaled first, then moved: from 10, 20 to 110, 50 the quad is stretched to 100 by 30 and
    // shifted by 10, 20, so its corner 1, 1 lands on 110, 50. The other order would scale the
    // shift as well.
    const D3DXMATRIX primScale = scaling(q.x() - p.x(), q.y() - p.y(), 1.0f);
    const D3DXMATRIX primTrans = translation(p.x(), p.y(), 0.0f);
    dx_effect_handle_->SetFloat(dx_effect_->hZ_, 0.0f);
    dx_effect_handle_->SetInt(dx_effect_->hMagFilter_, 2);
    if (!setQuad(primScale * primTrans * dx_effect_->proj_, colAdd, colMul)) return;
    if (filled) {
        GUI_FAIL(d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), "d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)");
        return;
    }
    GUI_FAIL(d3d_->DrawPrimitive(D3DPT_LINESTRIP, 0, 4), "d3d_->DrawPrimitive(D3DPT_LINESTRIP, 0, 4)");
    // The strip leaves out its last pixel: the points set the corners.
    GUI_FAIL(d3d_->DrawPrimitive(D3DPT_POINTLIST, 0, 4), "d3d_->DrawPrimitive(D3DPT_POINTLIST, 0, 4)");
}

void XBoxRenderer::drawGradientRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor&,
                                         const GColor&, bool) {
    // The fill takes the colour of the last setColor; the two colours passed in play no part.
    drawRectangle(topLeft, bottomRight, true, kWhite);
}

void XBoxRenderer::drawArc(const Core::Point& centre, float radius, float, float, int32_t, bool filled) {
    const Core::Point half(radius / 2.0f, radius / 2.0f);
    drawRectangle(centre - half, centre + half, filled, kWhite);
}

void XBoxRenderer::drawCircle(const Core::Point& centre, float size, int32_t, bool filled) {
    // The size is the full side of the box, so half of it goes to each side of the centre: centre
    // 50, 50 with size 20 gives 40, 40 to 60, 60.
    const Core::Point half(size / 2.0f, size / 2.0f);
    drawRectangle(centre - half, centre + half, filled, kWhite);
}

void XBoxRenderer::drawRoundedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, float,
                                        bool filled) {
    drawRectangle(topLeft, bottomRight, filled, kWhite);
}

void XBoxRenderer::drawDroppedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor& first,
                                        const GColor&) {
    // Stays in force after the call: shapes drawn later have this colour until the next setColor.
    setColor(first);
    drawRectangle(topLeft, bottomRight, true, kWhite);
}

void XBoxRenderer::drawRaisedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor& first,
                                       const GColor& second) {
    drawDroppedRectangle(topLeft, bottomRight, first, second);
}

void XBoxRenderer::drawTriangle(const Core::Point& a, const Core::Point& b, const Core::Point& c, bool filled) {
    // The arrows of scroll bars, spin boxes and combo boxes: a box there reads as a glyph the font lacks.
    if (!filled) {
        drawLine(a, b);
        drawLine(b, c);
        drawLine(c, a);
        return;
    }
    if (!dx_effect_handle_ || !d3d_) return;
    const float* colour = currentColour_.c;
    const GuiColour colAdd{{colour[0], colour[1], colour[2], colour[3]}};
    const GuiColour colMul{{0.0f, 0.0f, 0.0f, 0.0f}};
    unbindTexture();
    // The quad's first three corners (0, 0), (1, 0) and (1, 1) carried onto a, b and c: the fan's first
    // triangle is then the one asked for.
    D3DXMATRIX corners;
    D3DXMatrixIdentity(&corners);
    // A corner x, y of the quad goes to a + x(b - a) + y(c - b). With a at 10, 10, b at 30, 10 and
    // c at 20, 20, the corner 1, 1 becomes 10 + 20 - 10 and 10 + 0 + 10, which is c.
    corners._11 = b.x() - a.x();
    corners._12 = b.y() - a.y();
    corners._21 = c.x() - b.x();
    corners._22 = c.y() - b.y();
    corners._41 = a.x();
    corners._42 = a.y();
    dx_effect_handle_->SetFloat(dx_effect_->hZ_, 0.0f);
    dx_effect_handle_->SetInt(dx_effect_->hMagFilter_, 2);
    if (!setQuad(corners * dx_effect_->proj_, colAdd, colMul)) return;
    // One triangle only: the second of the fan would add the quad's fourth corner and make a
    // parallelogram.
    GUI_FAIL(d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 1), "d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 1)");
}

// Keeps the colour twice: packed into 32 bits for the line object, and as four floats for the
// effect's parameters. Both are set here together, so lines and shapes agree.
void XBoxRenderer::setColor(const GColor& color) {
    // Each channel truncated to a byte and held within 0 to 255: a component
    // past 1 stays full instead of wrapping into another channel.
    const auto byte = [](float c) {
        const float scaled = c * 255.0f;
        // Written as a negated comparison so that a NaN also gives 0; converting it to an integer
        // would be undefined. An ordinary 0.5 becomes 127.5 and is cut to 127.
        if (!(scaled > 0.0f)) return 0u;
        return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
    };
    mCurrColor_ = static_cast<D3DCOLOR>(byte(color.alpha()) << 24 | byte(color.red()) << 16 | byte(color.green()) << 8 |
                                        byte(color.blue()));
    // The same limits for the float form, and here too a NaN fails the first comparison and
    // becomes 0.
    const auto unit = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    currentColour_ = GuiColour{{unit(color.red()), unit(color.green()), unit(color.blue()), unit(color.alpha())}};
}

void XBoxRenderer::setLineWidth(float width) {
    ID3DXLine* line = d3dEng_ ? d3dEng_->getLine() : nullptr;
    // A width of zero or less is ignored, and the line keeps the width it had.
    if (width <= 0.0f || !line) return;
    HR(line->SetWidth(width));
}

float XBoxRenderer::lineWidth() {
    ID3DXLine* line = d3dEng_ ? d3dEng_->getLine() : nullptr;
    // Without a line object the answer is 1, so callers can still calculate with it.
    return line ? line->GetWidth() : 1.0f;
}

void XBoxRenderer::drawLine(const Core::Point& from, const Core::Point& to) {
    ID3DXLine* line = d3dEng_ ? d3dEng_->getLine() : nullptr;
    if (!line) return;
    // Handed to the line object as plain screen positions; neither the projection nor any matrix
    // of the effect is applied here.
    const D3DXVECTOR2 vec[2] = {{from.x(), from.y()}, {to.x(), to.y()}};
    GUI_FAIL(line->Begin(), "d3dEng_->mLine->Begin()");
    GUI_FAIL(line->Draw(vec, 2, mCurrColor_), "d3dEng_->mLine->Draw(vec, 2, d3dEng_->mCurrColor)");
    GUI_FAIL(line->End(), "d3dEng_->mLine->End()");
}

// Expects the image to have its texture already: a missing image or handle is reported and none is
// made here. DXRenderer's version creates it on demand.
void XBoxRenderer::bindImage(Image* image) {
    void* handle = image ? image->handle() : nullptr;
    GUI_FAIL(CHECK_BOOL(handle != nullptr), "CHECK_BOOL(handle > 0)");
    if (!dx_effect_handle_) return;
    auto* tex = static_cast<IDirect3DTexture9*>(handle);
    GUI_FAIL(dx_effect_handle_->SetTexture(dx_effect_->hTex0_, tex),
             "dx_effect_handle_->SetTexture(dx_effect_->hTex0_, tex)");
}

void XBoxRenderer::unbindTexture() {
    if (dx_effect_handle_) dx_effect_handle_->SetTexture(dx_effect_->hTex0_, nullptr);
}

void XBoxRenderer::drawImage(Image* image, const Core::Rectangle& area, bool, float ua, float va, float ub, float vb) {
    FX::EffectParamsStack* stack = FX::EffectParamsStack::getInstance();
    FX::EffectParams scratch;
    // The innermost entry of the stack, which a window's fade fills while the window draws. Its
    // colour and alpha tint the image, its matrix moves it and its mode picks the filter. With no
    // stack the default parameters serve.
    const FX::EffectParams& effect = stack ? stack->top() : scratch;
    const GuiColour colMul{{effect.red, effect.green, effect.blue, effect.alpha}};
    const GuiColour colAdd{{0.0f, 0.0f, 0.0f, 0.0f}};
    const float x = area.x(), y = area.y(), x2 = area.right(), y2 = area.bottom();
    const float h = y2 - y;
    bindImage(image);
    // Mirrored vertically, so va lies at the top edge.
    const D3DXMATRIX primScale = scaling(x2 - x, -h, 1.0f);
    const D3DXMATRIX primTrans = translation(x, y + h, 0.0f);
    GUI_FAIL(NOT_NULL(dx_effect_handle_), "NOT_NULL(dx_effect_handle_)");
    if (!d3d_) return;
    // Maps the quad's 0 to 1 onto the wanted part of the texture, taking u, v, 1 as a row: with ua
    // 0.25 and ub 0.75, u 0 gives 0.25 and u 1 gives 0.75.
    const D3DXMATRIX texScale(ub - ua, 0, 0, 0, 0, vb - va, 0, 0, ua, va, 1, 0, 0, 0, 0, 1);
    dx_effect_handle_->SetFloat(dx_effect_->hZ_, 0.0f);
    dx_effect_handle_->SetInt(dx_effect_->hMagFilter_, effect.mode);
    D3DXMATRIX transformation;
    // Copied number by number, so the effect's matrix must use the same layout as Direct3D, with
    // the translation in elements 12 to 14.
    std::memcpy(transformation.m, effect.matrix.m, sizeof transformation.m);
    // Read from left to right: the quad is first placed in pixels, then the effect moves it there,
    // and the projection comes last. A translation in an effect is therefore in pixels.
    const D3DXMATRIX wvp = primScale * primTrans * transformation * dx_effect_->proj_;
    GUI_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &wvp),
             "dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, "
             "&(primScale*primTrans*D3DXMATRIX(effect.transformation_.data)*dx_effect_->proj_))");
    drawImageQuad(texScale, colMul, colAdd);
}

// The common end of both drawImage versions. The position matrix, depth, filter and texture must
// be set before the call, as the commit here sends them along. If a step fails, it is reported and
// nothing is drawn.
void XBoxRenderer::drawImageQuad(const D3DXMATRIX& texScale, const GuiColour& colMul, const GuiColour& colAdd) {
    GUI_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hTexTrans_, &texScale),
             "dx_effect_handle_->SetMatrix(dx_effect_->hTexTrans_, &texScale)");
    GUI_FAIL(dx_effect_handle_->SetFloatArray(dx_effect_->hColorMul_, colMul.c, 4),
             "dx_effect_handle_->SetValue(dx_effect_->hColorMul_, &colMul, sizeof(D3DXCOLOR))");
    GUI_FAIL(dx_effect_handle_->SetFloatArray(dx_effect_->hColorAdd_, colAdd.c, 4),
             "dx_effect_handle_->SetValue(dx_effect_->hColorAdd_, &colAdd, sizeof(D3DXCOLOR))");
    GUI_FAIL(dx_effect_handle_->CommitChanges(), "dx_effect_handle_->CommitChanges()");
    GUI_FAIL(d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), "d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)");
}

void XBoxRenderer::releaseTexture(void* handle) {
    // Gives back one reference and ignores null. The image is not touched, so clearing its handle
    // is up to the caller.
    if (handle) static_cast<IDirect3DTexture9*>(handle)->Release();
}

void XBoxRenderer::createTextureFromFile(Image* image) {
    if (!image || !d3d_) return;
    // Held until the method returns, so the texture is created entirely within the render context.
    RenderContextScope context(d3dEng_, "Rodad::XBoxRenderer::createTextureFromFile");
    IDirect3DTexture9* tex = nullptr;
    // The image's name is the file's path. The default size comes from the file, rounded up to
    // powers of two, and the default level count makes a full mipmap chain. On failure the image
    // keeps the handle it had.
    if (SUCCEEDED(D3DXCreateTextureFromFileExA(d3d_, image->name().c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_DXT4, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, &tex))) {
        image->setHandle(tex);
    }
}

void XBoxRenderer::createTextureFromResourceData(Image* image, const void* data, uint32_t size) {
    if (!image || !d3d_ || !data) return;
    RenderContextScope context(d3dEng_, "Rodad::XBoxRenderer::createTextureFromResourceData");
    IDirect3DTexture9* tex = nullptr;
    // The data is a whole image file in memory, header included, not bare pixels. Unlike the
    // loader above, it makes a single level and keeps the format the file has.
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(d3d_, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      nullptr, nullptr, &tex))) {
        image->setHandle(tex);
    }
}

void registerXBoxRenderer() {
    // Makes a new renderer for each request. Its constructor also makes its effect the current
    // one, so the renderer created last decides what GuiEffect::current returns.
    Renderer::registerKind(Renderer::XBOX, [] { return new XBoxRenderer(); });
}

}  // namespace Rodad
