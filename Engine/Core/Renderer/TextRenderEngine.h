// The text engine the primitive batcher draws its texts through, and the
// fonts it makes. Another part of the system installs the engine; the
// batcher holds it without owning it.
#pragma once

#include <string>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/RGBA_float.h"

class FontRenderer : public Referenced {
public:
    // Horizontal alignment codes: 0 left, 1 centre, 2 right. Vertical: 0 top,
    // 1 middle, 2 bottom of the box.
    virtual void drawText(const std::string& text, float x, float y, float boxWidth, float boxHeight, int first,
                          int second, int horizontalAlign, int verticalAlign, float depth,
                          const RGBA_float& colour) = 0;
    // Pixels.
    virtual float getTextWidth(const std::string& text) = 0;
    // The room from one line of this font to the next, in pixels.
    virtual float getLineHeight() = 0;
    virtual void releaseFont() = 0;
    virtual std::string getName() = 0;

protected:
    ~FontRenderer() override = default;
};

class AbstractTextRenderEngine {
public:
    virtual ~AbstractTextRenderEngine() = default;
    // Null when the file cannot be read as a font.
    virtual ref_ptr<FontRenderer> createFontRenderer(std::string fileName, int size) = 0;
    virtual void beginText() = 0;
    virtual void endText() = 0;
    virtual void setTextColor(float r, float g, float b, float a) = 0;
};
