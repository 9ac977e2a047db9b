// Builders that a streamed texture gets from its re-loader: each holds the
// whole stored form of one texture, read on the streaming thread, until the
// texture is built from it on the renderer's side.
#pragma once

#include <cstdint>
#include <string>

class TextureStreamedBuilder {
public:
    explicit TextureStreamedBuilder(const std::string& fileName) : fileName_(fileName) {}
    virtual ~TextureStreamedBuilder() {}
    TextureStreamedBuilder(const TextureStreamedBuilder&) = delete;
    TextureStreamedBuilder& operator=(const TextureStreamedBuilder&) = delete;

    const std::string& getFileName() const { return fileName_; }
    const uint8_t* getBuffer() const { return buffer_; }
    uint32_t getBufferSize() const { return size_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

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
    int width_ = 0;
    int height_ = 0;
    bool owns_ = false;
};

// A two-dimensional texture from a whole DDS file in memory.
class Texture2StreamedBuilderRawDDS : public TextureStreamedBuilder {
public:
    explicit Texture2StreamedBuilderRawDDS(const std::string& fileName) : TextureStreamedBuilder(fileName) {}
    ~Texture2StreamedBuilderRawDDS() override { releaseBuffer(); }
    void setData(uint8_t* buffer, uint32_t size, int width, int height, bool ownsBuffer) {
        takeBuffer(buffer, size, width, height, ownsBuffer);
    }
};

// A cube texture from a whole DDS file in memory; the buffer is always its own.
class TextureCubeStreamedBuilderRawDDS : public TextureStreamedBuilder {
public:
    explicit TextureCubeStreamedBuilderRawDDS(const std::string& fileName) : TextureStreamedBuilder(fileName) {}
    ~TextureCubeStreamedBuilderRawDDS() override { releaseBuffer(); }
    void setData(uint8_t* buffer, uint32_t size, int width, int height) {
        takeBuffer(buffer, size, width, height, true);
    }
};
