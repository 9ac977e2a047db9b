// The one device-independent interface through which every drawing part
// reaches the graphics device, and the services every back end shares: the
// render-context lock that serialises use of the device between threads, the
// upload queue of vertex buffers and the release queue of device resources.
#pragma once

#include <atomic>
#include <string>

#include <windows.h>

#include <vector>

#include "Kernel/CriticalSection.h"
#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ThreadMutex.h"
#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/DrawnFrame.h"
#include "Renderer/IndexBuffer.h"
#include "Renderer/Query.h"
#include "Renderer/RGBA_float.h"
#include "Renderer/RendererMemoryStats.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/ViewportDesc.h"

class AbstractPrimitives;
class AbstractRenderTarget;
class FontRenderer;
class ApplicationSettings;
class CameraMatrixCalculator;
class Shader;
class ShaderAccess;
class Texture2;
class Texture3;
class TextureCube;

class AbstractRenderer {
public:
    enum RenderApi : int32_t { RENDER_API_DX9 = 1, RENDER_API_DX11 = 2 };
    enum ETextureQuality : int32_t { TEXTURE_QUALITY_LOW = 0, TEXTURE_QUALITY_MEDIUM = 1, TEXTURE_QUALITY_HIGH = 2 };
    static constexpr int kOwnerLabels = 16;

    // RENDER_API_DX9 builds the Direct3D 9 renderer; nothing else has a back end.
    static AbstractRenderer* createRenderer(RenderApi api);
    static AbstractRenderer* getCurrentRenderer() { return current_renderer_; }
    // Read by the memory manager's idle thread (how recently a texture was asked for) while the drawing thread
    // counts frames: a count, ordering nothing else.
    static unsigned getFrameNumber() { return frame_number_.load(std::memory_order_relaxed); }
    static RendererMemoryStats& getMemStats() { return mem_stats_; }
    // Queues the object for deletion on the rendering side; without a
    // renderer nothing happens.
    static void addDeferredResourceDelete(const Referenced* object);
    // The game engine's answer to a closed main window.
    static void setQuitHandler(void (*handler)()) { quit_handler_ = handler; }
    // Set by the graphics engine at the start of each frame it draws or skips.
    void setDrawnFrame(const DrawnFrame& frame) { drawn_frame_ = frame; }
    const DrawnFrame& drawnFrame() const { return drawn_frame_; }

    virtual ~AbstractRenderer();

    virtual RenderApi getRenderApi() const = 0;
    virtual void spareOperation2() = 0;
    virtual void spareOperation4(int) = 0;
    // Creates the window when needed, the device and the default states from
    // the start-up configuration; no other operation is valid before it.
    virtual bool initialize(const ApplicationSettings& settings) = 0;
    virtual bool isWindowFocused() const = 0;
    virtual void setViewport(const ViewportDesc& viewport) = 0;
    virtual const ViewportDesc& getViewport() const = 0;
    virtual VertexBuffer* createVertexBuffer(VertexBuffer::EUsage usage, const char* name, bool doubleBuffered,
                                             int memoryKind) = 0;
    virtual IndexBuffer* createIndexBuffer(IndexBuffer::EUsage usage, IndexBuffer::EType width, int memoryKind,
                                           const char* name) = 0;
    virtual ref_ptr<AbstractRenderTarget> createRenderTarget() = 0;
    virtual void removeRenderTarget(AbstractRenderTarget* target) = 0;
    virtual ref_ptr<AbstractRenderTarget> getSceneRenderTarget() = 0;
    virtual void suspendRenderer() = 0;
    virtual void resumeRenderer() = 0;
    virtual bool isSuspended() const = 0;
    virtual void waitUntilGPUIdle() = 0;
    virtual bool isGPUIdle() = 0;
    virtual bool isDeviceLost() = 0;
    virtual bool canResetDevice() = 0;
    virtual bool resetDevice() = 0;
    virtual void beginScene() = 0;
    // A scene begun with its colour buffer cleared to (r, g, b, a): what
    // beginScene and then clearColor leave. A renderer whose beginScene
    // clears already does it with that one clear instead of two.
    virtual void beginSceneAndClear(float r, float g, float b, float a) {
        beginScene();
        clearColor(r, g, b, a);
    }
    // A scene whose first draw into the back buffer writes every pixel of it opaquely: a renderer may leave the
    // back buffer's colour as it was rather than clear it first.
    virtual void beginSceneOverWholePicture() { beginScene(); }
    virtual void defaultStates() = 0;
    virtual void suspendScene() = 0;
    virtual void resumeScene() = 0;
    virtual void endScene(bool present) = 0;
    virtual void syncToVerticleBlank() = 0;
    virtual void processDeferredDeletes() = 0;
    virtual void pumpMessages() = 0;
    virtual void spareOperation29() = 0;
    virtual void spareOperation30() = 0;
    virtual void spareOperation31() = 0;
    virtual void setAlphaBlending(bool on) = 0;
    virtual void setCullMode(int mode) = 0;
    virtual void setDepthTest(bool on) = 0;
    virtual void setDepthFunc(int func) = 0;
    virtual void setBlendMode(int mode) = 0;
    virtual void spareOperation37(int) = 0;
    virtual void setFrameRateSync(int value) = 0;
    virtual int getFrameRateSync() const = 0;
    // From a description, with the texels of the levels that have data.
    virtual ref_ptr<Texture2> createTexture(Texture::EFormat format, Texture::EDataType dataType,
                                            Texture::ETarget target, unsigned width, unsigned height,
                                            const TextureDesc::Level* levels, int levelCount, const char* name,
                                            bool flag) = 0;
    // Decodes an image file held in memory; width and height 0 keep the file's.
    virtual ref_ptr<Texture2> createTexture(const void* fileImage, unsigned size, unsigned width, unsigned height,
                                            bool mipmaps, bool systemMemory) = 0;
    virtual ref_ptr<Texture3> createTexture3D(Texture::EFormat format, unsigned width, unsigned height, unsigned depth,
                                              const void* texels, const char* name, bool flag) = 0;
    // From an image file held in memory; edge 0 keeps the file's. A non-zero
    // maximum edge leaves out the top levels of a DDS file's chain that are
    // larger; null when even its smallest level is.
    virtual ref_ptr<TextureCube> createCubeTexture(const void* fileImage, unsigned size, unsigned edge, bool mipmaps,
                                                   unsigned maxEdge = 0) = 0;
    virtual ref_ptr<TextureCube> createCubeTexture(const TextureDesc& desc) = 0;
    // A DDS image, without the top levels the quality drops and without those
    // wider or higher than a non-zero maximum; null when even its smallest
    // level is larger than the maximum.
    virtual ref_ptr<Texture2> createTexture(const void* ddsImage, unsigned size, ETextureQuality quality,
                                            unsigned maxWidth = 0, unsigned maxHeight = 0) = 0;
    virtual void pushMatrix() = 0;
    virtual void loadIdentity() = 0;
    virtual void resetView() = 0;
    virtual void setCameraMatrix(const matrix_t* camera) = 0;
    virtual const matrix_t* getCameraMatrix() const = 0;
    virtual void setProjectionMatrix(const matrix_t* projection) = 0;
    virtual void setPerspective(float fov, float aspect, float nearZ, float farZ) = 0;
    virtual void setOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) = 0;
    virtual matrix_t makePerspective(float fov, float aspect, float nearZ, float farZ) = 0;
    virtual void multMatrixLocal(const matrix_t& m) = 0;
    virtual void translateLocal(const Point3D& v) = 0;
    virtual void rotateAxisLocal(float angle, const Point3D& axis) = 0;
    virtual void scaleLocal(const Point3D& v) = 0;
    virtual void popMatrix() = 0;
    virtual const matrix_t* getWorldMatrix() = 0;
    virtual const matrix_t* getViewMatrix() = 0;
    virtual void setViewMatrix(const matrix_t& view) = 0;
    virtual const matrix_t* getWorldViewMatrix() = 0;
    virtual const matrix_t* getProjectionMatrix() = 0;
    virtual const matrix_t* getViewProjectionMatrix() = 0;
    virtual const matrix_t* getWorldViewProjectionMatrix() = 0;
    virtual const matrix_t* get2DMatrix() = 0;
    virtual matrix_t getRectangleMatrix(int x0, int x1, int y1, int y0) = 0;
    virtual Point3D& getMouseRay(Point3D& direction, int x, int y, Point3D& origin) = 0;
    virtual bool projectToScreenClamped(const Point3D& point, int& x, int& y) = 0;
    virtual void clearColor(float r, float g, float b, float a) = 0;
    virtual void clearDepth(float z) = 0;
    virtual void clearColorAndDepth(float r, float g, float b, float a, float z) = 0;
    virtual const char* getAdapterDescription() const = 0;
    virtual bool projectToScreen(const Point3D& point, int& x, int& y) = 0;
    virtual int getDefaultQualityPreset() const = 0;
    virtual ref_ptr<CameraMatrixCalculator> createCameraMatrixCalculator() = 0;
    virtual unsigned getAvailableVideoMemory() { return 0; }
    virtual unsigned getUsedVideoMemory() { return 0; }
    // A shader of the effect file's technique over the renderer's shader
    // access; null while the renderer has none.
    virtual ref_ptr<Shader> createShader(const std::string& effectFile, const std::string& technique);
    virtual ShaderAccess* getShaderAccess() { return shader_access_; }
    // The one batcher of debug and overlay drawing; null until the back end has made it.
    AbstractPrimitives* getPrimitivesRenderer() const { return primitives_; }
    // Debug and overlay drawing, forwarded to the batcher; nothing without one.
    void drawLine(const Point3D& from, const Point3D& to, const RGBA_float& colour, float width = 1.0f,
                  bool alsoZInverted = false);
    void drawLine2D(const Point2D& from, const Point2D& to, const RGBA_float& colour, float width = 1.0f);
    void drawLinePermanent(const Point3D& from, const Point3D& to, const RGBA_float& colour, float width = 1.0f);
    void drawText2D(float x, float y, unsigned size, const RGBA_float& colour, const std::string& text,
                    const std::string& font);
    ref_ptr<FontRenderer> loadFont(int size, std::string& path);
    void drawTexturedFullScreenQuad(Texture2* texture, bool linear, bool masked);
    void drawDepthTexturedFullScreenQuad(Texture2* texture);
    void drawDepthTexturedFullScreenQuad(Texture2* texture, const Point4D& region);
    // A GPU query of a Query::Kind, kept in the query list while it lives; null without a device.
    virtual ref_ptr<Query> createQuery(int) { return ref_ptr<Query>(); }
    void addQuery(Query* query);
    // False when the query was not listed.
    bool removeQuery(Query* query);
    // Every live query's reset, once a frame.
    void resetQueries();
    size_t getQueryCount() const;

    // Render context: the device lock of the whole system. Takes nest per
    // thread; a waiter reports the owner labels every second and goes on.
    void getRenderContext(const char* label);
    bool tryGetRenderContext(const char* label);
    // Only the owning thread gives the context back; a release by another
    // thread, or without a take, is reported and changes nothing.
    void releaseRenderContext();
    bool hasRenderContext() const;
    void printRenderContextOwner() const;
    int getRenderContextDepth() const { return context_count_.load(); }
    int getRenderContextTop() const { return context_top_.load(); }
    const char* getRenderContextLabel(int index) const;
    DWORD getRenderContextOwner() const { return context_owner_.load(); }

    void uploadVertexBufferOnBegin(ref_ptr<VertexBuffer> buffer);

    // The projected depth of a point; 0 for a point on the camera plane,
    // where the projection has no depth.
    float getScreenSpaceZValue(Point3D p);

    int getShadowMapSize() const { return shadow_map_size_; }
    ETextureQuality getTextureQuality() const { return texture_quality_; }
    int getScreenWidth() const { return screen_width_; }
    int getScreenHeight() const { return screen_height_; }
    HWND getWindowHandle() const { return window_; }
    HINSTANCE getAppInstance() const { return app_instance_; }
    void* getDeviceHandle() const { return device_handle_; }
    void setDeviceHandle(void* device) { device_handle_ = device; }

protected:
    AbstractRenderer();
    AbstractRenderer(const AbstractRenderer&) = delete;
    AbstractRenderer& operator=(const AbstractRenderer&) = delete;

    // The holding thread's first take and last release of the render
    // context, for a device whose context belongs to one thread at a time.
    virtual void renderContextTaken() {}
    virtual void renderContextGiven() {}

    // Deletes every queued object, oldest first, on the calling thread.
    void deleteReleasedObjects();
    // Uploads and drops every buffer in the upload queue, oldest first.
    void uploadQueuedBuffers();
    void requestQuit();

    static AbstractRenderer* current_renderer_;
    static std::atomic<unsigned> frame_number_;
    static RendererMemoryStats mem_stats_;
    static void (*quit_handler_)();

    ViewportDesc viewport_;
    DrawnFrame drawn_frame_;
    int screen_width_ = 0;
    int screen_height_ = 0;
    HWND window_ = nullptr;
    HINSTANCE app_instance_ = nullptr;
    void* device_handle_ = nullptr;
    int shadow_map_size_ = 0;
    ThreadSafePointerQueue<ref_ptr<VertexBuffer>> upload_queue_;
    ThreadSafePointerQueue<const Referenced*> release_queue_;
    bool fullscreen_ = false;
    ETextureQuality texture_quality_ = TEXTURE_QUALITY_MEDIUM;
    // Owned by the back end that sets it.
    ShaderAccess* shader_access_ = nullptr;
    // Owned by the back end that sets it.
    AbstractPrimitives* primitives_ = nullptr;
    mutable CriticalSection query_lock_;
    std::vector<Query*> queries_;

private:
    void enterContext(const char* label);

    ThreadMutex context_mutex_;
    // Written by the holder; read by waiters that print them.
    std::atomic<const char*> context_labels_[kOwnerLabels];
    std::atomic<int32_t> context_top_{0};
    std::atomic<DWORD> context_owner_{0};
    std::atomic<int32_t> context_count_{0};
};

// Holds the render context for a scope.
class RenderContextLock {
public:
    RenderContextLock(AbstractRenderer* renderer, const char* label);
    ~RenderContextLock() { releaseRenderContextGuard(); }
    RenderContextLock(const RenderContextLock&) = delete;
    RenderContextLock& operator=(const RenderContextLock&) = delete;
    void releaseRenderContextGuard();

private:
    AbstractRenderer* renderer_;
};
