/*
 * Holds the effects and techniques by name and runs the techniques' queued draws in stage order.
 * Registered effects are initialised by gfx::Init, or at once if they arrive later, and their
 * techniques are filed under a stage as they register. Queued draws are then either executed
 * directly or pulled into chunks that a recorded job plays once. Effects are reference counted,
 * while techniques are raw pointers that the registry owns until Shutdown.
 */
#include "Renderer/EffectRegistry.h"

#include <vector>

#include "Kernel/Log.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/RenderProfiler.h"
#include "Renderer/VertexBuffer.h"

namespace {

// One instance, made by the first gfx call and destroyed by gfx::Shutdown.
// It is not locked: registration runs on the main thread between frames.
struct EffectRegistry {
    EffectRegistry() {
        tools = std::make_unique<EffectTools>();
        Effect::tools_ = tools.get();
    }

    std::map<std::string, ref_ptr<Effect>> effects;
    std::map<std::string, Technique*> techniques;
    // Keyed by stage number, so walking the map gives the drawing order. The lists borrow the
    // pointers owned through the techniques map.
    std::map<int32_t, std::vector<Technique*>> stages;
    bool initialised = false;
    ETechniqueQualityType quality = QS_MEDIUM;
    std::unique_ptr<EffectTools> tools;
};

EffectRegistry* registry_ = nullptr;

EffectRegistry& registry() {
    // A call made after Shutdown builds a new, empty registry rather than failing.
    if (!registry_) registry_ = new EffectRegistry();
    return *registry_;
}

// Visits the techniques of stages first to last in ascending stage order and
// registration order within a stage.
template <typename Visit>
void forEachTechnique(int first, int last, Visit visit) {
    // Both ends are inclusive: with stages 10, 20 and 30, a range of 15 to 30 visits 20 and 30.
    // The visitor must not register or restage techniques, as changing a stage's list would
    // invalidate the loop over it.
    EffectRegistry& r = registry();
    for (auto it = r.stages.lower_bound(first); it != r.stages.end() && it->first <= last; ++it) {
        for (Technique* t : it->second) visit(it->first, *t);
    }
}

}  // namespace

// Plays the chunk once: the commands are dropped and the technique is set to null, so a second
// call returns at once.
void DrawCommandChunk::execute() {
    if (!technique) return;
    const ScopedFrameSpan span(technique->getRegisteredName().c_str());
    technique->setPass(0);
    // Stands in when the chunk has only legacy commands, because drawQueuedOnce is given a
    // reference and not a pointer.
    static const DrawCommandArray kNoCommands(1);
    technique->drawQueuedOnce(commands ? *commands : kNoCommands, legacy_commands, legacy_param_commands);
    commands.reset();
    legacy_commands.clear();
    legacy_param_commands.clear();
    technique = nullptr;
}

void RecordedRenderJob::playStageRange(int first, int last) {
    for (auto it = stages_.lower_bound(first); it != stages_.end() && it->first <= last; ++it) {
        for (DrawCommandChunk& chunk : it->second) chunk.execute();
    }
}

namespace gfx {

namespace {
// Moves on when an effect is added and at Shutdown, so a holder of a looked-up effect can compare
// numbers to see whether to look it up again. Registering a technique does not change it.
uint32_t registry_generation_ = 1;
}  // namespace

uint32_t GetRegistryGeneration() { return registry_generation_; }

bool Register(Effect* effect) {
    if (!effect) return true;
    // The hand-over reference: an effect of a taken name goes when nobody else holds it.
    ref_ptr<Effect> held(effect);
    const std::string name = effect->GetName() ? effect->GetName() : "";
    EffectRegistry& r = registry();
    if (r.effects.count(name)) {
        LOG_WARNING(Log::GFX, "effect \"" + name + "\" is registered already; the second one is dropped");
        return true;
    }
    r.effects.emplace(name, held);
    ++registry_generation_;
    // An effect that arrives after gfx::Init would otherwise miss its initialisation.
    if (r.initialised) effect->Init(r.quality);
    return true;
}

Effect* GetEffect(const std::string& name) {
    EffectRegistry& r = registry();
    auto it = r.effects.find(name);
    return it == r.effects.end() ? nullptr : it->second.get();
}

// The first technique under a key stays. The result is true even when the new one is not taken, so
// it does not tell whether ownership passed; AddTechnique looks the key up first.
bool RegisterTechnique(Technique* technique, const std::string& key) {
    EffectRegistry& r = registry();
    auto it = r.techniques.find(key);
    if (!technique || (it != r.techniques.end() && it->second)) return true;
    technique->setRegisteredName(key);
    r.techniques[key] = technique;
    // The stage is read once here; a later change of stage takes effect only through
    // RestageTechnique.
    r.stages[technique->getTechniqueStage()].push_back(technique);
    return true;
}

void RestageTechnique(Technique* technique) {
    EffectRegistry& r = registry();
    auto it = r.techniques.find(technique ? technique->getRegisteredName() : std::string());
    if (it == r.techniques.end() || it->second != technique) return;
    // The old stage is not recorded, so every list is searched. The technique then goes to the end
    // of its new stage, behind those already there.
    for (auto& [stage, list] : r.stages) std::erase(list, technique);
    r.stages[technique->getTechniqueStage()].push_back(technique);
}

Technique* GetTechnique(const std::string& key) {
    EffectRegistry& r = registry();
    auto it = r.techniques.find(key);
    return it == r.techniques.end() ? nullptr : it->second;
}

bool Init() {
    EffectRegistry& r = registry();
    r.initialised = true;
    for (auto& [name, effect] : r.effects) effect->Init(r.quality);
    return true;
}

bool ReInit() {
    for (auto& [name, effect] : registry().effects) effect->ReInit();
    return true;
}

bool CleanBuffers() {
    for (auto& [name, effect] : registry().effects) effect->CleanBuffers();
    return true;
}

bool ClearDrawCommands() {
    for (auto& [stage, list] : registry().stages) {
        for (Technique* t : list) t->clearDrawCommands();
    }
    return true;
}

bool ClearDrawCommands(int first, int last) {
    forEachTechnique(first, last, [](int, Technique& t) { t.clearDrawCommands(); });
    return true;
}

bool ExecuteDrawCommands(int first, int last, bool fromRecordedJob) {
    EffectRegistry& r = registry();
    RecordedRenderJob* recorded = r.tools ? r.tools->getRecordedRenderJob() : nullptr;
    // Without a recorded job the request falls through to the live queues.
    if (fromRecordedJob && recorded) {
        recorded->playStageRange(first, last);
        return true;
    }
    forEachTechnique(first, last, [](int, Technique& t) {
        if (t.numDrawCommands() == 0) return;
        // Each technique's draws are a span of their own: the frame's table names the costly ones.
        const ScopedFrameSpan span(t.getRegisteredName().c_str());
        t.executeDrawCommands();
    });
    return true;
}

bool PullDrawCommands(int first, int last, DrawCommandChunkMap& stages) {
    forEachTechnique(first, last, [&stages](int stage, Technique& t) {
        if (t.numDrawCommands() == 0) return;
        DrawCommandChunk chunk;
        t.pullDrawCommands(chunk);
        // Appends, so chunks already in the caller's map stay and play before the new ones of the
        // same stage.
        stages[stage].push_back(std::move(chunk));
    });
    return true;
}

// Counts techniques with empty queues too, unlike the chunks that PullDrawCommands produces.
int CountStageTechniques(int first, int last) {
    int count = 0;
    forEachTechnique(first, last, [&count](int, Technique&) { ++count; });
    return count;
}

unsigned CountDrawCommands(int first, int last) {
    unsigned count = 0;
    forEachTechnique(first, last, [&count](int, Technique& t) { count += t.numDrawCommands(); });
    return count;
}

ETechniqueQualityType GetEffectTechniqueQualityType() { return registry().quality; }

// Only stores the level for later Init calls; effects already initialised keep their selections.
void SetEffectTechniqueQualityType(ETechniqueQualityType quality) { registry().quality = quality; }

unsigned GetNumEffects() { return static_cast<unsigned>(registry().effects.size()); }

std::vector<Effect*> GetEffects() {
    std::vector<Effect*> out;
    for (const auto& [name, effect] : registry().effects) out.push_back(effect.get());
    return out;
}

void Shutdown() {
    if (!registry_) return;
    EffectRegistry* r = registry_;
    // Cleared first, so a gfx call made during the teardown cannot reach the registry being
    // destroyed.
    registry_ = nullptr;
    ++registry_generation_;
    Effect::tools_ = nullptr;
    r->tools.reset();
    // Effects go before techniques because they hold raw pointers to them. An effect still
    // referenced elsewhere must not be drawn with after this.
    r->effects.clear();
    for (auto& [key, technique] : r->techniques) delete technique;
    delete r;
}

}  // namespace gfx
