#include "GUI/RodadTextRenderEngine.h"

#include "win32/win32_file.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "rodadu/GColor.h"
#include "rodadu/Renderer.h"
#include "rodadu/core/StandardException.h"
#include "rodadu_fontface/GLTextRenderer.h"

int RodadFontRenderer::horizontalAlignment(int code) { return code == 1 ? 2 : code == 4 ? 1 : 0; }

int RodadFontRenderer::verticalAlignment(int code) { return code == 3 ? 2 : code == 4 ? 1 : 0; }

bool RodadFontRenderer::draw(const std::string& text, float x, float y, float boxWidth, float boxHeight, int wordWrap,
                             int singleLine, int horizontalAlign, int verticalAlign, float depth,
                             const RGBA_float& colour) {
    if (!renderer_) return false;
    const Rodad::Core::Rectangle box(x, y, x + boxWidth, y + boxHeight);
    // A marquee scrolls through the box it is drawn in.
    if (singleLine) renderer_->setArea(box);
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    renderer_->drawText(Rodad::Core::UTF8String(text), box, wordWrap != 0, singleLine != 0,
                        horizontalAlignment(horizontalAlign), verticalAlignment(verticalAlign), depth, rgba);
    return true;
}

float RodadFontRenderer::getTextWidth(const std::string& text) {
    return renderer_ ? renderer_->textWidth(Rodad::Core::UTF8String(text)) : 0.0f;
}

float RodadFontRenderer::getLineHeight() { return renderer_ ? renderer_->lineHeight() : 0.0f; }

void RodadFontRenderer::releaseFont() {
    if (!renderer_) return;
    Rodad::Font::releaseTextRenderer(renderer_);
    renderer_ = nullptr;
}

ref_ptr<FontRenderer> RodadTextRenderEngine::createFontRenderer(std::string fileName, int size) {
    // The file layer's native paths are in the Windows form, separators and case as Windows takes them.
    const std::string file = platform::resolveFilePath(fileName);
    try {
        return ref_ptr<FontRenderer>(new RodadFontRenderer(Rodad::Font::acquireTextRenderer(file, size)));
    } catch (const Rodad::Core::StandardException& e) {
        LOG_ERROR(Log::NO_NAME, std::string("the GUI font ") + fileName + " cannot be made: " + e.what());
        return ref_ptr<FontRenderer>();
    }
}

RodadTextRenderEngine::~RodadTextRenderEngine() {
    releaseBindings();
    if (saved_) saved_->Release();
}

void RodadTextRenderEngine::releaseBindings() {
    if (bindings_.declaration) bindings_.declaration->Release();
    if (bindings_.stream) bindings_.stream->Release();
    bindings_ = Bindings();
}

void RodadTextRenderEngine::saveDeviceState() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    auto* device = renderer ? static_cast<IDirect3DDevice9*>(renderer->getDeviceHandle()) : nullptr;
    if (device != device_) {
        if (saved_) saved_->Release();
        saved_ = nullptr;
        device_ = device;
        if (device && FAILED(device->CreateStateBlock(D3DSBT_ALL, &saved_))) saved_ = nullptr;
    }
    captured_ = saved_ && SUCCEEDED(saved_->Capture());
    // A state block holds render, sampler and texture states; the bindings
    // the GUI renderer changes besides are kept one by one.
    releaseBindings();
    if (!device) return;
    device->GetVertexDeclaration(&bindings_.declaration);
    device->GetStreamSource(0, &bindings_.stream, &bindings_.offset, &bindings_.stride);
    bindings_.kept = true;
}

void RodadTextRenderEngine::restoreDeviceState() {
    if (captured_) saved_->Apply();
    captured_ = false;
    if (!device_ || !bindings_.kept) return;
    device_->SetVertexDeclaration(bindings_.declaration);
    device_->SetStreamSource(0, bindings_.stream, bindings_.offset, bindings_.stride);
    releaseBindings();
}

void RodadTextRenderEngine::beginText() {
    if (!gui_ || inBatch_) return;
    // The GUI renderer binds its own quad, declaration, effect and states;
    // whoever draws after the batch finds the device as it was.
    saveDeviceState();
    gui_->beginRender();
    Rodad::Font::refreshTypeFaceEffects();
    inBatch_ = true;
}

void RodadTextRenderEngine::endText() {
    if (!gui_ || !inBatch_) return;
    gui_->endRender();
    restoreDeviceState();
    inBatch_ = false;
}

void RodadTextRenderEngine::setTextColor(float r, float g, float b, float a) {
    if (gui_) gui_->setColor(Rodad::GColor(r, g, b, a));
}
