// One particle system of an asset definition resolved to its loaded effect,
// with the rule of when the effect runs, taken from the system's name.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/ref_ptr.h"
#include "ParticleModule/ParticleEffectType.h"

struct AssetParticleDef {
    enum AttachmentType : int32_t {
        ATTACHMENT_NONE = 0,
        // Runs while the instance is loaded.
        ATTACHMENT_IDLE = 1,
        // Started with an animation.
        ATTACHMENT_ANIMATION_START = 2,
        // Runs while the piece it follows moves under physics.
        ATTACHMENT_PHYSIC_MOVING = 3,
        // Driven by whoever creates it.
        ATTACHMENT_OTHER = 4,
    };

    // Exact, case-sensitive names.
    static AttachmentType attachmentTypeFromName(const std::string& name) {
        if (name == "idle") return ATTACHMENT_IDLE;
        if (name == "animation_start") return ATTACHMENT_ANIMATION_START;
        if (name == "physic_moving") return ATTACHMENT_PHYSIC_MOVING;
        return ATTACHMENT_OTHER;
    }

    AttachmentType attachment_type_ = ATTACHMENT_NONE;
    std::string name_;
    std::string pivot_mesh_;
    ref_ptr<ParticleEffectType> effect_;
};
