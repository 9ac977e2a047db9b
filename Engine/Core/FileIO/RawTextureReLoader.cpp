/*
 * Hands the stored file name, size and cube flag to the texture factory, which makes the builder;
 * without an IO engine or a factory the result is null, and only the missing factory is logged.
 */
#include "FileIO/RawTextureReLoader.h"

#include "FileIO/IOEngine.h"
#include "FileIO/TextureFactory.h"
#include "Kernel/Log.h"

RawTextureReLoader::RawTextureReLoader(const std::string& fileName, bool cubeMap)
    : fileName_(fileName), width_(0), height_(0), cubeMap_(cubeMap) {}

RawTextureReLoader::RawTextureReLoader(const std::string& fileName, int32_t width, int32_t height, bool cubeMap)
    : fileName_(fileName), width_(width), height_(height), cubeMap_(cubeMap) {}

// The detail argument is ignored, so every call asks for the same file at the same size.
TextureStreamedBuilder* RawTextureReLoader::createStreamedBuilder(int) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return nullptr;
    TextureFactory* factory = TextureFactory::getInstance();
    if (!factory) {
        LOG_ERROR(Log::GFX, "RawTextureReLoader: no renderer library to build \"" + fileName_ + "\"");
        return nullptr;
    }
    io->logSuppressFileAccess(fileName_);
    return factory->createRawDDSBuilder(fileName_, width_, height_, cubeMap_);
}
