#include "rodadu/Image.h"

#include "rodadu/Renderer.h"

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

namespace {
SimpleImage* g_error_image = nullptr;
bool g_error_image_going = false;
}  // namespace

SimpleImage* SimpleImage::getErrorImage() {
    if (g_error_image) return g_error_image;
    g_error_image = new SimpleImage(kErrorImageFile, 8, 8);
    // The renderer makes its texture from the file; without one it is a plain 8 by 8 image.
    if (Renderer* renderer = Renderer::current()) renderer->createTextureFromFile(g_error_image);
    return g_error_image;
}

void SimpleImage::destroyErrorImage() {
    SimpleImage* going = g_error_image;
    if (!going) return;
    g_error_image = nullptr;
    g_error_image_going = true;
    if (going->handle() && Renderer::current()) Renderer::current()->releaseTexture(going->handle());
    going->setHandle(nullptr);
    delete going;
    g_error_image_going = false;
}

bool SimpleImage::isErrorImageGoing() { return g_error_image_going; }

SimpleImage* findSimpleImage(const std::string& name) {
    if (name.empty()) return nullptr;
    auto found = table().find(name);
    return found == table().end() ? SimpleImage::getErrorImage() : found->second.get();
}

SimpleImage* registerSimpleImage(const std::string& name, uint32_t width, uint32_t height) {
    std::unique_ptr<SimpleImage>& slot = table()[name];
    slot = std::make_unique<SimpleImage>(name, width, height);
    return slot.get();
}

SimpleImage* adoptSimpleImage(std::unique_ptr<SimpleImage> image) {
    if (!image) return nullptr;
    const std::string name = image->name();
    // The older image goes before the new one is seen under its name.
    table().erase(name);
    std::unique_ptr<SimpleImage>& slot = table()[name];
    slot = std::move(image);
    return slot.get();
}

SimpleImage* registeredSimpleImage(const std::string& name) {
    auto found = table().find(name);
    return found == table().end() ? nullptr : found->second.get();
}

std::vector<SimpleImage*> registeredSimpleImages() {
    std::vector<SimpleImage*> images;
    for (const auto& entry : table()) images.push_back(entry.second.get());
    return images;
}

void removeSimpleImage(const std::string& name) {
    auto found = table().find(name);
    if (found == table().end()) return;
    // Out of the table first, so a watcher told of the deletion finds the error image under the name.
    std::unique_ptr<SimpleImage> gone = std::move(found->second);
    table().erase(found);
}

void clearSimpleImages() {
    while (!table().empty()) removeSimpleImage(table().begin()->first);
}

}  // namespace Rodad
