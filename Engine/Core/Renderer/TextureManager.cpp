/*
 * Empties the texture queue on destruction and sums up its loaded entries under the queue's lock.
 */
#include "Renderer/TextureManager.h"

TextureManager::~TextureManager() {
    ref_ptr<ManagedTexture2> entry;
    while (pop(entry)) entry = nullptr;
}

void TextureManager::updateStatistics() {
    int count = 0;
    unsigned bytes = 0;
    List& entries = lock();
    for (const ref_ptr<ManagedTexture2>& entry : entries) {
        if (!entry || entry->getCurrentState() != Streamable::LS_LOADED) continue;
        ++count;
        bytes += static_cast<unsigned>(entry->getCurrentMemorySize());
    }
    unlock();
    // The totals are stored separately after the unlock, so a reader may briefly see the new count
    // with the old bytes.
    loaded_count_.store(count);
    loaded_memory_.store(bytes);
}
