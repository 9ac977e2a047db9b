// GUI images and the table they are found in by name. Images here know their
// size only; pixels and device textures belong to the image service that
// fills this table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rodadu/core/Serialization.h"

namespace Rodad {

class Image : public Core::RodadDeletionSubject {
public:
    Image(const std::string& name, uint32_t width, uint32_t height) : name_(name), width_(width), height_(height) {}
    ~Image() override = default;

    const std::string& name() const { return name_; }
    void size(uint32_t& width, uint32_t& height) const {
        width = width_;
        height = height_;
    }
    void setSize(uint32_t width, uint32_t height) {
        width_ = width;
        height_ = height;
    }
    virtual bool prepare() { return true; }
    // The pixels, rows one after the other, for renderers that make textures
    // themselves; null when the image has none.
    virtual const uint8_t* data() const { return nullptr; }
    virtual uint32_t numberOfBitsPerPixel() const { return 0; }
    // Makes the pixels available; true when they are (an image over a texture has them in the texture only).
    virtual bool loadData() { return true; }
    // Follows the engine texture the image shows; nothing for an image of its own pixels.
    virtual void refreshFromTexture() {}
    // The holder gives the image back; the table keeps images it owns.
    virtual void release();
    void* handle() const { return handle_; }
    void setHandle(void* handle) { handle_ = handle; }
    bool ownedByHolder() const { return ownedByHolder_; }
    void setOwnedByHolder(bool owned) { ownedByHolder_ = owned; }

private:
    std::string name_;
    uint32_t width_;
    uint32_t height_;
    void* handle_ = nullptr;
    bool ownedByHolder_ = false;
};

class SimpleImage : public Image {
public:
    using Image::Image;
    // The image of every name not known: one, made from "error_texture1.png" on first need and kept out of the
    // table, until destroyErrorImage (or the image service's unloadAllImages) deletes it; its watchers are told.
    static SimpleImage* getErrorImage();
    static void destroyErrorImage();
    // True while the error image is being deleted: its watchers must not ask for a new one then.
    static bool isErrorImageGoing();
    static constexpr const char* kErrorImageFile = "error_texture1.png";
};

// Null for an empty name; the error image for a name the table does not hold.
SimpleImage* findSimpleImage(const std::string& name);
// Registers an image of that size under the name, replacing (and deleting) an older one.
SimpleImage* registerSimpleImage(const std::string& name, uint32_t width, uint32_t height);
// Enters an image made elsewhere under its name, replacing (and deleting) an older one.
SimpleImage* adoptSimpleImage(std::unique_ptr<SimpleImage> image);
// The image registered under the name, or null.
SimpleImage* registeredSimpleImage(const std::string& name);
// Every registered image, in name order.
std::vector<SimpleImage*> registeredSimpleImages();
// Deletes the image of that name; its watchers are told, after the table has let go of it.
void removeSimpleImage(const std::string& name);
void clearSimpleImages();

}  // namespace Rodad
