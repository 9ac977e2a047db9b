/*
 * Fills the shared table of named images from two sources. A package has its whole directory
 * checked first; then each entry is decoded through the GUI renderer and adopted into the table,
 * and the names gained are noted under the package so that unloading can find them. Engine
 * textures are instead wrapped in images that borrow the texture's handle. Both kinds leave the
 * table by name through removeSimpleImage.
 */
#include "rodadu_simpleimage/ImageService.h"

#include <d3dx9.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "Kernel/Log.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "rodadu/Renderer.h"

namespace Rodad {
namespace {

std::string tooLarge() {
    std::string why = "it passes ";
    why += std::to_string(kMaxImagePackageBytes);
    why += " bytes";
    return why;
}

// An image decoded from a package: its texture is the GUI renderer's, given back when the image goes.
class PackageImage : public SimpleImage {
public:
    PackageImage(const std::string& name, uint32_t width, uint32_t height) : SimpleImage(name, width, height) {}
    ~PackageImage() override {
        // The texture can only be given back while a renderer is current, so these images have to
        // go before the renderer does.
        if (handle() && Renderer::current()) Renderer::current()->releaseTexture(handle());
        setHandle(nullptr);
    }
};

// An image over an engine texture: the engine owns the texture, so the handle is only borrowed.
class TextureImage : public SimpleImage {
public:
    TextureImage(const std::string& name, ref_ptr<ManagedTexture2> texture)
        : SimpleImage(name, 0, 0), texture_(std::move(texture)) {
        setOwnedByHolder(true);
        // The size starts at 0 x 0 and the real size and handle are filled in here; inside a
        // constructor the call reaches this class's own version.
        refreshFromTexture();
    }
    ~TextureImage() override {
        // The handle is cleared before the reference is dropped, as dropping it may free the
        // texture the handle points to.
        setHandle(nullptr);
        texture_ = nullptr;
    }
    // The pixels live in the texture only.
    bool loadData() override { return true; }
    // Follows the streamed texture from its fallback to the loaded one.
    void refreshFromTexture() override {
        if (!texture_) return;
        // This reference keeps the texture alive while its size and id are read.
        ref_ptr<Texture> held = texture_->getTexture();
        auto* flat = dynamic_cast<Texture2*>(held.get());
        // No texture, or one that is not a Texture2, leaves the image empty; createSimpleImage
        // takes the null handle as failure.
        if (!flat) {
            setSize(0, 0);
            setHandle(nullptr);
            return;
        }
        setSize(flat->getWidth(), flat->getHeight());
        setHandle(reinterpret_cast<void*>(flat->getID()));
    }
    // The holder drops it: out of the table, watchers told.
    void release() override {
        // Another image may hold the name by now, and removing by name would then hit the wrong
        // one. The caller must not use this image afterwards.
        if (registeredSimpleImage(name()) == this) {
            removeSimpleImage(name());
        } else {
            delete this;
        }
    }
    bool holdsTexture() const { return static_cast<bool>(texture_); }

private:
    ref_ptr<ManagedTexture2> texture_;
};

// Package name to the image names it registered; a package that registered none has no entry.
std::map<std::string, std::vector<std::string>>& packages() {
    static std::map<std::string, std::vector<std::string>> table;
    return table;
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 01 02 00 00
// gives 513.
uint32_t readLittle32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void refuse(const std::string& package, const std::string& why) {
    std::string text = "The image package ";
    text += package;
    text += " is refused: ";
    text += why;
    LOG_ERROR(Log::NO_NAME, text);
}

// The image of the entry's bytes through the GUI renderer, or null when its
// header is unreadable, past the limit, or no texture could be made.
std::unique_ptr<SimpleImage> decodeImage(const std::string& package, const std::string& name, const uint8_t* bytes,
                                         uint32_t size) {
    // Only the header is read at this point, so an oversized picture is turned down before a
    // texture is made for it. An edge of 8192 passes, 8193 does not.
    D3DXIMAGE_INFO info{};
    if (FAILED(D3DXGetImageInfoFromFileInMemory(bytes, size, &info))) return nullptr;
    if (info.Width == 0 || info.Height == 0 || info.Width > kMaxImageEdge || info.Height > kMaxImageEdge) {
        std::string why = "its image ";
        why += name;
        why += " claims ";
        why += std::to_string(info.Width);
        why += " x ";
        why += std::to_string(info.Height);
        why += " pixels";
        refuse(package, why);
        return nullptr;
    }
    auto image = std::make_unique<PackageImage>(name, info.Width, info.Height);
    // The renderer sees the entry's own bytes only, never what follows them.
    if (Renderer::current()) Renderer::current()->createTextureFromResourceData(image.get(), bytes, size);
    // With no renderer, or when no texture came back, the handle is still null and the image is
    // dropped without being registered.
    if (!image->handle()) return nullptr;
    return image;
}

}  // namespace

bool readImagePackageDirectory(const uint8_t* bytes, size_t size, ImagePackageDirectory& out, std::string& why) {
    // A failure further down can leave the entries read so far in out, so it is usable only after
    // a true result.
    out = ImagePackageDirectory();
    if (!bytes || size == 0) {
        why = "it is empty";
        return false;
    }
    if (size < 4) {
        why = "it is cut before its data offset";
        return false;
    }
    out.dataOffset = readLittle32(bytes);
    size_t at = 4;
    for (;;) {
        // at never passes size, so this subtraction cannot wrap; the check below relies on these
        // two bytes being there.
        if (size - at < 2) {
            why = "its directory is cut";
            return false;
        }
        // The flag tells whether another entry follows this one, so the entry carrying 0 is still
        // read and kept.
        const bool more = bytes[at] != 0;
        const size_t length = bytes[at + 1];
        if (size - at - 2 < length + 4) {
            why = "its directory is cut";
            return false;
        }
        const char* name = reinterpret_cast<const char*>(bytes + at + 2);
        ImagePackageEntry entry;
        // A zero byte inside the name ends it early.
        entry.name.assign(name, std::find(name, name + length, '\0'));
        entry.size = readLittle32(bytes + at + 2 + length);
        out.entries.push_back(std::move(entry));
        // Flag, length byte and the 4 size bytes make 6: a first entry named "ab" moves at from 4
        // to 12.
        at += 6 + length;
        if (!more) break;
    }
    // The data may start right after the directory but not inside it. An offset equal to size
    // passes here, and then only zero-sized images fit.
    if (out.dataOffset < at || out.dataOffset > size) {
        why = "its data offset ";
        why += std::to_string(out.dataOffset);
        why += " lies outside its data area";
        return false;
    }
    // Summed in 64 bits, since two sizes of 2147483648 would wrap to 0 in 32 bits and pass the
    // check.
    uint64_t end = out.dataOffset;
    for (const ImagePackageEntry& entry : out.entries) end += entry.size;
    if (end > size) {
        why = "its images run ";
        why += std::to_string(end - size);
        why += " bytes past its end";
        return false;
    }
    return true;
}

size_t loadImagePackageFromMemory(const std::string& package, const uint8_t* bytes, size_t size) {
    if (size > kMaxImagePackageBytes) {
        refuse(package, tooLarge());
        return 0;
    }
    ImagePackageDirectory directory;
    std::string why;
    if (!readImagePackageDirectory(bytes, size, directory, why)) {
        refuse(package, why);
        return 0;
    }
    std::vector<std::string> noted;
    size_t position = directory.dataOffset;
    for (const ImagePackageEntry& entry : directory.entries) {
        // Images are registered as the loop runs, so a name repeated within the package keeps its
        // first decoded image.
        if (!entry.name.empty() && entry.size > 0 && !registeredSimpleImage(entry.name)) {
            if (std::unique_ptr<SimpleImage> image = decodeImage(package, entry.name, bytes + position, entry.size)) {
                adoptSimpleImage(std::move(image));
                noted.push_back(entry.name);
            }
        }
        // Images lie back to back in directory order, so skipped and failed entries must advance
        // the position too, or later names would get the wrong bytes.
        position += entry.size;
    }
    if (!noted.empty()) packages().emplace(package, noted);
    return noted.size();
}

size_t loadImagePackage(const std::string& fileName) {
    // Opened at its end so that tellg gives the length; the read needs the seek back to 0.
    std::ifstream file(fileName, std::ios::binary | std::ios::ate);
    if (!file) return 0;
    const std::streamoff length = file.tellg();
    if (length <= 0) return 0;
    // The size is known before anything is read, so a huge file costs nothing.
    if (static_cast<uint64_t>(length) > kMaxImagePackageBytes) {
        refuse(fileName, tooLarge());
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        refuse(fileName, "it cannot be read");
        return 0;
    }
    return loadImagePackageFromMemory(fileName, bytes.data(), bytes.size());
}

void unloadImagePackage(const std::string& fileName) {
    auto found = packages().find(fileName);
    if (found == packages().end()) return;
    // The names are copied because erasing the entry destroys its vector. The entry goes first, so
    // code that runs during the removals no longer finds the package listed.
    const std::vector<std::string> names = found->second;
    packages().erase(found);
    for (const std::string& name : names) removeSimpleImage(name);
}

// The pointer leads into the table and is good only until that package is unloaded.
const std::vector<std::string>* imagePackageNames(const std::string& fileName) {
    auto found = packages().find(fileName);
    return found == packages().end() ? nullptr : &found->second;
}

SimpleImage* createSimpleImage(const std::string& name, ref_ptr<ManagedTexture2> texture) {
    if (name.empty()) return nullptr;
    // The old image goes before the new texture is looked at, so when that has no handle the name
    // ends up unregistered and the caller gets the error image.
    removeSimpleImage(name);
    auto image = std::make_unique<TextureImage>(name, std::move(texture));
    if (!image->handle()) return SimpleImage::getErrorImage();
    return adoptSimpleImage(std::move(image));
}

void releaseManagedTextureImages() {
    // Names are gathered first and removed afterwards, so the table is not changed while it is
    // walked.
    std::vector<std::string> names;
    for (SimpleImage* image : registeredSimpleImages()) {
        if (auto* over = dynamic_cast<TextureImage*>(image); over && over->holdsTexture())
            names.push_back(image->name());
    }
    for (const std::string& name : names) removeSimpleImage(name);
}

void unloadAllImages() {
    // unloadImagePackage erases from packages(), which would invalidate the iterator of a loop
    // running over it directly.
    std::vector<std::string> names;
    for (const auto& package : packages()) names.push_back(package.first);
    for (const std::string& name : names) unloadImagePackage(name);
    releaseManagedTextureImages();
    SimpleImage::destroyErrorImage();
}

}  // namespace Rodad
