// The base of the full-screen effects of the post chain: an effect with an
// enabled flag and the parameter block its technique gets on every draw.
#pragma once

#include <cstdint>

#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"

class Settings;

class PostEffect : public Effect {
public:
    explicit PostEffect(uint32_t componentMask) : Effect(componentMask) {}
    ~PostEffect() override = default;

    using Effect::Init;
    // DefineTechniques, then Init of every selected technique, in type order.
    void Init();

    // Draws once with the technique of the pass being drawn; nothing without
    // a technique or when the hardware cannot run it.
    virtual void apply();
    // Whether the scene's depth buffer is attached while the effect draws.
    virtual bool bindDepthBuffer() const { return false; }
    // Whether the effect reads the screen colour and so draws into the other
    // target of the chain's pair.
    virtual bool needBufferAccess() const { return true; }
    // Whether the effect alters the image this frame; the chain skips it otherwise.
    virtual bool hasImpact() const { return true; }
    // Whether all the effect draws is the chain's linear depth, for the effects after it: the chain then draws it
    // only when one of those may read it.
    virtual bool publishesLinearDepth() const { return false; }
    // Whether the effect, enabled, may read the chain's linear depth this frame; asked before the linear depth is
    // drawn, so an effect that cannot tell says yes.
    virtual bool mayReadLinearDepth() const { return true; }
    // Whether the effect, reading the screen, may draw into the back buffer instead of the other target of the
    // pair: it draws its picture in one full-screen pass into whatever is bound, and any target of its own it
    // binds it unbinds again. The last effect of a chain allowed the screen then draws the picture there.
    virtual bool mayDrawToScreen() const { return false; }
    // Whether the effect, after one that drew the picture into the back buffer, may draw over it there: what it
    // reads of the screen it only carries over, and there it leaves it in place (PostEffectEngine::over_screen_).
    virtual bool mayDrawOverScreen() const { return false; }
    // The effect's own keys in its entry of the post-effect settings file.
    virtual void loadFromSettings(const Settings&) {}
    virtual void saveToSettings(Settings&) const {}

    EffectParams& getEffectParams() { return effect_params_; }
    int32_t* getEnabledPtr() { return &enabled_; }
    bool isEnabled() const { return enabled_ > 0; }
    void setEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }

protected:
    int32_t enabled_ = 0;
    EffectParams effect_params_;
};
