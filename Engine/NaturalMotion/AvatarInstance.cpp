/*
 * Holds an avatar's chunks and shared draw state, and turns a chunk index into a queued draw. The
 * setters store values that drawParams lays over a copy of the chunk's own parameters, and
 * renderChunk hands the result to the chunk's effect for the current mode. Those parameters carry
 * the address of block_, so the instance has to outlive the draws it queued.
 */
#include "NaturalMotion/AvatarInstance.h"

#include <cmath>
#include <string>

#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"
#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"

int AvatarInstance::addChunk(ref_ptr<GeoChunk> chunk) {
    chunks_.push_back(Entry{chunk, {}});
    return static_cast<int>(chunks_.size()) - 1;
}

bool AvatarInstance::setEffect(int chunk, ERenderMode mode, Effect* effect) {
    if (chunk < 0 || chunk >= numChunks() || mode < 0 || mode >= NUM_RENDER_MODES) {
        LOG_ERROR(Log::GFX, "avatar: no chunk " + std::to_string(chunk) + " or render mode " + std::to_string(mode));
        return false;
    }
    chunks_[chunk].effects[mode] = effect;
    return true;
}

void AvatarInstance::setToneSet(const AvatarToneSet& tones) {
    tones_ = tones;
    // Points into the optional's own storage, so clearToneSet has to null this pointer when it
    // empties the optional.
    block_.tone_set_ = &*tones_;
}

void AvatarInstance::clearToneSet() {
    tones_.reset();
    block_.tone_set_ = nullptr;
}

bool AvatarInstance::setViewDistance(float distance) {
    // The negated comparison also refuses NaN. drawParams divides by this value: 100 becomes 0.01,
    // and a stored zero would give infinity.
    if (!(distance > 0.0f) || !std::isfinite(distance)) {
        LOG_ERROR(Log::GFX, "avatar: a view distance must be positive; keeping " + std::to_string(view_distance_));
        return false;
    }
    view_distance_ = distance;
    return true;
}

EffectParams AvatarInstance::drawParams(int chunk) const {
    if (chunk < 0 || chunk >= numChunks() || !chunks_[chunk].chunk) {
        LOG_ERROR(Log::GFX, "avatar: no chunk " + std::to_string(chunk) + " to draw");
        return EffectParams();
    }
    EffectParams params = chunks_[chunk].chunk->getEffectParams();
    params.Set(EffectParams::VOID_PARAM_0, mesh_instance_);
    params.Set(EffectParams::VOID_PARAM_1, const_cast<AvatarMaterialBlock*>(&block_));
    params.Set(EffectParams::POINT3D_PARAM_2, dirt_offset_);
    params.Set(EffectParams::FLOAT_PARAM_2, dirt_amount_);
    params.Set(EffectParams::FLOAT_PARAM_4, fade_);
    params.Set(EffectParams::FLOAT_PARAM_5, 1.0f / view_distance_);
    // The slot carries the joint buffer's address for the techniques to bind as stream 1.
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, avatar_support::jointStreamSlot(joints_));
    // The tones are copied: the command outlives a tone set rebuilt during the frame.
    if (tones_) avatar_records::setFaceTones(params, *tones_);
    return params;
}

bool AvatarInstance::renderChunk(int chunk) {
    // Repeats the test in drawParams so that a bad index returns false without logging or queueing
    // empty parameters.
    if (chunk < 0 || chunk >= numChunks() || !chunks_[chunk].chunk) return false;
    Effect* effect = chunks_[chunk].effects[render_mode_];
    if (!effect) return false;
    return effect->addDrawCommand(chunks_[chunk].chunk.get(), drawParams(chunk));
}
