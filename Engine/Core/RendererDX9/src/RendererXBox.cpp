/*
 * Runs a Direct3D 9 device: opens a window if none is given, starts and ends frames, sets render
 * state and makes buffers, textures, render targets and vertex declarations. initialize has to
 * succeed before drawing, since it fills device_ and passes the pointer to the texture classes
 * through their static members. A frame holds the render context from beginFrame to endScene; work
 * that may happen outside a frame takes it with a RenderContextLock. Vertex declarations are
 * cached and owned here, while render targets belong to their holders and are only listed, so that
 * a reset and the destructor can reach them.
 */
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/PrimitivesXBox.h"
#include "RendererDX9/QueryXBox.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "Renderer/EffectRegistry.h"

#include <d3d9_gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kernel/Log.h"
#include "Renderer/RenderCheck.h"
#include "FileIO/ResourceEngine.h"
#include "RendererDX9/IndexBufferSXBox.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "RendererDX9/Texture3DXBox.h"
#include "RendererDX9/TextureCubeXBox.h"
#include "RendererDX9/TextureDDS.h"
#include "RendererDX9/VertexBufferSXBox.h"
#include "EngineSettings/ApplicationSettings.h"

namespace {
// A scope on a CriticalSection.
class SectionGuard {
public:
    // Entering here and leaving in the destructor means that the early returns in
    // createVertexDeclaration leave the section too.
    explicit SectionGuard(CriticalSection& section) : section_(section) { section_.enter(); }
    ~SectionGuard() { section_.leave(); }
    // A copy would leave the section a second time.
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    CriticalSection& section_;
};

// Follows the same rule as packColor in RenderTargetXBox.cpp: 0.25 gives 63, and a value above 1
// wraps instead of saturating, so 1.5 becomes 382 and ends as 126.
D3DCOLOR toColor(float r, float g, float b, float a) {
    auto channel = [](float v) { return static_cast<DWORD>(static_cast<int>(v * 255.f)) & 0xFFu; };
    return D3DCOLOR_ARGB(channel(a), channel(r), channel(g), channel(b));
}

const unsigned kQuadIndexCount = 262140;

// Used when the adapter cannot be asked: a render-target size every shader-model-3 adapter takes.
constexpr int kFallbackMaxScreenSize = 4096;

// The largest screen the device takes: the scene render target is a texture of the screen's size.
void deviceScreenLimits(int& maxWidth, int& maxHeight) {
    // Set before the adapter is asked, so each way out of the function leaves usable limits.
    maxWidth = kFallbackMaxScreenSize;
    maxHeight = kFallbackMaxScreenSize;
    // A short-lived object of its own: initialize needs the limits to check the size before
    // engine_ creates the device.
    IDirect3D9Ex* d3d = nullptr;
    if (FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d)) || !d3d) return;
    D3DCAPS9 caps{};
    if (SUCCEEDED(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)) && caps.MaxTextureWidth > 0 &&
        caps.MaxTextureHeight > 0) {
        maxWidth = static_cast<int>(std::min<DWORD>(caps.MaxTextureWidth, 0x7FFF));
        maxHeight = static_cast<int>(std::min<DWORD>(caps.MaxTextureHeight, 0x7FFF));
    }
    d3d->Release();
}
}  // namespace

AbstractRenderer* AbstractRenderer::createRenderer(RenderApi api) {
    if (api != RENDER_API_DX9) return nullptr;
    return new RendererXBox();
}

// Null when there is no current renderer and also when the current one is of another class.
RendererXBox* RendererXBox::current() { return dynamic_cast<RendererXBox*>(AbstractRenderer::getCurrentRenderer()); }

RendererXBox::RendererXBox() {
    shadow_map_size_ = 1024;
    // These are static members, so they describe one renderer at a time. The destructor clears
    // renderer_ only if it still names this object, but the device pointers stay null until
    // initialize sets them.
    Texture2XBox::renderer_ = this;
    Texture2XBox::dx_dev_ = nullptr;
    TextureCubeXBox::dx_dev_ = nullptr;
    Texture3DXBox::dx_dev_ = nullptr;
    engine_ = new CD3DEngine(this);
    matrices_ = new CameraMatrixCalculatorDX();
    shader_access_ = new ShaderAccessXBox(this);
}

// Whatever needs the device goes first, then the engine with the device, and the window last.
// Moving a release below engine_->release() would leave objects without the device they were made
// on.
RendererXBox::~RendererXBox() {
    scene_render_target_ = nullptr;
    getRenderContext("~RendererXBox");
    // The batcher's buffers and shaders go while the shader access and the device are still there.
    delete primitives_;
    primitives_ = nullptr;
    // Empties the release queue as it stands now. The second call further down takes what has been
    // queued since, while the device is still there.
    deleteReleasedObjects();
    // The cached effects go while their device is still there.
    delete shader_access_;
    shader_access_ = nullptr;
    quadIndexBuffer = nullptr;
    for (auto& [layout, declaration] : declarations_) {
        if (declaration) declaration->Release();
    }
    declarations_.clear();
    for (auto& [name, declaration] : stream_declarations_) {
        if (declaration) declaration->Release();
    }
    stream_declarations_.clear();
    if (device_) {
        // The device keeps a reference to whatever is set on it, so the bindings are cleared to
        // let those objects go before the device does.
        device_->SetVertexDeclaration(NULL);
        device_->SetStreamSource(0, NULL, 0, 0);
        device_->SetIndices(NULL);
        device_->SetDepthStencilSurface(NULL);
    }
    matrices_ = nullptr;
    RenderTargetXBox::releaseSharedRenderTarget();
    // Targets still held elsewhere lose their device objects with the device.
    for (RenderTargetXBox* target : std::vector<RenderTargetXBox*>(render_targets_)) target->detach();
    render_targets_.clear();
    upload_queue_.clear();
    deleteReleasedObjects();
    engine_->release();
    delete engine_;
    engine_ = nullptr;
    device_ = nullptr;
    if (Texture2XBox::renderer_ == this) Texture2XBox::renderer_ = nullptr;
    Texture2XBox::dx_dev_ = nullptr;
    TextureCubeXBox::dx_dev_ = nullptr;
    Texture3DXBox::dx_dev_ = nullptr;
    // The window goes with the renderer, so a later renderer can register its class again.
    if (own_window_ && !own_window_->isClosed() && own_window_->getWindowHandle()) own_window_->close();
    // Null when the caller passed its own window to initialize; that window is left open.
    delete own_window_;
    own_window_ = nullptr;
}

bool RendererXBox::initialize(const ApplicationSettings& settings) {
    // Texture quality beyond the three the renderer knows takes the nearest.
    const int quality =
        settings.texture_quality_ < 0 ? 0 : (settings.texture_quality_ > 2 ? 2 : settings.texture_quality_);
    return initialize(settings.resolution_width_, settings.resolution_height_, settings.window_handle_,
                      settings.use_fullscreen_, settings.shadow_map_resolution_, static_cast<ETextureQuality>(quality),
                      settings.borderless_window_, settings.use_vsync_, settings.use_render_thread_);
}

bool RendererXBox::initialize(int width, int height, HWND window, bool fullscreen, int shadowMapSize,
                              ETextureQuality textureQuality, bool borderless, bool vsync, bool renderThread) {
    int maxWidth = 0, maxHeight = 0;
    deviceScreenLimits(maxWidth, maxHeight);
    // Width and height are replaced together, so 0 x 720 becomes the default size and not a mix of
    // the two.
    if (width < 1 || height < 1 || width > maxWidth || height > maxHeight) {
        LOG_WARNING(Log::GFX, "screen size " + std::to_string(width) + " x " + std::to_string(height) +
                                  " is not one the window and device take (1 x 1 to " + std::to_string(maxWidth) +
                                  " x " + std::to_string(maxHeight) + "); using " +
                                  std::to_string(kDefaultScreenWidth) + " x " + std::to_string(kDefaultScreenHeight));
        width = kDefaultScreenWidth;
        height = kDefaultScreenHeight;
    }
    shadow_map_size_ = shadowMapSize;
    texture_quality_ = textureQuality;
    fullscreen_ = fullscreen;
    screen_width_ = width;
    screen_height_ = height;
    // With a window from the caller own_window_ stays null; isWindowFocused then answers false and
    // pumpMessages does nothing.
    if (!window) {
        own_window_ = new Win32XBoxWindow();
        own_window_->registerClass();
        own_window_->create(width, height, 10, 10, fullscreen, borderless);
        own_window_->show();
        own_window_->pump(true);
        window = own_window_->getWindowHandle();
        app_instance_ = GetModuleHandleA(nullptr);
    }
    window_ = window;
    RECT screen{0, 0, width, height};
    // On failure device_ is still null. Methods that test it return early; those that use it
    // directly, such as the state setters, must not be called.
    if (FAILED(engine_->initialize(D3DDEVTYPE_HAL, window, screen, renderThread, fullscreen, vsync))) return false;
    // The back buffer may differ from the size asked for, so setViewport scales by these values
    // and not by screen_width_ and screen_height_.
    back_buffer_width_ = static_cast<int>(engine_->getPresentParameters().BackBufferWidth);
    back_buffer_height_ = static_cast<int>(engine_->getPresentParameters().BackBufferHeight);
    device_ = main_d3d_dev_;
    setDeviceHandle(device_);
    // Has to come before the scene target is created, because the texture classes reach the device
    // through these members.
    Texture2XBox::dx_dev_ = device_;
    TextureCubeXBox::dx_dev_ = device_;
    Texture3DXBox::dx_dev_ = device_;
    // The baseline for getUsedVideoMemory, read before the scene target exists so that its
    // textures count as used.
    initial_texture_memory_ = device_->GetAvailableTextureMem();

    // Taken only now because renderContextTaken does nothing while device_ is null; a lock from
    // before that point would not have acquired the device's context.
    RenderContextLock lock(this, "RendererXBox::initialize");
    defaultStates();
    scene_render_target_ = createRenderTarget();
    RenderTargetDesc sceneDesc("scene_rendertarget_");
    sceneDesc.has_depth = true;
    sceneDesc.drop_extra_texture = true;
    sceneDesc.shared = false;
    sceneDesc.num_textures = 4;
    sceneDesc.width = static_cast<uint32_t>(width);
    sceneDesc.height = static_cast<uint32_t>(height);
    sceneDesc.resolve = true;
    sceneDesc.target = Texture::TARGET_RENDER_COLOR;
    sceneDesc.color_format = Texture::FORMAT_RGBA8;
    sceneDesc.depth_format = Texture::FORMAT_DEPTH32;
    // With 0 the target draws straight into its textures, so no resolve copy is made although
    // resolve is set.
    sceneDesc.multisample = 0;
    // A failure is logged and the start goes on: true from initialize says that the device exists,
    // not that this target does.
    if (!scene_render_target_->create(sceneDesc)) {
        LOG_ERROR(Log::GFX, "the scene render target cannot be created");
    }
    D3DXMATRIX ortho;
    // Bottom is the height and top is 0, so 2D positions are pixels counted from the top left
    // corner with y pointing down. At 1280 x 720 the point (0, 0) lands at (-1, 1) in clip space
    // and (1280, 720) at (1, -1).
    D3DXMatrixOrthoOffCenterLH(&ortho, 0.f, static_cast<float>(width), 0.f, static_cast<float>(height), 0.f, 1.f);
    matrices_->set2DMatrix(fromD3DX(ortho));
    CreateQuadsIndexBuffer(this, kQuadIndexCount);
    auto* primitives = new PrimitivesXBox();
    primitives->initResources(this);
    primitives_ = primitives;
    return true;
}

// False for a window that came from the caller. GetFocus reports only windows of the calling
// thread's message queue, so the question has to be asked on the window's own thread.
bool RendererXBox::isWindowFocused() const {
    return own_window_ && own_window_->getWindowHandle() && GetFocus() == own_window_->getWindowHandle();
}

// The viewport is stored even without a device. Its values are fractions of the back buffer: at a
// width of 1920, x = 0.25 and width = 0.5 give X = 480 and Width = 960. The depth range sent is 0
// to 1 whatever the description holds.
void RendererXBox::setViewport(const ViewportDesc& viewport) {
    viewport_ = viewport;
    if (!device_) return;
    D3DVIEWPORT9 vp;
    vp.X = static_cast<DWORD>(viewport.x * back_buffer_width_);
    vp.Y = static_cast<DWORD>(viewport.y * back_buffer_height_);
    vp.Width = static_cast<DWORD>(viewport.width * back_buffer_width_);
    vp.Height = static_cast<DWORD>(viewport.height * back_buffer_height_);
    vp.MinZ = 0.f;
    vp.MaxZ = 1.f;
    HR(device_->SetViewport(&vp));
}

VertexBuffer* RendererXBox::createVertexBuffer(VertexBuffer::EUsage usage, const char* name, bool doubleBuffered, int) {
    return new VertexBufferSXBox(usage, name, doubleBuffered);
}

IndexBuffer* RendererXBox::createIndexBuffer(IndexBuffer::EUsage usage, IndexBuffer::EType width, int,
                                             const char* name) {
    return new IndexBufferSXBox(usage, width, name);
}

// Keeps the render context after returning, so other threads that want it wait until
// resumeRenderer. A second call while suspended returns before taking it again, so one resume is
// enough.
void RendererXBox::suspendRenderer() {
    if (engine_->isSuspended()) return;
    getRenderContext("suspendRenderer");
    suspending_thread_ = GetCurrentThreadId();
    engine_->setSuspended();
}

void RendererXBox::resumeRenderer() {
    if (!engine_->isSuspended()) return;
    // The context was taken by the suspending thread, and only it can give it back.
    if (suspending_thread_ != GetCurrentThreadId()) {
        LOG_ERROR(Log::GFX, "resumeRenderer on thread " + std::to_string(GetCurrentThreadId()) + " while thread " +
                                std::to_string(suspending_thread_) + " suspended the renderer");
        return;
    }
    // The flag and the thread id are cleared while the context is still held. Given back first,
    // the context could go to another thread that suspends at once and then has its id overwritten
    // here.
    engine_->clearSuspended();
    suspending_thread_ = 0;
    releaseRenderContext();
}

bool RendererXBox::isSuspended() const { return engine_->isSuspended(); }

void RendererXBox::waitUntilGPUIdle() {
    RenderContextLock lock(this, "RendererXBox::waitUntilGPUIdle");
    engine_->waitUntilGPUIdle();
}

bool RendererXBox::isGPUIdle() {
    RenderContextLock lock(this, "RendererXBox::isGPUIdle");
    return engine_->isGPUIdle();
}

// Each answer other than D3D_OK counts as lost, including a device that is merely waiting for its
// reset; canResetDevice tells the two apart.
bool RendererXBox::isDeviceLost() { return engine_->testCooperativeLevel() != D3D_OK; }

bool RendererXBox::canResetDevice() {
    // Lets a caller that polls this method while the device is away go on handling the window's
    // messages.
    if (own_window_) own_window_->pump(true);
    const HRESULT hr = engine_->testCooperativeLevel();
    return hr == D3D_OK || hr == D3DERR_DEVICENOTRESET;
}

// Direct3D 9 refuses a reset while resources in the default pool are left, so the targets, loaded
// resources and shader access let go of theirs first. After a false return they are still
// released, and the reset has to succeed before drawing goes on.
bool RendererXBox::resetDevice() {
    RenderContextLock lock(this, "RendererXBox::resetDevice");
    for (RenderTargetXBox* target : render_targets_) target->releaseBuffers();
    if (ResourceEngine* resources = ResourceEngine::getInstance()) resources->unloadResources(true);
    if (shader_access_) shader_access_->onLostDevice();
    if (FAILED(engine_->reset())) return false;
    if (shader_access_) shader_access_->onResetDevice();
    // A reset device has nothing bound.
    forgetBindings();
    // create can add to render_targets_, when a description asks for the shared target and there
    // is none yet, and that would invalidate the iterators of the live list. The loop therefore
    // runs over a copy.
    for (RenderTargetXBox* target : std::vector<RenderTargetXBox*>(render_targets_)) {
        if (!target->create(target->getDesc())) {
            LOG_ERROR(Log::GFX, std::string("render target \"") +
                                    (target->getDesc().name ? target->getDesc().name : "") +
                                    "\" cannot be created again after the reset");
        }
    }
    // Every technique rebuilds its shader on the reset device.
    gfx::ReInit();
    return true;
}

// Clears only the record of what is bound; the device is not touched. The next calls to
// setVertexDeclaration and setStreamSource then reach the device even with the pointers used last.
void RendererXBox::forgetBindings() {
    bound_declaration_ = nullptr;
    for (BoundStream& s : bound_streams_) s = BoundStream();
}

// 0xFF000000 is opaque black, as D3DCOLOR keeps alpha in the top byte.
void RendererXBox::beginScene() { beginFrame(0xFF000000); }

// The clear of the frame's start takes the caller's colour: nothing is drawn
// between the two, so the one clear leaves what both would.
void RendererXBox::beginSceneAndClear(float r, float g, float b, float a) { beginFrame(toColor(r, g, b, a)); }

// Skips the clear, so old pixels stay wherever the caller does not draw; the 0 passed as the
// colour is not used.
void RendererXBox::beginSceneOverWholePicture() { beginFrame(0, false); }

// The context taken here stays with the calling thread until endScene gives it back, so the two
// have to be paired. Forgetting the bindings makes the frame's first setter calls reach the device
// whatever was set before.
void RendererXBox::beginFrame(D3DCOLOR clearColor, bool clear) {
    getRenderContext("beginScene");
    // Relaxed order is enough because the number orders no other data between threads.
    frame_number_.fetch_add(1, std::memory_order_relaxed);
    forgetBindings();
    // Done before BeginScene, so queued contents are handed over before the frame's first draw.
    uploadQueuedBuffers();
    HR(device_->BeginScene());
    if (clear) HR(device_->Clear(0, NULL, D3DCLEAR_TARGET, clearColor, 1.0f, 0));
}

void RendererXBox::defaultStates() {
    RenderContextLock lock(this, "RendererXBox::defaultStates");
    HR(device_->SetTexture(0, NULL));
    HR(device_->SetRenderState(D3DRS_ZENABLE, TRUE));
    DWORD value = 0;
    if (SUCCEEDED(device_->GetRenderState(D3DRS_SRGBWRITEENABLE, &value))) {
        HR(device_->SetRenderState(D3DRS_SRGBWRITEENABLE, value));
    }
    if (SUCCEEDED(device_->GetSamplerState(0, D3DSAMP_SRGBTEXTURE, &value))) {
        HR(device_->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, value));
    }
    // Less or equal, so a second pass over the same geometry at the same depth is still drawn.
    HR(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL));
}

// Gives the context up in the middle of a frame so that another thread can work. resumeScene has
// to follow on the drawing thread, or endScene would give back a context it does not hold.
void RendererXBox::suspendScene() { releaseRenderContext(); }

void RendererXBox::resumeScene() { getRenderContext("resumeScene"); }

// The context is given back as the last step, since another thread may use the device right after.
// With present false the finished picture stays in the back buffer, and syncToVerticleBlank can
// show it later.
void RendererXBox::endScene(bool present) {
    bound_declaration_ = nullptr;
    if (auto* access = dynamic_cast<ShaderAccessXBox*>(shader_access_)) access->resetStatistics();
    HR(device_->EndScene());
    if (present) HR(device_->Present(NULL, NULL, NULL, NULL));
    resetQueries();
    releaseRenderContext();
}

ref_ptr<Query> RendererXBox::createQuery(int kind) {
    RenderContextLock lock(this, "RendererXBox::createQuery");
    ref_ptr<Query> query(new QueryXBox(kind, device_));
    addQuery(query.get());
    return query;
}

// The wait, if there is one, happens inside Present and depends on the presentation interval the
// device was created with.
void RendererXBox::syncToVerticleBlank() {
    RenderContextLock lock(this, "RendererXBox::syncToVerticleBlank");
    HR(device_->Present(NULL, NULL, NULL, NULL));
}

void RendererXBox::processDeferredDeletes() { deleteReleasedObjects(); }

void RendererXBox::renderContextTaken() {
    // A refusal is logged by the device, once for each thread.
    if (device_) platform::d3d9::acquireDeviceContext(device_);
}

// The counterpart of renderContextTaken; both do nothing while device_ is null, so the context can
// also be taken before the device exists.
void RendererXBox::renderContextGiven() {
    if (device_) platform::d3d9::releaseDeviceContext(device_);
}

void RendererXBox::pumpMessages() {
    if (!own_window_) return;
    own_window_->pump(true);
    // isClosed is asked again on each pump, so the flag makes sure that requestQuit runs once.
    if (own_window_->isClosed() && !quit_requested_) {
        quit_requested_ = true;
        requestQuit();
    }
}

// Switching on also sets the factors for ordinary transparency, so a call to setBlendMode has to
// come after it to have effect. Switching off leaves the factors alone, because the device ignores
// them then.
void RendererXBox::setAlphaBlending(bool on) {
    if (on) {
        HR(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE));
        HR(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
        HR(device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    } else {
        HR(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE));
    }
}

// 0 draws both sides, 1 drops clockwise triangles and 2 counter-clockwise ones. Another number
// leaves the state as it was.
void RendererXBox::setCullMode(int mode) {
    static const DWORD modes[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
    if (mode < 0 || mode > 2) return;
    HR(device_->SetRenderState(D3DRS_CULLMODE, modes[mode]));
}

void RendererXBox::setDepthTest(bool on) { HR(device_->SetRenderState(D3DRS_ZENABLE, on ? TRUE : FALSE)); }

// 0 passes at less or equal depth, 1 at greater or equal, and 2 lets nothing pass. Other numbers
// are ignored.
void RendererXBox::setDepthFunc(int func) {
    static const DWORD funcs[] = {D3DCMP_LESSEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_NEVER};
    if (func < 0 || func > 2) return;
    HR(device_->SetRenderState(D3DRS_ZFUNC, funcs[func]));
}

// Mode 0 adds the source, weighted by its alpha, to the picture; mode 1 mixes the two by that
// alpha. Blending itself is not switched on here, which is the part of setAlphaBlending.
void RendererXBox::setBlendMode(int mode) {
    if (mode != 0 && mode != 1) return;
    HR(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    HR(device_->SetRenderState(D3DRS_DESTBLEND, mode == 0 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA));
}

void RendererXBox::setProjectionMatrix(const matrix_t* projection) {
    if (projection) matrices_->setProjectionMatrix(*projection);
}

// Without rectangles Clear covers the current viewport and not the whole surface, so a narrow
// viewport set earlier narrows this clear too.
void RendererXBox::clearColor(float r, float g, float b, float a) {
    HR(device_->Clear(0, NULL, D3DCLEAR_TARGET, toColor(r, g, b, a), 1.0f, 0));
}

void RendererXBox::clearDepth(float z) { HR(device_->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, z, 0)); }

// The flags are fixed, unlike in RenderTargetXBox::clear, so a depth surface has to be bound:
// without one Direct3D 9 refuses the call and the colour is not cleared either. A stencil keeps
// its values.
void RendererXBox::clearColorAndDepth(float r, float g, float b, float a, float z) {
    HR(device_->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, toColor(r, g, b, a), z, 0));
}

ref_ptr<CameraMatrixCalculator> RendererXBox::createCameraMatrixCalculator() {
    return ref_ptr<CameraMatrixCalculator>(new CameraMatrixCalculatorDX());
}

unsigned RendererXBox::getAvailableVideoMemory() { return device_ ? device_->GetAvailableTextureMem() : 0; }

// An estimate: the driver's figure is rounded to whole megabytes, so small textures may not show
// in the difference.
unsigned RendererXBox::getUsedVideoMemory() {
    return device_ ? initial_texture_memory_ - device_->GetAvailableTextureMem() : 0;
}

// Goes from the point to clip space, divides by w and maps -1..1 to pixels with y turned over. On
// an 800 x 600 screen (0.5, 0.5) gives x = 1.5 * 800 / 2 = 600 and y = 600 - 1.5 * 600 / 2 = 150.
// The right edge gives x = 800, so a result can equal the screen size. x and y are written only
// when the result is true.
bool RendererXBox::project(const Point3D& point, int& x, int& y, bool clamp) {
    const matrix_t* wvp = getWorldViewProjectionMatrix();
    D3DXMATRIX m;
    if (wvp) {
        m = toD3DX(*wvp);
    } else {
        // A zero matrix makes w zero, so a missing world-view-projection matrix ends in the false
        // return below.
        std::memset(m.m, 0, sizeof m.m);
    }
    D3DXVECTOR3 p(point.x, point.y, point.z);
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &p, &m);
    // Refuses points level with or behind the eye, where the division would fail or mirror the
    // position. Written as a negation, the test also catches a w that is not a number.
    if (!(out.w > 0.f)) return false;
    float ndcX = out.x / out.w, ndcY = out.y / out.w;
    // A degenerate projection (a zero aspect ratio) gives no position at all, and a NaN has no integer.
    if (std::isnan(ndcX) || std::isnan(ndcY)) return false;
    // Each axis is limited separately, so (3, 0.2) becomes (1, 0.2). Points behind the eye have
    // already been refused, even for the clamped call.
    if (clamp) {
        ndcX = std::clamp(ndcX, -1.f, 1.f);
        ndcY = std::clamp(ndcY, -1.f, 1.f);
    } else if (ndcX < -1.f || ndcX > 1.f || ndcY < -1.f || ndcY > 1.f) {
        return false;
    }
    x = static_cast<int>((ndcX + 1.f) * screen_width_ / 2.f);
    y = static_cast<int>(screen_height_ - (ndcY + 1.f) * screen_height_ / 2.f);
    return true;
}

bool RendererXBox::projectToScreen(const Point3D& point, int& x, int& y) { return project(point, x, y, false); }

bool RendererXBox::projectToScreenClamped(const Point3D& point, int& x, int& y) { return project(point, x, y, true); }

// Takes the pixel back through the inverse matrix at the near plane (z = 0) and at the far plane
// (z = 1). The near point is the origin and the difference the direction, so its length is not 1.
// The world matrix is part of the product, which puts the ray in the space of the untransformed
// object. In an 800 x 600 client area pixel (400, 300) gives (0, 0), the middle of the view.
Point3D& RendererXBox::getMouseRay(Point3D& direction, int x, int y, Point3D& origin) {
    RECT client{0, 0, screen_width_, screen_height_};
    if (window_) GetClientRect(window_, &client);
    // A minimised window has an empty client area; the lower limit of 1 keeps the divisions below
    // defined.
    const float width = static_cast<float>(std::max<LONG>(1, client.right - client.left));
    const float height = static_cast<float>(std::max<LONG>(1, client.bottom - client.top));
    const float ndcX = 2.f * x / width - 1.f;
    const float ndcY = -(2.f * y / height - 1.f);
    D3DXMATRIX worldView = toD3DX(*matrices_->getWorldViewMatrix());
    D3DXMATRIX projection = toD3DX(*matrices_->getProjectionMatrix());
    D3DXMATRIX wvp, inverse;
    D3DXMatrixMultiply(&wvp, &worldView, &projection);
    // A matrix without an inverse gives a zero origin and a zero direction, and the zero direction
    // is how a caller can tell.
    if (!D3DXMatrixInverse(&inverse, nullptr, &wvp)) {
        origin = Point3D(0.f, 0.f, 0.f);
        direction = Point3D(0.f, 0.f, 0.f);
        return direction;
    }
    D3DXVECTOR3 nearPoint(ndcX, ndcY, 0.f), farPoint(ndcX, ndcY, 1.f), a, b;
    D3DXVec3TransformCoord(&a, &nearPoint, &inverse);
    D3DXVec3TransformCoord(&b, &farPoint, &inverse);
    origin = Point3D(a.x, a.y, a.z);
    direction = Point3D(b.x - a.x, b.y - a.y, b.z - a.z);
    return direction;
}

// The comparison saves a device call, and it holds as long as declarations are set through this
// method. Code that sets one on the device directly has to be followed by forgetBindings.
void RendererXBox::setVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (declaration == bound_declaration_ || !device_) return;
    HR(device_->SetVertexDeclaration(declaration));
    bound_declaration_ = declaration;
}

void RendererXBox::setStreamSource(IDirect3DVertexBuffer9* buffer, UINT stride, UINT stream) {
    // Each stream keeps its own binding, buffer and stride both.
    if (stream < static_cast<UINT>(kStreams) && bound_streams_[stream].buffer == buffer &&
        bound_streams_[stream].stride == stride) {
        return;
    }
    if (!device_) return;
    HR(device_->SetStreamSource(stream, buffer, 0, stride));
    // Streams from kStreams up have no entry in the record, so each call for them goes to the
    // device.
    if (stream < static_cast<UINT>(kStreams)) bound_streams_[stream] = BoundStream{buffer, stride};
}

void RendererXBox::setIndices(IDirect3DIndexBuffer9* indices) {
    if (device_) HR(device_->SetIndices(indices));
}

// The code is the index into the table, so the order of the entries is part of the format
// numbering and an entry put in the middle would shift the codes after it. Several codes share a
// type: 4 to 7 all give UBYTE4N.
BYTE RendererXBox::declarationType(int formatCode) {
    static const BYTE types[] = {
        D3DDECLTYPE_FLOAT1,    D3DDECLTYPE_FLOAT2,    D3DDECLTYPE_FLOAT3,  D3DDECLTYPE_FLOAT4,   D3DDECLTYPE_UBYTE4N,
        D3DDECLTYPE_UBYTE4N,   D3DDECLTYPE_UBYTE4N,   D3DDECLTYPE_UBYTE4N, D3DDECLTYPE_SHORT2,   D3DDECLTYPE_SHORT2,
        D3DDECLTYPE_SHORT4,    D3DDECLTYPE_SHORT4,    D3DDECLTYPE_FLOAT4,  D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_FLOAT1,
        D3DDECLTYPE_FLOAT16_2, D3DDECLTYPE_FLOAT16_4, D3DDECLTYPE_SHORT4N, D3DDECLTYPE_UBYTE4,   D3DDECLTYPE_DEC3N,
        D3DDECLTYPE_FLOAT16_2,
    };
    // sizeof gives the number of entries because a BYTE is one byte wide: 21 entries, so codes 0
    // to 20 are valid.
    if (formatCode < 0 || formatCode >= static_cast<int>(sizeof types)) return D3DDECLTYPE_UNUSED;
    return types[formatCode];
}

// Several component bits lead to the same usage, such as 0x4 and 0x8 for colour; the callers tell
// them apart by counting a usage index. A bit without a case of its own becomes a texture
// coordinate.
BYTE RendererXBox::declarationUsage(int componentBit) {
    switch (componentBit) {
    case 0x1:
    case 0x20000:
    case 0x40000:
    case 0x80000: return D3DDECLUSAGE_POSITION;
    case 0x2:
    case 0x100000:
    case 0x200000:
    case 0x400000: return D3DDECLUSAGE_NORMAL;
    case 0x4:
    case 0x8: return D3DDECLUSAGE_COLOR;
    case 0x200: return D3DDECLUSAGE_BLENDWEIGHT;
    case 0x800:
    case 0x4000: return D3DDECLUSAGE_BLENDINDICES;
    case 0x2000: return D3DDECLUSAGE_TANGENT;
    case 0x8000: return D3DDECLUSAGE_BINORMAL;
    default: return D3DDECLUSAGE_TEXCOORD;
    }
}

IDirect3DVertexDeclaration9* RendererXBox::createVertexDeclaration(const VertexDescription& layout) {
    if (!device_) return nullptr;
    {
        // A layout already in the cache is answered under this short section alone, without
        // waiting for the render context. The cache owns the declaration and the destructor
        // releases it, so callers must not.
        SectionGuard guard(declaration_lock_);
        auto found = declarations_.find(layout);
        if (found != declarations_.end()) return found->second;
    }
    // The render context is taken before the cache's section, never while
    // holding it: a frame that builds a layout would otherwise wait for a
    // loading thread that waits for the frame.
    RenderContextLock lock(this, "RendererXBox::createVertexDeclaration");
    SectionGuard guard(declaration_lock_);
    // Looked up again because another thread may have added the layout since the first search. A
    // second declaration would overwrite the first in the map, and the first would never be
    // released.
    auto found = declarations_.find(layout);
    if (found != declarations_.end()) return found->second;
    WORD offsets[kStreams] = {0, 0, 0, 0};
    BYTE usageIndex[MAXD3DDECLUSAGE + 1] = {};
    std::vector<D3DVERTEXELEMENT9> elements;
    for (const VertexElement* e : layout.getElements()) {
        // A stream number outside the range moves to the nearest valid one, which keeps the index
        // into offsets within the array.
        const int stream = std::clamp(e->getStream(), 0, kStreams - 1);
        const BYTE usage = declarationUsage(e->getComponent());
        // Offsets count bytes within a stream, and the usage index counts elements of the same
        // usage. A position of 12 bytes followed by two texture coordinates of 8 bytes each in
        // stream 0 gets offsets 0, 12 and 20, with usage indices 0, 0 and 1.
        elements.push_back(D3DVERTEXELEMENT9{static_cast<WORD>(stream), offsets[stream],
                                             declarationType(e->getFormat()), D3DDECLMETHOD_DEFAULT, usage,
                                             usageIndex[usage]++});
        offsets[stream] = static_cast<WORD>(offsets[stream] + e->getByteSize());
    }
    // CreateVertexDeclaration gets no element count and reads up to this end marker.
    elements.push_back(D3DVERTEXELEMENT9 D3DDECL_END());
    IDirect3DVertexDeclaration9* declaration = nullptr;
    HR(device_->CreateVertexDeclaration(elements.data(), &declaration));
    // A refused declaration is not cached, so the next request asks again.
    if (declaration) declarations_[layout] = declaration;
    return declaration;
}

// The name alone is the key: a later call with the same name gets the first declaration even if
// its streams differ, so each combination needs a name of its own.
IDirect3DVertexDeclaration9* RendererXBox::createVertexDeclarationMultipleStreams(
    const std::string& name, const std::vector<const VertexDescription*>& streams) {
    if (!device_) return nullptr;
    // This cache is guarded by the render context and not by declaration_lock_. The lookup on the
    // next line takes the context again, so nested takes by one thread have to work.
    RenderContextLock lock(this, "RendererXBox::createVertexDeclarationMultipleStreams");
    if (IDirect3DVertexDeclaration9* found = getVertexDeclarationMultipleStreams(name)) return found;
    // Declared outside the loop, unlike offset: texture coordinates in the second stream go on
    // counting where the first stopped, as a usage and index pair may occur once in a declaration.
    BYTE usageIndex[MAXD3DDECLUSAGE + 1] = {};
    std::vector<D3DVERTEXELEMENT9> elements;
    for (size_t i = 0; i < streams.size(); ++i) {
        // A null entry leaves its stream number unused: with a layout, a null and another layout,
        // the last one is read from stream 2.
        if (!streams[i]) continue;
        WORD offset = 0;
        for (const VertexElement* e : streams[i]->getElements()) {
            const BYTE usage = declarationUsage(e->getComponent());
            elements.push_back(D3DVERTEXELEMENT9{static_cast<WORD>(i), offset, declarationType(e->getFormat()),
                                                 D3DDECLMETHOD_DEFAULT, usage, usageIndex[usage]++});
            offset = static_cast<WORD>(offset + e->getByteSize());
        }
    }
    elements.push_back(D3DVERTEXELEMENT9 D3DDECL_END());
    IDirect3DVertexDeclaration9* declaration = nullptr;
    HR(device_->CreateVertexDeclaration(elements.data(), &declaration));
    if (declaration) stream_declarations_[name] = declaration;
    return declaration;
}

IDirect3DVertexDeclaration9* RendererXBox::getVertexDeclarationMultipleStreams(const std::string& name) {
    RenderContextLock lock(this, "RendererXBox::getVertexDeclarationMultipleStreams");
    auto found = stream_declarations_.find(name);
    return found == stream_declarations_.end() ? nullptr : found->second;
}

size_t RendererXBox::getVertexDeclarationCount() const {
    SectionGuard guard(declaration_lock_);
    return declarations_.size();
}

// The list holds plain pointers and keeps no target alive; the target's destructor takes its own
// entry out through removeRenderTarget.
ref_ptr<AbstractRenderTarget> RendererXBox::createRenderTarget() {
    auto* target = new RenderTargetXBox(this);
    render_targets_.push_back(target);
    return ref_ptr<AbstractRenderTarget>(target);
}

void RendererXBox::removeRenderTarget(AbstractRenderTarget* target) {
    // A target that is not listed changes nothing, because the range to erase is then empty.
    render_targets_.erase(std::remove(render_targets_.begin(), render_targets_.end(), target), render_targets_.end());
}

ref_ptr<Texture2> RendererXBox::createTexture(Texture::EFormat format, Texture::EDataType dataType,
                                              Texture::ETarget target, unsigned width, unsigned height,
                                              const TextureDesc::Level* levels, int levelCount, const char* name,
                                              bool) {
    // Both sizes zero ask for a texture object without an image, which can be given one later
    // through setImage.
    if (width == 0 && height == 0) return ref_ptr<Texture2>(new Texture2XBox(target));
    ref_ptr<Texture2> texture(new Texture2XBox(width, height, format, levelCount, name, target));
    if (!levels) return texture;
    for (int i = 0; i < levelCount && i < TextureDesc::kMaxLevels; ++i) {
        const TextureDesc::Level& level = levels[i];
        if (!level.data) continue;
        // Each level halves the sides, and the lower limit of 1 covers narrow images: a 256 x 4
        // texture has 32 x 1 at level 3, where 4 >> 3 would give 0.
        texture->setImage(level.data, level.size, std::max(1u, width >> i), std::max(1u, height >> i), level.row_pitch,
                          format, dataType, static_cast<unsigned>(i));
    }
    return texture;
}

ref_ptr<Texture2> RendererXBox::createTexture(const void* fileImage, unsigned size, unsigned width, unsigned height,
                                              bool mipmaps, bool systemMemory) {
    RenderContextLock lock(this, "RendererXBox::createTexture");
    // With both sizes zero the image keeps the size in its file, as D3DX_DEFAULT_NONPOW2 does not
    // round it to a power of two. For the levels, 0 asks for the full chain and 1 for the top
    // level alone.
    const bool fileSize = width == 0 && height == 0;
    IDirect3DTexture9* native = nullptr;
    if (!device_ ||
        FAILED(D3DXCreateTextureFromFileInMemoryEx(device_, fileImage, size, fileSize ? D3DX_DEFAULT_NONPOW2 : width,
                                                   fileSize ? D3DX_DEFAULT_NONPOW2 : height, mipmaps ? 0 : 1, 0,
                                                   D3DFMT_UNKNOWN, systemMemory ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT,
                                                   D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &native))) {
        return ref_ptr<Texture2>();
    }
    ref_ptr<Texture2> texture(new Texture2XBox(Texture::TARGET_2D));
    texture->setImage(reinterpret_cast<uintptr_t>(native));
    return texture;
}

ref_ptr<Texture3> RendererXBox::createTexture3D(Texture::EFormat format, unsigned width, unsigned height,
                                                unsigned depth, const void* texels, const char*, bool) {
    if (width == 0 && height == 0) return ref_ptr<Texture3>(new Texture3DXBox(Texture::TARGET_3D));
    ref_ptr<Texture3> texture(new Texture3DXBox(width, height, depth, 1, format, Texture::TARGET_3D));
    if (texels) texture->setVolumeData(0, width, height, depth, static_cast<const char*>(texels));
    return texture;
}

ref_ptr<TextureCube> RendererXBox::createCubeTexture(const void* fileImage, unsigned size, unsigned edge, bool mipmaps,
                                                     unsigned maxEdge) {
    RenderContextLock lock(this, "RendererXBox::createCubeTexture");
    // D3DX takes the number of DDS levels to skip inside the mip filter argument, so this stays at
    // the default unless levels have to be left out. Images that are not DDS, and calls with
    // maxEdge 0, are loaded without that limit.
    DWORD mipFilter = D3DX_DEFAULT;
    D3DXIMAGE_INFO info{};
    if (maxEdge && SUCCEEDED(D3DXGetImageInfoFromFileInMemory(fileImage, size, &info)) &&
        info.ImageFileFormat == D3DXIFF_DDS) {
        unsigned skip = 0;
        if (!ddsLevelsToFit(info.Width, info.Height, std::max(info.MipLevels, 1u), 0, maxEdge, maxEdge, skip)) {
            LOG_ERROR(Log::GFX, "cube image of edge " + std::to_string(info.Width) + " with " +
                                    std::to_string(info.MipLevels) + " levels has none within " +
                                    std::to_string(maxEdge));
            return ref_ptr<TextureCube>();
        }
        if (skip) mipFilter = D3DX_SKIP_DDS_MIP_LEVELS(skip, D3DX_DEFAULT);
    }
    IDirect3DCubeTexture9* native = nullptr;
    if (!device_ || FAILED(D3DXCreateCubeTextureFromFileInMemoryEx(
                        device_, fileImage, size, edge ? edge : D3DX_DEFAULT, mipmaps ? 0 : 1, 0, D3DFMT_UNKNOWN,
                        D3DPOOL_DEFAULT, D3DX_DEFAULT, mipFilter, 0, nullptr, nullptr, &native))) {
        return ref_ptr<TextureCube>();
    }
    ref_ptr<TextureCube> texture(new TextureCubeXBox(Texture::TARGET_CUBE));
    texture->setImage(reinterpret_cast<uintptr_t>(native));
    return texture;
}

ref_ptr<TextureCube> RendererXBox::createCubeTexture(const TextureDesc& desc) {
    if (desc.width == 0 && !desc.levels[0].data) return ref_ptr<TextureCube>(new TextureCubeXBox(desc.target));
    // The faces of a cube are square, so a height of 0 takes the width.
    return ref_ptr<TextureCube>(new TextureCubeXBox(desc.width, desc.height ? desc.height : desc.width, desc.format,
                                                    desc.num_levels, desc.target));
}

// Each skipped level halves both sides: a 1024 x 1024 image starts at 256 x 256 with low quality,
// at 512 x 512 with the middle one and at full size with high. A value that is neither low nor
// high counts as the middle one.
unsigned RendererXBox::ddsLevelsToSkip(ETextureQuality quality) {
    if (quality == TEXTURE_QUALITY_LOW) return 2;
    if (quality == TEXTURE_QUALITY_HIGH) return 0;
    return 1;
}

ref_ptr<Texture2> RendererXBox::createTexture(const void* ddsImage, unsigned size, ETextureQuality quality,
                                              unsigned maxWidth, unsigned maxHeight) {
    RenderContextLock lock(this, "RendererXBox::createTexture");
    // The quality decides how many upper levels the loader is told to skip, and the size limits go
    // along with that number. A null result becomes an empty ref_ptr, so callers have to test what
    // they get.
    IDirect3DTexture9* native =
        loadDDSTextureSkippingLevels(device_, ddsImage, size, ddsLevelsToSkip(quality), maxWidth, maxHeight);
    if (!native) return ref_ptr<Texture2>();
    ref_ptr<Texture2> texture(new Texture2XBox(Texture::TARGET_2D));
    texture->setImage(reinterpret_cast<uintptr_t>(native));
    return texture;
}
