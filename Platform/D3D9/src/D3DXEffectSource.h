// The effect format: what a source file declares, how it is read and
// preprocessed, and the blob a compiled effect travels in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace fx {

enum class ParamType : uint8_t { Float, Int, Bool, Texture, Sampler };
enum class SamplerKind : uint8_t { Tex2D, Cube, Tex3D };

struct Parameter {
    std::string name;
    ParamType type = ParamType::Float;
    uint8_t rows = 1;       // 4 for float4x4
    uint8_t columns = 1;    // 1 to 4
    uint32_t elements = 0;  // 0: not an array
    std::vector<float> defaults;
    // Float, int and bool parameters live in the float constant registers.
    uint32_t firstRegister = 0;
    uint32_t registerCount = 0;
    // Samplers: the texture parameter they read and their stage.
    std::string texture;
    SamplerKind kind = SamplerKind::Tex2D;
    int32_t stage = -1;
    std::vector<std::pair<uint32_t, uint32_t>> samplerStates;

    uint32_t valueCount() const { return static_cast<uint32_t>(rows) * columns * (elements ? elements : 1); }
};

struct Pass {
    std::string name;
    std::vector<std::pair<uint32_t, uint32_t>> states;  // D3DRS_... and its value
    std::string vertex;                                 // complete GLSL, prelude included
    std::string fragment;
    // The reference device's routines for the pass (empty: those of the technique's name).
    std::string shading;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
};

struct EffectDescription {
    std::string source;
    std::vector<Parameter> parameters;
    std::vector<Technique> techniques;
};

using Macros = std::vector<std::pair<std::string, std::string>>;

// Float registers the GL device offers each stage.
constexpr uint32_t kFloatRegisters = 256;
constexpr uint32_t kSamplerStages = 16;

// Reads the file with its includes, runs the preprocessor and parses it.
// False with "file(line): message" in error.
bool compileFile(const std::string& path, const Macros& macros, EffectDescription& out, std::string& error);
bool compileText(const std::string& path, const std::string& text, const Macros& macros, EffectDescription& out,
                 std::string& error);

// A bool parameter (not an array) is a switch: a stage reads it through one
// line of its prelude, which a program built for one value of the switch
// replaces by that value, so the driver drops the code the value turns off.
bool isSwitch(const Parameter& p);
// Whether the stage reads the switch anywhere but in that line.
bool readsSwitch(const std::string& stage, const Parameter& p, bool pixel);
// The stage with the switch's read replaced by `value`; false, the stage
// unchanged, when it has no such read.
bool bakeSwitch(std::string& stage, const Parameter& p, bool pixel, bool value);

std::vector<uint8_t> serialize(const EffectDescription& effect);
// A blob is outside input: every count and length is checked against what is left.
bool deserialize(const uint8_t* data, size_t size, EffectDescription& out, std::string& error);

}  // namespace fx
}  // namespace platform
