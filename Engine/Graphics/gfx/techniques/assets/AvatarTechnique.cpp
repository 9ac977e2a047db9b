/*
 * Reports itself as unsupported to the effect system; if Init is called anyway, it logs an error
 * and loads no shader.
 */
#include "Graphics/gfx/techniques/assets/AvatarTechnique.h"

#include "Kernel/Log.h"

namespace {
constexpr int kPriority = 10;
}

AvatarTechnique::AvatarTechnique(TechniqueStage stage) : AbstractShaderTechnique(QS_MEDIUM, kPriority, stage) {}

void AvatarTechnique::Init() {
    LOG_ERROR(Log::GFX, "avatar technique '" + registered_name_ +
                            "': avatars have no forward drawing; the technique draws nothing");
}
