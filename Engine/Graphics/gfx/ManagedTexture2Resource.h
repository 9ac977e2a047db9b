// The resource form of a streamed texture: the resource engine hands it out
// from a general load, never caches it, and the texture's data comes from
// the managed texture's re-loader when it is streamed in.
#pragma once

#include <string>

#include "FileIO/Resource.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/ManagedTexture2.h"

class ManagedTexture2Resource : public Resource {
public:
    ManagedTexture2Resource(const std::string& fileName, ref_ptr<ManagedTexture2> texture) : texture_(texture) {
        fileName_ = fileName;
        shareable_ = false;
    }
    ~ManagedTexture2Resource() override { texture_ = nullptr; }

    unsigned int getByteSize() const override { return 0; }
    ref_ptr<ManagedTexture2> getManagedTexture() const { return texture_; }

private:
    ref_ptr<ManagedTexture2> texture_;
};
