#include "GUI/ScaleformDeviceCanvas.h"
#include "GUI/ScaleformRenderBackend.h"
#include "GUI/ScaleformTextureCanvas.h"

#include <d3d9.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "FileIO/IOEngine.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/TextRenderEngine.h"
#include "Renderer/Texture.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Graphics/gfx/VRManager.h"
#include "GUI/GuiHost.h"
#include "rodadu/Renderer.h"
#include "rodadu_simpleimage/ImageService.h"

namespace {

// The device's whole state, captured into a state block of all states before
// the movies draw and applied again after them. The block is made on the
// first capture and again when the device changes.
class ScaleformDeviceState {
public:
    ScaleformDeviceState() = default;
    ScaleformDeviceState(const ScaleformDeviceState&) = delete;
    ScaleformDeviceState& operator=(const ScaleformDeviceState&) = delete;
    ~ScaleformDeviceState() { release(); }

    void capture(IDirect3DDevice9* device) {
        if (device != device_) {
            release();
            if (device && SUCCEEDED(device->CreateStateBlock(D3DSBT_ALL, &block_))) device_ = device;
        }
        captured_ = block_ && SUCCEEDED(block_->Capture());
    }
    // Puts the captured state back; nothing without a capture.
    void apply() {
        if (captured_) block_->Apply();
        captured_ = false;
    }

private:
    void release() {
        if (block_) block_->Release();
        block_ = nullptr;
        device_ = nullptr;
        captured_ = false;
    }

    IDirect3DDevice9* device_ = nullptr;
    IDirect3DStateBlock9* block_ = nullptr;
    bool captured_ = false;
};

class ScaleformDeviceCanvas : public ScaleformTextureCanvas {
public:
    // Font sizes are taken in steps of this many pixels, so a few atlases serve every movie.
    static constexpr int kSizeStep = 4;
    static constexpr int kMinSize = 8;
    static constexpr int kMaxSize = 160;

    // Makes the renderer's device ready for the movies' lines over the whole
    // target of the given size: no depth test, blending on.
    void begin(AbstractRenderer* renderer, int width, int height) {
        renderer_ = renderer;
        IDirect3DDevice9* device = renderer ? static_cast<IDirect3DDevice9*>(renderer->getDeviceHandle()) : nullptr;
        device_ = device;
        primitives_ = renderer ? renderer->getPrimitivesRenderer() : nullptr;
        if (!device) return;
        whole_ = D3DVIEWPORT9{
            0, 0, static_cast<DWORD>(std::max(width, 1)), static_cast<DWORD>(std::max(height, 1)), 0.0f, 1.0f};
        device->SetViewport(&whole_);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        if (renderer != texel_renderer_) {
            clear_texel_ = nullptr;
            texel_renderer_ = renderer;
            texel_failed_ = false;
        }
    }
    void end() {
        closeShapes();
        renderer_ = nullptr;
        device_ = nullptr;
        primitives_ = nullptr;
        // The images of textures no movie drew since the last end go, and with them their hold on the textures.
        for (auto it = images_.begin(); it != images_.end();) {
            if (it->second.drawn) {
                it->second.drawn = false;
                ++it;
            } else {
                Rodad::removeSimpleImage(it->second.name);
                it = images_.erase(it);
            }
        }
    }
    ~ScaleformDeviceCanvas() override {
        for (const auto& held : images_) Rodad::removeSimpleImage(held.second.name);
    }

    void drawText(float x, float y, float width, float height, const std::string& text,
                  const swf::TextStyle& style) override {
        ref_ptr<FontRenderer> font = fontFor(style.size);
        if (!font || !device_) return;
        const float textWidth = font->getTextWidth(text);
        float left = x;
        if (style.align == swf::TextStyle::CENTRE) left = x + std::floor(width * 0.5f - textWidth * 0.5f);
        if (style.align == swf::TextStyle::RIGHT) left = x + width - textWidth;
        // A dark plate under the line, so that it reads on the white sky as on the dark ground.
        const float pad = std::max(2.0f, std::round(style.size * 0.2f));
        fill(static_cast<long>(left - pad), static_cast<long>(y), static_cast<long>(std::ceil(left + textWidth + pad)),
             static_cast<long>(std::ceil(y + height)), kPlateColour);
        // The text engine draws with shaders of its own.
        closeShapes();
        const RGBA_float colour(static_cast<float>((style.colour >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((style.colour >> 8) & 0xFF) / 255.0f,
                                static_cast<float>(style.colour & 0xFF) / 255.0f,
                                static_cast<float>((style.colour >> 24) & 0xFF) / 255.0f);
        // One plain line, centred in the line's height, in a text batch of its own.
        AbstractPrimitives* primitives = renderer_ ? renderer_->getPrimitivesRenderer() : nullptr;
        AbstractTextRenderEngine* engine = primitives ? primitives->getTextRenderEngine() : nullptr;
        if (engine) engine->beginText();
        font->drawText(text, left, y, textWidth + 1.0f, height, 0, 0, 0, 4, 0.0f, colour);
        if (engine) engine->endText();
    }
    // A movie's image by name has no texture here: the movie hands its textures to drawTexture.
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    // A texture that replaces a movie's image is drawn by the GUI renderer, as an image of the image service's
    // over the texture, inside the GUI renderer's batch (its states set, the device's put back after).
    bool drawTexture(Texture2* texture, float x, float y, float width, float height) override {
        AbstractPrimitives* primitives = renderer_ ? renderer_->getPrimitivesRenderer() : nullptr;
        AbstractTextRenderEngine* batch = primitives ? primitives->getTextRenderEngine() : nullptr;
        Rodad::Renderer* gui = Rodad::Renderer::current();
        if (!device_ || !texture || !batch || !gui || !(width > 0.0f && height > 0.0f)) return false;
        closeShapes();
        Rodad::Image* image = imageOver(texture);
        if (!image || !image->handle()) return false;
        batch->beginText();
        gui->drawImage(image, Rodad::Core::Rectangle(x, y, x + width, y + height), false, 0.0f, 0.0f, 1.0f, 1.0f);
        batch->endText();
        return true;
    }
    void drawMark(float x, float y, float side, uint32_t colour) override {
        if (!(side > 0.0f)) return;
        const float half = side * 0.5f;
        fill(std::lround(x - half), std::lround(y - half), std::lround(x + half), std::lround(y + half),
             colour | 0xFF000000u);
    }
    // Whole pixels, in the shape's own alpha.
    void drawRectangle(float x, float y, float width, float height, uint32_t colour) override {
        if (!(width > 0.0f) || !(height > 0.0f)) return;
        fill(std::lround(x), std::lround(y), std::lround(x + width), std::lround(y + height), colour);
    }
    // A line across or down is one rectangle; a slanted one a run of squares along it.
    void drawLine(float x0, float y0, float x1, float y1, float thickness, uint32_t colour) override {
        const float half = std::max(thickness, 1.0f) * 0.5f;
        if (x0 == x1 || y0 == y1) {
            drawRectangle(std::min(x0, x1) - (x0 == x1 ? half : 0.0f), std::min(y0, y1) - (y0 == y1 ? half : 0.0f),
                          std::fabs(x1 - x0) + (x0 == x1 ? 2.0f * half : 0.0f),
                          std::fabs(y1 - y0) + (y0 == y1 ? 2.0f * half : 0.0f), colour);
            return;
        }
        const float length = std::hypot(x1 - x0, y1 - y0);
        const int steps = std::min(4096, static_cast<int>(length / half) + 1);
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            drawRectangle(x0 + (x1 - x0) * t - half, y0 + (y1 - y0) * t - half, 2.0f * half, 2.0f * half, colour);
        }
    }
    size_t getFontCount() const { return fonts_.size(); }

private:
    // The image service's image over the texture, made on its first draw and kept while it is drawn.
    Rodad::Image* imageOver(Texture2* texture) {
        Held& held = images_[texture];
        if (held.name.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "movie texture %p", static_cast<void*>(texture));
            held.name = name;
        }
        held.drawn = true;
        if (Rodad::SimpleImage* image = Rodad::registeredSimpleImage(held.name)) return image;
        return Rodad::createSimpleImage(held.name,
                                        ref_ptr<ManagedTexture2>(new ManagedTexture2(ref_ptr<Texture>(texture))));
    }
    struct Held {
        std::string name;
        bool drawn = false;
    };

    // The default font at the step nearest to a glyph height that fills most of the line; null when it cannot load.
    ref_ptr<FontRenderer> fontFor(float lineHeight) {
        AbstractPrimitives* primitives = renderer_ ? renderer_->getPrimitivesRenderer() : nullptr;
        if (!primitives) return nullptr;
        int size = static_cast<int>(std::lround(lineHeight * 0.8f / kSizeStep)) * kSizeStep;
        size = std::clamp(size, kMinSize, kMaxSize);
        auto found = fonts_.find(size);
        if (found != fonts_.end()) return found->second;
        IOEngine* io = IOEngine::getInstance();
        std::string path = io ? io->getNativeFilePath(IO_MEDIA_PREFIX + AbstractPrimitives::kDefaultFont, true) : "";
        // The media mapping writes the host's paths with backslashes, which the font library does not take.
        std::replace(path.begin(), path.end(), '\\', '/');
        // A font that cannot load is remembered as null, so it is not tried every frame.
        ref_ptr<FontRenderer> font = path.empty() ? nullptr : primitives->loadFont(size, path);
        fonts_[size] = font;
        return font;
    }

    // One rectangle of the batcher's 2-D pass, the pixels left to right and
    // top to bottom, the right and bottom ones left out. The pass stays open
    // over a run of shapes and closes before a text or an image.
    void fill(long left, long top, long right, long bottom, uint32_t argb) {
        if (right <= left || bottom <= top || (argb >> 24) == 0 || !openShapes()) return;
        AbstractPrimitives::ImageInfo quad;
        // The pass adds its colour to the texel times a factor; a clear texel leaves the colour alone.
        quad.texture = clear_texel_;
        quad.colourAdd =
            Point4D(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f);
        quad.a = static_cast<int>(left);
        quad.b = static_cast<int>(right);
        quad.c = static_cast<int>(bottom);
        quad.d = static_cast<int>(top);
        primitives_->blitRectangleSize(quad);
    }
    bool openShapes() {
        if (shapes_open_) return true;
        if (!device_ || !primitives_ || !primitives_->isReady2D() || !clearTexel()) {
            if (!shapes_failed_) {
                LOG_ERROR(Log::SCALEFORM, "the batcher cannot draw the movies' shapes; they are left out");
                shapes_failed_ = true;
            }
            return false;
        }
        shapes_open_ = primitives_->begin2D(true);
        return shapes_open_;
    }
    void closeShapes() {
        if (shapes_open_ && primitives_) primitives_->end2D();
        shapes_open_ = false;
    }
    // A one-texel texture of transparent black, made once per renderer.
    bool clearTexel() {
        if (clear_texel_) return true;
        if (texel_failed_ || !renderer_) return false;
        static const uint8_t clear[4] = {0, 0, 0, 0};
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        levels[0].row_pitch = sizeof clear;
        levels[0].data = clear;
        levels[0].size = sizeof clear;
        clear_texel_ = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                Texture::TARGET_2D, 1, 1, levels, 1, "movie shapes' texel", false);
        texel_failed_ = !clear_texel_;
        return !texel_failed_;
    }

    static constexpr uint32_t kPlateColour = 0xFF18202Au;

    AbstractRenderer* renderer_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    AbstractPrimitives* primitives_ = nullptr;
    D3DVIEWPORT9 whole_{};
    std::map<int, ref_ptr<FontRenderer>> fonts_;
    ref_ptr<Texture2> clear_texel_;
    const AbstractRenderer* texel_renderer_ = nullptr;
    bool texel_failed_ = false;
    bool shapes_open_ = false;
    bool shapes_failed_ = false;
    std::map<Texture2*, Held> images_;
};

class DeviceRenderBackend : public ScaleformRenderBackend {
public:
    Frame currentFrame() override {
        Frame frame;
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (renderer) {
            frame.width = renderer->getScreenWidth();
            frame.height = renderer->getScreenHeight();
        }
        if (EffectTools* tools = Effect::Tools()) {
            frame.viewport = tools->getCurrentJobIndex();
            frame.area = *tools->getViewport();
        }
        return frame;
    }
    swf::Canvas* begin(const Frame& frame) override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        IDirect3DDevice9* device = renderer ? static_cast<IDirect3DDevice9*>(renderer->getDeviceHandle()) : nullptr;
        if (!device) return nullptr;
        state_.capture(device);
        // Taken again every draw: the target bound now need not be the last frame's (another job's target, a
        // device that was reset), and the movies never draw into one the scene has left.
        updateScaleformRTFromCurrent(device);
        if (kit_colour_) device->SetRenderTarget(0, kit_colour_);
        device->SetDepthStencilSurface(kit_depth_);
        canvas_.begin(renderer, frame.width, frame.height);
        return &canvas_;
    }
    void end() override {
        canvas_.end();
        state_.apply();
        // Held only while the movies draw, so that no buffer of the device is kept through a reset.
        releaseKitTarget();
    }
    bool cameraMatrices(std::array<float, 16>& view, std::array<float, 16>& projection) override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (!renderer) return false;
        auto copy = [](const matrix_t* from, std::array<float, 16>& to) {
            for (int i = 0; i < 16; ++i) to[i] = from ? (*from)[i] : 0.0f;
        };
        copy(renderer->getViewMatrix(), view);
        copy(renderer->getProjectionMatrix(), projection);
        return true;
    }
    bool isHeadsetActive() override { return VRManager::isPresent() && VRManager::isActive(); }
    bool beginHeadsetTarget(const Frame& frame) override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        IDirect3DDevice9* device = renderer ? static_cast<IDirect3DDevice9*>(renderer->getDeviceHandle()) : nullptr;
        if (!device) return false;
        if (!hud_target_) {
            if (hud_target_failed_) return false;
            ref_ptr<AbstractRenderTarget> made = renderer->createRenderTarget();
            RenderTargetDesc desc(kHeadsetTargetName);
            desc.width = static_cast<uint32_t>(std::max(frame.width, 1));
            desc.height = static_cast<uint32_t>(std::max(frame.height, 1));
            desc.has_depth = true;
            if (!made || !made->create(desc)) {
                // Once: the movies are then drawn as without a headset.
                LOG_ERROR(Log::SCALEFORM, std::string("the headset's movie target \"") + kHeadsetTargetName +
                                              "\" cannot be made; the movies are drawn over the scene instead");
                hud_target_failed_ = true;
                return false;
            }
            hud_target_ = made;
            VRManager::recenter();
        }
        releaseSaved();
        device->GetRenderTarget(0, &saved_colour_);
        device->GetDepthStencilSurface(&saved_depth_);
        has_saved_viewport_ = SUCCEEDED(device->GetViewport(&saved_viewport_));
        hud_target_->bind(true);
        hud_target_->clear(0.0f, 0.0f, 0.0f, 0.0f);
        return true;
    }
    void endHeadsetTarget(const Frame&, int eye) override {
        if (!hud_target_) return;
        hud_target_->unbind(false);
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (auto* device = renderer ? static_cast<IDirect3DDevice9*>(renderer->getDeviceHandle()) : nullptr) {
            if (saved_colour_) device->SetRenderTarget(0, saved_colour_);
            device->SetDepthStencilSurface(saved_depth_);
            if (has_saved_viewport_) device->SetViewport(&saved_viewport_);
        }
        releaseSaved();
        VRManager::drawOverlay(eye, hud_target_.get());
    }
    bool hasHeadsetTarget() override { return hud_target_ != nullptr; }
    void showHeadsetTarget(const Frame&, int eye) override { VRManager::drawOverlay(eye, hud_target_.get()); }
    ~DeviceRenderBackend() override {
        releaseSaved();
        releaseKitTarget();
    }
    static constexpr const char* kHeadsetTargetName = "Scaleform VR RT";

    // Scaled from the window's area to the screen's size in single floats.
    bool cursor(int& x, int& y) override {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        if (!renderer) return false;
        POINT point{0, 0};
        if (!GetCursorPos(&point)) return false;
        RECT area{0, 0, 0, 0};
        HWND window = renderer->getWindowHandle();
        if (gui_host::isFullscreen()) {
            if (!GetWindowRect(window, &area)) return false;
        } else if (!GetClientRect(window, &area) || !ScreenToClient(window, &point)) {
            return false;
        }
        const float width = static_cast<float>(area.right - area.left);
        const float height = static_cast<float>(area.bottom - area.top);
        if (width <= 0.0f || height <= 0.0f) return false;
        x = static_cast<int>(static_cast<float>(renderer->getScreenWidth()) * static_cast<float>(point.x) / width);
        y = static_cast<int>(static_cast<float>(renderer->getScreenHeight()) * static_cast<float>(point.y) / height);
        return true;
    }

private:
    // The movies' target: the device's current colour buffer 0 and depth-stencil buffer, held.
    void updateScaleformRTFromCurrent(IDirect3DDevice9* device) {
        releaseKitTarget();
        device->GetRenderTarget(0, &kit_colour_);
        device->GetDepthStencilSurface(&kit_depth_);
    }
    void releaseKitTarget() {
        if (kit_colour_) kit_colour_->Release();
        if (kit_depth_) kit_depth_->Release();
        kit_colour_ = nullptr;
        kit_depth_ = nullptr;
    }
    void releaseSaved() {
        if (saved_colour_) saved_colour_->Release();
        if (saved_depth_) saved_depth_->Release();
        saved_colour_ = nullptr;
        saved_depth_ = nullptr;
        has_saved_viewport_ = false;
    }

    ScaleformDeviceState state_;
    ScaleformDeviceCanvas canvas_;
    // Drawn into while a headset shows the scene; kept until the backend goes.
    ref_ptr<AbstractRenderTarget> hud_target_;
    bool hud_target_failed_ = false;
    IDirect3DSurface9* saved_colour_ = nullptr;
    IDirect3DSurface9* saved_depth_ = nullptr;
    D3DVIEWPORT9 saved_viewport_{};
    bool has_saved_viewport_ = false;
    IDirect3DSurface9* kit_colour_ = nullptr;
    IDirect3DSurface9* kit_depth_ = nullptr;
};

}  // namespace

std::unique_ptr<ScaleformRenderBackend> createDeviceRenderBackend() { return std::make_unique<DeviceRenderBackend>(); }
