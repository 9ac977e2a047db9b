/*
 * Turns an effect source into a compiled shader for the renderer's API. Each attempt rebuilds the
 * path, checks that the source exists, asks the renderer for a shader, configures it and compiles
 * it. Only a failed compile is retried; the other failures return an empty pointer at once, so
 * callers must test the result.
 */
#include "Renderer/ShaderCompilation.h"

#include <windows.h>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"

bool buildShaderPath(const std::string& folder, const std::string& name, const std::string& technique, int renderApi,
                     std::string& path, std::string& techniqueOut) {
    const char* api = nullptr;
    // With folder "fx/", name "sky" and the DX11 API, the path becomes "fx/dx11/sky.hlsl_fx". For
    // an API that matches neither test, both output strings stay untouched.
    if (renderApi == AbstractRenderer::RENDER_API_DX9) api = "dx9/";
    if (renderApi == AbstractRenderer::RENDER_API_DX11) api = "dx11/";
    if (!api) return false;
    path = folder + api + name + ".hlsl_fx";
    techniqueOut = technique;
    return true;
}

bool shaderSourcePresent(const std::string& path, const std::string& what) {
    IOEngine* io = IOEngine::getInstance();
    // Without a file system the check cannot be made, so the source counts as present and the
    // compile decides.
    if (!io || io->doesFileExist(path)) return true;
    LOG_ERROR(Log::GFX, "shader " + what + ": the source " + path + " does not exist; nothing is drawn with it");
    return false;
}

ref_ptr<Shader> createShaderFromFile(AbstractRenderer* renderer, const std::string& folder, const std::string& name,
                                     const std::string& technique, const ShaderMacros& macros, bool,
                                     const VertexDescription* description) {
    if (!renderer) return ref_ptr<Shader>();
    for (int attempt = 1; attempt <= kMaxShaderCompileAttempts; ++attempt) {
        std::string path, techniqueName;
        if (!buildShaderPath(folder, name, technique, renderer->getRenderApi(), path, techniqueName)) {
            return ref_ptr<Shader>();
        }
        if (!shaderSourcePresent(path, name + "/" + technique)) return ref_ptr<Shader>();
        ref_ptr<Shader> shader = renderer->createShader(path, techniqueName);
        if (!shader) return ref_ptr<Shader>();
        // Macros and vertex description are set before compile() runs, and again on every attempt,
        // because each attempt calls createShader afresh.
        if (!macros.empty()) shader->setMacros(macros);
        if (description) shader->setVertexDescription(description);
        if (shader->compile()) return shader;
        LOG_ERROR(Log::GFX, "shader " + name + "/" + technique + " failed to compile (attempt " +
                                std::to_string(attempt) + " of " + std::to_string(kMaxShaderCompileAttempts) + ")");
        // The box lets an author fix the source before the next try; without a display it answers at once.
        MessageBoxA(nullptr, (name + "/" + technique).c_str(), "Compile Error", MB_OK);
    }
    // Reached only when every attempt failed: with a limit of 3, that is three boxes and four
    // logged errors.
    LOG_ERROR(Log::GFX, "shader " + name + "/" + technique + " gave up; nothing is drawn with it");
    return ref_ptr<Shader>();
}
