// The text renderers that text descriptions draw with, shared per font file
// and pixel height. Until the font service registers its own maker, a
// fixed-metric renderer stands in: 7 pixels a code point, 14 high.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rodadu/core/Geometry.h"
#include "rodadu/core/UTF8String.h"

namespace Rodad {

class TextRenderer {
public:
    TextRenderer(const std::string& fontFile, int32_t pixelHeight) : fontFile_(fontFile), pixelHeight_(pixelHeight) {}
    virtual ~TextRenderer() = default;

    const std::string& fontFile() const { return fontFile_; }
    int32_t pixelHeight() const { return pixelHeight_; }
    void setArea(const Core::Rectangle& area) { area_ = area; }
    const Core::Rectangle& area() const { return area_; }

    // Alignments: 0 left or top, 1 centre, 2 right or bottom. The colour is the
    // GUI renderer's latest.
    virtual void drawText(const Core::UTF8String& text, const Core::Rectangle& area, bool wrap, bool scroll,
                          int32_t hAlign, int32_t vAlign, int32_t flags, const float factor[4]) = 0;
    virtual float height() const = 0;
    virtual float width(const Core::UTF8String& text) const = 0;
    // Index of the code point whose span holds the offset; -1 outside the text.
    virtual int32_t characterIndexAt(const Core::UTF8String& text, float offset) const = 0;

private:
    std::string fontFile_;
    int32_t pixelHeight_;
    Core::Rectangle area_;
};

class FixedMetricTextRenderer : public TextRenderer {
public:
    struct Call {
        std::string text;
        Core::Rectangle area;
        bool wrap;
        bool scroll;
        int32_t hAlign;
        int32_t vAlign;
    };
    using TextRenderer::TextRenderer;
    static constexpr float kAdvance = 7.0f;
    static constexpr float kHeight = 14.0f;

    void drawText(const Core::UTF8String& text, const Core::Rectangle& area, bool wrap, bool scroll, int32_t hAlign,
                  int32_t vAlign, int32_t flags, const float factor[4]) override;
    float height() const override { return kHeight; }
    float width(const Core::UTF8String& text) const override { return kAdvance * static_cast<float>(text.length()); }
    int32_t characterIndexAt(const Core::UTF8String& text, float offset) const override;

    std::vector<Call> calls;
    // Every drawn text, for recorders of whole frames.
    static std::function<void(const Call&)> trace;
};

typedef std::function<TextRenderer*(const std::string& fontFile, int32_t pixelHeight)> TextRendererMaker;
void setTextRendererMaker(TextRendererMaker maker);
// The shared renderer for the pair, one more use counted.
TextRenderer* acquireTextRenderer(const std::string& fontFile, int32_t pixelHeight);
// One use less; the last use deletes the renderer.
void releaseTextRenderer(TextRenderer* renderer);
size_t textRendererCount();

}  // namespace Rodad
