// Shaders from effect files: the source path for the renderer's API, and a
// shader compiled from it, tried again a bounded number of times while the
// author fixes the source.
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"

class AbstractRenderer;
class VertexDescription;

// folder + "dx9/" or "dx11/" + name + ".hlsl_fx"; false for any other API.
bool buildShaderPath(const std::string& folder, const std::string& name, const std::string& technique, int renderApi,
                     std::string& path, std::string& techniqueOut);

// Empty when the path cannot be built, the source is missing, the renderer has
// no shader access, or the shader still fails after the bounded retries (each
// after a box).
ref_ptr<Shader> createShaderFromFile(AbstractRenderer* renderer, const std::string& folder, const std::string& name,
                                     const std::string& technique, const ShaderMacros& macros, bool unused,
                                     const VertexDescription* description);

// False, with one logged error, when a file system is running and holds no
// file at the path: no box or retry can bring a missing source.
bool shaderSourcePresent(const std::string& path, const std::string& what);

// Compiles of one shader in all before giving up.
constexpr int kMaxShaderCompileAttempts = 3;
