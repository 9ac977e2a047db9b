/*
 * Shares one text renderer per font file and pixel height through a cache that counts uses, and
 * implements the fixed-metric renderer, which records its draw calls instead of painting. Each
 * acquire must be matched by one release. The maker is asked only on a cache miss, so a maker set
 * later does not replace renderers that are already cached.
 */
#include "rodadu/TextRenderer.h"

#include <map>
#include <utility>

namespace Rodad {
namespace {

struct Entry {
    TextRenderer* renderer;
    int uses;
};

// A local static is built on first use, so the cache also works when called during static
// initialisation.
std::map<std::pair<std::string, int32_t>, Entry>& cache() {
    static std::map<std::pair<std::string, int32_t>, Entry> entries;
    return entries;
}

TextRendererMaker& maker() {
    static TextRendererMaker made;
    return made;
}

}  // namespace

std::function<void(const FixedMetricTextRenderer::Call&)> FixedMetricTextRenderer::trace;

void FixedMetricTextRenderer::drawText(const Core::UTF8String& text, const Core::Rectangle& area, bool wrap,
                                       bool scroll, int32_t hAlign, int32_t vAlign, int32_t, const float*) {
    calls.push_back(Call{text.bytes(), area, wrap, scroll, hAlign, vAlign});
    if (trace) trace(calls.back());
}

int32_t FixedMetricTextRenderer::characterIndexAt(const Core::UTF8String& text, float offset) const {
    // Tested before the division because the cast truncates towards zero: -3 would otherwise
    // become index 0. Offset 15 gives index 2, or -1 if the text has only two code points.
    if (offset < 0.0f) return -1;
    const int32_t index = static_cast<int32_t>(offset / kAdvance);
    return index < text.length() ? index : -1;
}

void setTextRendererMaker(TextRendererMaker made) { maker() = std::move(made); }

TextRenderer* acquireTextRenderer(const std::string& fontFile, int32_t pixelHeight) {
    auto key = std::make_pair(fontFile, pixelHeight);
    auto found = cache().find(key);
    if (found != cache().end()) {
        ++found->second.uses;
        return found->second.renderer;
    }
    TextRenderer* made = maker() ? maker()(fontFile, pixelHeight) : nullptr;
    // Covers both cases, no maker set and a maker that returned null, so the result is never null.
    if (!made) made = new FixedMetricTextRenderer(fontFile, pixelHeight);
    cache()[key] = Entry{made, 1};
    return made;
}

// Searches by pointer, since the caller does not pass the key. A pointer that is not in the cache,
// null included, is ignored.
void releaseTextRenderer(TextRenderer* renderer) {
    for (auto it = cache().begin(); it != cache().end(); ++it) {
        if (it->second.renderer != renderer) continue;
        if (--it->second.uses == 0) {
            delete renderer;
            cache().erase(it);
        }
        return;
    }
}

size_t textRendererCount() { return cache().size(); }

}  // namespace Rodad
