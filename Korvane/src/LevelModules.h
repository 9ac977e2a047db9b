// The level's modules whose subsystems this build does not have yet: each
// is registered under the name the level loading uses, says once that its
// subsystem is missing, and answers every load with failure.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/AbstractTerrain.h"
#include "Terrain/ChunkedTerrain.h"
#include "Graphics/environment/CloudEntity.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Forest/GroundFoliage/GroundFoliage.h"
#include "Korvane/ImpactEffectManager.h"
#include "Korvane/PowerupManager.h"
#include "ParticleModule/VertexTrailManager.h"

// Logs, once per subsystem and process, that the subsystem is missing.
void reportMissingSubsystem(const std::string& subsystem, const std::string& what);

// The sound-material file of the level, kept for the audio layer.
class SoundXMLResourceManager {
public:
    static SoundXMLResourceManager& getInstance();
    void setMaterialSoundXMLFilename(const std::string& name) { material_sound_file_ = name; }
    const std::string& getMaterialSoundXMLFilename() const { return material_sound_file_; }

private:
    std::string material_sound_file_;
};
