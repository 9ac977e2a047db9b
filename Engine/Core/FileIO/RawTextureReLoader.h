// Re-reads a cooked DDS file whole each time its texture is streamed in.
#pragma once

#include <cstdint>
#include <string>

#include "FileIO/TextureReLoader.h"

// Holds what a streamed build needs, set at construction and without setters, so each
// createStreamedBuilder call asks for the same texture. The constructor without a size leaves
// width and height at 0, and these zeros reach the factory as they are.
class RawTextureReLoader : public TextureReLoader {
public:
    RawTextureReLoader(const std::string& fileName, bool cubeMap);
    RawTextureReLoader(const std::string& fileName, int32_t width, int32_t height, bool cubeMap);

    std::string getFileName() const override { return fileName_; }
    TextureStreamedBuilder* createStreamedBuilder(int detail) override;
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    bool isCubeMap() const { return cubeMap_; }

private:
    std::string fileName_;
    int32_t width_;
    int32_t height_;
    bool cubeMap_;
};
