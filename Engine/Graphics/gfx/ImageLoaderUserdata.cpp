/*
 * Turns image files of the user-supplied extension into textures by two routes. load only prepares
 * a streamed texture: it attaches a re-loader holding the name and wanted size and wraps the
 * result as a resource. loadTexture works at once: it reads the whole file, checks the image
 * header, lets D3DX decode it into a device texture and hands that to an engine texture. A step
 * that fails ends the call with null.
 */
#include "Graphics/gfx/ImageLoaderUserdata.h"

#include <d3dx9.h>

#include <cctype>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/RawTextureReLoader.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/ManagedTexture2Resource.h"

namespace {
// An image file or its converted cache: a 8192 x 8192 texture with its mip chain, uncompressed, fits.
constexpr uint64_t kMaxImageFileBytes = uint64_t{512} << 20;

const char* const kExtension = "udjpg";
const char* const kTextureName = "ImageLoaderUserdata Texture ";

// A size parameter truncated toward zero; 0 when absent or not a finite number.
int32_t sizeParam(const ResourceLoaderParams* params, const char* key) {
    if (!params) return 0;
    auto it = params->floatParams_.find(key);
    if (it == params->floatParams_.end() || !std::isfinite(it->second)) return 0;
    // Compared as a double because INT32_MAX has no exact float: it would round up to 2147483648
    // and let that value through to the cast. 512.9 gives 512, -7.9 gives -7 and 3e9 gives 0.
    const double v = std::trunc(static_cast<double>(it->second));
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

bool ImageLoaderUserdata::isExtensionSupported(const std::string& extension) const {
    // The length test keeps the index inside kExtension. Only the given letters are lowered, so
    // kExtension itself must stay lower case.
    if (extension.size() != 5) return false;
    for (size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(extension[i])) != kExtension[i]) return false;
    return true;
}

Resource* ImageLoaderUserdata::load(const std::string& name, const ResourceLoaderParams* params) {
    RawTextureReLoader* reLoader =
        new RawTextureReLoader(name, sizeParam(params, "width"), sizeParam(params, "height"), false);
    ref_ptr<ManagedTexture2> texture(new ManagedTexture2());
    texture->setReLoader(reLoader);
    return new ManagedTexture2Resource(name, texture);
}

ref_ptr<Texture> ImageLoaderUserdata::loadTexture(const std::string& name, const TextureLoadDesc& desc) {
    IOEngine* io = IOEngine::getInstance();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!io || !renderer || !resources || !renderer->getDeviceHandle()) return nullptr;
    std::string file;
    if (io->readEntireFileBlocking(name, file, kMaxImageFileBytes) != IOSTATUS_OK || file.empty()) return nullptr;
    auto* device = static_cast<IDirect3DDevice9*>(renderer->getDeviceHandle());
    if (!ImageLoaderDX::checkImageHeader(device, name, file, ImageLoaderDX::ImageKind::Flat)) return nullptr;
    // uncompressed wins over forceDXT1; D3DFMT_UNKNOWN makes D3DX take the format from the file.
    const D3DFORMAT format = desc.uncompressed ? D3DFMT_UNKNOWN : desc.forceDXT1 ? D3DFMT_DXT1 : D3DFMT_DXT5;
    IDirect3DTexture9* made = nullptr;
    HRESULT hr;
    {
        // The lock spans the texture creation alone, so the file is read without holding it.
        RenderContextLock lock(renderer, "ImageLoaderUserdata::loadTexture");
        // A 9Ex device has no managed pool; the default pool keeps the bytes as well.
        hr = D3DXCreateTextureFromFileInMemoryEx(device, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT,
                                                 D3DX_DEFAULT, desc.mipMaps ? 0 : 1, 0, format, D3DPOOL_DEFAULT,
                                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &made);
    }
    if (FAILED(hr) || !made) {
        ImageLoaderDX::logUndecodable(name, hr);
        return nullptr;
    }
    ref_ptr<Texture2> texture = resources->createTexture(TextureDesc(kTextureName));
    // The device texture still belongs to this function here, so it is released when no engine
    // texture can take it.
    if (!texture) {
        made->Release();
        return nullptr;
    }
    // The reference held in made goes over with the handle; nothing here releases it afterwards.
    texture->setImage(reinterpret_cast<uintptr_t>(made));
    return ref_ptr<Texture>(texture.get());
}
