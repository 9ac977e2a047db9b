/*
 * Runs three full-screen passes on a Direct3D 9 device: edges, then blending weights, then the
 * blended picture. The SMAARunner constructor gathers the textures, lookup tables and effect
 * handles and decides once whether the runner can draw; run() does nothing unless it can. Each
 * pass renders into a texture the next one samples, all drawn by drawQuad() with the same quad.
 * Device objects are freed through release(), which the SMAAXbox destructor calls early so that it
 * happens while the render context is held.
 */
#include "Graphics/gfx/techniques/post/SMAARunners.h"

#include <cstring>
#include <string>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "Graphics/gfx/techniques/post/SMAATables.h"

namespace {

// Compiles the shader on first use if setup has not been tried. The returned effect is borrowed,
// with no reference added, which is why the runner also keeps the shader in shader_.
ID3DXEffect* effectOf(const ref_ptr<Shader>& shader) {
    if (!shader) return nullptr;
    if (!shader->isSetupTried()) shader->compile();
    auto* handle = static_cast<ShaderAccessXBox::ShaderHandle*>(shader->getHandle());
    return handle ? handle->effect : nullptr;
}

// The cast is valid only for a DX9 renderer, so the API is checked first; callers must cope with
// null.
RendererXBox* currentRendererXBox() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer && renderer->getRenderApi() == AbstractRenderer::RENDER_API_DX9
               ? static_cast<RendererXBox*>(renderer)
               : nullptr;
}

// Nulling the pointer makes a second call do nothing; release() depends on this because it can run
// twice for one object.
template <class T>
void releaseInto(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

SMAARunner::SMAARunner(IDirect3DDevice9* device, int width, int height, const ref_ptr<Shader>& shader,
                       bool fullAreaTable, const SMAAStorage& storage, const char* name)
    : device_(device), width_(width), height_(height), shader_(shader), name_(name) {
    effect_ = effectOf(shader_);
    // Returning here leaves the pointers null and usable_ false, so run() refuses to draw and
    // release() finds nothing to free.
    if (!device_ || !effect_ || width_ <= 0 || height_ <= 0) {
        LOG_ERROR(Log::GFX, std::string(name_) + ": no device, effect or size; anti-aliasing is off");
        return;
    }
    // Must match QuadVertex: three position floats fill bytes 0 to 11, so the texture coordinates
    // start at 12 and the stride is 20.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    if (FAILED(device_->CreateVertexDeclaration(elements, &vertex_declaration_))) vertex_declaration_ = nullptr;
    const bool edges = makePair(storage.edges_texture, storage.edges_image, edges_texture_, edges_image_, owns_edges_);
    const bool blend = makePair(storage.blend_texture, storage.blend_image, blend_texture_, blend_image_, owns_blend_);
    const int areaHeight = fullAreaTable ? smaa::kAreaHeightFull : smaa::kAreaHeightSingle;
    area_texture_ = makeTable(smaa::kAreaWidth, areaHeight, D3DFMT_A8L8, 2, smaa::areaTable(fullAreaTable));
    search_texture_ = makeTable(smaa::kSearchWidth, smaa::kSearchHeight, D3DFMT_L8, 1, smaa::searchTable());

    area_tex_ = effect_->GetParameterByName(nullptr, "areaTex2D");
    search_tex_ = effect_->GetParameterByName(nullptr, "searchTex2D");
    color_tex_ = effect_->GetParameterByName(nullptr, "colorTex2D");
    depth_tex_ = effect_->GetParameterByName(nullptr, "depthTex2D");
    edges_tex_ = effect_->GetParameterByName(nullptr, "edgesTex2D");
    blend_tex_ = effect_->GetParameterByName(nullptr, "blendTex2D");
    // A name the effect lacks gives a null handle. The three edge techniques are left out of
    // usable_, since a caller needs just the one for its input kind; run() checks that one.
    luma_edge_ = effect_->GetTechniqueByName("LumaEdgeDetection");
    color_edge_ = effect_->GetTechniqueByName("ColorEdgeDetection");
    depth_edge_ = effect_->GetTechniqueByName("DepthEdgeDetection");
    blend_weight_ = effect_->GetTechniqueByName("BlendWeightCalculation");
    neighborhood_ = effect_->GetTechniqueByName("NeighborhoodBlending");

    // A pass drawn with a texture missing would blend the picture with
    // nothing: a runner short of any draws nothing at all.
    usable_ =
        vertex_declaration_ && edges && blend && area_texture_ && search_texture_ && blend_weight_ && neighborhood_;
    if (!usable_) LOG_ERROR(Log::GFX, std::string(name_) + ": a texture or technique is missing; anti-aliasing is off");
}

SMAARunner::~SMAARunner() { release(); }

// Borrowed edge and blend textures are left alone, as their owner frees them. Calling this again
// finds null pointers, which happens when the base destructor follows ~SMAAXbox.
void SMAARunner::release() {
    releaseInto(vertex_declaration_);
    if (owns_edges_) {
        releaseInto(edges_image_);
        releaseInto(edges_texture_);
    }
    if (owns_blend_) {
        releaseInto(blend_image_);
        releaseInto(blend_texture_);
    }
    releaseInto(area_texture_);
    releaseInto(search_texture_);
    shader_ = nullptr;
    effect_ = nullptr;
    usable_ = false;
}

bool SMAARunner::makePair(IDirect3DTexture9* texture, IDirect3DSurface9* image, IDirect3DTexture9*& outTexture,
                          IDirect3DSurface9*& outImage, bool& owns) {
    // No reference is taken on a supplied pair, so the caller must keep it alive as long as the
    // runner.
    if (texture && image) {
        outTexture = texture;
        outImage = image;
        owns = false;
        return true;
    }
    // Set before anything is created, so that release() also frees a texture whose surface could
    // not be obtained.
    owns = true;
    if (FAILED(device_->CreateTexture(static_cast<UINT>(width_), static_cast<UINT>(height_), 1, D3DUSAGE_RENDERTARGET,
                                      D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &outTexture, nullptr))) {
        outTexture = nullptr;
        return false;
    }
    if (FAILED(outTexture->GetSurfaceLevel(0, &outImage))) outImage = nullptr;
    return outImage != nullptr;
}

IDirect3DTexture9* SMAARunner::makeTable(int width, int height, D3DFORMAT format, int texelBytes,
                                         const uint8_t* bytes) {
    IDirect3DTexture9* texture = nullptr;
    // A default-pool texture can be locked only if it is dynamic, and D3DLOCK_DISCARD requires
    // that usage too.
    if (FAILED(device_->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, D3DUSAGE_DYNAMIC, format,
                                      D3DPOOL_DEFAULT, &texture, nullptr))) {
        return nullptr;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD))) {
        texture->Release();
        return nullptr;
    }
    // Rows are copied one at a time because Pitch may exceed the packed row. With 10 texels of 2
    // bytes and a Pitch of 32, row 3 is read at offset 60 and written at 96.
    const size_t row = static_cast<size_t>(width) * texelBytes;
    for (int y = 0; y < height; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    bytes + static_cast<size_t>(y) * row, row);
    }
    texture->UnlockRect(0);
    return texture;
}

void SMAARunner::quad(int width, int height, QuadVertex out[4]) {
    // Clip space is 2 units wide, so half a pixel is 1/width. For width 4 that is 0.25, and the
    // quad spans x from -1.25 to 0.75. Direct3D 9 needs this shift to line texel centres up with
    // pixel centres; y is shifted up because clip space y points upwards.
    const float px = 1.0f / static_cast<float>(width), py = 1.0f / static_cast<float>(height);
    out[0] = {-1.0f - px, 1.0f + py, 0.5f, 0.0f, 0.0f};
    out[1] = {1.0f - px, 1.0f + py, 0.5f, 1.0f, 0.0f};
    out[2] = {-1.0f - px, -1.0f + py, 0.5f, 0.0f, 1.0f};
    out[3] = {1.0f - px, -1.0f + py, 0.5f, 1.0f, 1.0f};
}

void SMAARunner::setDeclaration() {
    // Through the renderer, whose cache would otherwise skip setting its own
    // declaration again on the next draw.
    if (RendererXBox* renderer = currentRendererXBox(); renderer && renderer->getDevice() == device_) {
        renderer->setVertexDeclaration(vertex_declaration_);
    } else {
        device_->SetVertexDeclaration(vertex_declaration_);
    }
}

void SMAARunner::drawQuad(D3DXHANDLE technique) {
    effect_->SetTechnique(technique);
    UINT passes = 0;
    // With flags 0 the effect saves the device state it changes and restores it in End(), so every
    // successful Begin() needs its End().
    if (FAILED(effect_->Begin(&passes, 0))) return;
    if (passes > 0 && SUCCEEDED(effect_->BeginPass(0))) {
        if (RendererXBox* renderer = currentRendererXBox(); renderer && renderer->getDevice() == device_) {
            // DrawPrimitiveUP leaves stream 0 unset on the device; clearing it through the
            // renderer keeps the two in agreement.
            renderer->setStreamSource(nullptr, 0, 0);
        }
        QuadVertex vertices[4];
        quad(width_, height_, vertices);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(QuadVertex));
        effect_->EndPass();
    }
    effect_->End();
}

// The destination is cleared before the source is sampled, so it must not be the source's own
// surface. It should measure width_ by height_, the size the quad's half-pixel shift is computed
// for.
bool SMAARunner::run(IDirect3DTexture9* edgesInput, IDirect3DTexture9* source, IDirect3DSurface9* destination,
                     int inputKind) {
    if (!usable_) return false;
    D3DXHANDLE edgeTechnique = nullptr;
    D3DXHANDLE edgeSampler = nullptr;
    switch (inputKind) {
    case INPUT_LUMA: edgeTechnique = luma_edge_, edgeSampler = color_tex_; break;
    case INPUT_COLOR: edgeTechnique = color_edge_, edgeSampler = color_tex_; break;
    case INPUT_DEPTH: edgeTechnique = depth_edge_, edgeSampler = depth_tex_; break;
    default:
        LOG_ERROR(Log::GFX, std::string(name_) + ": unknown edge input kind " + std::to_string(inputKind) +
                                "; the passes are skipped");
        return false;
    }
    if (!edgeTechnique || !destination) {
        LOG_ERROR(Log::GFX, std::string(name_) + ": no edge technique for the input kind or no destination");
        return false;
    }
    // Both getters add a reference, given back at the end. The depth call fails when no buffer is
    // attached; null then stands for none, both for the clear below and when restoring.
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    device_->GetRenderTarget(0, &savedTarget);
    if (FAILED(device_->GetDepthStencilSurface(&savedDepth))) savedDepth = nullptr;
    setDeclaration();

    device_->SetRenderTarget(0, edges_image_);
    // The edge techniques write only where they find an edge.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Wipes the contents of the caller's own depth-stencil buffer; afterwards only the attachment
    // is restored.
    if (clear_depth_on_edges_ && savedDepth)
        device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    effect_->SetTexture(edgeSampler, edgesInput);
    drawQuad(edgeTechnique);

    // The target moves off the edges image before that texture is sampled, since a texture cannot
    // be read while it is being rendered to. Setting a target also resets the viewport to the
    // whole surface.
    device_->SetRenderTarget(0, blend_image_);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    effect_->SetTexture(edges_tex_, edges_texture_);
    effect_->SetTexture(area_tex_, area_texture_);
    effect_->SetTexture(search_tex_, search_texture_);
    drawQuad(blend_weight_);

    device_->SetRenderTarget(0, destination);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Luma and colour edge detection used this same parameter for edgesInput, so it has to be set
    // again here, as source may be a different texture.
    effect_->SetTexture(color_tex_, source);
    effect_->SetTexture(blend_tex_, blend_texture_);
    drawQuad(neighborhood_);

    device_->SetRenderTarget(0, savedTarget);
    device_->SetDepthStencilSurface(savedDepth);
    releaseInto(savedTarget);
    releaseInto(savedDepth);
    return true;
}

SMAADirectX::SMAADirectX(IDirect3DDevice9* device, int width, int height, ref_ptr<Shader> shader, int,
                         const SMAAStorage& storage)
    : SMAARunner(device, width, height, shader, true, storage, "SMAADirectX") {}

SMAADirectX::~SMAADirectX() = default;

SMAAXbox::SMAAXbox(IDirect3DDevice9* device, int width, int height, ref_ptr<Shader> edgeShader,
                   ref_ptr<Shader> blendShader, ref_ptr<Shader> neighborhoodShader, int, const SMAAStorage& storage)
    : SMAARunner(device, width, height, edgeShader, false, storage, "SMAAXbox"),
      blend_shader_(blendShader),
      neighborhood_shader_(neighborhoodShader) {
    // Can be set after the base constructor because only run() reads it.
    clear_depth_on_edges_ = true;
}

SMAAXbox::~SMAAXbox() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer) renderer->getRenderContext("SMAAXbox::~SMAAXbox");
    // Called here rather than left to the base destructor, which runs only after the render
    // context has been given back.
    release();
    blend_shader_ = nullptr;
    neighborhood_shader_ = nullptr;
    if (renderer) renderer->releaseRenderContext();
}
