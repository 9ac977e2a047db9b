// A small text engine over FreeType 2: each font renders its glyphs once
// into an atlas texture and draws texts as textured quads through the
// batcher's own effect. Widths come from the glyph advances and kerning.
#pragma once

#include <d3dx9.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Renderer/TextRenderEngine.h"
#include "Core/Renderer/Texture2.h"
#include "Core/Renderer/VertexBuffer.h"

class RendererXBox;
class FreeTypeTextEngine;
struct FT_LibraryRec_;
struct FT_FaceRec_;

class FreeTypeFont : public FontRenderer {
public:
    struct Glyph {
        int atlasX = 0, atlasY = 0;
        int width = 0, height = 0;
        int left = 0, top = 0;
        // 1/64 pixel.
        long advance = 0;
        unsigned index = 0;
    };

    // A text is measured and drawn up to this many bytes (cut before a whole character): no screen line holds
    // more, and a huge text (a settings value of a megabyte) costs no more than this.
    static constexpr size_t kMaxTextBytes = 1024;
    // Widths of this many distinct texts are kept, so a text drawn again each frame is not measured again.
    static constexpr size_t kMaxKeptWidths = 512;

    FreeTypeFont(FreeTypeTextEngine* engine, const std::string& path, int size);

    // False when the file is no font FreeType reads.
    bool isValid() const { return face_ != nullptr; }
    void drawText(const std::string& text, float x, float y, float boxWidth, float boxHeight, int wrap, int singleLine,
                  int horizontalAlign, int verticalAlign, float depth, const RGBA_float& colour) override;
    float getTextWidth(const std::string& text) override;
    void releaseFont() override;
    std::string getName() override { return name_; }

    // The lines a box of that width shows: broken at the last space that
    // keeps a line within width - 4 pixels; a word longer than that stands alone.
    std::vector<std::string> wrapLines(const std::string& text, float boxWidth);
    int getAscender() const { return ascender_; }
    // Rows of ink the text's glyphs reach below the baseline (0 when none does).
    int getDescent(const std::string& text) const;
    int getLineHeight() const { return line_height_; }
    const ref_ptr<Texture2>& getAtlas() const { return atlas_; }
    // Forgets the engine that is going away; the font then draws nothing.
    void detach() { engine_ = nullptr; }
    // How many texts were measured glyph by glyph rather than found among the kept widths.
    size_t getMeasuredCount() const { return measured_count_; }

protected:
    ~FreeTypeFont() override;

private:
    const Glyph* glyph(uint32_t codepoint) const;
    void buildAtlas();
    float measure(const std::string& text);

    FreeTypeTextEngine* engine_;
    FT_FaceRec_* face_ = nullptr;
    std::string name_;
    int size_;
    int ascender_ = 0;
    int line_height_ = 0;
    bool kerning_ = false;
    std::map<uint32_t, Glyph> glyphs_;
    ref_ptr<Texture2> atlas_;
    int atlas_width_ = 0;
    int atlas_height_ = 0;
    std::mutex widths_mutex_;
    std::unordered_map<std::string, float> widths_;
    size_t measured_count_ = 0;
};

class FreeTypeTextEngine : public AbstractTextRenderEngine {
public:
    explicit FreeTypeTextEngine(RendererXBox* renderer);
    ~FreeTypeTextEngine() override;
    FreeTypeTextEngine(const FreeTypeTextEngine&) = delete;
    FreeTypeTextEngine& operator=(const FreeTypeTextEngine&) = delete;

    ref_ptr<FontRenderer> createFontRenderer(std::string fileName, int size) override;
    void beginText() override {}
    void endText() override {}
    void setTextColor(float r, float g, float b, float a) override { colour_ = RGBA_float(r, g, b, a); }
    bool drawImage(Texture2* texture, float x, float y, float width, float height) override;

    FT_LibraryRec_* library() const { return library_; }
    RendererXBox* renderer() const { return renderer_; }
    // Draws position-texcoord triangles in pixels (y down) with the atlas;
    // false when nothing could be drawn. Glyphs take the atlas's nearest
    // texel, pictures a smooth blend of them.
    bool drawQuads(const std::vector<float>& vertices, Texture2* atlas, const RGBA_float& colour, bool smooth = false);
    void forget(FreeTypeFont* font) { fonts_.erase(font); }

private:
    RendererXBox* renderer_;
    FT_LibraryRec_* library_ = nullptr;
    ID3DXEffect* effect_ = nullptr;
    D3DXHANDLE technique_ = nullptr;
    ref_ptr<VertexBuffer> quads_;
    RGBA_float colour_{1, 1, 1, 1};
    std::set<FreeTypeFont*> fonts_;
};
