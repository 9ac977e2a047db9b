/*
 * Keeps the installed factory in one atomic pointer.
 */
#include "FileIO/TextureFactory.h"

#include <atomic>

namespace {
std::atomic<TextureFactory*> installed{nullptr};
}

TextureFactory::~TextureFactory() {
    TextureFactory* self = this;
    // Clears only its own installation; a factory installed since then stays.
    installed.compare_exchange_strong(self, nullptr);
}

TextureFactory* TextureFactory::getInstance() { return installed.load(std::memory_order_acquire); }

void TextureFactory::setInstance(TextureFactory* factory) { installed.store(factory, std::memory_order_release); }
