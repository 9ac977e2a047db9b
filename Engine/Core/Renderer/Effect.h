// A named way of drawing a material. For each render pass (technique type) it
// holds the technique chosen for the current quality level, and every draw
// request goes to the technique of the pass current at that moment.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "Kernel/Referenced.h"
#include "Renderer/Technique.h"

class EffectTools;

class Effect : public Referenced {
public:
    // The render pass.
    enum TechniqueType : int32_t {
        TT_FORWARD = 0,
        TT_DEFERRED = 1,
        TT_SHADOW_DEPTH = 2,
        TT_DEPTH = 3,
        TT_TERRAIN_CACHE_0 = 4,
        TT_TERRAIN_CACHE_1 = 5,
        TT_TERRAIN_DECAL = 6,
        TT_ENVIRONMENT = 7,
        TT_DEFERRED_REFLECTION = 8,
    };
    static constexpr int kNumTechniqueTypes = 9;

    explicit Effect(uint32_t componentMask);
    ~Effect() override = default;

    virtual Effect* Clone() = 0;
    // The effect's registry key.
    virtual const char* GetName() const = 0;
    virtual void Init(ETechniqueQualityType quality);
    virtual void DefineTechniques() = 0;
    virtual void Update() {}

    // Offers a newly built technique: destroyed when unsupported, above the
    // effect's quality or already registered under its key.
    void AddTechnique(Technique* technique, const std::string& key, TechniqueType type);
    void UseTechnique(Technique* technique, TechniqueType type);
    // The technique shared under the key (made on first demand) offered for
    // the type; false when there is none. Defined beside the shared lookup.
    template <class T>
    bool useTechniqueByKey(const std::string& key, TechniqueType type);
    void SetQuality(ETechniqueQualityType quality, TechniqueType type);
    void overwriteSupportedTechnique(Technique* technique, TechniqueType type);
    void releaseSupportedTechnique(TechniqueType type);

    Technique* getSupportedTechnique(TechniqueType type) const { return validType(type) ? techniques_[type] : nullptr; }
    bool IsValid(TechniqueType type) const { return getSupportedTechnique(type) != nullptr; }
    // Callers test IsValid first; 0 for a type without selection.
    uint32_t GetComponentMask(TechniqueType type) const;
    uint32_t GetEffectComponentMask() const { return component_mask_; }
    ETechniqueQualityType GetQuality(TechniqueType = TT_FORWARD) const { return quality_; }
    uint32_t GetUserMask() const { return user_mask_; }
    void SetUserMask(uint32_t mask) { user_mask_ = mask; }
    bool DoesSupportNormalMapCompression(TechniqueType type) const;
    // Every pass but the two depth passes maps the material.
    void MapMaterialSettings(MaterialConfig* material, EffectParams* params);
    void ReInit();
    void CleanBuffers();
    const std::list<Technique*>& getCandidates(TechniqueType type) const { return candidates_[type]; }

    // Forwards to the technique of the current pass; nothing without one.
    bool addDrawCommand(const GeoChunk* chunk, const EffectParams& params);
    // The draw with the overlay's set values laid over the parameters, without a copy of its own.
    bool addDrawCommand(const GeoChunk* chunk, const EffectParams& params, const EffectParams& overlay);
    bool addDrawCommandLegacyVB(VertexBuffer* buffer, int first, int last);
    bool addDrawCommandLegacyVBParams(VertexBuffer* buffer, int first, int last, const EffectParams& params);
    bool executeDrawCommands();
    uint32_t getNumDrawCommands() const;
    uint32_t numPasses() const;
    bool Prepass();
    // False when the pass is not below the technique's pass count.
    bool Begin(uint32_t pass);
    bool Set(const matrix_t& matrix);
    bool FillBuffer(const GeoChunk* chunk, const EffectParams& params);
    bool End();

    static TechniqueType getEffectType() { return effect_type_switch_; }
    static void setEffectType(TechniqueType type) { effect_type_switch_ = type; }
    static EffectTools* Tools() { return tools_; }

    static inline EffectTools* tools_ = nullptr;
    static inline TechniqueType effect_type_switch_ = TT_FORWARD;

protected:
    static bool validType(int type) { return type >= 0 && type < kNumTechniqueTypes; }
    Technique* current() const { return getSupportedTechnique(effect_type_switch_); }

    std::array<Technique*, kNumTechniqueTypes> techniques_{};
    std::array<std::list<Technique*>, kNumTechniqueTypes> candidates_;
    uint32_t component_mask_;
    uint32_t user_mask_ = 0;
    ETechniqueQualityType quality_ = QS_MEDIUM;
};
