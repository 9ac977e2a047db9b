// Builders that a streamed texture gets from its re-loader: each holds the
// stored form of one texture, read on the IO thread, and turns it into a
// device texture in stages on the memory manager's threads: prepared and
// finished on the context thread, filled on a stream thread. The file system
// asks for them through the texture factory and sees only the base's name.
#pragma once

#include <cstdint>
#include <string>

#include "Renderer/Texture.h"

#include "Kernel/ref_ptr.h"
#include "Renderer/Texture2.h"
#include "Renderer/TextureCube.h"

class TextureStreamedBuilder {
public:
    explicit TextureStreamedBuilder(const std::string& fileName) : fileName_(fileName) {}
    virtual ~TextureStreamedBuilder() {}
    TextureStreamedBuilder(const TextureStreamedBuilder&) = delete;
    TextureStreamedBuilder& operator=(const TextureStreamedBuilder&) = delete;

    // Context thread: the device work that must come before the fill.
    virtual bool prepare() = 0;
    virtual bool isPrepared() const = 0;
    // Stream thread.
    virtual bool fill() = 0;
    virtual bool needFill() = 0;
    virtual bool isFinished() const = 0;
    // Context thread: the built texture, empty when none could be made.
    virtual ref_ptr<Texture> finish() = 0;
    virtual void release() = 0;
    virtual int getMemorySize() const = 0;

    const std::string& getFileName() const { return fileName_; }
    const uint8_t* getBuffer() const { return buffer_; }
    uint32_t getBufferSize() const { return size_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

    // Runs every stage at once on the calling thread, which must be allowed
    // to use the device, and releases what the builder held: the texture, or
    // empty when none could be made.
    ref_ptr<Texture> buildNow();

protected:
    // Takes a buffer allocated with array new; with owns set it is freed here.
    void takeBuffer(uint8_t* buffer, uint32_t size, int width, int height, bool owns) {
        releaseBuffer();
        buffer_ = buffer;
        size_ = size;
        width_ = width;
        height_ = height;
        owns_ = owns;
    }
    void releaseBuffer() {
        if (owns_) delete[] buffer_;
        buffer_ = nullptr;
        size_ = 0;
        owns_ = false;
    }

    std::string fileName_;
    uint8_t* buffer_ = nullptr;
    uint32_t size_ = 0;
    // The largest top level a raw builder makes (0: no limit); a larger file
    // loses its top levels until it fits.
    int width_ = 0;
    int height_ = 0;
    bool owns_ = false;
};

// A two-dimensional texture from a description with its texels: created and
// locked on the context thread, the levels written on a stream thread,
// unlocked again on the context thread. The builder keeps its own copy of
// every level's texels, so the caller's description may go at once.
class Texture2StreamedBuilderTD : public TextureStreamedBuilder {
public:
    explicit Texture2StreamedBuilderTD(const TextureDesc& desc);
    ~Texture2StreamedBuilderTD() override;

    bool prepare() override;
    bool isPrepared() const override { return texture_.valid(); }
    bool fill() override;
    bool needFill() override { return true; }
    bool isFinished() const override { return finished_; }
    ref_ptr<Texture> finish() override;
    void release() override;
    int getMemorySize() const override;

    // The level count the texture will have once prepared.
    int getLevelCount() const { return desc_.num_levels; }

private:
    void freeLevels();
    void unlockLevels();

    TextureDesc desc_;
    ref_ptr<Texture2> texture_;
    bool finished_ = false;
    // Every level of the texture is locked between prepare and finish.
    bool locked_ = false;
};

// The raw builders hold a whole DDS file: nothing to prepare or fill, the
// device texture is made from the bytes when the builder finishes.
class TextureStreamedBuilderRawDDS : public TextureStreamedBuilder {
public:
    explicit TextureStreamedBuilderRawDDS(const std::string& fileName) : TextureStreamedBuilder(fileName) {}
    ~TextureStreamedBuilderRawDDS() override { releaseBuffer(); }

    bool prepare() override { return true; }
    bool isPrepared() const override { return true; }
    bool fill() override {
        finished_ = true;
        return true;
    }
    bool needFill() override { return fill(); }
    bool isFinished() const override { return finished_; }
    int getMemorySize() const override { return buffer_ ? static_cast<int>(size_) : 0; }

protected:
    bool finished_ = false;
};

// A two-dimensional texture from a whole DDS file in memory, without the top
// levels that the renderer's texture quality drops, and without those that
// are larger than the builder's maximum.
class Texture2StreamedBuilderRawDDS : public TextureStreamedBuilderRawDDS {
public:
    explicit Texture2StreamedBuilderRawDDS(const std::string& fileName) : TextureStreamedBuilderRawDDS(fileName) {}
    void setData(uint8_t* buffer, uint32_t size, int width, int height, bool ownsBuffer) {
        takeBuffer(buffer, size, width, height, ownsBuffer);
    }

    ref_ptr<Texture> finish() override;
    void release() override {
        releaseBuffer();
        texture_ = nullptr;
    }

private:
    ref_ptr<Texture2> texture_;
};

// A cube texture from a whole DDS file in memory, its full chain of levels
// (less the top levels larger than the maximum); the buffer is always its own.
class TextureCubeStreamedBuilderRawDDS : public TextureStreamedBuilderRawDDS {
public:
    explicit TextureCubeStreamedBuilderRawDDS(const std::string& fileName) : TextureStreamedBuilderRawDDS(fileName) {}
    void setData(uint8_t* buffer, uint32_t size, int width, int height) {
        takeBuffer(buffer, size, width, height, true);
    }

    ref_ptr<Texture> finish() override;
    void release() override {
        releaseBuffer();
        texture_ = nullptr;
    }

private:
    ref_ptr<TextureCube> texture_;
};
