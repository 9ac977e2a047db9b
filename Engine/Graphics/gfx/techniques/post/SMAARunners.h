// The three passes of morphological anti-aliasing run straight on the
// Direct3D 9 device with an effect an engine shader has loaded: edges found
// in the input, blending weights looked up in the area and search tables
// along each edge, and the source blended with its neighbours by them.
//
// SMAADirectX runs the one-shader effect file "SMAADirectX" with the full
// area table; SMAAXbox runs "SMAAXbox" (three shaders, the effect of the
// first) with the one-offset table. Both clear their edges image before the
// edge pass, so no earlier frame's edges survive where this one has none.
#pragma once

#include <d3d9.h>
#include <d3dx9effect.h>

#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"

class RendererXBox;

// Textures a runner may draw into instead of making its own; a pair is
// taken only when both its texture and its image are given.
struct SMAAStorage {
    IDirect3DTexture9* edges_texture = nullptr;
    IDirect3DTexture9* blend_texture = nullptr;
    IDirect3DSurface9* edges_image = nullptr;
    IDirect3DSurface9* blend_image = nullptr;
};

class SMAARunner {
public:
    // Input kinds of the edge pass.
    enum InputKind { INPUT_LUMA = 0, INPUT_COLOR = 1, INPUT_DEPTH = 2 };

    SMAARunner(const SMAARunner&) = delete;
    SMAARunner& operator=(const SMAARunner&) = delete;
    virtual ~SMAARunner();

    // Draws the three passes: edges from `edgesInput`, weights, then `source`
    // blended into `destination`. Render target 0 and the depth-stencil
    // buffer are as before afterwards. False (logged) when the runner is
    // disabled or the input kind unknown; nothing is drawn then.
    bool run(IDirect3DTexture9* edgesInput, IDirect3DTexture9* source, IDirect3DSurface9* destination, int inputKind);

    // Whether the runner has its effect and every texture it draws with; a
    // runner without them draws nothing.
    bool isUsable() const { return usable_; }
    bool hasEffect() const { return effect_ != nullptr; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    bool ownsEdges() const { return owns_edges_; }
    bool ownsBlend() const { return owns_blend_; }
    IDirect3DTexture9* getEdgesTexture() const { return edges_texture_; }
    IDirect3DTexture9* getBlendTexture() const { return blend_texture_; }
    IDirect3DTexture9* getAreaTexture() const { return area_texture_; }
    IDirect3DTexture9* getSearchTexture() const { return search_texture_; }

    // The quad's vertices (x, y, z, u, v), shifted by half a pixel.
    struct QuadVertex {
        float x, y, z, u, v;
    };
    static void quad(int width, int height, QuadVertex out[4]);

protected:
    SMAARunner(IDirect3DDevice9* device, int width, int height, const ref_ptr<Shader>& shader, bool fullAreaTable,
               const SMAAStorage& storage, const char* name);
    // Releases the device objects (the subclass may hold the render context).
    void release();

    IDirect3DDevice9* device_ = nullptr;
    ID3DXEffect* effect_ = nullptr;
    IDirect3DVertexDeclaration9* vertex_declaration_ = nullptr;
    IDirect3DTexture9* edges_texture_ = nullptr;
    IDirect3DSurface9* edges_image_ = nullptr;
    bool owns_edges_ = false;
    IDirect3DTexture9* blend_texture_ = nullptr;
    IDirect3DSurface9* blend_image_ = nullptr;
    bool owns_blend_ = false;
    IDirect3DTexture9* area_texture_ = nullptr;
    IDirect3DTexture9* search_texture_ = nullptr;
    D3DXHANDLE area_tex_ = nullptr;
    D3DXHANDLE search_tex_ = nullptr;
    D3DXHANDLE color_tex_ = nullptr;
    D3DXHANDLE depth_tex_ = nullptr;
    D3DXHANDLE edges_tex_ = nullptr;
    D3DXHANDLE blend_tex_ = nullptr;
    D3DXHANDLE luma_edge_ = nullptr;
    D3DXHANDLE color_edge_ = nullptr;
    D3DXHANDLE depth_edge_ = nullptr;
    D3DXHANDLE blend_weight_ = nullptr;
    D3DXHANDLE neighborhood_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    ref_ptr<Shader> shader_;
    // Whether the edge pass also clears the depth and stencil attached.
    bool clear_depth_on_edges_ = false;

private:
    bool makePair(IDirect3DTexture9* texture, IDirect3DSurface9* image, IDirect3DTexture9*& outTexture,
                  IDirect3DSurface9*& outImage, bool& owns);
    IDirect3DTexture9* makeTable(int width, int height, D3DFORMAT format, int texelBytes, const uint8_t* bytes);
    void setDeclaration();
    void drawQuad(D3DXHANDLE technique);

    const char* name_;
    bool usable_ = false;
};

class SMAADirectX : public SMAARunner {
public:
    SMAADirectX(IDirect3DDevice9* device, int width, int height, ref_ptr<Shader> shader, int preset,
                const SMAAStorage& storage = SMAAStorage());
    ~SMAADirectX() override;

    int max_search_steps_ = 16;
    int max_search_steps_diag_ = 8;
    float corner_rounding_ = 0.25f;
    float threshold_ = 0.1f;
};

class SMAAXbox : public SMAARunner {
public:
    SMAAXbox(IDirect3DDevice9* device, int width, int height, ref_ptr<Shader> edgeShader, ref_ptr<Shader> blendShader,
             ref_ptr<Shader> neighborhoodShader, int preset, const SMAAStorage& storage = SMAAStorage());
    // Releases its device objects while holding the render context.
    ~SMAAXbox() override;

    int max_search_steps_ = 8;
    float threshold_ = 0.1f;

private:
    ref_ptr<Shader> blend_shader_;
    ref_ptr<Shader> neighborhood_shader_;
};
