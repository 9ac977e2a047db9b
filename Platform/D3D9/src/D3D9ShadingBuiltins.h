// The reference shading of the project's internal effects, bound into the
// registry when it is first used.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "d3d9_shading.h"

namespace platform {
namespace d3d9 {

void addInternalShading(std::map<std::string, std::shared_ptr<const ShadingRoutines>>& registry);

}  // namespace d3d9
}  // namespace platform
