// Rebuilds a texture's mip chain on the device. The render-job engine sets
// the process-wide source and destination, queues one draw command without
// geometry and executes it; the technique then draws the source into the
// destination's first level and each further level from the one above it
// with the "Downsample" pass of "TextureMipMap", one full-target rectangle a
// level, straight on the Direct3D 9 device. Levels narrower than
// kSmallestDrawnWidth keep what they hold.
#pragma once

#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/Texture2.h"

class TextureMipMapTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "TextureMipMap";
    static constexpr const char* kDownsampleTechnique = "Downsample";
    static constexpr const char* kCopysampleTechnique = "Copysample";
    static constexpr const char* kStageName = "DownsampleTex";
    static constexpr int kPriority = 30;
    // A first level this wide or wider is not drawn at all.
    static constexpr unsigned kWidestDrawnWidth = 2048;
    // The chain stops at the first level narrower than this.
    static constexpr unsigned kSmallestDrawnWidth = 32;

    TextureMipMapTechnique();
    ~TextureMipMapTechnique() override;

    void Init() override;
    void ReInit() override { Init(); }
    void Begin() override;
    // The one command carries no geometry: it stands for the update.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }

    // Whether the destination's format is one the chain is drawn for.
    static bool isAcceptedFormat(Texture::EFormat format);
    // (half texel, texel) of a level of w x h texels.
    static Point4D texelSize(unsigned width, unsigned height);

    const ref_ptr<Shader>& getDownsampleShader() const { return downsample_shader_; }
    const ref_ptr<Shader>& getCopysampleShader() const { return copysample_shader_; }
    ShaderTextureStage* getDownsampleStage() const { return downsample_tex_; }
    // What the last job left, for the tests: the levels drawn, the texel size
    // of the last level drawn and the level last asked to be read.
    int getLevelsDrawn() const { return levels_drawn_; }
    Point4D getLastTexelSize() const;
    float getLastMipLevel() const;

private:
    ref_ptr<Shader> downsample_shader_;
    ref_ptr<Shader> copysample_shader_;
    ShaderTextureStage* downsample_tex_ = nullptr;
    ShaderVariable<Point4D>* custom_texture_res_ = nullptr;
    ShaderVariable<float>* mip_level_ = nullptr;
    ref_ptr<Texture2> source_;
    ref_ptr<Texture2> destination_;
    int levels_drawn_ = 0;
};

class TextureMipMapEffect : public Effect {
public:
    static constexpr const char* kName = "TextureMipMapEffect";
    static constexpr const char* kTechniqueKey = "new TextureMipMapTechnique()";

    TextureMipMapEffect();
    ~TextureMipMapEffect() override;
    Effect* Clone() override { return new TextureMipMapEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;

    // An empty pointer empties the slot.
    static void setSourceTexture(ref_ptr<Texture2> source);
    static void setDestinationTexture(ref_ptr<Texture2> destination);
    static ref_ptr<Texture2> getSourceTexture();
    static ref_ptr<Texture2> getDestinationTexture();
};
