#include "Renderer/AbstractShaderTechnique.h"

#include <cstring>

#include <windows.h>

#include "Kernel/EngineExceptionHandler.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ShaderCompilation.h"
#include "Renderer/VertexElement.h"

namespace {

constexpr const char* kCompileErrorCaption = "Compile Error";
constexpr const char* kMvpName = "ModelViewProjectionMatrix";
// The reason handed to the families' error handlers, as the system spells it.
constexpr const char* kUnknownReason = "unkown";

std::string quoted(const std::string& file, const std::string& technique) {
    return "'" + file + "' / '" + technique + "'";
}

}  // namespace

void AbstractShaderTechnique::handOverToCrashHandler(unsigned code) {
    EngineExceptionHandler::handleCoreException(code, nullptr);
}

AbstractShaderTechnique::~AbstractShaderTechnique() {
    mvp_variable_ = nullptr;
    shader_ = nullptr;
}

DrawnFrame AbstractShaderTechnique::drawnFrame() const { return renderer_ ? renderer_->drawnFrame() : DrawnFrame(); }

std::string AbstractShaderTechnique::shaderSourcePath(int renderApi, const std::string& file) {
    std::string path, technique;
    return buildShaderPath("korvanemedia:/shader/", file, technique, renderApi, path, technique) ? path : std::string();
}

bool AbstractShaderTechnique::initShader(AbstractRenderer* renderer, const std::string& file,
                                         const std::string& technique, const VertexDescription* description) {
    mvp_variable_ = nullptr;
    num_passes_ = static_cast<uint32_t>(initShader(renderer, file, technique, shader_, description));
    if (num_passes_ != 0 && shader_ && shader_->hasParameter(kMvpName)) {
        mvp_variable_ = shader_->createVariable<matrix_t>(kMvpName, matrix_t());
    }
    return num_passes_ != 0;
}

int AbstractShaderTechnique::initShader(AbstractRenderer* renderer, const std::string& file,
                                        const std::string& technique, ref_ptr<Shader>& shader,
                                        const VertexDescription* description) {
    abandon_compile_ = false;
    for (int attempt = 1; attempt <= kMaxShaderCompileAttempts; ++attempt) {
        renderer_ = renderer;
        if (!renderer) return 0;
        const std::string path = shaderSourcePath(renderer->getRenderApi(), file);
        if (path.empty()) return 0;
        if (!shaderSourcePresent(path, quoted(file, technique))) return 0;
        shader = renderer->createShader(path, technique);
        if (!shader) return 0;
        for (const auto& [name, value] : defines_) shader->setMacro(name, value);
        if (description) {
            shader->setVertexDescription(description);
        } else if (disable_shader_recompilation_) {
            MessageBoxA(nullptr,
                        ("no vertex description for " + quoted(file, technique) +
                         "  try to lower the quality settings and/or upgrade your video driver")
                            .c_str(),
                        kCompileErrorCaption, MB_OK | MB_ICONERROR);
        } else {
            MessageBoxA(nullptr,
                        ("no vertex description for shader shader " + quoted(file, technique) +
                         "  fix it and press OK to recompile...")
                            .c_str(),
                        kCompileErrorCaption, MB_OK);
        }
        if (shader->compile()) return shader->getPassCount();

        LOG_ERROR(Log::GFX, "shader " + quoted(file, technique) + " failed to compile (attempt " +
                                std::to_string(attempt) + " of " + std::to_string(kMaxShaderCompileAttempts) + ")");
        if (onShaderCompileError(kUnknownReason)) continue;
        if (abandon_compile_) break;
        if (disable_shader_recompilation_) {
            MessageBoxA(nullptr,
                        ("compilation failed on shader " + quoted(file, technique) +
                         "  \ntry to lower the quality settings and/or upgrade your video driver \ncrash dumper "
                         "will now open")
                            .c_str(),
                        kCompileErrorCaption, MB_OK | MB_ICONERROR);
            if (compile_failure_hand_over_) compile_failure_hand_over_(kShaderCompileFailureCode);
            break;
        }
        // The author may fix the source; OK compiles it again, within the bound.
        const int answer = MessageBoxA(
            nullptr,
            ("compilation failed on shader " + quoted(file, technique) + "  fix it and press OK to recompile...")
                .c_str(),
            kCompileErrorCaption, MB_OK);
        if (answer != IDOK) break;
    }
    shader = nullptr;
    LOG_ERROR(Log::GFX, "shader " + quoted(file, technique) + " gave up; the technique draws nothing");
    return 0;
}

void AbstractShaderTechnique::ReInit() {
    mvp_variable_ = nullptr;
    shader_ = nullptr;
    Init();
}

void AbstractShaderTechnique::Begin() {
    if (!shader_) return;
    shader_->begin(false, 0);
    if (renderer_ && renderer_->getRenderApi() == AbstractRenderer::RENDER_API_DX9 && mvp_variable_) {
        mvp_variable_->set(renderer_->getWorldViewProjectionMatrix());
    }
    shader_->commitChanges();
}

void AbstractShaderTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams&) {
    if (!shader_ || !chunk) return;
    VertexBuffer* vertices = chunk->getVertices(0);
    if (vertices) vertices->SetComponentMask(VertexElement::COMPONENT_POSITION);
    const_cast<GeoChunk*>(chunk)->draw();
}

void AbstractShaderTechnique::End() {
    if (shader_) shader_->end();
}
