#include "Engine/BatcherText.h"

#include "Core/Kernel/Point2D.h"
#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/AbstractRenderer.h"

namespace {
AbstractPrimitives* batcher() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}
}  // namespace

void batcherText(float x, float y, unsigned size, const std::string& text, float r, float g, float b, float a) {
    if (AbstractPrimitives* primitives = batcher())
        primitives->drawText2D(x, y, size, RGBA_float(r, g, b, a), text, "");
}

void batcherBand(float x, float y, float width, float height, float r, float g, float b, float a) {
    // A line as thick as the band is high fills it.
    if (AbstractPrimitives* primitives = batcher()) {
        const float middle = y + height * 0.5f;
        primitives->drawLine2D(Point2D(x, middle), Point2D(x + width, middle), RGBA_float(r, g, b, a), height);
    }
}
