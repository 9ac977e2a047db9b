// One concrete way of drawing (normally a compiled shader) tagged with a
// quality level, a priority and a draw-order stage. It queues the draw
// commands its effects forward until the frame executes its stage.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/VertexBuffer.h"

class GeoChunk;
class MaterialConfig;
class VertexBuffer;
struct DrawCommandChunk;

// Ordered: a larger value is a higher quality.
enum ETechniqueQualityType : int32_t {
    QS_LOW = 0,
    QS_ALL = 0,  // passes at every quality
    QS_MEDIUM = 1,
    QS_HIGH = 2,
};

// The draw-order slot whose queued commands run together; stages run in
// ascending order within a requested range.
enum TechniqueStage : int32_t {
    TS_TEXTURE_JOBS = 0,
    TS_TERRAIN_SHADOW_BLUR = 2,
    TS_SKY = 3,
    TS_CLOUD_LAYERS = 4,
    TS_TERRAIN = 5,
    TS_TERRAIN_BATCH = 6,
    TS_STAGE_4 = 7,
    TS_TERRAIN_DECAL_BLEND = 8,
    TS_STAGE_5 = 9,
    TS_STAGE_6 = 10,
    TS_STAGE_7 = 11,
    TS_SKINNED = 12,
    TS_ASSET_REFLECTION = 13,
    TS_STAGE_9 = 14,
    TS_STAGE_10 = 15,
    TS_AMBIENT_BLOB_LIGHTS = 18,
    TS_PRE_DEFERRED = 20,
    TS_DEFERRED_LIGHTS = 21,
    TS_POST_DEFERRED = 22,
    TS_GLOW_PARTICLE_STAGE = 23,
    TS_PARTICLES = 25,
    TS_PREFOG = 26,
    TS_POSTFOG = 27,
    TS_SEA_LEVEL = 28,
    TS_POSTFOG_PARTICLE_STAGE = 29,
    TS_SPOT_LIGHT_CONES = 30,
    TS_REFRACTIVE_PARTICLE_STAGE = 31,
    TS_POST_EFFECT = 32,
};

// A queued geometry command: the chunk to draw and a copy of its parameters.
struct DrawCommand {
    const GeoChunk* chunk;
    EffectParams params;
};

// A growable block of draw commands. A technique's array keeps a power-of-two
// capacity so steady-state frames queue without allocating; a copy taken for
// a recorded job is sized exactly to its commands.
class DrawCommandArray {
public:
    DrawCommandArray() { reserveExactly(1); }
    explicit DrawCommandArray(uint32_t capacity) { reserveExactly(capacity); }
    DrawCommandArray(const DrawCommandArray&) = delete;
    DrawCommandArray& operator=(const DrawCommandArray&) = delete;

    void push(const GeoChunk* chunk, const EffectParams& params);
    // The parameters with the overlay's set values laid over them, composed in the command itself.
    void push(const GeoChunk* chunk, const EffectParams& params, const EffectParams& overlay);
    // A new array holding exactly this one's commands.
    std::unique_ptr<DrawCommandArray> copyExact() const;
    void clear() { count_ = 0; }
    // Frees the storage and starts again with room for one command.
    void reset() { reserveExactly(1); }

    uint32_t size() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    const DrawCommand& operator[](uint32_t i) const { return data_[i]; }

private:
    void reserveExactly(uint32_t capacity);

    std::unique_ptr<DrawCommand[]> data_;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

// A queued vertex range. The command holds a reference to its buffer, so a
// command recorded for the render thread still draws a live buffer when its
// owner released it (a sky or a cloud field reloaded) before playback.
struct LegacyDrawCommand {
    ref_ptr<VertexBuffer> buffer;
    int32_t first;
    int32_t last;
};

struct LegacyParamDrawCommand {
    ref_ptr<VertexBuffer> buffer;
    int32_t first;
    int32_t last;
    EffectParams params;
};

// Owned by the technique registry; effects only point at it.
class Technique {
public:
    Technique(ETechniqueQualityType quality, int priority, TechniqueStage stage);
    virtual ~Technique() = default;
    Technique(const Technique&) = delete;
    Technique& operator=(const Technique&) = delete;

    virtual void Init() = 0;
    virtual void ReInit() {}
    virtual void Prepass() {}
    virtual void Begin() = 0;
    virtual void Set(const matrix_t&) {}
    virtual void FillBuffer(const GeoChunk* chunk, const EffectParams& params) = 0;
    virtual void End() = 0;
    virtual bool IsSupportedByHardware() = 0;
    // Puts the material's lighting triple into the block's material-lighting vector.
    virtual void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params);
    virtual bool DoesSupportNormalMapCompression() const { return true; }
    // False for a technique that cannot draw (its shader failed): its queued vertex ranges are dropped, not drawn
    // with whatever the device has bound.
    virtual bool drawsQueuedRanges() const { return true; }

    void addDrawCommand(const GeoChunk* chunk, const EffectParams& params) { draw_commands_.push(chunk, params); }
    void addDrawCommand(const GeoChunk* chunk, const EffectParams& params, const EffectParams& overlay) {
        draw_commands_.push(chunk, params, overlay);
    }
    void addDrawCommandLegacyVB(VertexBuffer* buffer, int first, int last);
    void addDrawCommandLegacyVBParams(VertexBuffer* buffer, int first, int last, const EffectParams& params);
    uint32_t numDrawCommands() const;
    // Runs every pass over the queues, then empties them.
    void executeDrawCommands();
    // Moves the queued commands into the chunk; the queues keep their storage.
    void pullDrawCommands(DrawCommandChunk& chunk);
    uint32_t clearDrawCommands();
    void cleanBuffers();

    uint32_t GetComponentMask() const { return component_mask_; }
    int GetPriority() const { return priority_; }
    ETechniqueQualityType GetQuality() const { return quality_; }
    const std::string& getRegisteredName() const { return registered_name_; }
    void setRegisteredName(const std::string& name) { registered_name_ = name; }
    TechniqueStage getTechniqueStage() const { return stage_; }
    bool isInited() const { return inited_; }
    void setInited(bool inited) { inited_ = inited; }
    uint32_t numPasses() const { return num_passes_; }
    void setPass(uint32_t pass) { pass_ = pass; }
    uint32_t getPass() const { return pass_; }

protected:
    // Draws every queued command once in the current pass, between Begin and End.
    void drawQueuedOnce(const DrawCommandArray& commands, const std::list<LegacyDrawCommand>& legacy,
                        const std::list<LegacyParamDrawCommand>& legacyParams);

    std::string registered_name_;
    uint32_t pass_ = 0;
    uint32_t num_passes_ = 1;
    int32_t priority_;
    bool inited_ = false;
    TechniqueStage stage_;
    uint32_t component_mask_ = 0;
    ETechniqueQualityType quality_;
    DrawCommandArray draw_commands_;
    std::list<LegacyDrawCommand> legacy_commands_;
    std::list<LegacyParamDrawCommand> legacy_param_commands_;

    friend struct DrawCommandChunk;
};
