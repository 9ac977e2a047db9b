/*
 * Creates or takes over a cube texture, fills its faces by stretching other surfaces into them,
 * and locks and saves it. Faces are addressed by index 0 to 5, which getD3DFace turns into the
 * Direct3D constants. The texture comes from the sized constructor or from setImage, and destroy
 * ends both cases. The copy methods write level 0 of a face and need the shared dx_dev_. Face
 * locks are recorded in a table that exists only while some face is locked, so its presence alone
 * answers isLocked().
 */
#include "RendererDX9/TextureCubeXBox.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>

#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "RendererDX9/TextureFileXBox.h"

IDirect3DDevice9* TextureCubeXBox::dx_dev_ = nullptr;

namespace {
// Takes the device from the current renderer once and keeps it in the static dx_dev_; without a
// renderer the result is null and the next call tries again.
IDirect3DDevice9* cubeDevice() {
    if (!TextureCubeXBox::dx_dev_) {
        if (RendererXBox* renderer = RendererXBox::current()) TextureCubeXBox::dx_dev_ = renderer->getDevice();
    }
    return TextureCubeXBox::dx_dev_;
}

}  // namespace

D3DCUBEMAP_FACES TextureCubeXBox::getD3DFace(int face) {
    static const D3DCUBEMAP_FACES faces[6] = {D3DCUBEMAP_FACE_POSITIVE_Y, D3DCUBEMAP_FACE_NEGATIVE_Y,
                                              D3DCUBEMAP_FACE_POSITIVE_X, D3DCUBEMAP_FACE_NEGATIVE_X,
                                              D3DCUBEMAP_FACE_POSITIVE_Z, D3DCUBEMAP_FACE_NEGATIVE_Z};
    // Clamping keeps the table read in range: -1 gives the +Y face and 9 the -Z face. Methods that
    // must reject a bad face check it before they come here.
    return faces[std::clamp(face, 0, 5)];
}

TextureCubeXBox::TextureCubeXBox(ETarget target_) : TextureCube(target_) { cubeDevice(); }

// The unnamed level argument is ignored and a single level is requested. Both sides of a face come
// from edge; height_ only reaches the base class.
TextureCubeXBox::TextureCubeXBox(unsigned edge, unsigned height_, const EFormat& format_, int, ETarget target_)
    : TextureCube(edge, height_, format_, target_) {
    IDirect3DDevice9* device = cubeDevice();
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "TextureCubeXBox::TextureCubeXBox");
    if (!device ||
        FAILED(device->CreateCubeTexture(edge, 1, D3DUSAGE_RENDERTARGET, Texture2XBox::getD3DFormat(format),
                                         D3DPOOL_DEFAULT, &texture_, nullptr)) ||
        !texture_) {
        // A failed creation leaves an object with no texture, which lockFace, destroy and the
        // copies recognise by the null texture_.
        texture_ = nullptr;
        num_levels_ = 0;
        width = height = 0;
        valid = false;
        return;
    }
    // The level count is what the device made, whatever was asked.
    num_levels_ = static_cast<int>(texture_->GetLevelCount());
    id = reinterpret_cast<uintptr_t>(texture_);
    addStatistics(1);
}

TextureCubeXBox::~TextureCubeXBox() { destroy(); }

void TextureCubeXBox::addStatistics(int sign) {
    RendererMemoryStats& stats = AbstractRenderer::getMemStats();
    // Six faces of four bytes a texel are 24 bytes, and 24 / 1024 is 3 / 128: a 256x256 cube
    // counts 65536 * 3 / 128 = 1536 KiB. The amount is stored so that the later subtraction
    // matches even if width or height has changed since.
    if (sign > 0) counted_kib_ = static_cast<int32_t>((static_cast<uint64_t>(width) * height * 3) / 128);
    addRendererStat(stats.created_tex_, sign);
    addRendererStat(stats.used_tex_vmem_, sign * counted_kib_);
    if (sign < 0) counted_kib_ = 0;
}

void TextureCubeXBox::destroy() {
    if (!texture_) return;
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "TextureCubeXBox::destroy");
    // Held locks are ended before Release, while the texture pointer is still valid; a non-null
    // data pointer marks a held lock.
    if (locks_) {
        for (size_t level = 0; level < locks_->size(); ++level) {
            for (int face = 0; face < 6; ++face) {
                if ((*locks_)[level][face].data) texture_->UnlockRect(getD3DFace(face), static_cast<UINT>(level));
            }
        }
        delete locks_;
        locks_ = nullptr;
    }
    addStatistics(-1);
    texture_->Release();
    texture_ = nullptr;
    id = 0;
}

unsigned int TextureCubeXBox::getByteSize() const { return width * height * 24; }

bool TextureCubeXBox::isSupportedFormat(const EFormat& f) const {
    switch (f) {
    case FORMAT_RGB8:
    case FORMAT_RGBA8:
    case FORMAT_L8:
    case FORMAT_DEPTH16:
    case FORMAT_RGBA8_DEFAULT:
    case FORMAT_RGB32F:
    case FORMAT_R32F:
    case FORMAT_DEPTH32:
    case FORMAT_RGB16F:
    case FORMAT_R16F:
    case FORMAT_DEPTH16_B:
    case FORMAT_DXT1:
    case FORMAT_DXT1_ALPHA:
    case FORMAT_DXT3:
    case FORMAT_DXT5:
    case FORMAT_DXT1_SET2:
    case FORMAT_DXT1_ALPHA_SET2:
    case FORMAT_DXT3_SET2:
    case FORMAT_DXT5_SET2:
    case FORMAT_RGB10A2: return true;
    default: return false;
    }
}

// Takes over the caller's reference: no AddRef is made here, and destroy() later releases it. The
// previous texture goes first, and a null argument leaves the object without one.
void TextureCubeXBox::setImage(uintptr_t nativeCubeTexture) {
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "TextureCubeXBox::setImage");
    destroy();
    texture_ = reinterpret_cast<IDirect3DCubeTexture9*>(nativeCubeTexture);
    if (!texture_) return;
    D3DSURFACE_DESC desc{};
    texture_->GetLevelDesc(0, &desc);
    width = desc.Width;
    height = desc.Height;
    num_levels_ = static_cast<int>(texture_->GetLevelCount());
    format = Texture2XBox::getFormatOf(desc.Format);
    id = nativeCubeTexture;
    addStatistics(1);
}

// The arguments run face, then level; getLockedFaceData takes them the other way round.
bool TextureCubeXBox::lockFace(int face, int level, bool forWriting) {
    if (!texture_ || face < 0 || face > 5 || level < 0 || level >= num_levels_) return false;
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "TextureCubeXBox::lock");
    if (!locks_) locks_ = new std::vector<std::array<Texture2Data, 6>>(static_cast<size_t>(num_levels_));
    Texture2Data& record = (*locks_)[static_cast<size_t>(level)][face];
    // A face that is already locked keeps its first lock and mode, and one unlockFace call ends it
    // however often it was locked.
    if (record.data) return true;
    D3DLOCKED_RECT locked{0, nullptr};
    if (FAILED(texture_->LockRect(getD3DFace(face), static_cast<UINT>(level), &locked, nullptr,
                                  forWriting ? 0 : D3DLOCK_READONLY)) ||
        !locked.pBits) {
        record = Texture2Data();
        // The failed call may be the one that created the table. It is deleted when no other face
        // is locked, or isLocked() would report true with nothing held.
        bool any = false;
        for (const auto& faces : *locks_) {
            for (const Texture2Data& d : faces) any = any || d.data;
        }
        if (!any) {
            delete locks_;
            locks_ = nullptr;
        }
        return false;
    }
    record.row_pitch = locked.Pitch;
    record.data = static_cast<unsigned char*>(locked.pBits);
    return true;
}

Texture2Data TextureCubeXBox::getLockedFaceData(int level, int face) {
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "TextureCubeXBox::getLockedData");
    if (!locks_ || level < 0 || level >= static_cast<int>(locks_->size()) || face < 0 || face > 5)
        return Texture2Data();
    return (*locks_)[static_cast<size_t>(level)][face];
}

Texture2Data TextureCubeXBox::getLockedData(int level) { return getLockedFaceData(level, 0); }

void TextureCubeXBox::unlockFace(int face, int level) {
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "TextureCubeXBox::unlock");
    if (!texture_ || !locks_ || level < 0 || level >= static_cast<int>(locks_->size()) || face < 0 || face > 5) return;
    Texture2Data& record = (*locks_)[static_cast<size_t>(level)][face];
    if (!record.data) return;
    texture_->UnlockRect(getD3DFace(face), static_cast<UINT>(level));
    record = Texture2Data();
    for (const auto& faces : *locks_) {
        for (const Texture2Data& d : faces) {
            if (d.data) return;
        }
    }
    delete locks_;
    locks_ = nullptr;
}

// Scales level 0 of the source, or the part inside rect, over the whole of the face's level 0. A
// null rect means all of the source.
void TextureCubeXBox::stretchIntoFace(Texture2* source, const RECT* rect, int face) {
    auto* src = dynamic_cast<Texture2XBox*>(source);
    if (!texture_ || !src || !dx_dev_ || face < 0 || face > 5) return;
    IDirect3DSurface9* from = src->getSurfaceLevel(0);
    IDirect3DSurface9* to = nullptr;
    texture_->GetCubeMapSurface(getD3DFace(face), 0, &to);
    if (from && to) dx_dev_->StretchRect(from, rect, to, nullptr, D3DTEXF_NONE);
    if (from) from->Release();
    if (to) to->Release();
}

void TextureCubeXBox::copyFacesFromRenderTarget(ref_ptr<AbstractRenderTarget> target) {
    if (!target) return;
    for (int face = 0; face < 6; ++face) stretchIntoFace(target->getTexture(face).get(), nullptr, face);
}

void TextureCubeXBox::copyFaceFromRenderTarget(ref_ptr<AbstractRenderTarget> target, int textureIndex, int face) {
    if (target) stretchIntoFace(target->getTexture(textureIndex).get(), nullptr, face);
}

// StretchRect works between default-pool surfaces, so the source is written to a DDS image in
// memory and loaded again as a default-pool texture, whatever pool it came from. That copy lives
// only until the stretch is done.
void TextureCubeXBox::copyFaceFromTexture(ref_ptr<Texture2> texture, int face) {
    auto* src = dynamic_cast<Texture2XBox*>(texture.get());
    if (!texture_ || !src || !src->getD3DTexture() || !dx_dev_ || face < 0 || face > 5) return;
    ID3DXBuffer* file = nullptr;
    if (FAILED(D3DXSaveTextureToFileInMemory(&file, D3DXIFF_DDS, src->getD3DTexture(), nullptr)) || !file) return;
    IDirect3DTexture9* copy = nullptr;
    D3DXCreateTextureFromFileInMemoryEx(dx_dev_, file->GetBufferPointer(), file->GetBufferSize(), D3DX_DEFAULT,
                                        D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                        D3DX_DEFAULT, 0, nullptr, nullptr, &copy);
    file->Release();
    if (!copy) return;
    IDirect3DSurface9* from = nullptr;
    IDirect3DSurface9* to = nullptr;
    copy->GetSurfaceLevel(0, &from);
    texture_->GetCubeMapSurface(getD3DFace(face), 0, &to);
    if (from && to) dx_dev_->StretchRect(from, nullptr, to, nullptr, D3DTEXF_NONE);
    if (from) from->Release();
    if (to) to->Release();
    copy->Release();
}

void TextureCubeXBox::copyFaceFromRegion(int face, ref_ptr<Texture2> texture, int left, int top, int size) {
    // The right and bottom edges are exclusive: left 10, top 20 and size 64 give 10, 20, 74, 84, a
    // 64x64 square.
    const RECT rect{left, top, left + size, top + size};
    stretchIntoFace(texture.get(), &rect, face);
}

void TextureCubeXBox::bindToShader(CubeTextureBinding* binding) {
    if (binding) binding->bindTexture(reinterpret_cast<uintptr_t>(texture_));
}

unsigned char* TextureCubeXBox::getFileInMemory(EFileFormat fileFormat, unsigned& size) {
    return textureFileInMemory(texture_, fileFormat, size, "TextureCubeXBox::getFileInMemory");
}

bool TextureCubeXBox::saveTexture(std::string fileName, EFileFormat fileFormat) const {
    if (!texture_) return false;
    // Formats other than PNG, BMP and DDS are written as JPEG, whatever the extension of the file
    // name says.
    return SUCCEEDED(D3DXSaveTextureToFileA(fileName.c_str(), memoryFileFormat(fileFormat), texture_, nullptr));
}
