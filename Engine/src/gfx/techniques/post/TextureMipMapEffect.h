// Rebuilds a texture's mip chain. The render-job engine sets the
// process-wide source and destination, queues one draw command without
// geometry and executes it; the technique then copies the source's first
// level into the destination's first level and box-filters every further
// level of the destination from the one above it.
#pragma once

#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/Technique.h"
#include "Core/Renderer/Texture2.h"

class TextureMipMapTechnique : public Technique {
public:
    static constexpr int kPriority = 10;
    TextureMipMapTechnique();
    void Init() override {}
    void Begin() override {}
    // The one command carries no geometry: it stands for the update.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
};

class TextureMipMapEffect : public Effect {
public:
    static constexpr const char* kName = "TextureMipMapEffect";
    static constexpr const char* kTechniqueKey = "TextureMipMapTechnique(QS_ALL)";

    TextureMipMapEffect();
    Effect* Clone() override { return new TextureMipMapEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;

    static void setSourceTexture(ref_ptr<Texture2> source);
    static void setDestinationTexture(ref_ptr<Texture2> destination);
    static ref_ptr<Texture2> getSourceTexture();
    static ref_ptr<Texture2> getDestinationTexture();

    // What the technique runs: false (logged) when a texture is missing, the
    // source's first level and the destination's differ in size, or either
    // format holds no 8-bit colour or DXT blocks.
    static bool update(Texture2* source, Texture2* destination);
};
