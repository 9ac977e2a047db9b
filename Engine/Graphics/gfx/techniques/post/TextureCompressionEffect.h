// Block-compresses a texture into another one. The render-job engine hands it
// the process-wide source and destination, queues one draw command without
// geometry and executes it; the technique then compresses the source's first
// level into every level of the destination, in the destination's block
// format, each further level box-filtered from the one above. The passes of
// "TextureCompression" are loaded beside it; the blocks themselves are
// encoded here, so a destination is never left as it was.
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/Texture2.h"

class TextureCompressionTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "TextureCompression";
    static constexpr int kShaderCount = 9;
    // The passes of the effect file, in the order they are loaded.
    static constexpr const char* kShaderTechniques[kShaderCount] = {
        "CopyTexture", "SplitTexture", "TileMemexport64", "TileMemexport128", "MergeBlocks",
        "EncodeDXT1",  "EncodeDXT5",   "EncodeCTX1",      "EncodeDXN"};
    static constexpr int kPriority = 30;

    TextureCompressionTechnique();
    ~TextureCompressionTechnique() override;
    // Loads the passes in order and stops at the first that fails.
    void Init() override;
    void ReInit() override { Init(); }
    void Begin() override {}
    // The one command carries no geometry: it stands for the compression.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

    // Whether all nine passes loaded at the last Init.
    bool shadersLoaded() const { return shaders_loaded_; }
    const ref_ptr<Shader>& getShader(int index) const { return shaders_[index]; }

private:
    ref_ptr<Shader> shaders_[kShaderCount];
    bool shaders_loaded_ = false;
};

class TextureCompressionEffect : public Effect {
public:
    static constexpr const char* kName = "TextureCompressionEffect";
    static constexpr const char* kTechniqueKey = "TextureCompressionTechnique";
    // The compiled passes, read from outside the packages.
    static constexpr const char* kCompiledShaderFile = "shader_binaries/TextureCompression.hlsl_fx.cfx";

    TextureCompressionEffect();
    ~TextureCompressionEffect() override;
    Effect* Clone() override { return new TextureCompressionEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;

    // An empty pointer empties the slot. The destination's own format decides the blocks.
    static void setSourceTexture(ref_ptr<Texture2> source);
    static void setDestinationTexture(ref_ptr<Texture2> destination);
    static ref_ptr<Texture2> getSourceTexture();
    static ref_ptr<Texture2> getDestinationTexture();

    // What the technique runs: false (logged) when a texture is missing,
    // the sizes differ, the source cannot be read as colour or the
    // destination is not block-compressed.
    static bool compress(Texture2* source, Texture2* destination);
};
