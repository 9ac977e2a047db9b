// The registry of every effect and technique, and the per-stage queues
// through which draw commands reach the device: executed directly, or pulled
// into recorded render jobs on the main thread and replayed on the render
// thread.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/Technique.h"

class Effect;
class SceneRenderJob;

// The commands of one technique taken out of its queues. It owns its command
// array, so a chunk is moved, never copied, and frees what it was not played with.
struct DrawCommandChunk {
    DrawCommandChunk() = default;
    DrawCommandChunk(DrawCommandChunk&&) = default;
    DrawCommandChunk& operator=(DrawCommandChunk&&) = default;
    DrawCommandChunk(const DrawCommandChunk&) = delete;
    DrawCommandChunk& operator=(const DrawCommandChunk&) = delete;

    // Draws the chunk once in pass 0; a chunk that has been played is empty.
    void execute();

    Technique* technique = nullptr;
    std::unique_ptr<DrawCommandArray> commands;
    std::list<LegacyDrawCommand> legacy_commands;
    std::list<LegacyParamDrawCommand> legacy_param_commands;
};

using DrawCommandChunkMap = std::map<int32_t, std::list<DrawCommandChunk>>;

// A render job recorded on the main thread for the render thread to play.
class RecordedRenderJob {
public:
    explicit RecordedRenderJob(SceneRenderJob* job = nullptr) : job_(job) {}

    // Plays the chunks of stages first to last, each once, in the order pulled.
    void playStageRange(int first, int last);

    SceneRenderJob* getSceneRenderJob() const { return job_; }
    DrawCommandChunkMap& getStages() { return stages_; }

private:
    SceneRenderJob* job_;
    DrawCommandChunkMap stages_;
};

namespace gfx {

bool Register(Effect* effect);
Effect* GetEffect(const std::string& name);
// Changes whenever an effect is added or the registry is destroyed, so that
// lookups cached by name can tell they are stale.
uint32_t GetRegistryGeneration();
bool RegisterTechnique(Technique* technique, const std::string& key);
Technique* GetTechnique(const std::string& key);
// Files a registered technique under the stage it now has (a technique that
// moves its stage in Init); nothing for one that is not registered.
void RestageTechnique(Technique* technique);
bool Init();
bool ReInit();
bool CleanBuffers();
bool ClearDrawCommands();
bool ClearDrawCommands(int first, int last);
// With fromRecordedJob set and a recorded job in playback, plays that job's
// stages instead of touching the live queues.
bool ExecuteDrawCommands(int first, int last, bool fromRecordedJob);
bool PullDrawCommands(int first, int last, DrawCommandChunkMap& stages);
int CountStageTechniques(int first, int last);
unsigned CountDrawCommands(int first, int last);
ETechniqueQualityType GetEffectTechniqueQualityType();
void SetEffectTechniqueQualityType(ETechniqueQualityType quality);
unsigned GetNumEffects();
// Every registered effect, in the order of their names.
std::vector<Effect*> GetEffects();
// Destroys the registry: the shared render state, the effect references, then
// every technique. Safe to call when no registry exists.
void Shutdown();

}  // namespace gfx
