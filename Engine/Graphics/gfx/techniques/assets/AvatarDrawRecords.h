// The per-draw values of avatar chunks that live in memory the avatar module
// may rebuild or free before a recorded frame is played back: the head's face
// tones and the pose of the ground under an item. They travel as typed
// records inside the parameter block, so each draw command holds its own copy.
#pragma once

#include "Kernel/matrix_t.h"
#include "Renderer/EffectParams.h"
#include "Graphics/gfx/techniques/assets/AvatarMaterialBlock.h"

struct FaceToneRecord {
    AvatarToneSet tones_;
};

// The ground's matrix: its upward row is the ground normal, its translation a point of the ground.
struct GroundPoseRecord {
    matrix_t pose_;
};

namespace avatar_records {

inline void setFaceTones(EffectParams& params, const AvatarToneSet& tones) { params.setRecord(FaceToneRecord{tones}); }
inline void setGroundPose(EffectParams& params, const matrix_t& pose) { params.setRecord(GroundPoseRecord{pose}); }

// False, with out untouched, when the block carries no such record.
inline bool faceTones(const EffectParams& params, AvatarToneSet& out) {
    const FaceToneRecord* record = params.getRecord<FaceToneRecord>();
    if (!record) return false;
    out = record->tones_;
    return true;
}
inline bool groundPose(const EffectParams& params, matrix_t& out) {
    const GroundPoseRecord* record = params.getRecord<GroundPoseRecord>();
    if (!record) return false;
    out = record->pose_;
    return true;
}

}  // namespace avatar_records
