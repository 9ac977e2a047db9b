// The technique that draws with a compiled shader effect: it finds the
// effect's source for the running renderer, has it compiled with the
// technique's macros and vertex layout, and binds it around each batch.
#pragma once

#include <map>
#include <string>

#include "Kernel/ref_ptr.h"
#include "Renderer/DrawnFrame.h"
#include "Renderer/Shader.h"
#include "Renderer/Technique.h"

class AbstractRenderer;
class VertexDescription;

class AbstractShaderTechnique : public Technique {
public:
    // Set from the start-up settings: true gives the release behaviour on compile errors.
    static inline bool disable_shader_recompilation_ = false;
    // The code the crash handler receives for a shader that cannot be compiled.
    static constexpr unsigned kShaderCompileFailureCode = 0xE0000C0Du;
    // Where a shader that cannot be compiled goes with recompilation disabled:
    // the crash handler, which writes the trace and starts the reporter.
    static void handOverToCrashHandler(unsigned code);
    static inline void (*compile_failure_hand_over_)(unsigned code) = handOverToCrashHandler;

    AbstractShaderTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage)
        : Technique(quality, priority, stage) {}
    ~AbstractShaderTechnique() override;

    // Loads into the technique's own shader; its pass count becomes the technique's.
    bool initShader(AbstractRenderer* renderer, const std::string& file, const std::string& technique,
                    const VertexDescription* description);
    // Loads into the given reference; the pass count, 0 on failure.
    int initShader(AbstractRenderer* renderer, const std::string& file, const std::string& technique,
                   ref_ptr<Shader>& shader, const VertexDescription* description);

    void ReInit() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    // Asked after a failed compile: true retries at once (the defines were altered).
    virtual bool onShaderCompileError(const std::string& reason) {
        (void)reason;
        return false;
    }

    // The source of an effect file for a renderer API; empty for an API with no shader folder.
    static std::string shaderSourcePath(int renderApi, const std::string& file);

    const ref_ptr<Shader>& getShader() const { return shader_; }
    ShaderVariable<matrix_t>* getMvpVariable() const { return mvp_variable_; }
    std::map<std::string, std::string>& getDefines() { return defines_; }

protected:
    // The frame the technique's renderer draws; all zero before the technique has a renderer.
    DrawnFrame drawnFrame() const;
    // Set by an error handler that has no variant left to try: the load stops at once, with no box or retry.
    bool abandon_compile_ = false;
    AbstractRenderer* renderer_ = nullptr;
    std::map<std::string, std::string> defines_;
    ref_ptr<Shader> shader_;
    ShaderVariable<matrix_t>* mvp_variable_ = nullptr;
};
