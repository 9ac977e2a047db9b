#include "Renderer/RendererTextureFactory.h"

#include <cstdint>

#include "FileIO/IOEngine.h"
#include "Renderer/TextureStreamedBuilder.h"

void RendererTextureFactory::install() {
    static RendererTextureFactory factory;
    TextureFactory::setInstance(&factory);
}

TextureStreamedBuilder* RendererTextureFactory::createRawDDSBuilder(const std::string& path, int maxWidth,
                                                                    int maxHeight, bool cube) {
    return readRawDDS(path, maxWidth, maxHeight, cube);
}

TextureStreamedBuilder* RendererTextureFactory::readRawDDS(const std::string& path, int maxWidth, int maxHeight,
                                                           bool cube) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return nullptr;
    uint8_t* buffer = nullptr;
    uint64_t size = 0;
    // A streamed DDS file: a 8192 x 8192 texture with its mip chain, uncompressed, fits.
    constexpr uint64_t kMaxTextureFileBytes = uint64_t{512} << 20;
    if (io->readEntireFileBlocking(path, buffer, size, nullptr, kMaxTextureFileBytes) != IOSTATUS_OK) return nullptr;
    // The builders and the device count bytes in 32 bits.
    if (size > UINT32_MAX) {
        delete[] buffer;
        return nullptr;
    }
    // The builder decodes from this buffer; nothing copies the file again.
    if (cube) {
        auto* builder = new TextureCubeStreamedBuilderRawDDS(path);
        builder->setData(buffer, static_cast<uint32_t>(size), maxWidth, maxHeight);
        return builder;
    }
    auto* builder = new Texture2StreamedBuilderRawDDS(path);
    builder->setData(buffer, static_cast<uint32_t>(size), maxWidth, maxHeight, true);
    return builder;
}
