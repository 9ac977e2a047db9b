/*
 * Holds the named images in one map that owns them. A lookup gives null for an empty name and the
 * shared error image for an unknown one, so a non-null result does not prove that the name is
 * registered.
 */
#include "GUI/RodadU/libs/rodadu/Image.h"

#include <map>
#include <memory>

namespace Rodad {
namespace {

std::map<std::string, std::unique_ptr<SimpleImage>>& table() {
    static std::map<std::string, std::unique_ptr<SimpleImage>> images;
    return images;
}

}  // namespace

void Image::release() {
    if (ownedByHolder_) delete this;
}

SimpleImage* SimpleImage::errorImage() {
    static SimpleImage image("error_texture1.png", 8, 8);
    return &image;
}

SimpleImage* findSimpleImage(const std::string& name) {
    if (name.empty()) return nullptr;
    auto found = table().find(name);
    return found == table().end() ? SimpleImage::errorImage() : found->second.get();
}

SimpleImage* registerSimpleImage(const std::string& name, uint32_t width, uint32_t height) {
    std::unique_ptr<SimpleImage>& slot = table()[name];
    // Registering a name again destroys the earlier image, so pointers to it go stale.
    slot = std::make_unique<SimpleImage>(name, width, height);
    return slot.get();
}

void removeSimpleImage(const std::string& name) { table().erase(name); }

void clearSimpleImages() { table().clear(); }

}  // namespace Rodad
