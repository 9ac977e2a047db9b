/*
 * Places and draws text through a TypeFace picked by the GUI renderer's kind, and shares renderers
 * through a process-wide registry. drawText turns a rectangle and alignment codes into a pen
 * position, then hands the text to the face as a marquee, as wrapped lines or as a single line.
 * Without a usable face, drawing does nothing and measuring gives 0 or -1. The registry owns its
 * renderers: each acquireTextRenderer needs one releaseTextRenderer, and the last release deletes
 * the object. The functions for effects, textures and the report walk that same registry.
 */
#include "rodadu_fontface/GLTextRenderer.h"

#include <cmath>

#include "rodadu/Renderer.h"
#include "rodadu/core/StandardException.h"
#include "rodadu_fontface/DXTypeFace.h"
#include "rodadu_fontface/XBoxTypeFace.h"

namespace Rodad {
namespace Font {
namespace {

const char kGLTextRendererUnit[] = "Engine/GUI/RodadU/libs/rodadu/services/fontface/GLTextRenderer";
constexpr int kResolution = 100;

TextRendererRegistry* gRegistry = nullptr;

// The function-local static is built on first use, so a maker can be set even during static
// initialization. It starts empty, which makes acquireTextRenderer use the plain constructor.
GLTextRendererMaker& maker() {
    static GLTextRendererMaker made;
    return made;
}

std::unique_ptr<TypeFace> faceFor(const std::string& file, int32_t size, int32_t renderType) {
    // The assertion names the GUI renderer's type as the toolkit spells it, not this function's parameter.
    if (renderType == Renderer::NONE)
        throw Core::StandardException(
            Core::assertionText("Renderer::renderType != Renderer::NONE", kGLTextRendererUnit, __LINE__));
    if (renderType == Renderer::DIRECT3D) return std::make_unique<DXTypeFace>(file, size, kResolution);
    if (renderType == Renderer::XBOX) return std::make_unique<XBoxTypeFace>(file, size, kResolution);
    // An unknown kind is no error: the renderer is still built, but usable() stays false and it
    // draws nothing.
    return nullptr;
}

}  // namespace

GLTextRenderer::GLTextRenderer(const std::string& fontFile, int32_t pointSize)
    : GLTextRenderer(fontFile, pointSize, Renderer::rendererKind()) {}

GLTextRenderer::GLTextRenderer(const std::string& fontFile, int32_t pointSize, int32_t renderType)
    : TextRenderer(fontFile, pointSize), face_(faceFor(fontFile, pointSize, renderType)) {}

GLTextRenderer::GLTextRenderer(const std::string& fontFile, int32_t pointSize, std::unique_ptr<TypeFace> face)
    : TextRenderer(fontFile, pointSize), face_(std::move(face)) {}

GLTextRenderer::~GLTextRenderer() = default;

// Guards the drawing and measuring calls. The order matters, as each test relies on the one before
// it.
bool GLTextRenderer::usable() const { return face_ && face_->data().face_ && face_->hasText(); }

// This count is separate from the registry's uses: reaching 0 here deletes nothing. It must not be
// 0 on entry.
int32_t GLTextRenderer::removeReference() {
    RODAD_ASSERT_IN(kGLTextRendererUnit, referenceCount_ != 0);
    return --referenceCount_;
}

float GLTextRenderer::lineHeight() const { return usable() ? face_->lineHeight() : 0.0f; }

float GLTextRenderer::textWidth(const Core::UTF8String& text) const { return usable() ? face_->textWidth(text) : 0.0f; }

int32_t GLTextRenderer::fitCount(const Core::UTF8String& text, float width) const {
    return usable() ? face_->characterIndexAt(text, width) : -1;
}

void GLTextRenderer::releaseTextures() {
    if (face_) face_->releaseTextures();
}

float GLTextRenderer::horizontalPosition(const Core::Rectangle& r, float w, int32_t hAlign) const {
    switch (hAlign) {
    case 0: return r.x();
    // Whole pixels, so centred text is as sharp as the rest.
    case 1: return static_cast<float>(std::floor(static_cast<double>(r.x() - w * 0.5f + r.width() * 0.5f)));
    case 2: return r.x() + r.width() - w;
    default: return 0.0f;
    }
}

// Needs a face, which drawText makes sure of through usable(). For code 1 with y 20, height 50,
// ascender 12 and line height 17, half the spare 33 is 16.5, floored to 16, so the baseline is 48.
float GLTextRenderer::baseline(const Core::Rectangle& r, int32_t vAlign) const {
    switch (vAlign) {
    case 0: return r.y() + face_->ascender();
    case 1:
        return r.y() + face_->ascender() +
               static_cast<float>(std::floor(static_cast<double>((r.height() - face_->lineHeight()) * 0.5f)));
    case 2: return r.y() + r.height() - face_->descender();
    default: return 0.0f;
    }
}

void GLTextRenderer::drawText(const Core::UTF8String& text, const Core::Rectangle& area, bool wrap, bool scroll,
                              int32_t hAlign, int32_t vAlign, int32_t, const float colour[4]) {
    // The float literal selects the overload taking a depth. An integer 0 here would select this
    // same function again and recurse without end.
    drawText(text, area, wrap, scroll, hAlign, vAlign, 0.0f, colour);
}

void GLTextRenderer::drawText(const Core::UTF8String& text, const Core::Rectangle& rectangle, bool wordWrap,
                              bool scrolling, int32_t hAlign, int32_t vAlign, float depth, const float colour[4]) {
    if (!usable()) return;
    // Scrolling is tested first, so it wins over wordWrap. The rectangle places the text, while
    // the face is given the renderer's own area().
    if (scrolling) {
        face_->renderScrollingText(text, horizontalPosition(rectangle, face_->textWidth(text), hAlign),
                                   baseline(rectangle, vAlign), area(), 0.0f, colour);
    } else if (wordWrap) {
        drawWrapped(text, rectangle, hAlign, vAlign, colour);
    } else {
        face_->renderText(text, horizontalPosition(rectangle, face_->textWidth(text), hAlign),
                          baseline(rectangle, vAlign), depth, colour);
    }
}

void GLTextRenderer::drawWrapped(const Core::UTF8String& text, const Core::Rectangle& rectangle, int32_t hAlign,
                                 int32_t vAlign, const float colour[4]) {
    Core::UTF8String rest = text;
    const float available = rectangle.width() - 4.0f;
    // The vertical alignment places the first line; each further line sits one line height lower.
    float y = baseline(rectangle, vAlign);
    const float step = face_->lineHeight();
    while (rest.length() > 0) {
        int32_t n = fitCount(rest, available);
        // Here -1 means the width reaches past the end of the text, so the whole rest becomes the
        // last line.
        if (n == -1) n = rest.length();
        // Not even the first code point fits: nothing more can be drawn.
        if (n == 0) return;
        Core::UTF8String line = rest.substr(0, n);
        // The rest does not fit, so the line is cut back to its last space. If 9 code points of
        // "one two three" fit, "one two t" has its last space at 7: "one two" is drawn and "
        // three" remains. A word without a space is split where the width ends.
        if (n < rest.length()) {
            const int32_t space = line.findLast(' ');
            // A space at 0 is not a break: n would become 0, nothing would be consumed and the
            // loop would not end.
            if (space > 0) {
                line = line.substr(0, space);
                n = space;
            }
        }
        // Trims what is drawn and measured, so alignment ignores the spaces at a break; n is left
        // alone, so the trimmed spaces still count as consumed. A line of spaces turns empty but
        // still takes up its height.
        const int32_t first = line.findFirstNotOf(' ');
        if (first < 0) {
            line = Core::UTF8String();
        } else {
            line = line.substr(first, line.length());
            line = line.substr(0, line.findLastNotOf(' ') + 1);
        }
        face_->renderText(line, horizontalPosition(rectangle, face_->textWidth(line), hAlign), y, 0.0f, colour);
        rest = rest.substr(n, rest.length());
        y += step;
    }
}

void setGLTextRendererMaker(GLTextRendererMaker made) { maker() = std::move(made); }

// The file name is compared as given, so two spellings of one path make two renderers.
GLTextRenderer* acquireTextRenderer(const std::string& fontFile, int32_t pointSize) {
    if (!gRegistry) gRegistry = new TextRendererRegistry();
    const TextRendererKey key{fontFile, pointSize};
    auto found = gRegistry->renderers.find(key);
    GLTextRenderer* renderer = nullptr;
    if (found == gRegistry->renderers.end()) {
        // A throw here registers nothing.
        renderer = maker() ? maker()(fontFile, pointSize) : new GLTextRenderer(fontFile, pointSize);
        gRegistry->renderers[key] = renderer;
        gRegistry->uses[renderer] = 0;
    } else {
        renderer = found->second;
    }
    // New and found renderers meet here: a new one goes from 0 to 1, a second acquisition makes it
    // 2.
    ++gRegistry->uses[renderer];
    return renderer;
}

void releaseTextRenderer(GLTextRenderer* renderer) {
    if (!renderer || !gRegistry) return;
    auto use = gRegistry->uses.find(renderer);
    if (use == gRegistry->uses.end()) return;
    // After two acquisitions the first release leaves 1 and returns here; the second reaches 0 and
    // goes on to delete.
    if (--use->second >= 1) return;
    gRegistry->uses.erase(use);
    // The map is ordered by file and size, so the entry has to be searched for by its pointer.
    for (auto it = gRegistry->renderers.begin(); it != gRegistry->renderers.end(); ++it) {
        if (it->second == renderer) {
            gRegistry->renderers.erase(it);
            break;
        }
    }
    // Both maps have dropped the pointer by now, so no registry walk can meet a deleted renderer.
    delete renderer;
    if (gRegistry->renderers.empty()) {
        delete gRegistry;
        gRegistry = nullptr;
    }
}

TextRendererRegistry* textRendererRegistry() { return gRegistry; }

// Renderers without a face are skipped. For DXTypeFace the call does nothing, since its renderText
// fetches the effect every time.
void refreshTypeFaceEffects() {
    if (!gRegistry) return;
    for (auto& entry : gRegistry->renderers) {
        if (entry.second->face()) entry.second->face()->refreshEffect();
    }
}

// Renderers stay registered with their uses unchanged. DXTypeFace's atlases live in the default
// pool, so they have to be let go before a device reset.
void releaseAllFontTextures() {
    if (!gRegistry) return;
    for (auto& entry : gRegistry->renderers) entry.second->releaseTextures();
}

std::string fontReport(int32_t& loadedBytes, int32_t& notLoadedBytes, int32_t flags) {
    std::string result;
    // The caller's counters may already hold a sum. The footers print only the growth: entering at
    // 1000 and leaving at 1500 prints 500.
    const int32_t loadedAtEntry = loadedBytes, notLoadedAtEntry = notLoadedBytes;
    const auto section = [&](int32_t bit, int32_t otherBit, const char* heading, const char* footer, int32_t& counter,
                             int32_t atEntry) {
        if (!(flags & bit)) return;
        result += std::string("---------------\n") + heading + "\n----------------\n\n";
        if (gRegistry) {
            for (auto& entry : gRegistry->renderers) {
                TypeFace* face = entry.second->face();
                if (!face) continue;
                int32_t unused = 0;
                // Each section lets one counter through and sends the other to unused, and it
                // clears the other section's bit. With flags 12 the first pass hands the faces 4
                // and the second 8, while bits 16 and 32 go to both.
                result += bit == 4 ? face->describeMemory(counter, unused, flags & ~otherBit)
                                   : face->describeMemory(unused, counter, flags & ~otherBit);
            }
        }
        // Written even when there is no registry; the section then reports 0 Bytes.
        result += std::string("--------------------\n") + footer + std::to_string(counter - atEntry) + " Bytes\n\n";
    };
    section(4, 8, "FONTS LOADED", "Fonts currently loaded: ", loadedBytes, loadedAtEntry);
    section(8, 4, "FONTS NOT LOADED", "Fonts currently not loaded: ", notLoadedBytes, notLoadedAtEntry);
    return result;
}

}  // namespace Font
}  // namespace Rodad
