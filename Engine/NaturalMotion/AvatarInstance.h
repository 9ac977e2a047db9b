// One avatar in the world as the renderer sees it: its chunks, the colour
// record every chunk's draws point at, the face tones of a head, the joint
// buffer the chunks draw as their second vertex stream, and the effect of each
// render mode. renderChunk queues a chunk's draw on the effect of the current
// mode; everything a recorded frame needs later is copied into the command
// except the colour record, which the instance keeps for its lifetime.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/GeoChunk.h"
#include "Graphics/gfx/techniques/assets/AvatarMaterialBlock.h"

class Effect;
class VertexBuffer;

class AvatarInstance {
public:
    enum ERenderMode { RENDER_MODE_NORMAL, RENDER_MODE_DIRTY, RENDER_MODE_DULL, NUM_RENDER_MODES };

    AvatarInstance() = default;
    AvatarInstance(const AvatarInstance&) = delete;
    AvatarInstance& operator=(const AvatarInstance&) = delete;

    // The chunk's effect for each mode comes from setEffect; returns the chunk's index.
    int addChunk(ref_ptr<GeoChunk> chunk);
    // Null leaves the chunk undrawn in that mode.
    bool setEffect(int chunk, ERenderMode mode, Effect* effect);
    void setRenderMode(ERenderMode mode) { render_mode_ = mode; }
    ERenderMode getRenderMode() const { return render_mode_; }

    AvatarMaterialBlock& getMaterialBlock() { return block_; }
    const AvatarMaterialBlock& getMaterialBlock() const { return block_; }
    // A head's tones; a body part has none.
    void setToneSet(const AvatarToneSet& tones);
    void clearToneSet();
    // The posed vertices of the avatar, drawn as every chunk's second stream; not owned.
    void setJointBuffer(VertexBuffer* joints) { joints_ = joints; }
    // What the mesh instance (void parameter 0) of the draws points at; not owned.
    void setMeshInstance(void* instance) { mesh_instance_ = instance; }
    void setDirt(float amount, const Point3D& offset) {
        dirt_amount_ = amount;
        dirt_offset_ = offset;
    }
    void setFade(float fade) { fade_ = fade; }
    // The distance at which the avatar's textures lose all priority; must be positive.
    bool setViewDistance(float distance);

    // Queues the chunk's draw on its effect for the current mode: the chunk's own
    // parameters with the instance's values laid over them. False when the chunk
    // or its effect is missing, or the effect has no technique for the current pass.
    bool renderChunk(int chunk);
    // The block a draw of the chunk carries; exposed for the techniques' tests.
    EffectParams drawParams(int chunk) const;
    int numChunks() const { return static_cast<int>(chunks_.size()); }

private:
    struct Entry {
        ref_ptr<GeoChunk> chunk;
        std::array<Effect*, NUM_RENDER_MODES> effects{};
    };

    std::vector<Entry> chunks_;
    ERenderMode render_mode_ = RENDER_MODE_NORMAL;
    AvatarMaterialBlock block_;
    std::optional<AvatarToneSet> tones_;
    VertexBuffer* joints_ = nullptr;
    void* mesh_instance_ = nullptr;
    float dirt_amount_ = 0.0f;
    Point3D dirt_offset_{0.0f, 0.0f, 0.0f};
    float fade_ = 1.0f;
    float view_distance_ = kDefaultViewDistance;

    static constexpr float kDefaultViewDistance = 100.0f;
};
