/*
 * Keeps one selected technique per render pass and sends each draw request to the one for the pass
 * chosen by a static switch that effects share. Init sets the quality bound, gathers candidates
 * through DefineTechniques and initialises the selections; SetQuality can later select again from
 * the stored candidates. Techniques are raw pointers shared through the registry, so a registered
 * one is not deleted here.
 */
#include "Renderer/Effect.h"

#include "Renderer/EffectRegistry.h"

Effect::Effect(uint32_t componentMask) : component_mask_(componentMask) {}

// The bound must be stored before DefineTechniques runs, because AddTechnique and UseTechnique
// compare against it. Only selected techniques are initialised.
void Effect::Init(ETechniqueQualityType quality) {
    quality_ = quality;
    DefineTechniques();
    // A technique shared by several effects is initialised by the first.
    for (Technique* t : techniques_) {
        if (t && !t->isInited()) {
            t->Init();
            t->setInited(true);
        }
    }
}

// Takes ownership: the technique ends up registered or deleted, so the caller must not use its own
// pointer afterwards.
void Effect::AddTechnique(Technique* technique, const std::string& key, TechniqueType type) {
    if (!technique) return;
    if (!validType(type) || !technique->IsSupportedByHardware() || technique->GetQuality() > quality_) {
        delete technique;
        return;
    }
    if (Technique* registered = gfx::GetTechnique(key)) {
        delete technique;
        technique = registered;
    } else {
        gfx::RegisterTechnique(technique, key);
    }
    UseTechnique(technique, type);
}

// With a bound of 2 and a selection of quality 1 and priority 5, an offer of quality 2 and
// priority 3 loses, while quality 2 and priority 5 wins.
void Effect::UseTechnique(Technique* technique, TechniqueType type) {
    if (!technique || !validType(type)) return;
    // Stored even when it is not selected below, so that SetQuality can still find it.
    candidates_[type].push_back(technique);
    Technique*& selected = techniques_[type];
    const ETechniqueQualityType bound = quality_;
    // An empty slot, or a selection now above the bound, takes an offer within the bound without
    // looking at priority.
    if (!selected || selected->GetQuality() > bound) {
        if (technique->GetQuality() <= bound) selected = technique;
        return;
    }
    // A candidate of the selection's own quality never replaces it: the first offered wins.
    if (technique->GetQuality() <= bound && technique->GetQuality() > selected->GetQuality() &&
        technique->GetPriority() >= selected->GetPriority()) {
        selected = technique;
    }
}

// Matches the quality exactly, where UseTechnique accepts lower ones too. Without a match the old
// selection stays, yet the bound still changes, and that bound serves all types of the effect.
void Effect::SetQuality(ETechniqueQualityType quality, TechniqueType type) {
    if (!validType(type)) return;
    Technique*& selected = techniques_[type];
    for (Technique* c : candidates_[type]) {
        if (c->GetQuality() != quality) continue;
        if (!selected || selected->GetQuality() != quality || selected->GetPriority() < c->GetPriority()) {
            selected = c;
        }
    }
    if (selected && !selected->isInited()) {
        selected->Init();
        selected->setInited(true);
    }
    quality_ = quality;
}

// Bypasses quality and priority, and neither initialises the technique nor lists it as a
// candidate.
void Effect::overwriteSupportedTechnique(Technique* technique, TechniqueType type) {
    if (!technique || !validType(type) || technique->getRegisteredName().empty()) return;
    techniques_[type] = technique;
}

// Empties the slot only; the candidates remain, so SetQuality can fill it again.
void Effect::releaseSupportedTechnique(TechniqueType type) {
    if (validType(type)) techniques_[type] = nullptr;
}

uint32_t Effect::GetComponentMask(TechniqueType type) const {
    const Technique* t = getSupportedTechnique(type);
    return t ? t->GetComponentMask() : 0;
}

bool Effect::DoesSupportNormalMapCompression(TechniqueType type) const {
    const Technique* t = getSupportedTechnique(type);
    return t && t->DoesSupportNormalMapCompression();
}

void Effect::MapMaterialSettings(MaterialConfig* material, EffectParams* params) {
    for (int type = 0; type < kNumTechniqueTypes; ++type) {
        if (type == TT_SHADOW_DEPTH || type == TT_DEPTH) continue;
        if (techniques_[type]) techniques_[type]->MapMaterialToEffectParams(material, params);
    }
}

void Effect::ReInit() {
    for (Technique* t : techniques_) {
        if (t) t->ReInit();
    }
}

void Effect::CleanBuffers() {
    for (Technique* t : techniques_) {
        if (t) t->cleanBuffers();
    }
}

// The pass is looked up at call time, so commands queued under one effect type are executed only
// while that type's technique is current.
bool Effect::addDrawCommand(const GeoChunk* chunk, const EffectParams& params) {
    Technique* t = current();
    if (!t) return false;
    t->addDrawCommand(chunk, params);
    return true;
}

bool Effect::addDrawCommand(const GeoChunk* chunk, const EffectParams& params, const EffectParams& overlay) {
    Technique* t = current();
    if (!t) return false;
    t->addDrawCommand(chunk, params, overlay);
    return true;
}

bool Effect::addDrawCommandLegacyVB(VertexBuffer* buffer, int first, int last) {
    Technique* t = current();
    if (!t) return false;
    t->addDrawCommandLegacyVB(buffer, first, last);
    return true;
}

bool Effect::addDrawCommandLegacyVBParams(VertexBuffer* buffer, int first, int last, const EffectParams& params) {
    Technique* t = current();
    if (!t) return false;
    t->addDrawCommandLegacyVBParams(buffer, first, last, params);
    return true;
}

bool Effect::executeDrawCommands() {
    Technique* t = current();
    if (!t) return false;
    t->executeDrawCommands();
    return true;
}

uint32_t Effect::getNumDrawCommands() const {
    const Technique* t = current();
    return t ? t->numDrawCommands() : 0;
}

uint32_t Effect::numPasses() const {
    const Technique* t = current();
    return t ? t->numPasses() : 0;
}

bool Effect::Prepass() {
    Technique* t = current();
    if (!t) return false;
    t->Prepass();
    return true;
}

bool Effect::Begin(uint32_t pass) {
    Technique* t = current();
    // With a pass count of 2, passes 0 and 1 are accepted and 2 is refused.
    if (!t || pass >= t->numPasses()) return false;
    t->setPass(pass);
    t->Begin();
    return true;
}

bool Effect::Set(const matrix_t& matrix) {
    Technique* t = current();
    if (!t) return false;
    t->Set(matrix);
    return true;
}

bool Effect::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    Technique* t = current();
    if (!t) return false;
    t->FillBuffer(chunk, params);
    return true;
}

bool Effect::End() {
    Technique* t = current();
    if (!t) return false;
    t->End();
    return true;
}
