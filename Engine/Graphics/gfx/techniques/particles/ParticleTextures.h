// The textures particle batches carry, by file name. A texture that is
// missing, cut short or not an image gives the default texture instead, and
// says so once per name: a broken file costs one load attempt and one line
// of log, not one of each per batch.
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"

namespace particle_textures {

// Empty only when there is no resource engine to load with.
ref_ptr<Texture> load(const std::string& name);
// Forgets the names that failed, so a fixed file is tried again.
void forgetFailures();

}  // namespace particle_textures
