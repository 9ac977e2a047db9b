/*
 * Keeps the installed renderer side in one atomic pointer, without owning it.
 */
#include "FileIO/TextureResources.h"

#include <atomic>

namespace {
std::atomic<TextureResources*> textureResourcesInstalled{nullptr};
}

TextureResources::~TextureResources() {
    TextureResources* self = this;
    // Swaps only on a match, so destroying a replaced instance leaves its successor installed.
    textureResourcesInstalled.compare_exchange_strong(self, nullptr);
}

TextureResources* TextureResources::getInstance() { return textureResourcesInstalled.load(std::memory_order_acquire); }

void TextureResources::setInstance(TextureResources* resources) {
    textureResourcesInstalled.store(resources, std::memory_order_release);
}
