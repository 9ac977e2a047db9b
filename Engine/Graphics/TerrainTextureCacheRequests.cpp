/*
 * Holds the two ends of a one-slot mailbox between the drawing techniques and the terrain. A
 * request is checked and packed into one atomic word, so the taker can never see the count of one
 * request with the sizes of another. Taking empties both the make word and the release flag.
 */
#include "Graphics/TerrainTextureCacheRequests.h"

#include <string>

#include "Kernel/Log.h"
#include "Graphics/AbstractTerrain.h"

namespace {

constexpr uint64_t kStanding = uint64_t{1} << 63;
constexpr uint64_t kParent = uint64_t{1} << 48;

}  // namespace

TerrainTextureCacheRequests* TerrainTextureCacheRequests::ofCurrentTerrain() {
    // Null as well while there is no current terrain, since a dynamic_cast of a null pointer gives
    // null.
    return dynamic_cast<TerrainTextureCacheRequests*>(AbstractTerrain::current_terrain_);
}

bool TerrainTextureCacheRequests::requestTextureCache(unsigned count, unsigned colorSize, unsigned heightSize,
                                                      bool useParent) {
    if (count == 0 || colorSize == 0 || heightSize == 0 || count > kLargestValue || colorSize > kLargestValue ||
        heightSize > kLargestValue) {
        LOG_ERROR(Log::GFX, "the terrain texture cache cannot be made with " + std::to_string(count) + " slots of " +
                                std::to_string(colorSize) + " and " + std::to_string(heightSize) + " texels");
        return false;
    }
    const uint64_t packed = kStanding | (useParent ? kParent : 0) | (uint64_t{heightSize} << 32) |
                            (uint64_t{colorSize} << 16) | uint64_t{count};
    uint64_t none = 0;
    // Stores only over 0, so a later request is dropped while one stands, yet its caller still
    // gets true.
    make_.compare_exchange_strong(none, packed, std::memory_order_acq_rel);
    return true;
}

TerrainTextureCacheRequests::Request TerrainTextureCacheRequests::takeTextureCacheRequest(CacheSize& size) {
    const uint64_t packed = make_.exchange(0, std::memory_order_acq_rel);
    // A make taken just above is discarded here, not kept for the next call.
    if (release_.exchange(false, std::memory_order_acq_rel)) return Request::Release;
    if (packed == 0) return Request::None;
    size.count = static_cast<unsigned>(packed & 0xFFFF);
    size.color_size = static_cast<unsigned>((packed >> 16) & 0xFFFF);
    size.height_size = static_cast<unsigned>((packed >> 32) & 0xFFFF);
    size.use_parent = (packed & kParent) != 0;
    return Request::Make;
}
