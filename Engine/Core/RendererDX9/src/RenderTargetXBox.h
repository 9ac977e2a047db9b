// The Direct3D 9 render target: colour textures (or multisampled colour
// buffers resolved into them) and a depth buffer, bound to render-target
// slots with what was bound there before saved and restored on unbind.
#pragma once

#include <d3d9.h>

#include <vector>

#include "Renderer/AbstractRenderTarget.h"

class RendererXBox;

class RenderTargetXBox : public AbstractRenderTarget {
public:
    explicit RenderTargetXBox(RendererXBox* renderer);
    ~RenderTargetXBox() override;

    void clear(float r, float g, float b, float a) override;
    void clearDepth() override;
    void clearColor(float r, float g, float b, float a) override;
    void clearOneColorAndDepth(int index, float r, float g, float b, float a) override;
    void bind(bool useDepth) override;
    void setViewport(const ViewportDesc& viewport) override;
    const ViewportDesc& getViewport() const override { return relative_viewport_; }
    void unbindDepth() override;
    void bindDepth() override;
    void unbind(bool resolve) override;
    bool create(const RenderTargetDesc& desc) override;
    bool resolve(int slot, float, float, float, float, float) override;
    bool resolveDepth(float, float, float, float, float) override;
    bool beginMRT() override;
    bool endMRT() override;
    bool isMRT() const override { return mrt_; }
    bool copyToTexture(Texture2* destination, int) override;
    bool copyFromTexture(Texture2* source, int index) override;
    bool swapTextures(int a, int b) override;

    // Releases every device object; the description stays for create.
    void releaseBuffers();
    // The renderer is going: release everything and forget it.
    void detach();

    IDirect3DSurface9* getColorBuffer(int index) const {
        return index >= 0 && index < static_cast<int>(color_buffers_.size())
                   ? color_buffers_[static_cast<size_t>(index)]
                   : nullptr;
    }
    IDirect3DSurface9* getDepthBuffer() const { return depth_buffer_; }
    // Whether the target's depth buffer is bound and keeps a stencil (which its clears then clear too).
    bool isDepthStencilBound() const { return (depthClearFlags() & D3DCLEAR_STENCIL) != 0; }
    const D3DVIEWPORT9& getDeviceViewport() const { return device_viewport_; }
    bool isResolved(int index) const {
        return index >= 0 && index < static_cast<int>(resolved_.size()) && resolved_[static_cast<size_t>(index)];
    }

    // The target made for descriptions that ask for the shared one.
    static ref_ptr<AbstractRenderTarget> getSharedRenderTarget();
    static void releaseSharedRenderTarget();
    // The target recorded at a slot, for inspection.
    static RenderTargetXBox* getBoundTarget(int slot);

private:
    void bindSlot(int slot, bool useDepth, bool saveDepth);
    void unbindSlot(int slot, bool resolve, bool restoreDepth);
    void resolveSlot(int slot);
    void applyViewport();
    DWORD depthClearFlags() const;
    int multisampleCount() const { return desc_.multisample >= 2 ? desc_.multisample : 0; }

    IDirect3DDevice9* device_ = nullptr;
    D3DVIEWPORT9 device_viewport_{0, 0, 1, 1, 0.f, 1.f};
    ViewportDesc relative_viewport_{0.f, 0.f, 1.f, 1.f, 0.f, 1.f};
    std::vector<IDirect3DSurface9*> color_buffers_;
    std::vector<bool> resolved_;
    IDirect3DSurface9* depth_buffer_ = nullptr;
    bool mrt_ = false;
};
