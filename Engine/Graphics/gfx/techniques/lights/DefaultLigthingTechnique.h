// The base of every deferred light technique: the loader of the effect file
// "DeferredLighting", the constants every light pass shares, and the pass
// over a light list that draws one volume per light. A technique whose
// shader did not load keeps a null shader and draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/DeferredLightRecords.h"

class AbstractPrimitives;
class GeoChunk;
class LightingEffect;
class VertexDescription;

// The light values of a draw command's parameter block, truncated to integers.
struct LightDrawParams {
    int light_first_ = 0;          // first record, in Point4D units
    bool light_shadowed_ = false;  // the spot cones of the shadowed list
    int light_aux_ = 0;            // the volume-state switch, or the spot cone's first spot record
    int light_count_ = 0;
    static LightDrawParams from(const EffectParams& params);
};

// A record list as the techniques read it: null and 0 when empty.
struct LightArray {
    const Point4D* data = nullptr;
    uint32_t size = 0;
    bool empty() const { return !data || size == 0; }
    static LightArray of(DeferredLightRecords::List list);
};

// The constants of "ShadowMapPixelSize", "NumCascades" and the cascade arrays for one frame.
struct CascadeConstants {
    Point2D num_cascades;
    Point2D pixel_size;
    std::vector<float> offsets;
    std::vector<float> far_planes;
    // From the cascade offsets and far planes while cascaded shadows run, else
    // the three-cascade defaults; s is the shadow-map resolution.
    static CascadeConstants compute(bool cascaded, const std::vector<float>& offsets,
                                    const std::vector<float>& farPlanes, int s);
};

// Cull modes of AbstractRenderer::setCullMode.
constexpr int kCullNone = 0;
constexpr int kCullClockwise = 1;
constexpr int kCullCounterClockwise = 2;
// In a view that keeps handedness, the primitive set's sphere is wound clockwise seen from outside, its cylinder
// and pyramid counter-clockwise: a volume seen from inside keeps its far faces by culling the winding its near
// faces show from outside, seen from outside its near faces by culling the other. A mirroring transform (the
// game's view is one) turns every winding round, and setVolumeStates turns the culling with it.
constexpr int kSphereInsideCull = kCullClockwise;
constexpr int kSphereOutsideCull = kCullCounterClockwise;
constexpr int kCylinderInsideCull = kCullCounterClockwise;
constexpr int kCylinderOutsideCull = kCullClockwise;
constexpr int kPyramidInsideCull = kCullCounterClockwise;
constexpr int kPyramidOutsideCull = kCullClockwise;

class DefaultLigthingTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "DeferredLighting";
    static constexpr int kPriority = 10;
    static constexpr int kSingleLightRegister = 60;

    explicit DefaultLigthingTechnique(LightingEffect* owner, TechniqueStage stage = TS_DEFERRED_LIGHTS);
    ~DefaultLigthingTechnique() override;

    void Init() override;
    void ReInit() override { Init(); }
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    // Lights are drawn on the deferred path only.
    bool IsSupportedByHardware() override;
    virtual void updateSharedConstants();

    // Loads a technique of "DeferredLighting" into the reference and creates
    // the shared variables on it; false, with the reference null, on failure.
    bool initDeferredShader(AbstractRenderer* renderer, const std::string& technique, ref_ptr<Shader>& shader,
                            const VertexDescription* description = nullptr);

    // The shadow-map resolution: the application setting, 1024 before one is known.
    static int shadowMapResolution();
    // The description the light shaders are set up with.
    static const VertexDescription* sharedVertexDescription();

    LightingEffect* getOwner() const { return owner_; }
    int getScreenWidth() const { return screen_width_; }
    int getScreenHeight() const { return screen_height_; }

protected:
    // The variables every light shader shares.
    struct SharedVariables {
        ShaderVariable<Point4D>* viewport_region = nullptr;
        ShaderVariable<Point3D>* light_color = nullptr;
        ShaderVariable<Point3D>* ambient_light_color = nullptr;
        ShaderVariable<Point3D>* light_direction = nullptr;
        ShaderVariable<Point3D>* camera_position = nullptr;
        ShaderVariable<Point2D>* screen_size = nullptr;
        ShaderVariable<matrix_t>* inv_view_proj = nullptr;
        ShaderVariable<matrix_t>* inv_view = nullptr;
        ShaderVariable<Point3D>* diffuse_bright_color = nullptr;
        ShaderVariable<float_array>* cascade_offsets = nullptr;
        ShaderVariable<float_array>* cascade_far_planes = nullptr;
        ShaderVariable<Point2D>* num_cascades = nullptr;
        ShaderVariable<Point3D>* camera_forward = nullptr;
        ShaderVariable<Point2D>* shadow_map_pixel_size = nullptr;
        ShaderTextureStage* color_buffer = nullptr;
        ShaderTextureStage* normal_buffer = nullptr;
        ShaderTextureStage* material_buffer = nullptr;
        ShaderTextureStage* depth_buffer = nullptr;
        ShaderTextureStage* cube_map = nullptr;
        ShaderVariable<matrix_t>* mvp = nullptr;
        // The cascade values the arrays point at, kept until the next refresh.
        CascadeConstants cascades;
    };

    // initDeferredShader into a variable set of the caller's (a second shader's).
    bool loadDeferredShader(AbstractRenderer* renderer, const std::string& technique, ref_ptr<Shader>& shader,
                            const VertexDescription* description, SharedVariables& v);
    void refreshScreenSize();
    void updateSharedConstants(Shader* shader, SharedVariables& v);
    // The G-buffer textures onto a shader's stages; material only when asked.
    static void assignGBuffer(const SharedVariables& v, bool material);
    // A raw register block; the pixel-shader register of the shader's annotation or the default.
    static ShaderConstantBlock* takeBlock(Shader* shader, const char* name, int count, int defaultRegister);
    // Copies count Point4D into the block's registers and writes them.
    static void uploadBlock(Shader* shader, ShaderConstantBlock* block, const Point4D* records, int count);
    // Volume states for a mesh placed by `model`: inside, the inside cull mode and greater-or-equal, so that no
    // fragment starts where a surface lies behind the volume or nothing was drawn; outside, the outside cull mode
    // and less-or-equal, so that none starts where a surface lies in front of it. Either is depth tested only when
    // `depthTested` (the scene's depth is bound). Both cull modes are turned round where the model and view
    // together mirror the mesh.
    static void setVolumeStates(bool inside, int insideCull, int outsideCull, const matrix_t& model, bool depthTested);
    // Whether the model matrix and the renderer's view and projection together mirror what they draw.
    static bool mirrorsWinding(const matrix_t& model);
    static AbstractPrimitives* primitives();

    LightingEffect* owner_;
    int screen_width_ = 1280;
    int screen_height_ = 720;
    SharedVariables shared_;
    matrix_t identity_;
    Point4D work_[2];
};

// The placeholder family: begins and ends its pass, draws nothing.
class LightCullingTechnique : public DefaultLigthingTechnique {
public:
    using DefaultLigthingTechnique::DefaultLigthingTechnique;
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
};
