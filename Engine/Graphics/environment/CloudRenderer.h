// Draw one range of the cloud vertex buffer with a cloud effect and the
// cloud texture atlas.
#pragma once

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"

class Effect;
class ManagedTexture2;
class VertexBuffer;

class CloudRenderer : public Referenced {
public:
    static constexpr const char* kTexture = "sky/clouds2.png";

    explicit CloudRenderer(const char* effectName);
    // Draws vertices first up to (not including) end; nothing for an empty
    // range, without an effect or buffer, or when the effect will not begin.
    virtual void render(int first, int end);

    void setVertexBuffer(VertexBuffer* buffer);
    // An atlas made elsewhere (a tool's or a test's) in place of the loaded one.
    void setTexture(ref_ptr<ManagedTexture2> texture);
    Effect* getEffect() const { return effect_; }
    ManagedTexture2* getTexture() const { return texture_.get(); }
    const EffectParams& getParams() const { return params_; }

protected:
    ~CloudRenderer() override;

private:
    Effect* effect_ = nullptr;
    ref_ptr<VertexBuffer> vertices_;
    ref_ptr<ManagedTexture2> texture_;
    EffectParams params_;
};

// The puffs.
class CloudRendererBuffy : public CloudRenderer {
public:
    CloudRendererBuffy() : CloudRenderer("CloudEffect") {}

protected:
    ~CloudRendererBuffy() override = default;
};

// The sheets.
class CloudRendererLayer : public CloudRenderer {
public:
    CloudRendererLayer() : CloudRenderer("CloudLayerEffect") {}

protected:
    ~CloudRendererLayer() override = default;
};
