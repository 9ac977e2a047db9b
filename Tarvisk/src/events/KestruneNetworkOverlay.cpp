// The network overlay of the game's network layer, drawn by the renderer; apart
// from the console, whose colour type the renderer's clashes with.
#include "Core/Network/KestruneNetwork.h"
#include "Core/Renderer/AbstractRenderer.h"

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
