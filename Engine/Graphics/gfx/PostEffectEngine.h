// Runs the ordered chain of full-screen post effects over a rendered view,
// swapping between the scene target and the shared post-effect target only
// for effects that read the screen, and keeps the chain in a settings file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point2D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/Technique.h"
#include "Renderer/ViewportDesc.h"
#include "Graphics/gfx/RenderPipelineHooks.h"

class AbstractRenderTarget;
class PostEffect;
class Shader;
class Texture2;

class PostEffectEngine : public PostEffectHook {
public:
    // Appends when given as the insert position.
    static constexpr unsigned kAppend = 0x7fffffff;

    PostEffectEngine();
    ~PostEffectEngine() override;
    PostEffectEngine(const PostEffectEngine&) = delete;
    PostEffectEngine& operator=(const PostEffectEngine&) = delete;

    // Builds the chain from the file, or the default chain when the file is
    // empty or cannot be read; either way a chain is set up.
    bool init(const std::string& file) override;
    // Empties the chain, then appends the file's entries; false when the file
    // cannot be read.
    bool loadPostEffectSettings(const std::string& file);
    void savePostEffectSettings(const std::string& file);

    // False, changing nothing, when no effect of the name is registered.
    bool registerPostEffect(const std::string& name, bool enabled, ETechniqueQualityType quality, unsigned position);
    PostEffect* getPostEffect(const std::string& name);
    void enablePostEffect(const std::string& name);
    void disablePostEffect(const std::string& name);
    void setEnablePostEffects(bool enabled) { enabled_ = enabled ? 1 : 0; }
    bool getEnablePostEffects() const { return enabled_ != 0; }
    void setPostEffectQuality(const std::string& name, ETechniqueQualityType quality);
    void unSetPostEffectParam(const std::string& name, EffectParams::EFloatParam param);
    // The chain index of the named effect; 0 when it is not in the chain.
    unsigned getInsertStage(const std::string& name);
    std::vector<std::string> getAvailablePostEffects() const;
    const std::vector<PostEffect*>& getPostEffects() const { return post_effects_; }

    // Runs the chain over the bound scene target; the target holds the final
    // image and is bound afterwards.
    void renderPostEffects(AbstractRenderTarget* target, const ViewportDesc& viewport) override;
    // One named effect into whatever target is bound, enabled or not.
    void renderPostEffect(const std::string& name);
    // Copies colour texture 0 of the target into the bound target; nothing when the chain of the frame's
    // last view already drew the picture into the back buffer.
    void blitTargetToScreen(AbstractRenderTarget* target) override;
    // The picture of the next chain may go into the back buffer: drawn there by the last effect when that reads
    // the screen and may draw to it. Any other chain leaves it in the scene target for the copy to the screen.
    void allowScreenForNextChain() override { screen_allowed_ = true; }
    bool pictureOnScreen() const override { return chain_on_screen_; }
    // The copy is an opaque full-screen blit over the whole viewport, once its shader loaded; a chain on the
    // screen drew a whole picture there.
    bool writesWholeScreen() const override;

    // The pixel-size constants every full-screen technique shares, from the
    // back-buffer size at the time of the call.
    static void initPostEffectShaderConstants(ref_ptr<Shader> shader);

    // The values of those constants for a back buffer of the size given; each
    // divisor is at least one pixel.
    struct PixelConstants {
        Point2D pixel_offset, hv_size, half_pixel_offset, half_pixel_offset_320, half_pixel_offset_80;
        Point4D custom_texture_res;
    };
    static PixelConstants pixelConstantsFor(int width, int height);

    static ref_ptr<Texture2> last_screen_color_;
    static ref_ptr<Texture2> last_screen_depth_;
    static ref_ptr<Texture2> last_screen_linear_depth_;
    // The depth texture the published linear depth was made from, while it still holds that depth; null when
    // unknown. The chain's linear depth pass is not drawn again over the same depth.
    static const Texture* linear_depth_source_;
    // The target of the pair that is bound while a chain effect draws; null
    // outside the chain. An effect that draws into a target of its own
    // unbinds it first and binds it again afterwards.
    static AbstractRenderTarget* current_target_;
    // The scene's target, whose colour and depth the chain started from; null outside the chain.
    static AbstractRenderTarget* chain_scene_;
    // Set while an effect draws over the picture already in the back buffer (it may draw over the screen).
    static bool over_screen_;
    static Point4D sh_view_port_region_;
    static int use_post_particles_;

private:
    void updatePostEffects() {}
    void setupPostEffectStage() {}
    void applyAllPostEffects(AbstractRenderTarget* target, const ViewportDesc& viewport);
    // Whether an enabled effect after the one at this place in the chain may read the linear depth.
    bool linearDepthReadAfter(size_t at) const;
    // Whether the effect at this place in the chain draws, asked now.
    bool draws(size_t at, AbstractRenderTarget& scene) const;
    // Whether an effect after the one at this place in the chain would draw, asked now.
    bool drawsAfter(size_t at, AbstractRenderTarget& scene) const;
    // Whether every effect after the one at this place in the chain that would draw may draw over the screen.
    bool onlyOverScreenAfter(size_t at, AbstractRenderTarget& scene) const;
    // The effect drawn into the back buffer, the chain's target unbound first.
    void drawToScreen(AbstractRenderTarget* current, AbstractRenderTarget& scene, PostEffect& effect);
    // Whether the published linear depth is that of the scene's depth as it stands.
    static bool linearDepthOf(AbstractRenderTarget& scene);
    void initDefaultPostEffects();

    int32_t enabled_ = 1;
    std::vector<PostEffect*> post_effects_;
    PostEffect* last_effect_ = nullptr;
    std::string last_effect_name_;
    // The registry state the lookup cache was filled in; a changed registry empties it.
    uint32_t last_effect_generation_ = 0;
    PostEffect* default_post_effect_ = nullptr;
    // An effect that reads the screen with no second target to draw into is skipped; said once.
    bool reported_missing_target_ = false;
    // Whether the next chain may end in the back buffer; whether the last one did; and whether one did since
    // the frame's copy to the screen, which it stands in for.
    bool screen_allowed_ = false;
    bool chain_on_screen_ = false;
    bool picture_on_screen_ = false;
};
