// Text in one font file at one point size: placement in a rectangle by
// alignment, word wrapping and marquee output over a font face of the kind
// the GUI renderer in use draws with. A process-wide registry shares one
// renderer per (file, size) and counts its uses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "rodadu/TextRenderer.h"
#include "rodadu_fontface/TypeFace.h"

namespace Rodad {
namespace Font {

class GLTextRenderer : public TextRenderer {
public:
    // The face follows Renderer::rendererKind(): 1 the plain face, 3 the
    // effect face, any other kind none; NONE throws.
    GLTextRenderer(const std::string& fontFile, int32_t pointSize);
    GLTextRenderer(const std::string& fontFile, int32_t pointSize, int32_t renderType);
    // Over a face made elsewhere (tests, other back ends); null is no face.
    GLTextRenderer(const std::string& fontFile, int32_t pointSize, std::unique_ptr<TypeFace> face);
    ~GLTextRenderer() override;

    // Alignment codes 0 left or top, 1 centre, 2 right or bottom; others put
    // the text at 0 on that axis. Colour: red, green, blue, alpha from 0 to 1.
    void drawText(const Core::UTF8String& text, const Core::Rectangle& rectangle, bool wordWrap, bool scrolling,
                  int32_t hAlign, int32_t vAlign, float depth, const float colour[4]);
    void drawText(const Core::UTF8String& text, const Core::Rectangle& area, bool wrap, bool scroll, int32_t hAlign,
                  int32_t vAlign, int32_t flags, const float colour[4]) override;
    float height() const override { return lineHeight(); }
    float width(const Core::UTF8String& text) const override { return textWidth(text); }
    int32_t characterIndexAt(const Core::UTF8String& text, float offset) const override {
        return fitCount(text, offset);
    }

    void update() {}
    float lineHeight() const;
    float textWidth(const Core::UTF8String& text) const;
    // The code points wholly inside the width; -1 past the text or for a
    // negative width.
    int32_t fitCount(const Core::UTF8String& text, float width) const;
    void releaseTextures();
    void addReference() { ++referenceCount_; }
    int32_t removeReference();

    TypeFace* face() const { return face_.get(); }
    // The x of the text's left end, and the baseline of its first line.
    float horizontalPosition(const Core::Rectangle& rectangle, float textWidth, int32_t hAlign) const;
    float baseline(const Core::Rectangle& rectangle, int32_t vAlign) const;

private:
    bool usable() const;
    void drawWrapped(const Core::UTF8String& text, const Core::Rectangle& rectangle, int32_t hAlign, int32_t vAlign,
                     const float colour[4]);

    std::unique_ptr<TypeFace> face_;
    int32_t referenceCount_ = 0;
};

struct TextRendererKey {
    std::string fileName;
    int32_t pointSize = 0;
    // Size first, then the name byte by byte.
    bool operator<(const TextRendererKey& other) const {
        return pointSize != other.pointSize ? pointSize < other.pointSize : fileName < other.fileName;
    }
};

struct TextRendererRegistry {
    std::map<TextRendererKey, GLTextRenderer*> renderers;
    std::map<GLTextRenderer*, int32_t> uses;
};

// The shared renderer of the pair, made on first use; one use counted.
GLTextRenderer* acquireTextRenderer(const std::string& fontFile, int32_t pointSize);
// One use given back; the last deletes the renderer, and an empty registry
// goes too. Null or unknown renderers are ignored.
void releaseTextRenderer(GLTextRenderer* renderer);
TextRendererRegistry* textRendererRegistry();
void refreshTypeFaceEffects();
void releaseAllFontTextures();
// Bit 4 lists the loaded fonts, bit 8 the others; 16 and 32 pass to the faces.
std::string fontReport(int32_t& loadedBytes, int32_t& notLoadedBytes, int32_t flags);

// How acquisitions make renderers; empty restores the plain constructor.
typedef std::function<GLTextRenderer*(const std::string& fontFile, int32_t pointSize)> GLTextRendererMaker;
void setGLTextRendererMaker(GLTextRendererMaker maker);

}  // namespace Font
}  // namespace Rodad
