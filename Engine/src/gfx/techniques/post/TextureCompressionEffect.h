// Block-compresses a texture into another one. The render-job engine hands it
// the process-wide source and destination, queues one draw command without
// geometry and executes it; the technique then compresses the source's first
// level into every level of the destination, in the destination's block
// format, each further level box-filtered from the one above.
#pragma once

#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/Technique.h"
#include "Core/Renderer/Texture2.h"

class TextureCompressionTechnique : public Technique {
public:
    static constexpr int kPriority = 10;
    TextureCompressionTechnique();
    void Init() override {}
    void Begin() override {}
    // The one command carries no geometry: it stands for the compression.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
};

class TextureCompressionEffect : public Effect {
public:
    static constexpr const char* kName = "TextureCompressionEffect";
    static constexpr const char* kTechniqueKey = "TextureCompressionTechnique(QS_ALL)";

    TextureCompressionEffect();
    Effect* Clone() override { return new TextureCompressionEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;

    // The requested format is taken along for the caller's sake; the
    // destination's own format decides the blocks.
    static void setTextures(ref_ptr<Texture2> source, ref_ptr<Texture2> destination,
                            Texture::EFormat requested = Texture::FORMAT_NONE);
    static ref_ptr<Texture2> getSourceTexture();
    static ref_ptr<Texture2> getDestinationTexture();

    // What the technique runs: false (logged) when a texture is missing,
    // the sizes differ, the source cannot be read as colour or the
    // destination is not block-compressed.
    static bool compress(Texture2* source, Texture2* destination);
};
