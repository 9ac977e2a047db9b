// The GUI's images by name: image package files (many image files packed
// into one) and engine textures fill the shared image table, every unknown
// name finds the error image, and images are freed by package, one by one or
// all at once before the GUI renderer goes. Package files come from outside:
// their directory, offsets and sizes are checked against the file, and files
// or images past the limits below are refused and logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "rodadu/Image.h"

class ManagedTexture2;

namespace Rodad {

// A package file is read whole only up to this size.
constexpr size_t kMaxImagePackageBytes = size_t{16} << 20;
// An image whose header claims a wider or taller picture is not made.
constexpr uint32_t kMaxImageEdge = 8192;

struct ImagePackageEntry {
    std::string name;
    uint32_t size = 0;
};

struct ImagePackageDirectory {
    uint32_t dataOffset = 0;
    std::vector<ImagePackageEntry> entries;
};

// Reads a package's directory: a 4-byte little-endian data offset, then
// entries (a "more" byte, a name length, the name, a 4-byte image size) up to
// the first whose "more" byte is 0. False, with the reason, when the bytes
// are empty, cut inside the directory, or put the data area or an image
// outside them.
bool readImagePackageDirectory(const uint8_t* bytes, size_t size, ImagePackageDirectory& out, std::string& why);

// Registers the images of the package held in memory under its name; an
// image of a name already registered is never replaced. Returns how many
// were registered. A package that cannot be read registers nothing and is
// logged.
size_t loadImagePackageFromMemory(const std::string& package, const uint8_t* bytes, size_t size);
// The same for a package file; a missing file registers nothing quietly.
size_t loadImagePackage(const std::string& fileName);
// Deletes every image the package registered (whatever image holds the name now).
void unloadImagePackage(const std::string& fileName);
// The names a package registered, or null when it registered none.
const std::vector<std::string>* imagePackageNames(const std::string& fileName);

// An image over an engine texture under the name, replacing any image of that
// name; null for an empty name, the error image when the texture has none.
SimpleImage* createSimpleImage(const std::string& name, ref_ptr<ManagedTexture2> texture);
// Deletes every registered image over an engine texture.
void releaseManagedTextureImages();
// Every package's images, every image over an engine texture, the table's
// other images and the error image.
void unloadAllImages();

}  // namespace Rodad
