// A texture that is never drawn: only its device id and references matter.
#pragma once

#include <string>

#include "Renderer/Texture.h"

class CountedTexture : public Texture {
public:
    // Writes the inherited id directly, since no device object is made; a texture built with 42
    // shows up as tex42 in the shader tests' log.
    explicit CountedTexture(uintptr_t deviceId = 0) : Texture(TARGET_2D) { id = deviceId; }
    bool isValid() const override { return true; }
    unsigned int getByteSize() const override { return 0; }
    void bind(int) override {}
    void unbind() override {}
    void destroy() override {}
    // Sets the size to zero along with returning null, so a caller reading either one sees no
    // data.
    unsigned char* getFileInMemory(EFileFormat, unsigned& size) override {
        size = 0;
        return nullptr;
    }
    bool saveTexture(std::string, EFileFormat) const override { return false; }
    bool isSupportedFormat(const EFormat&) const override { return true; }
};
