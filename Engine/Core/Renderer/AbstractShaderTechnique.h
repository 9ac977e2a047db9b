// The process-wide switch of the shader techniques that the engine root sets
// from the application settings before the graphics engine starts.
#pragma once

class AbstractShaderTechnique {
public:
    static inline bool disable_shader_recompilation_ = false;
};
