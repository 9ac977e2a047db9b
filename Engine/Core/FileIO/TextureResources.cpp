#include "FileIO/TextureResources.h"

#include <atomic>

namespace {
std::atomic<TextureResources*> installed{nullptr};
}

TextureResources::~TextureResources() {
    TextureResources* self = this;
    installed.compare_exchange_strong(self, nullptr);
}

TextureResources* TextureResources::getInstance() { return installed.load(std::memory_order_acquire); }

void TextureResources::setInstance(TextureResources* resources) {
    installed.store(resources, std::memory_order_release);
}
