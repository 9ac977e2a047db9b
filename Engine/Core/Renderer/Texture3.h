// A volume texture.
#pragma once

#include "Renderer/Texture.h"

// The texels of a locked volume level.
struct Texture3Data {
    int32_t row_pitch = 0;
    int32_t slice_pitch = 0;
    unsigned char* data = nullptr;
};

// The base class holds width, height, format and the valid flag, and this class adds the depth;
// the device work is left pure virtual for a subclass.
class Texture3 : public Texture {
public:
    // Takes no size: the depth stays 0 and the other fields keep what the base gave them.
    explicit Texture3(ETarget target) : Texture(target) {}
    // The base's fields are set in the body because an initializer list can only name the class's
    // own members and bases.
    Texture3(unsigned width_, unsigned height_, unsigned depth_, EFormat format_, ETarget target_)
        : Texture(target_), depth(depth_) {
        width = width_;
        height = height_;
        format = format_;
        valid = true;
    }

    virtual unsigned getWidth() const { return width; }
    virtual unsigned getHeight() const { return height; }
    virtual unsigned getDepth() const { return depth; }
    virtual bool lock(int level, bool forWriting) = 0;
    virtual Texture3Data getLockedData(int level) = 0;
    virtual void unlock(int level) = 0;
    virtual bool isLocked(int level) const = 0;
    virtual int getNumMipLevels() const = 0;
    virtual void setImage(uintptr_t nativeVolumeTexture) = 0;
    virtual void setVolumeData(int level, unsigned width, unsigned height, unsigned depth, const char* texels) = 0;

protected:
    unsigned depth = 0;
};
