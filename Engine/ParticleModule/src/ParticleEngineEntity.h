// The particle engine's former entity wrapper: the engine is the scene's entity itself now. The name stays for
// the callers in the game and the extension layer until they name the engine.
#pragma once

#include "ParticleModule/ParticleSystemEngine.h"

using ParticleEngineEntity = ParticleSystemEngine;
