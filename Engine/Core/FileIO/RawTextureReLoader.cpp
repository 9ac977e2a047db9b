#include "Core/FileIO/RawTextureReLoader.h"

#include "Core/FileIO/IOEngine.h"
#include "Core/Renderer/TextureStreamedBuilder.h"

RawTextureReLoader::RawTextureReLoader(const std::string& fileName, bool cubeMap)
    : fileName_(fileName), width_(0), height_(0), cubeMap_(cubeMap) {}

RawTextureReLoader::RawTextureReLoader(const std::string& fileName, int32_t width, int32_t height, bool cubeMap)
    : fileName_(fileName), width_(width), height_(height), cubeMap_(cubeMap) {}

TextureStreamedBuilder* RawTextureReLoader::createStreamedBuilder(int) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return nullptr;
    io->logSuppressFileAccess(fileName_);
    uint8_t* buffer = nullptr;
    uint64_t size = 0;
    if (io->readEntireFileBlocking(fileName_, buffer, size, nullptr) != IOSTATUS_OK) return nullptr;
    if (size > 0xFFFFFFFFull) {
        delete[] buffer;
        return nullptr;
    }
    if (cubeMap_) {
        auto* builder = new TextureCubeStreamedBuilderRawDDS(fileName_);
        builder->setData(buffer, static_cast<uint32_t>(size), width_, height_);
        return builder;
    }
    auto* builder = new Texture2StreamedBuilderRawDDS(fileName_);
    builder->setData(buffer, static_cast<uint32_t>(size), width_, height_, true);
    return builder;
}
