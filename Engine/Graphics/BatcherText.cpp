#include "Graphics/BatcherText.h"

#include "Kernel/Point2D.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"

namespace {
AbstractPrimitives* batcher() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}
}  // namespace

void batcherText(float x, float y, unsigned size, const std::string& text, float r, float g, float b, float a,
                 const std::string& font) {
    if (AbstractPrimitives* primitives = batcher())
        primitives->drawText2D(x, y, size, RGBA_float(r, g, b, a), text, font);
}

float batcherLineHeight(unsigned size, const std::string& font) {
    AbstractPrimitives* primitives = batcher();
    return primitives ? primitives->getLineHeight2D(size, font) : 0.0f;
}

void batcherBand(float x, float y, float width, float height, float r, float g, float b, float a) {
    // One 2-D quad across the band's middle, as thick as the band is high (a plain 2-D line is one pixel thick
    // whatever width it is given).
    if (AbstractPrimitives* primitives = batcher(); primitives && width > 0.0f && height > 0.0f) {
        const float middle = y + height * 0.5f;
        primitives->drawThickLine2D(Point2D(x, middle), Point2D(x + width, middle), 0.0f, height,
                                    RGBA_float(r, g, b, a), 0.0f);
    }
}
