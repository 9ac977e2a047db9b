// A 2-D texture; also the colour and depth buffers of render targets.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"

// Adds size, level access and copying to Texture, and leaves the device work to derived classes.
// Level data is reached by locking a level, reading its pointer and row pitch through
// getLockedData(), then unlocking that same level.
class Texture2 : public Texture {
public:
    // Leaves the texture invalid, with size 0 x 0 and the default format, until a derived class
    // fills these in.
    explicit Texture2(ETarget target) : Texture(target) {}
    Texture2(unsigned width_, unsigned height_, EFormat format_, ETarget target_) : Texture(target_) {
        // These members belong to Texture, so they are assigned here and cannot stand in the
        // initializer list.
        width = width_;
        height = height_;
        format = format_;
        // Valid from construction on, even though id is still 0 at this point.
        valid = true;
    }

    virtual void createCopy(ref_ptr<Texture2> destination) = 0;
    virtual ref_ptr<Texture2> createCopy(int width, int height) = 0;
    virtual void setImage(uintptr_t nativeTexture) = 0;
    virtual void setImage(const void* data, int size, unsigned width, unsigned height, int rowPitch,
                          const EFormat& format, const EDataType& dataType, unsigned level) = 0;
    virtual void update(unsigned, unsigned, unsigned, unsigned, const EFormat&, const EDataType&, unsigned char*,
                        unsigned) = 0;
    virtual unsigned getWidth() const { return width; }
    virtual unsigned getHeight() const { return height; }
    virtual bool lock(int level, bool forWriting) = 0;
    virtual bool lockRect(int level, bool forWriting, int x, int y, int width, int height) = 0;
    virtual Texture2Data getLockedData(int level) = 0;
    virtual void unlock(int level) = 0;
    virtual bool isLocked(int level) const = 0;
    virtual int getNumMipLevels() const { return num_levels_; }
    virtual bool updateMipLevels(int) = 0;
    virtual void updateMipLevelsOnGpu(ref_ptr<Texture2> destination) = 0;
    virtual bool fillMipLevel(int level, unsigned char r, unsigned char g, unsigned char b, unsigned char a) = 0;
    virtual ref_ptr<Texture2> getSubTexture(int x, int y, int width, int height) = 0;
    virtual void compressToTexture(ref_ptr<Texture2> destination) = 0;

protected:
    // Stays 0 with either constructor; a derived class has to set it or override
    // getNumMipLevels().
    int num_levels_ = 0;
};
