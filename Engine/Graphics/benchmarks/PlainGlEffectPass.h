// One pass of an effect file drawn by a plain GL program: the pass's own GLSL
// as the effect compiler writes it (its parameters read from the float
// register arrays, its samplers on their stages), linked in the caller's GL
// context with the least a GL program needs to draw Direct3D's clip space:
// the y axis turned so that rows run top first as the device's do, the half
// pixel Direct3D 9 puts between pixel centres and texels (of the viewport,
// as the device has it), and depth 0..w through glClipControl. The registers start at the effect's defaults; the
// caller writes the values the drawing code sets and the pass sends all of
// them, with its samplers' states, at each draw.
#pragma once

#include <d3d9.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport/PlainGl.h"
#include "D3DXEffectSource.h"

class PlainGlEffectPass {
public:
    // The pass of the technique in the file, compiled with the macros; check ok().
    PlainGlEffectPass(const std::string& file, const std::map<std::string, std::string>& macros,
                      const std::string& technique, unsigned pass = 0) {
        platform::fx::Macros list(macros.begin(), macros.end());
        if (!platform::fx::compileFile(file, list, description_, error_)) return;
        const platform::fx::Pass* found = nullptr;
        for (const platform::fx::Technique& t : description_.techniques) {
            if (t.name == technique && pass < t.passes.size()) found = &t.passes[pass];
        }
        if (!found) {
            error_ = file + " has no pass " + std::to_string(pass) + " in technique " + technique;
            return;
        }
        std::string vertex = found->vertex, fragment = found->fragment;
        if (!renameMain(vertex) || !renameMain(fragment)) {
            error_ = "a stage of " + technique + " has no main";
            return;
        }
        vertex += kClipSpace;
        fragment += "void main() { effectMain(); }\n";
        program_ = linkPlainGlProgram(vertex.c_str(), fragment.c_str());
        if (!program_) {
            error_ = "the GL driver refuses " + technique;
            return;
        }
        vertexRegisters_ = glGetUniformLocation(program_, "vsConstF");
        pixelRegisters_ = glGetUniformLocation(program_, "psConstF");
        target_ = glGetUniformLocation(program_, "uTarget");
        registers_.assign(platform::fx::kFloatRegisters * 4, 0.0f);
        for (const platform::fx::Parameter& p : description_.parameters) {
            if (p.type == platform::fx::ParamType::Sampler) {
                const GLint at = glGetUniformLocation(program_, ("sampler" + std::to_string(p.stage)).c_str());
                if (at >= 0) samplers_.push_back({p.stage, at, p.samplerStates});
                continue;
            }
            if (p.type == platform::fx::ParamType::Texture) continue;
            write(p, p.defaults);
        }
        ok_ = true;
    }
    ~PlainGlEffectPass() {
        if (program_) glDeleteProgram(program_);
        for (const Sampler& s : samplers_)
            if (s.object) glDeleteSamplers(1, &s.object);
    }
    PlainGlEffectPass(const PlainGlEffectPass&) = delete;
    PlainGlEffectPass& operator=(const PlainGlEffectPass&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const platform::fx::EffectDescription& description() const { return description_; }

    // The parameter's values in declaration order (a matrix row by row), cut to
    // its size; false for a name the effect does not declare.
    bool set(const std::string& name, const std::vector<float>& values) {
        for (const platform::fx::Parameter& p : description_.parameters) {
            if (p.name == name && p.type != platform::fx::ParamType::Sampler &&
                p.type != platform::fx::ParamType::Texture) {
                write(p, values);
                return true;
            }
        }
        return false;
    }

    // Makes the program current with every register, and the textures on their
    // sampler stages with the states the effect gives them.
    // The viewport is where the draw goes, as x, y, width and height.
    void use(const std::map<int, GLuint>& textures, const GLint (&viewport)[4]) {
        glUseProgram(program_);
        if (vertexRegisters_ >= 0) glUniform4fv(vertexRegisters_, platform::fx::kFloatRegisters, registers_.data());
        if (pixelRegisters_ >= 0) glUniform4fv(pixelRegisters_, platform::fx::kFloatRegisters, registers_.data());
        if (target_ >= 0) {
            glUniform4f(target_, static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                        static_cast<float>(std::max(1, viewport[2])), static_cast<float>(std::max(1, viewport[3])));
        }
        for (Sampler& s : samplers_) {
            const auto t = textures.find(s.stage);
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s.stage));
            glBindTexture(GL_TEXTURE_2D, t == textures.end() ? 0 : t->second);
            if (!s.object) s.object = samplerObject(s.states);
            glBindSampler(static_cast<GLuint>(s.stage), s.object);
            glUniform1i(s.location, s.stage);
        }
    }

private:
    struct Sampler {
        int32_t stage;
        GLint location;
        std::vector<std::pair<uint32_t, uint32_t>> states;
        GLuint object = 0;
    };

    // The stage's main becomes a function the program's own main calls.
    static bool renameMain(std::string& source) {
        if (source.find("main") == std::string::npos) return false;
        const size_t version = source.find("#version");
        size_t after = version == std::string::npos ? 0 : source.find('\n', version);
        after = after == std::string::npos ? source.size() : after + 1;
        source.insert(after, "#define main effectMain\n");
        source += "\n#undef main\n";
        return true;
    }

    static constexpr const char* kClipSpace = R"(
uniform vec4 uTarget;
void main() {
    effectMain();
    vec4 p = gl_Position;
    p.x += p.w / uTarget.z;
    p.y = -p.y + p.w / uTarget.w;
    gl_Position = p;
}
)";

    void write(const platform::fx::Parameter& p, const std::vector<float>& values) {
        // One register per row: a float4x4 fills four, a float3 the first three of one.
        const uint32_t rowsPerElement = p.rows;
        const uint32_t elements = p.elements ? p.elements : 1;
        size_t next = 0;
        for (uint32_t e = 0; e < elements; ++e) {
            for (uint32_t r = 0; r < rowsPerElement; ++r) {
                const uint32_t reg = p.firstRegister + e * rowsPerElement + r;
                if (reg >= platform::fx::kFloatRegisters) return;
                for (uint32_t c = 0; c < p.columns; ++c, ++next) {
                    if (next >= values.size()) return;
                    registers_[reg * 4 + c] = values[next];
                }
            }
        }
    }

    static GLuint samplerObject(const std::vector<std::pair<uint32_t, uint32_t>>& states) {
        GLuint s = 0;
        glGenSamplers(1, &s);
        DWORD minFilter = D3DTEXF_POINT, magFilter = D3DTEXF_POINT, mipFilter = D3DTEXF_NONE;
        DWORD u = D3DTADDRESS_WRAP, v = D3DTADDRESS_WRAP;
        for (const auto& [state, value] : states) {
            if (state == D3DSAMP_MINFILTER) minFilter = value;
            if (state == D3DSAMP_MAGFILTER) magFilter = value;
            if (state == D3DSAMP_MIPFILTER) mipFilter = value;
            if (state == D3DSAMP_ADDRESSU) u = value;
            if (state == D3DSAMP_ADDRESSV) v = value;
        }
        const auto address = [](DWORD mode) {
            switch (mode) {
            case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
            default: return GL_REPEAT;
            }
        };
        const bool linearMin = minFilter != D3DTEXF_POINT;
        GLenum min = linearMin ? GL_LINEAR : GL_NEAREST;
        if (mipFilter == D3DTEXF_POINT) min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        if (mipFilter == D3DTEXF_LINEAR) min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magFilter == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, address(u));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, address(v));
        return s;
    }

    platform::fx::EffectDescription description_;
    std::string error_;
    GLuint program_ = 0;
    GLint vertexRegisters_ = -1, pixelRegisters_ = -1, target_ = -1;
    std::vector<float> registers_;
    std::vector<Sampler> samplers_;
    bool ok_ = false;
};
