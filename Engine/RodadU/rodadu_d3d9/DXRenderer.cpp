/*
 * Draws GUI images with textures it makes from their pixels, and keeps a registry of these
 * textures so that all can be given back in one call. A frame runs from beginRender, which sets up
 * the quad and opens the effect's pass, to endRender, which closes it. In between, drawImage binds
 * the image, making its texture on first use, sets the matrices and leaves the rest to the base
 * class. The registry and the counter belong to the file, not to an object, so all renderers of
 * this kind share them.
 */
#include "rodadu_d3d9/DXRenderer.h"

#include <cstring>
#include <map>
#include <string>

#include "Renderer/RenderCheck.h"
#include "rodadu/Image.h"
#include "rodadu/core/StandardException.h"
#include "rodadu_d3d9/GuiFail.h"

namespace Rodad {
namespace {

const char kSource[] = "Engine/GUI/RodadU/libs/rodadu/DXrenderer";

// Every texture prepareImage made or met, key and value the same.
std::map<IDirect3DTexture9*, IDirect3DTexture9*>& textureRegistry() {
    static std::map<IDirect3DTexture9*, IDirect3DTexture9*> registry;
    return registry;
}
// Counts only textures created here. The registry also holds those met on images that already had
// one, so it can be larger: two made and one met give 2 and 3.
size_t gTexturesMade = 0;

}  // namespace

DXRenderer::DXRenderer() : XBoxRenderer(kSource) {}

void DXRenderer::beginRender() {
    if (!dx_effect_handle_ || !d3d_) return;
    computeProjection();
    // The technique has to be chosen before Begin, which starts whichever one is set at that
    // moment.
    GUI_FAIL(dx_effect_handle_->SetTechnique(dx_effect_->hTech_),
             "dx_effect_handle_->SetTechnique(dx_effect_->hTech_)");
    GUI_FAIL(d3d_->SetVertexDeclaration(pos4tex0_vtx_decl_), "d3d_->SetVertexDeclaration(d3dEng_->pos4tex0_vtx_decl_)");
    GUI_FAIL(d3d_->SetStreamSource(0, quad_, 0, sizeof(GuiVertex)),
             "d3d_->SetStreamSource(0, d3dEng_->rodad_fx_vb_, 0, sizeof (CD3DEngine::VERTEX))");
    UINT numPasses = 0;
    GUI_FAIL(dx_effect_handle_->Begin(&numPasses, 0), "dx_effect_handle_->Begin(&numPasses, 0)");
    GUI_FAIL(dx_effect_handle_->BeginPass(0), "dx_effect_handle_->BeginPass(0)");
}

void DXRenderer::endRender() {
    if (!dx_effect_handle_) return;
    // Checked by hand instead of with GUI_FAIL, which would return: End is still called when
    // EndPass fails.
    if (FAILED(dx_effect_handle_->EndPass())) report("HR: dx_effect_handle_->EndPass()", __LINE__);
    if (FAILED(dx_effect_handle_->End())) report("HR: dx_effect_handle_->End()", __LINE__);
}

void DXRenderer::bindImage(Image* image) {
    if (!image) return;
    // The texture is made on first use. prepareImage can come back without one, for instance with
    // no device or after a failed lock, so the handle is checked again afterwards.
    if (!image->handle()) prepareImage(image);
    GUI_FAIL(CHECK_BOOL(image->handle() != nullptr), "CHECK_BOOL(anImage.handle() != 0)");
    if (!dx_effect_handle_) return;
    auto* tex = static_cast<IDirect3DTexture9*>(image->handle());
    GUI_FAIL(dx_effect_handle_->SetTexture(dx_effect_->hTex0_, tex),
             "dx_effect_handle_->SetTexture(dx_effect_->hTex0_, tex)");
}

void DXRenderer::unbindTexture() {
    if (!dx_effect_handle_) return;
    if (FAILED(dx_effect_handle_->SetTexture(dx_effect_->hTex0_, nullptr))) {
        report("SAFE_VOID: dx_effect_handle_->SetTexture(dx_effect_->hTex0_, 0)", __LINE__);
    }
}

void DXRenderer::prepareImage(Image* image) {
    if (!image) return;
    if (image->handle()) {
        // A texture met here is held by a reference of the registry's own,
        // so releasing them all gives back only what the registry took.
        auto* known = static_cast<IDirect3DTexture9*>(image->handle());
        // The insertion succeeds only the first time a texture is seen, so it gets one extra
        // reference however often its image is prepared.
        if (textureRegistry().emplace(known, known).second) known->AddRef();
        return;
    }
    // Stands before the device check, so an image without pixels throws even when there is no
    // device.
    if (!image->data()) {
        throw Core::StandardException(std::string("Assertion <anImage.data()> failed") + "filename: " + kSource +
                                      "   line: " + std::to_string(__LINE__));
    }
    const uint32_t bits = image->numberOfBitsPerPixel();
    GUI_FAIL(CHECK_BOOL(bits == 24 || bits == 32),
             "CHECK_BOOL((anImage.numberOfBitsPerPixel() == 24) || (anImage.numberOfBitsPerPixel() == 32))");
    if (!d3d_) return;
    uint32_t width = 0, height = 0;
    image->size(width, height);
    IDirect3DTexture9* tex = nullptr;
    // Dynamic use is what makes a texture in the default pool lockable; without it the LockRect
    // below would fail.
    GUI_FAIL(d3d_->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
             "d3d_->CreateTexture(anImage.size().width(), anImage.size().height(), 1, D3DUSAGE_DYNAMIC, "
             "D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, NULL)");
    GUI_FAIL(NOT_NULL(tex), "NOT_NULL(tex)");
    D3DLOCKED_RECT d3dLRect{};
    if (FAILED(tex->LockRect(0, &d3dLRect, nullptr, 0))) {
        report("SAFE_FAIL: tex->LockRect(0, &d3dLRect, NULL, 0)", __LINE__);
        // The handle is not set yet and the registry does not know the texture, so this is the
        // only place that can give it back.
        tex->Release();
        return;
    }
    // Rows one after the other; a 24-bit pixel is widened to four bytes
    // with an opaque alpha, so each row reads only its own pixels.
    const uint8_t* from = image->data();
    const size_t bytesPerPixel = bits / 8;
    for (uint32_t y = 0; y < height; ++y) {
        // The device chooses the pitch, which may be more than four bytes per pixel, while source
        // rows are packed. With width 3 at 24 bits, row 2 starts at source byte 18 but at twice
        // the pitch in the texture.
        auto* row = static_cast<uint8_t*>(d3dLRect.pBits) + static_cast<size_t>(y) * d3dLRect.Pitch;
        const uint8_t* source = from + static_cast<size_t>(y) * width * bytesPerPixel;
        if (bytesPerPixel == 4) {
            std::memcpy(row, source, static_cast<size_t>(width) * 4);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            // In memory this format stores blue, green, red, alpha, so the first source byte of
            // each pixel becomes blue.
            row[4 * x + 0] = source[3 * x + 0];
            row[4 * x + 1] = source[3 * x + 1];
            row[4 * x + 2] = source[3 * x + 2];
            row[4 * x + 3] = 0xff;
        }
    }
    if (FAILED(tex->UnlockRect(0))) {
        report("SAFE_FAIL: tex->UnlockRect(0)", __LINE__);
        tex->Release();
        return;
    }
    // The image and the registry share the reference the texture came with.
    ++gTexturesMade;
    image->setHandle(tex);
    textureRegistry()[tex] = tex;
}

void DXRenderer::drawImage(Image* image, const Core::Rectangle& area, bool, float ua, float va, float ub, float vb) {
    const GuiColour colMul{{1.0f, 1.0f, 1.0f, 1.0f}};
    const GuiColour colAdd{{0.0f, 0.0f, 0.0f, 0.0f}};
    const float x = area.x(), y = area.y(), x2 = area.right(), y2 = area.bottom();
    bindImage(image);
    // Not mirrored: texture coordinate vb lies at the top edge.
    const D3DXMATRIX primScale = scaling(x2 - x, y2 - y, 1.0f);
    const D3DXMATRIX primTrans = translation(x, y, 0.0f);
    GUI_FAIL(NOT_NULL(dx_effect_), "NOT_NULL(dx_effect_)");
    if (!dx_effect_handle_ || !d3d_) return;
    const D3DXMATRIX texScale(ub - ua, 0, 0, 0, 0, vb - va, 0, 0, ua, va, 1, 0, 0, 0, 0, 1);
    dx_effect_handle_->SetFloat(dx_effect_->hZ_, 0.0f);
    dx_effect_handle_->SetInt(dx_effect_->hMagFilter_, 2);
    const D3DXMATRIX wvp = primScale * primTrans * dx_effect_->proj_;
    GUI_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &wvp),
             "dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &(primScale*primTrans*dx_effect_->proj_))");
    drawImageQuad(texScale, colMul, colAdd);
}

// Textures in the default pool must all be released before a Direct3D 9 device can be reset. Each
// entry holds one reference, given back here, and the registry is emptied so that no pointer is
// released twice.
void DXRenderer::releaseAllTextures() {
    if (GuiEffect* effect = GuiEffect::current()) effect->unload();
    for (auto& entry : textureRegistry()) entry.first->Release();
    textureRegistry().clear();
    gTexturesMade = 0;
}

size_t DXRenderer::texturesMade() { return gTexturesMade; }

size_t DXRenderer::texturesKnown() { return textureRegistry().size(); }

void registerDXRenderer() {
    // The factory makes a new renderer on each call, and the caller gets the bare pointer.
    Renderer::registerKind(Renderer::DIRECT3D, [] { return new DXRenderer(); });
}

}  // namespace Rodad
