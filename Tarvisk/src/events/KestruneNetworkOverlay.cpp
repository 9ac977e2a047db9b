// The network overlay of the game's network layer, drawn by the renderer; apart
// from the console, whose colour type the renderer's clashes with.
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Network/KestruneNetwork.h"
#include "Network/NetworkEntity.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture.h"
#include "Renderer/Texture2.h"
#include "Tarvisk/players/GamePlayerDescription.h"

// Makes a texture from a user's RGBA pixels and gives it to that user's system and its players. An
// unknown user, a missing resource engine or a failed texture leaves the old avatar in place.
void KestruneNetwork::onLobbyAvatarResponse(uint64_t user, const std::vector<uint8_t>& pixels, uint32_t width,
                                            uint32_t height) {
    // The sides are limited before they are multiplied, and the product is taken as size_t. A 64 x
    // 64 avatar must bring exactly 16384 bytes.
    if (width == 0 || height == 0 || width > kMaxAvatarSide || height > kMaxAvatarSide ||
        pixels.size() != size_t(width) * height * 4) {
        LOG_WARNING(Log::NO_NAME, "an avatar of " + std::to_string(width) + " x " + std::to_string(height) + " with " +
                                      std::to_string(pixels.size()) + " bytes is refused");
        return;
    }
    // Points into connected_systems_, which must not change before the avatar is stored below.
    GConnectedSystem* system = nullptr;
    for (GConnectedSystem& s : connected_systems_)
        if (s.connection && s.connection->getGUID() == user) system = &s;
    // The local user is not found by a connection, so its own GUID is compared; 0 is never taken
    // as a match.
    if (!system && entity_ && user != 0 && user == entity_->getLocalConnectionGUID()) system = &local_system_;
    if (!system) return;
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return;
    TextureDesc desc("avatar");
    desc.format = Texture::FORMAT_RGBA8;
    desc.target = Texture::TARGET_2D;
    desc.width = width;
    desc.height = height;
    desc.num_levels = 1;
    desc.levels[0].data = pixels.data();
    // Rows are tightly packed, four bytes a pixel: 64 pixels give a pitch of 256.
    desc.levels[0].row_pitch = int32_t(width * 4);
    desc.levels[0].size = int32_t(pixels.size());
    ref_ptr<Texture2> texture = resources->createTexture(desc);
    if (!texture) return;
    system->avatar = ref_ptr<Referenced>(texture.get());
    // The players share the one texture by reference; PlayerBroadcastMessage drops this reference
    // from its copies.
    for (ref_ptr<GamePlayerDescription>& d : system->players)
        if (d) d->held_ref = system->avatar;
}

// Draws the lines downwards from y 500, 12 apart, so the third is at 524.
void KestruneNetwork::debugPrint() const {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    const RGBA_float white{1.0f, 1.0f, 1.0f, 1.0f};
    float y = 500.0f;
    for (const std::string& line : getDebugPrintLines()) {
        // Player lines sit a little further in than their system's line.
        const float x = line.compare(0, 9, "  player ") == 0 ? 15.0f : 10.0f;
        renderer->drawText2D(x, y, 10, white, line, "");
        y += 12.0f;
    }
}
