// The batcher's fixture with the GUI's text engine installed: the GUI
// toolkit's renderer over the device and its fonts, as the UI object makes
// them, so texts put glyphs into the frame.
#pragma once

#include "RendererDX9/tests/PrimitivesFixture.h"
#include "GUI/RodadTextRenderEngine.h"
#include "rodadu/Renderer.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu_fontface/TypeFace.h"

class GuiTextFixture : public PrimitivesFixture {
protected:
    void TearDown() override {
        if (renderer_ && renderer_->getPrimitivesRenderer()) {
            renderer_->getPrimitivesRenderer()->setTextRenderEngine(nullptr);
        }
        delete gui_text_;
        gui_text_ = nullptr;
        Rodad::Font::TypeFace::clearImportantGlyphs();
        if (Rodad::Renderer::current()) Rodad::destroyGuiRenderer();
        PrimitivesFixture::TearDown();
    }
    // In place of the base's recording engine.
    void installText() {
        Rodad::registerXBoxRenderer();
        if (!Rodad::Renderer::current()) Rodad::createGuiRenderer(Rodad::Renderer::XBOX);
        ASSERT_NE(Rodad::Renderer::current(), nullptr);
        gui_text_ = new RodadTextRenderEngine(Rodad::Renderer::current());
        batcher()->setTextRenderEngine(gui_text_);
    }

    RodadTextRenderEngine* gui_text_ = nullptr;
};
