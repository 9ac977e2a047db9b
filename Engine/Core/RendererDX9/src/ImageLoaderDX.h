// Loads image files (DDS, JPEG, BMP, PNG, TGA, TIFF) into 2-D, cube and
// volume textures. Every image is converted once into a compressed DDS file
// of the texture cache in "pmedia:/textures/"; later loads read that file,
// dropping the largest mip levels by texture quality. 2-D textures also get
// a 32 by 32 thumbnail beside their cache file.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <string>

#include "FileIO/TextureLoader.h"

class ImageLoaderDX : public TextureLoader {
public:
    static constexpr int kPriority = 10;
    static constexpr unsigned kThumbnailSize = 32;

    // The texture quality (0 low, 1 medium, 2 high) a cache file is read at;
    // by default the current renderer's.
    typedef int (*TextureQualitySource)();
    explicit ImageLoaderDX(TextureQualitySource quality = nullptr) : quality_(quality) {}

    int getPriority() const override { return kPriority; }
    bool isExtensionSupported(const std::string& extension) const override;
    // Images are loaded only as textures.
    Resource* load(const std::string&, const ResourceLoaderParams*) override { return nullptr; }
    ref_ptr<Texture> loadTexture(const std::string& name, const TextureLoadDesc& desc) override;

    // The cache file and thumbnail of an image: its file name (after the last
    // '/' or '\\') under "pmedia:/textures/", so images of one file name in
    // different folders share one cache file. Empty for a path naming no file.
    static std::string cachePathOf(const std::string& path);
    static std::string thumbnailPathOf(const std::string& path);
    // Whether D3DX's format of an image counts as having alpha.
    static bool formatHasAlpha(D3DFORMAT format);
    // The largest mip levels left out when a cache file is read.
    static int levelsToDrop(int textureQuality, const TextureLoadDesc& desc);

    enum class ImageKind { Flat, Cube, Volume };
    // Whether an image file may be decoded into a texture of the kind on the
    // device: its header is read, without decoding, and its size must be
    // within what the device takes. False with the reason logged.
    static bool checkImageHeader(IDirect3DDevice9* device, const std::string& path, const std::string& bytes,
                                 ImageKind kind);
    // Logs why D3DX refused to decode an image whose header passed.
    static void logUndecodable(const std::string& path, HRESULT result);

private:
    ref_ptr<Texture> load2D(const std::string& path, const TextureLoadDesc& desc);
    ref_ptr<Texture> loadCube(const std::string& path, const TextureLoadDesc& desc);
    ref_ptr<Texture> loadVolume(const std::string& path, const TextureLoadDesc& desc);
    int textureQuality() const;

    TextureQualitySource quality_;
    IDirect3DDevice9* device_ = nullptr;
};
