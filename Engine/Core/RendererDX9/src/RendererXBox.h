// The Direct3D 9 renderer: owns the device object and, without a host window,
// the main window; brackets frames, keeps the device binding caches, turns
// vertex layouts into declarations, makes the back end's buffers, keeps the
// matrix pipeline, projects points and handles suspension, loss and reset.
#pragma once

#include <d3d9.h>

#include <map>
#include <string>
#include <vector>

#include "Kernel/CriticalSection.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture2.h"
#include "Renderer/Texture3.h"
#include "Renderer/TextureCube.h"
#include "RendererDX9/CameraMatrixCalculatorDX.h"
#include "RendererDX9/D3DEngine.h"
#include "RendererDX9/Win32XBoxWindow.h"

// The header stores and returns this type through pointers alone, so the forward declaration is
// enough here. Code that looks inside a target must include its full definition.
class RenderTargetXBox;

// The matrix calls below go straight to matrices_ and the adapter name comes from engine_, neither
// with a null check. Those helpers must therefore be in place before any of the inline forwards is
// called.
class RendererXBox : public AbstractRenderer {
public:
    // The screen the renderer starts with when it is asked for a size the window or the device cannot take.
    static constexpr int kDefaultScreenWidth = 1280;
    // Together with the width this is a 16:9 picture: 1280 / 720 is about 1.78.
    static constexpr int kDefaultScreenHeight = 720;

    RendererXBox();
    ~RendererXBox() override;

    // The renderer while one exists.
    static RendererXBox* current();

    bool initialize(const ApplicationSettings& settings) override;
    // A null window makes the renderer create its own.
    bool initialize(int width, int height, HWND window, bool fullscreen, int shadowMapSize,
                    ETextureQuality textureQuality, bool borderless, bool vsync, bool renderThread);

    RenderApi getRenderApi() const override { return RENDER_API_DX9; }
    // The spare operations have empty bodies, so calling one changes nothing and its argument is
    // ignored.
    void spareOperation2() override {}
    void spareOperation4(int) override {}
    bool isWindowFocused() const override;
    void setViewport(const ViewportDesc& viewport) override;
    // Hands out a reference to the stored viewport, not a snapshot. Code that wants to restore the
    // old viewport after setViewport should copy the value first.
    const ViewportDesc& getViewport() const override { return viewport_; }
    VertexBuffer* createVertexBuffer(VertexBuffer::EUsage usage, const char* name, bool doubleBuffered,
                                     int memoryKind) override;
    IndexBuffer* createIndexBuffer(IndexBuffer::EUsage usage, IndexBuffer::EType width, int memoryKind,
                                   const char* name) override;
    ref_ptr<AbstractRenderTarget> createRenderTarget() override;
    void removeRenderTarget(AbstractRenderTarget* target) override;
    ref_ptr<AbstractRenderTarget> getSceneRenderTarget() override { return scene_render_target_; }
    void suspendRenderer() override;
    void resumeRenderer() override;
    bool isSuspended() const override;
    void waitUntilGPUIdle() override;
    bool isGPUIdle() override;
    bool isDeviceLost() override;
    bool canResetDevice() override;
    bool resetDevice() override;
    void beginScene() override;
    void beginSceneAndClear(float r, float g, float b, float a) override;
    void beginSceneOverWholePicture() override;
    void defaultStates() override;
    void suspendScene() override;
    void resumeScene() override;
    void endScene(bool present) override;
    void syncToVerticleBlank() override;
    void processDeferredDeletes() override;
    void pumpMessages() override;
    void spareOperation29() override {}
    void spareOperation30() override {}
    void spareOperation31() override {}
    void setAlphaBlending(bool on) override;
    void setCullMode(int mode) override;
    void setDepthTest(bool on) override;
    void setDepthFunc(int func) override;
    void setBlendMode(int mode) override;
    void spareOperation37(int) override {}
    // Just records the value for getFrameRateSync; no device call is made here, so setting it does
    // not by itself alter how frames are presented.
    void setFrameRateSync(int value) override { frame_rate_sync_ = value; }
    int getFrameRateSync() const override { return frame_rate_sync_; }
    ref_ptr<Texture2> createTexture(Texture::EFormat format, Texture::EDataType dataType, Texture::ETarget target,
                                    unsigned width, unsigned height, const TextureDesc::Level* levels, int levelCount,
                                    const char* name, bool flag) override;
    // This overload has no default arguments, so a call must give all six. A call with three to
    // five arguments that starts with an image and its size goes to the DDS overload below, where
    // the third argument is a texture quality.
    ref_ptr<Texture2> createTexture(const void* fileImage, unsigned size, unsigned width, unsigned height, bool mipmaps,
                                    bool systemMemory) override;
    ref_ptr<Texture3> createTexture3D(Texture::EFormat format, unsigned width, unsigned height, unsigned depth,
                                      const void* texels, const char* name, bool flag) override;
    // Default arguments of a virtual function come from the static type used for the call. Keep
    // the zero for maxEdge in step with the base declaration, or calls through the two types would
    // pass different limits.
    ref_ptr<TextureCube> createCubeTexture(const void* fileImage, unsigned size, unsigned edge, bool mipmaps,
                                           unsigned maxEdge = 0) override;
    ref_ptr<TextureCube> createCubeTexture(const TextureDesc& desc) override;
    ref_ptr<Texture2> createTexture(const void* ddsImage, unsigned size, ETextureQuality quality, unsigned maxWidth = 0,
                                    unsigned maxHeight = 0) override;
    // The matrix stack lives in the calculator, so each pushMatrix needs its popMatrix on the same
    // renderer. Nothing here counts the depth.
    void pushMatrix() override { matrices_->pushMatrix(); }
    void loadIdentity() override { matrices_->loadIdentity(); }
    void resetView() override { matrices_->resetView(); }
    void setCameraMatrix(const matrix_t* camera) override { matrices_->setCameraMatrix(camera); }
    // Reads the calculator's own camera matrix through getOwnCameraMatrix, not through a getter
    // that matches this method's name.
    const matrix_t* getCameraMatrix() const override { return matrices_->getOwnCameraMatrix(); }
    void setProjectionMatrix(const matrix_t* projection) override;
    void setPerspective(float fov, float aspect, float nearZ, float farZ) override {
        matrices_->setPerspective(fov, aspect, nearZ, farZ);
    }
    void setOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) override {
        matrices_->setOrtho(left, right, bottom, top, nearZ, farZ);
    }
    // Gives the matrix back by value, unlike setPerspective, which takes the same four arguments
    // and returns nothing.
    matrix_t makePerspective(float fov, float aspect, float nearZ, float farZ) override {
        return matrices_->makePerspective(fov, aspect, nearZ, farZ);
    }
    void multMatrixLocal(const matrix_t& m) override { matrices_->multMatrixLocal(m); }
    void translateLocal(const Point3D& v) override { matrices_->translateLocal(v); }
    void rotateAxisLocal(float angle, const Point3D& axis) override { matrices_->rotateAxisLocal(angle, axis); }
    void scaleLocal(const Point3D& v) override { matrices_->scaleLocal(v); }
    void popMatrix() override { matrices_->popMatrix(); }
    // The matrix getters pass on the calculator's pointer without copying the matrix. Callers must
    // not free it, and should copy the matrix if they need it after further matrix calls.
    const matrix_t* getWorldMatrix() override { return matrices_->getWorldMatrix(); }
    const matrix_t* getViewMatrix() override { return matrices_->getViewMatrix(); }
    void setViewMatrix(const matrix_t& view) override { matrices_->setViewMatrix(view); }
    const matrix_t* getWorldViewMatrix() override { return matrices_->getWorldViewMatrix(); }
    const matrix_t* getProjectionMatrix() override { return matrices_->getProjectionMatrix(); }
    const matrix_t* getViewProjectionMatrix() override { return matrices_->getViewProjectionMatrix(); }
    const matrix_t* getWorldViewProjectionMatrix() override { return matrices_->getWorldViewProjectionMatrix(); }
    const matrix_t* get2DMatrix() override { return matrices_->get2DMatrix(); }
    // The order is x0, x1, y1, y0, with the second y before the first. All four are ints, so the
    // compiler cannot catch a swapped pair.
    matrix_t getRectangleMatrix(int x0, int x1, int y1, int y0) override {
        return matrices_->getRectangleMatrix(x0, x1, y1, y0);
    }
    // Direction and origin are both modifiable Point3D references with the pixel between them, so
    // exchanging the two compiles without complaint.
    Point3D& getMouseRay(Point3D& direction, int x, int y, Point3D& origin) override;
    bool projectToScreenClamped(const Point3D& point, int& x, int& y) override;
    void clearColor(float r, float g, float b, float a) override;
    void clearDepth(float z) override;
    void clearColorAndDepth(float r, float g, float b, float a, float z) override;
    const char* getAdapterDescription() const override { return engine_->getAdapterDescription(); }
    bool projectToScreen(const Point3D& point, int& x, int& y) override;
    // A fixed preset: the answer does not depend on the adapter or its memory.
    int getDefaultQualityPreset() const override { return 3; }
    ref_ptr<CameraMatrixCalculator> createCameraMatrixCalculator() override;
    ref_ptr<Query> createQuery(int kind) override;
    unsigned getAvailableVideoMemory() override;
    unsigned getUsedVideoMemory() override;

    // Binding caches: a device call only when the binding changes.
    void setVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    // Stride comes before the stream number and both are UINT, so check the order at each call.
    // The cache has kStreams slots, which makes 0 to 3 the stream numbers it can remember.
    void setStreamSource(IDirect3DVertexBuffer9* buffer, UINT stride, UINT stream);
    void setIndices(IDirect3DIndexBuffer9* indices);
    IDirect3DVertexDeclaration9* createVertexDeclaration(const VertexDescription& layout);
    // The result is filed under a name rather than under the layouts, so one name must stand for
    // one combination of streams. Reusing it for another combination would make
    // getVertexDeclarationMultipleStreams ambiguous.
    IDirect3DVertexDeclaration9* createVertexDeclarationMultipleStreams(
        const std::string& name, const std::vector<const VertexDescription*>& streams);
    IDirect3DVertexDeclaration9* getVertexDeclarationMultipleStreams(const std::string& name);
    size_t getVertexDeclarationCount() const;

    CD3DEngine* getD3DEngine() const { return engine_; }
    // This is the live list, not a copy. Creating or removing a target while looping over it can
    // invalidate the iterators.
    const std::vector<RenderTargetXBox*>& getRenderTargets() const { return render_targets_; }
    // Top levels a DDS load drops at a texture quality.
    static unsigned ddsLevelsToSkip(ETextureQuality quality);
    // No reference is added for the caller, so the pointer must not be released and should not be
    // kept beyond the renderer's life. ShaderAccessXBox asks again at each use instead of storing
    // it.
    IDirect3DDevice9Ex* getDevice() const { return device_; }
    Win32XBoxWindow* getOwnWindow() const { return own_window_; }
    int getBackBufferWidth() const { return back_buffer_width_; }
    int getBackBufferHeight() const { return back_buffer_height_; }

    // The Direct3D declaration type of a format code, and the usage of a component bit.
    static BYTE declarationType(int formatCode);
    // A BYTE fits the Usage field of D3DVERTEXELEMENT9, as declarationType's result fits its Type
    // field.
    static BYTE declarationUsage(int componentBit);

protected:
    // The device's GL context follows the render context from thread to thread.
    void renderContextTaken() override;
    void renderContextGiven() override;

private:
    // Sizes bound_streams_, so the valid indices are 0 to 3. Raising it adds cache slots, which
    // forgetBindings must then cover as well.
    static constexpr int kStreams = 4;
    // The stride is kept beside the buffer because Direct3D takes both in one binding: the same
    // buffer at another stride is a different binding.
    struct BoundStream {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT stride = 0;
    };
    void forgetBindings();
    // beginScene with the colour its clear uses, or without a clear.
    void beginFrame(D3DCOLOR clearColor, bool clear = true);
    // Takes the same point and outputs as the two public projections, plus a flag for clamping.
    bool project(const Point3D& point, int& x, int& y, bool clamp);

    // A plain pointer, like device_ and own_window_: nothing is freed when the member goes away,
    // so the cleanup has to be written out.
    CD3DEngine* engine_ = nullptr;
    IDirect3DDevice9Ex* device_ = nullptr;
    ref_ptr<CameraMatrixCalculatorDX> matrices_;
    Win32XBoxWindow* own_window_ = nullptr;
    ref_ptr<AbstractRenderTarget> scene_render_target_;
    // Plain pointers keep no target alive. A target has to leave this list before it is destroyed,
    // or getRenderTargets would hand out a dangling pointer.
    std::vector<RenderTargetXBox*> render_targets_;
    // Mutable so that const methods such as getVertexDeclarationCount can take the lock too.
    mutable CriticalSection declaration_lock_;
    // The map orders layouts by comparing them, so two layouts of which neither sorts before the
    // other share one declaration. A new field in VertexDescription must take part in that
    // comparison if it affects the declaration.
    std::map<VertexDescription, IDirect3DVertexDeclaration9*> declarations_;
    std::map<std::string, IDirect3DVertexDeclaration9*> stream_declarations_;
    // Null means no declaration is remembered. ShaderAccessXBox::endPass passes null to
    // setVertexDeclaration so that the next real declaration counts as a change.
    IDirect3DVertexDeclaration9* bound_declaration_ = nullptr;
    BoundStream bound_streams_[kStreams];
    int frame_rate_sync_ = 0;
    unsigned initial_texture_memory_ = 0;
    int back_buffer_width_ = 0;
    int back_buffer_height_ = 0;
    // Windows never uses 0 as a thread identifier, so the starting value cannot match a real
    // thread.
    DWORD suspending_thread_ = 0;
    bool quit_requested_ = false;
};
