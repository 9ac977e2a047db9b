// The batcher's text engine over the GUI toolkit: fonts are the toolkit's
// shared text renderers, batches are the GUI renderer's, so debug, console
// and movie texts draw with the GUI's own font faces.
#pragma once

#include <d3d9.h>

#include <string>

#include "Renderer/TextRenderEngine.h"

namespace Rodad {
class Renderer;
namespace Font {
class GLTextRenderer;
}
}  // namespace Rodad

class RodadFontRenderer : public FontRenderer {
public:
    // Takes one use of the text renderer, given back by releaseFont.
    explicit RodadFontRenderer(Rodad::Font::GLTextRenderer* renderer) : renderer_(renderer) {}

    // Alignment codes 0 left, 1 right, 2 top, 3 bottom, 4 centre, as the
    // batcher gives them; wordWrap breaks lines to the box, singleLine (which
    // wins) scrolls one line through it.
    void drawText(const std::string& text, float x, float y, float boxWidth, float boxHeight, int wordWrap,
                  int singleLine, int horizontalAlign, int verticalAlign, float depth,
                  const RGBA_float& colour) override {
        draw(text, x, y, boxWidth, boxHeight, wordWrap, singleLine, horizontalAlign, verticalAlign, depth, colour);
    }
    // The same; false without a text renderer, when nothing is drawn.
    bool draw(const std::string& text, float x, float y, float boxWidth, float boxHeight, int wordWrap, int singleLine,
              int horizontalAlign, int verticalAlign, float depth, const RGBA_float& colour);
    float getTextWidth(const std::string& text) override;
    // 0 without a text renderer.
    float getLineHeight() override;
    void releaseFont() override;
    std::string getName() override { return "RodadFontRenderer"; }

    Rodad::Font::GLTextRenderer* textRenderer() const { return renderer_; }
    // The toolkit's value of a horizontal or a vertical code.
    static int horizontalAlignment(int code);
    static int verticalAlignment(int code);

protected:
    ~RodadFontRenderer() override { releaseFont(); }

private:
    Rodad::Font::GLTextRenderer* renderer_;
};

class RodadTextRenderEngine : public AbstractTextRenderEngine {
public:
    // The GUI renderer is not owned; it outlives the engine.
    explicit RodadTextRenderEngine(Rodad::Renderer* gui) : gui_(gui) {}
    ~RodadTextRenderEngine() override;
    RodadTextRenderEngine(const RodadTextRenderEngine&) = delete;
    RodadTextRenderEngine& operator=(const RodadTextRenderEngine&) = delete;

    // Null when no face kind can be made for the GUI renderer in use.
    ref_ptr<FontRenderer> createFontRenderer(std::string fileName, int size) override;
    // The GUI renderer's batch; every face takes the batch's effect first.
    void beginText() override;
    void endText() override;
    void setTextColor(float r, float g, float b, float a) override;
    // The texture upright over the rectangle through the GUI renderer, in a
    // batch of its own unless one is open.

private:
    // The whole device state around a batch, in a block made once per device.
    void saveDeviceState();
    void restoreDeviceState();
    void releaseBindings();

    struct Bindings {
        bool kept = false;
        IDirect3DVertexDeclaration9* declaration = nullptr;
        IDirect3DVertexBuffer9* stream = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    Rodad::Renderer* gui_;
    bool inBatch_ = false;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DStateBlock9* saved_ = nullptr;
    bool captured_ = false;
    Bindings bindings_;
};
