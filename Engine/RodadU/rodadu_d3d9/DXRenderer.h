// The GUI renderer of render type 1: the drawing of XBoxRenderer, but it
// makes image textures itself from their pixels in memory and draws images
// untinted and untransformed by the effect parameters.
#pragma once

#include "rodadu_d3d9/XBoxRenderer.h"

namespace Rodad {

class DXRenderer : public XBoxRenderer {
public:
    DXRenderer();
    ~DXRenderer() override = default;

    void drawImage(Image* image, const Core::Rectangle& area, bool tiled, float ua, float va, float ub,
                   float vb) override;
    void bindImage(Image* image) override;
    void unbindTexture() override;
    void prepareImage(Image* image) override;
    void releaseTexture(void*) override {}
    void createTextureFromFile(Image*) override {}
    void createTextureFromResourceData(Image*, const void*, uint32_t) override {}
    void beginRender() override;
    void endRender() override;
    std::string describeTextures() override { return std::string(); }

    // Forgets the effect and releases every texture prepareImage made or met.
    static void releaseAllTextures();
    // How many textures prepareImage made since the last release.
    static size_t texturesMade();
    static size_t texturesKnown();
};

// Makes render type 1 a DXRenderer.
void registerDXRenderer();

}  // namespace Rodad
