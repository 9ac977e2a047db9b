// One legacy particle system: an updater paired with the engine's shared
// particle vertex buffer and the shader effect and render stage its particles
// are drawn under. Made only by ParticleSystemEngine::createParticleSystem.
#pragma once

#include <cstdint>

#include "Kernel/ref_ptr.h"
#include "Renderer/VertexBuffer.h"

class AbstractParticleUpdaterOld;
class Effect;

class CParticleSystemOld {
public:
    static constexpr int32_t kNoEffect = 10;
    static constexpr int32_t kNoStage = 4;

    // Deleting a system hands its updater to the engine, which deletes it once its particles have ended (at once
    // without an engine).
    ~CParticleSystemOld();
    CParticleSystemOld(const CParticleSystemOld& other);
    CParticleSystemOld& operator=(const CParticleSystemOld& other);

    AbstractParticleUpdaterOld* GetParticleUpdater() const { return updater_; }
    const ref_ptr<VertexBuffer>& GetVertexBuffer() const { return vertex_buffer_; }
    Effect* GetEffect() const { return effect_; }
    void setEffect(Effect* effect) { effect_ = effect; }
    int32_t GetMaxParticles() const { return max_particles_; }
    void SetMaxParticles(int32_t count);
    int32_t getShaderEffect() const { return shader_effect_; }
    void setShaderEffect(int32_t effect) { shader_effect_ = effect; }
    int32_t getShaderStage() const { return shader_stage_; }
    void setShaderStage(int32_t stage) { shader_stage_ = stage; }
    bool GetDoSortedFrameMove() const { return do_sorted_frame_move_; }
    void SetDoSortedFrameMove(bool sorted) { do_sorted_frame_move_ = sorted; }
    bool isSortedThisFrame() const { return sorted_this_frame_; }

    // Asks the engine to move and draw the system at its next particle frame. The game asks while the particle
    // loop may still be running over the last requests, so these are kept apart from the loop's own flags and
    // handed to it when the next loop starts.
    void deferedFrameMove(bool emit, bool update) {
        requested_emit_ = emit;
        requested_update_ = update;
    }
    void deferedRender() { requested_render_ = true; }
    bool getDeferredEmit() const { return requested_emit_; }
    bool getDeferredUpdate() const { return requested_update_; }
    bool getDeferredRender() const { return requested_render_; }
    bool getRenderThisFrame() const { return render_this_frame_; }
    int32_t getNumFilled() const { return num_filled_; }
    int32_t getFirstSlot() const { return first_slot_; }

protected:
    friend class ParticleSystemEngine;
    // The vertex buffer may be null only where nothing is drawn (no renderer).
    CParticleSystemOld(int maxParticles, unsigned int unused, AbstractParticleUpdaterOld* updater,
                       ref_ptr<VertexBuffer> vertexBuffer);
    // Called on the main thread while no loop runs: the requests become the coming loop's work.
    void takeRequests();
    void ManagedFrameMove(bool emitterVisible);
    void ManagedSortToCurrentCamera();
    int ManagedFillBuffer(void* buffer, int firstSlot, int count);
    void ManagedRender();

    AbstractParticleUpdaterOld* updater_;
    int32_t max_particles_;
    ref_ptr<VertexBuffer> vertex_buffer_;
    Effect* effect_ = nullptr;
    int32_t shader_effect_ = kNoEffect;
    int32_t shader_stage_ = kNoStage;
    int32_t num_filled_ = 0;
    int32_t first_slot_ = 0;
    bool do_sorted_frame_move_ = false;
    bool sorted_this_frame_ = false;
    // Written by the game between loops.
    bool requested_emit_ = false;
    bool requested_update_ = false;
    bool requested_render_ = false;
    // Read and cleared by the loop.
    bool deferred_emit_ = false;
    bool deferred_update_ = false;
    bool render_this_frame_ = false;
    bool deferred_render_ = false;
};
