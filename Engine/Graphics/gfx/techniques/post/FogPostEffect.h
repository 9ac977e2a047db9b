// Distance fog over the finished image, from the chain's linear depth. Its
// parameter block carries the fog: colour in the first vector, density per
// unit of distance, start distance and largest amount in the first three
// floats. Without a density or a linear depth it leaves the image alone.
#pragma once

#include <array>
#include <vector>

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

class CloudEntity;

class FogPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "FogPostEffect";
    static constexpr EffectParams::EPoint3DParam kColor = EffectParams::POINT3D_PARAM_0;
    static constexpr EffectParams::EFloatParam kDensity = EffectParams::FLOAT_PARAM_0;
    static constexpr EffectParams::EFloatParam kStart = EffectParams::FLOAT_PARAM_1;
    static constexpr EffectParams::EFloatParam kMaxAmount = EffectParams::FLOAT_PARAM_2;

    FogPostEffect();
    Effect* Clone() override { return new FogPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;
    bool mayReadLinearDepth() const override;
    // One full-screen pass into the bound target; the sun's mask it draws first binds its own target and gives
    // back whatever was bound, and the clouds go over whatever it drew into.
    bool mayDrawToScreen() const override { return true; }

    // Whether the fog also adds the shared effect target's colour; the
    // environment-map capture switches it off while it applies the fog.
    static bool getUseEffectTarget();
    static void setUseEffectTarget(bool on);
};

// The fog pass itself. Besides the fog it hands the shader this frame's camera
// displacement per viewport, for the smear while the player's car moves.
class FogPostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kTechniqueName = "FogPostTechnique";

    explicit FogPostTechnique(ETechniqueQualityType quality = QS_LOW);
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    // Per viewport, 1 while the player's car drives faster than 5 km/h, else 0;
    // written by the player update, reset to zeros by each new technique.
    static float cam_motion_factor_[kPostViewports];
    // Whether the fog adds the shared effect target (the post-fog drawing);
    // the environment-map capture clears it while it applies the fog.
    static bool render_post_fog_;

    // The fog the pass lays: the effect's own parameters when they give a
    // density, else the current sky's (the sky box's values, or with the fog
    // post effect on and a textured sky dome the dome's sky at the weather's
    // density); false when there is neither. Without an end past the start the density is per
    // unit of distance past the start; with one (the sky box's) it is the
    // amount the fog reaches at the end, rising to it by the curve's power.
    // The sky box also gives a ground fog scale, thickening the fog near and
    // below height 0, and takes its own fog colour only while its use-fog-colour
    // flag is set, else the colour of the sky at the horizon.
    struct FogValues {
        Point3D colour{0.5f, 0.6f, 0.7f};
        float density = 0.0f;
        float start = 0.0f;
        float max_amount = 1.0f;
        float end = 0.0f;
        float curve = 1.0f;
        float ground = 0.0f;
        // Whether the colour is the sky box's own fog colour.
        bool box_colour = false;
        // The sky dome's texture, of the dome as seen through the screen, while
        // the dome is drawn into it instead of the scene: where nothing was
        // drawn the pass lays the sky itself.
        ref_ptr<Texture> sky;
        // Whether the fog is the dome's own: each pixel's fog takes the sky
        // behind it, the sky takes none, and the density is the optical depth
        // at the far plane, amount = 1 - exp(-density z / far), so a clear
        // day's 1 hazes the horizon and leaves the near ground clear.
        bool sky_colour = false;
    };
    static bool fogValues(const EffectParams& params, FogValues& fog);

    const Point3D& getCameraMotion() const { return camera_motion_; }
    // Whether the last pass found no fog to lay and so copied the picture.
    bool copiedWithoutSky() const { return copied_without_sky_; }
    // The target the cloud sheets were last drawn into, at a quarter of the picture's size, before it was laid
    // over the sky; null until the sheets were drawn so.
    AbstractRenderTarget* getLayerTarget() const { return layer_target_.get(); }

    // The screen bounds, in clip-space x and y clamped to [-1, 1] as (left, bottom, right, top), of the quads
    // given as the cloud buffer's vertices (four a quad, position first), each cut where it passes behind the
    // eye; false when no part of any lies in front of it.
    static bool sheetBounds(const float* vertices, int count, const matrix_t& viewProjection, Point4D& bounds);
    // The destination's pixels, as a viewport region, that the bounds reach in the viewport region's part of a
    // target of the size, widened by the margin the sheets' smaller copy is read with; false when none.
    static bool sheetRegion(const Point4D& bounds, const Point4D& region, uint32_t width, uint32_t height,
                            Point4D& pixels);

    // Sky texels a cell of the grid the pass is drawn as, under the dome's sky, spans each way.
    static constexpr int kSkyGridStep = 16;
    // The grid's lines, in the quad's coordinates from 0 to 1, over the part of a texture of the texels given
    // that starts and extends so in it: the edges and every step-th texel's centre, and the last one's.
    static std::vector<float> skyGridLines(float start, float extent, int texels, int step);
    // Vertices the grid was last drawn with; 0 before any.
    unsigned skyGridVertices() const { return sky_grid_count_; }
    // Grids made so far, one for each viewport region (and half-pixel offset) drawn over while kept.
    unsigned skyGridsBuilt() const { return sky_grids_built_; }

protected:
    void loadShader() override;

private:
    void bindInputs(const FogValues& values, bool fog);
    // Under the dome's sky the pass is drawn as a grid whose corners read the sky, so no pixel samples it.
    void drawSkyGrid(AbstractRenderer& renderer);
    // The clouds over the bound destination's sky through the scene's bound depth, the sheets drawn smaller
    // first; false, with nothing drawn, when the destination or the sheets' target is missing.
    bool drawCloudsAside(CloudEntity& clouds);
    // Keeps the target at the size, made anew when it has another; false when none can be made.
    static bool asideTarget(ref_ptr<AbstractRenderTarget>& target, uint32_t width, uint32_t height, const char* name);

    Point3D previous_camera_positions_[kPostViewports];
    bool motion_valid_[kPostViewports] = {};
    Point3D camera_motion_{0.0f, 0.0f, 0.0f};
    bool copied_without_sky_ = false;

    ref_ptr<AbstractRenderTarget> layer_target_;
    bool sky_drawn_ = false;
    struct SkyGrid {
        Point4D region{0.0f, 0.0f, 0.0f, 0.0f};
        Point2D half{0.0f, 0.0f};
        ref_ptr<VertexBuffer> vertices;
        unsigned count = 0;
    };
    std::array<SkyGrid, kPostViewports> sky_grids_;
    size_t next_sky_grid_ = 0;
    unsigned sky_grids_built_ = 0;
    unsigned sky_grid_count_ = 0;
    ref_ptr<Shader> clouds_over_sky_;
    ShaderTextureStage* cloud_stage_ = nullptr;
    ShaderTextureStage* linear_depth_stage_ = nullptr;
    ShaderTextureStage* effect_stage_ = nullptr;
    ShaderTextureStage* sun_mask_stage_ = nullptr;
    ShaderTextureStage* sky_stage_ = nullptr;
    ShaderVariable<float>* use_sky_texture_ = nullptr;
    ShaderVariable<float>* use_sky_fog_colour_ = nullptr;
    ShaderVariable<float>* use_sun_mask_ = nullptr;
    ShaderVariable<Point4D>* color_density_ = nullptr;
    ShaderVariable<Point2D>* start_max_ = nullptr;
    ShaderVariable<Point2D>* end_curve_ = nullptr;
    ShaderVariable<float>* use_effect_target_ = nullptr;
    ShaderVariable<Point4D>* linear_depth_params_ = nullptr;
    ShaderVariable<Point4D>* cam_motion_vec_ = nullptr;
    ShaderVariable<float>* cam_motion_factor_var_ = nullptr;
    ShaderVariable<float>* use_motion_blur_ = nullptr;
    ShaderVariable<float>* ground_fog_scale_ = nullptr;
    ShaderVariable<float>* use_ground_fog_ = nullptr;
    ShaderVariable<float>* use_fog_end_ = nullptr;
    ShaderVariable<float>* use_fog_color_ = nullptr;
    ShaderVariable<matrix_t>* inv_view_proj_ = nullptr;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
};
