// What the post chain costs at 1280 x 720 on the GL device: the deferred
// demonstration's frame with its lights and fog, drawn with the chain off and
// with the chain of linear depth, ambient occlusion, fog, depth of field and
// bloom on. The difference of the two is the chain's share of a frame.
//
// Its peer is a plain GL program running the same passes alone: the draws the
// device recorded for the chain, each with the GLSL the effect compiler makes
// of its technique and the register values the device's own program of that
// technique held after the frame, into textures of the same sizes and formats,
// from the same picture (the engine's frame with the chain off) and the depth
// of the same boxes. The linear depth the chain reads is the one the
// lighting pass made of the same depth, which the chain does not draw again:
// the peer draws it once before it starts, and each run draws the rest.
// Neither is timed unless the peer's last picture agrees
// with the engine's frame within 2/255 on 99 % of pixels and the engine's
// picture is more than one colour. With TARVISK_BENCH_FRAMES_DIR set, the
// input and both pictures are written there as PNGs. The peer knows the
// chain's draws by technique, in order, and refuses a chain of another
// number of draws; its occlusion noise is the one the technique's first
// Init in the program makes, so the capture comes before any other chain.
#include <benchmark/benchmark.h>

#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport/FrameAgreement.h"
#include "RecordedGlStates.h"
#include "BenchSupport/PlainGlPassReplay.h"
#include "RendererDX9/RendererXBox.h"
#include "DemoFrame.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/DepthOfField.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Graphics/gfx/techniques/post/SSAmbientOcclusionPostEffect.h"
#include "PlainGlEffectPass.h"

namespace {

constexpr int kWarmUpFrames = 5;
constexpr int kTolerance = 2;
constexpr double kAgreeingShare = 0.99;
constexpr int kRecordLimit = 64;
constexpr unsigned kRegisters = platform::fx::kFloatRegisters;

// The techniques of the peer's draws, in order: the lighting pass's linear
// depth, then the chain's own: occlusion and its blur over the picture, fog,
// depth of field (downscale, two blurs, the blend) and bloom (downscale, two
// blurs, the luminance, the composition).
const char* const kChainTechniques[] = {LinearDepthPostEffect::kName,
                                        "SSAOCalculateOcclusion",
                                        "SSAOPostBlur",
                                        FogPostEffect::kName,
                                        "DownScale4x4",
                                        "BlurHDoF",
                                        "BlurVDoF",
                                        "DoF_low",
                                        "DownScale4x4",
                                        "BlurH",
                                        "BlurV",
                                        "LuminanceMeasure",
                                        "BloomFinalize"};
constexpr size_t kPeerDraws = sizeof kChainTechniques / sizeof kChainTechniques[0];
// The chain draws all but the linear depth.
constexpr size_t kChainDraws = kPeerDraws - 1;
// The depth of field's downscale shares its technique with bloom's, with its own texel size.
constexpr size_t kDepthOfFieldDownscale = 4;
constexpr size_t kLuminanceDraw = 11;

std::string effectFile() {
    return std::string(TARVISK_SOURCE_DIR) + "/Korvane/media/shader/dx9/" + DefaultPostTechnique::kEffectFile +
           ".hlsl_fx";
}

// The chain's effects beside the fog the demonstration registers, each at its place in the game's order.
bool addChain(DemoFrame& frame) {
    auto* post = static_cast<PostEffectEngine*>(frame.graphics()->getPostEffectEngine());
    if (!post) return false;
    gfx::Register(new SSAmbientOcclusionPostEffect());
    gfx::Register(new DepthOfField());
    gfx::Register(new BloomPostEffect());
    const unsigned afterDepth = post->getInsertStage("LinearDepthPostEffect") + 1;
    if (!post->registerPostEffect(SSAmbientOcclusionPostEffect::kName, true, QS_MEDIUM, afterDepth)) return false;
    if (!post->registerPostEffect(DepthOfField::kName, true, QS_MEDIUM, PostEffectEngine::kAppend)) return false;
    if (!post->registerPostEffect(BloomPostEffect::kName, true, QS_MEDIUM, PostEffectEngine::kAppend)) return false;
    DepthOfField::resetViewports();
    DepthOfField::setViewportStrength(0, 1.0f);
    // The bloom's composition is faded by the camera shutdown's value; the demonstration runs no shutdown, so
    // the value is the one the shutdown starts at, no fade (its zero default would turn the frame black).
    std::fill(std::begin(CamShutDownPostEffect::shutdown_value_), std::end(CamShutDownPostEffect::shutdown_value_),
              2.0f);
    return true;
}

IDirect3DDevice9* deviceOf(DemoFrame&) {
    auto* renderer = dynamic_cast<RendererXBox*>(AbstractRenderer::getCurrentRenderer());
    return renderer ? renderer->getDevice() : nullptr;
}

// A GL program of the device: its stages' text and its float registers, vertex then pixel.
struct DeviceProgram {
    std::string vertex, fragment;
    std::vector<float> registers[2];
};

// A switch (a bool parameter) reads its register in the pass's own program and is a constant in the builds the
// device makes for the values it is drawn with: its line says only which switch it is, so either matches.
std::string withoutSwitchValues(const std::string& stage) {
    static const std::regex kSwitch(R"(#define (\w+) (true|false|\((vs|ps)ConstF\[\d+\]\.x != 0\.0\))\n)");
    return std::regex_replace(stage, kSwitch, "#define $1\n");
}

// Every program the device's context holds, read in that context.
std::vector<DeviceProgram> devicePrograms(IDirect3DDevice9* device) {
    std::vector<DeviceProgram> out;
    if (!platform::d3d9::acquireDeviceContext(device)) return out;
    constexpr GLuint kHighestName = 8192;
    for (GLuint p = 1; p < kHighestName; ++p) {
        if (!glIsProgram(p)) continue;
        GLint linked = GL_FALSE;
        glGetProgramiv(p, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) continue;
        GLuint shaders[4] = {};
        GLsizei count = 0;
        glGetAttachedShaders(p, 4, &count, shaders);
        DeviceProgram program;
        for (GLsizei i = 0; i < count; ++i) {
            GLint type = 0, length = 0;
            glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
            glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
            std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
            glGetShaderSource(shaders[i], length, nullptr, text.data());
            text.resize(std::char_traits<char>::length(text.c_str()));
            (type == GL_VERTEX_SHADER ? program.vertex : program.fragment) = withoutSwitchValues(text);
        }
        const char* arrays[2] = {"vsConstF", "psConstF"};
        for (int stage = 0; stage < 2; ++stage) {
            program.registers[stage].assign(kRegisters * 4, 0.0f);
            for (unsigned r = 0; r < kRegisters; ++r) {
                const GLint at =
                    glGetUniformLocation(p, (std::string(arrays[stage]) + "[" + std::to_string(r) + "]").c_str());
                if (at >= 0) glGetUniformfv(p, at, &program.registers[stage][r * 4]);
            }
        }
        out.push_back(std::move(program));
    }
    platform::d3d9::releaseDeviceContext(device);
    return out;
}

// The text a stage has after its #version line: what the device's program keeps of it, whatever it wraps around.
std::string body(const std::string& stage) {
    const size_t version = stage.find("#version");
    if (version == std::string::npos) return withoutSwitchValues(stage);
    const size_t line = stage.find('\n', version);
    return line == std::string::npos ? std::string() : withoutSwitchValues(stage.substr(line + 1));
}

// What the engine's chain is, as the peer needs it.
struct ChainCapture {
    // The frame with the chain off (the picture the chain starts from) and with it on, 8-bit RGBA, top row first.
    std::vector<uint8_t> input, output;
    std::vector<platform::d3d9::DrawRecord> draws;
    // The scene's colour target, which the chain starts from.
    unsigned scene = 0;
    // Per chain draw, the registers of the device's program of its technique.
    std::vector<std::vector<float>> registers;
    std::string failure;
};

// The picture the chain starts from, and the draws a frame makes without the chain, from a frame of its own.
void captureInput(ChainCapture& c, size_t& draws) {
    DemoFrame::Options options;
    options.shadows = false;
    options.lights_and_fog = true;
    options.record_limit = kRecordLimit;
    DemoFrame frame(options);
    IDirect3DDevice9* device = frame.ok() ? deviceOf(frame) : nullptr;
    if (!device) return;
    static_cast<PostEffectEngine*>(frame.graphics()->getPostEffectEngine())->setEnablePostEffects(false);
    for (int i = 0; i < kWarmUpFrames; ++i) frame.frame();
    platform::d3d9::keepDrawRecords(device, true);
    c.input = frame.captureFrame();
    draws = platform::d3d9::takeDrawRecords(device).size();
    platform::d3d9::keepDrawRecords(device, false);
}

ChainCapture captureChain() {
    ChainCapture c;
    size_t without = 0;
    captureInput(c, without);
    DemoFrame::Options options;
    options.shadows = false;
    options.lights_and_fog = true;
    options.record_limit = kRecordLimit;
    DemoFrame frame(options);
    if (!frame.ok() || !addChain(frame)) {
        c.failure = "no GL device or post chain";
        return c;
    }
    IDirect3DDevice9* device = deviceOf(frame);
    if (!device) {
        c.failure = "no device";
        return c;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) frame.frame();
    platform::d3d9::keepDrawRecords(device, true);
    c.output = frame.captureFrame();
    std::vector<platform::d3d9::DrawRecord> all = platform::d3d9::takeDrawRecords(device);
    platform::d3d9::keepDrawRecords(device, false);
    if (c.input.empty() || c.output.empty()) {
        c.failure = "the engine's frames could not be read back";
        return c;
    }
    // A frame without the chain ends in a copy of the scene to the back buffer; with it, the chain's draws follow
    // the scene's and its last effect draws onto the back buffer itself.
    if (without < 2 || all.size() != without - 1 + kChainDraws) {
        c.failure = "the chain made " + std::to_string(all.size()) + " draws against " + std::to_string(without) +
                    " without it; the peer knows " + std::to_string(kChainDraws);
        return c;
    }
    // The lighting pass's linear depth: the scene's first draw after the G-buffer's that reads its depth as the
    // linear depth pass reads it.
    const auto linearDepth =
        std::find_if(all.begin() + 1, all.begin() + static_cast<std::ptrdiff_t>(without - 1),
                     [&](const platform::d3d9::DrawRecord& d) { return d.textures[2] == all.front().depthStencil; });
    if (!all.front().depthStencil || linearDepth == all.begin() + static_cast<std::ptrdiff_t>(without - 1)) {
        c.failure = "the scene draws no linear depth of its depth";
        return c;
    }
    c.scene = all[without - 2].renderTargets[0];
    c.draws.push_back(*linearDepth);
    c.draws.insert(c.draws.end(), std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(without - 1)),
                   std::make_move_iterator(all.end()));

    platform::fx::EffectDescription description;
    std::string why;
    if (!platform::fx::compileFile(effectFile(), {}, description, why)) {
        c.failure = "the post effect file does not compile: " + why;
        return c;
    }
    const std::vector<DeviceProgram> programs = devicePrograms(device);
    for (const char* technique : kChainTechniques) {
        const platform::fx::Pass* pass = nullptr;
        for (const platform::fx::Technique& t : description.techniques)
            if (t.name == technique && !t.passes.empty()) pass = &t.passes[0];
        const DeviceProgram* found = nullptr;
        if (pass) {
            const std::string vertex = body(pass->vertex), fragment = body(pass->fragment);
            for (const DeviceProgram& p : programs)
                if (p.fragment.find(fragment) != std::string::npos && p.vertex.find(vertex) != std::string::npos)
                    found = &p;
        }
        if (!found) {
            c.failure = std::string("the device holds no program of ") + technique;
            return c;
        }
        // The effect gives each parameter one register for both stages; a stage that does not read it holds 0.
        std::vector<float> merged(kRegisters * 4, 0.0f);
        for (unsigned r = 0; r < kRegisters; ++r) {
            const float* ps = &found->registers[1][r * 4];
            const bool pixel = ps[0] != 0.0f || ps[1] != 0.0f || ps[2] != 0.0f || ps[3] != 0.0f;
            std::copy_n(pixel ? ps : &found->registers[0][r * 4], 4, &merged[r * 4]);
        }
        c.registers.push_back(std::move(merged));
    }
    return c;
}

// The chain run by a program of its own: the engine's chain draws replayed
// with the effect compiler's GLSL of each technique.
class PlainGlPostChain {
public:
    explicit PlainGlPostChain(const ChainCapture& capture) {
        if (!context_.current()) {
            error_ = "no GL context for the plain peer";
            return;
        }
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        if (!textures(capture) || !boxDepth(capture)) return;
        for (size_t i = 0; i < capture.draws.size(); ++i)
            if (!add(capture, i)) return;
        // The linear depth, as the lighting pass draws it once a frame for the chain to read.
        replay_.frame(0, 1);
        ok_ = true;
    }
    ~PlainGlPostChain() {
        if (!context_.current()) return;
        replay_.release();
        passes_.clear();
    }
    PlainGlPostChain(const PlainGlPostChain&) = delete;
    PlainGlPostChain& operator=(const PlainGlPostChain&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // One run of the chain, after the linear depth it reads, drawn once. The luminance is measured into one of a pair of
    // textures while the other holds last frame's, in turn, as the engine
    // does: each run swaps the pair, so an even run draws as the recorded frame.
    void frame() {
        for (size_t i = 1; i < replay_.passCount(); ++i) {
            PlainGlPassReplay::Pass& p = replay_.pass(i);
            const auto turn = [this](unsigned& id) {
                if (id == luminance_[0]) {
                    id = luminance_[1];
                } else if (id == luminance_[1]) {
                    id = luminance_[0];
                }
            };
            turn(p.colour);
            for (auto& [stage, id] : p.samples) turn(id);
        }
        using namespace deferred_demo;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, replay_.framebuffer(kPicture, 0));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, replay_.framebuffer(scene_, 0));
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        replay_.frame(1);
    }
    void finish() { replay_.finish(); }
    std::vector<uint8_t> readFrame() { return replay_.read(output_); }

private:
    static PlainGlPassReplay::TextureDesc colour(int w, int h, GLenum internal = GL_RGBA8,
                                                 GLenum type = GL_UNSIGNED_BYTE) {
        PlainGlPassReplay::TextureDesc d;
        d.internal = internal;
        d.type = type;
        d.width = w;
        d.height = h;
        return d;
    }

    // Each texture the chain names, of the size its draws write it at: the
    // picture (the scene target, which the chain reads first), the back buffer it ends in,
    // the scene depth, the luminance pair, the noise of the occlusion and the
    // targets between.
    bool textures(const ChainCapture& capture) {
        using namespace deferred_demo;
        scene_depth_ = capture.draws.front().textures[2];
        scene_ = capture.scene;
        output_ = capture.draws.back().renderTargets[0];
        // The luminance pair: what the measuring draw writes, and the one it reads that no draw writes this frame.
        std::set<unsigned> written;
        for (const auto& d : capture.draws) written.insert(d.renderTargets[0]);
        const platform::d3d9::DrawRecord& luminance = capture.draws[kLuminanceDraw];
        luminance_[0] = luminance.renderTargets[0];
        for (UINT t : luminance.textures)
            if (t && !written.count(t)) luminance_[1] = t;
        if (!scene_depth_ || !scene_ || !output_ || !luminance_[0] || !luminance_[1]) {
            error_ = "the chain's draws do not read and write as the peer knows them";
            return false;
        }
        // Both luminance textures start where the engine's do.
        const int l = StandardBloomTechnique::kLuminanceSize;
        std::vector<float> start(static_cast<size_t>(l) * l * 4, StandardBloomTechnique::kStartLuminance);
        for (size_t i = 3; i < start.size(); i += 4) start[i] = 1.0f;
        return remake(capture, start, l);
    }

    bool remake(const ChainCapture& capture, const std::vector<float>& start, int l) {
        using namespace deferred_demo;
        PlainGlPassReplay::TextureDesc depth = colour(kWidth, kHeight, GL_DEPTH_COMPONENT32F, GL_FLOAT);
        depth.format = GL_DEPTH_COMPONENT;
        // The picture is copied from a texture of its own into the scene target at the start of each run, as the
        // engine's scene is drawn again each frame.
        if (!replay_.addTexture(kPicture, colour(kWidth, kHeight), capture.input.data())) return fail();
        if (!replay_.addTexture(scene_, colour(kWidth, kHeight))) return fail();
        if (output_ != scene_ && !replay_.addTexture(output_, colour(kWidth, kHeight))) return fail();
        if (!replay_.addTexture(scene_depth_, depth)) return fail();
        for (unsigned id : luminance_)
            if (!replay_.addTexture(id, colour(l, l, GL_RGBA32F, GL_FLOAT), start.data())) return fail();
        for (const auto& d : capture.draws) {
            const unsigned target = d.renderTargets[0];
            if (target && !replay_.has(target) &&
                !replay_.addTexture(target,
                                    colour(static_cast<int>(d.viewport.Width), static_cast<int>(d.viewport.Height))))
                return fail();
            if (d.depthStencil && !replay_.has(d.depthStencil) && !replay_.addTexture(d.depthStencil, depth))
                return fail();
        }
        // The occlusion's noise: what its first Init in the program makes.
        uint32_t state = SSAmbientOcclusionPostTechnique::kNoiseSeed;
        const auto texels = SSAmbientOcclusionPostTechnique::noiseTexels(state);
        std::vector<uint8_t> noise;
        for (size_t i = 0; i < texels.size(); i += 3)
            for (uint8_t b : {texels[i], texels[i + 1], texels[i + 2], uint8_t(255)}) noise.push_back(b);
        for (const auto& d : capture.draws)
            for (UINT t : d.textures)
                if (t && !replay_.has(t)) {
                    const int n = SSAmbientOcclusionPostTechnique::kNoiseSize;
                    if (!replay_.addTexture(t, colour(n, n), noise.data())) return fail();
                }
        return true;
    }

    // The scene depth: the demonstration's boxes drawn as the device draws them, rows top first, depth 0..1.
    bool boxDepth(const ChainCapture&) {
        using namespace deferred_demo;
        static constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
uniform vec3 uMin;
uniform vec3 uMax;
uniform vec2 uTarget;
void main() {
    vec4 p = uViewProjection * vec4(mix(uMin, uMax, aPosition), 1.0);
    p.x += p.w / uTarget.x;
    p.y = -p.y + p.w / uTarget.y;
    gl_Position = p;
}
)";
        static constexpr const char* kFragment = "#version 330 core\nvoid main() {}\n";
        const GLuint program = linkPlainGlProgram(kVertex, kFragment);
        const GLuint target = replay_.framebuffer(0, scene_depth_);
        if (!program || !target) {
            error_ = "the peer cannot draw the scene depth";
            if (program) glDeleteProgram(program);
            return false;
        }
        float cube[36 * 3];
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        int n = 0;
        for (const auto& f : kFaces)
            for (int corner : {f[0], f[1], f[2], f[0], f[2], f[3]}) {
                cube[n++] = static_cast<float>(corner & 1);
                cube[n++] = static_cast<float>((corner >> 1) & 1);
                cube[n++] = static_cast<float>((corner >> 2) & 1);
            }
        GLuint array = 0, buffer = 0;
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof cube, cube, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glEnableVertexAttribArray(0);
        const glm::mat4 projection =
            glm::perspectiveRH_ZO(glm::radians(kFieldOfView), static_cast<float>(kWidth) / kHeight, kNear, kFar);
        const glm::mat4 view = glm::lookAtRH(glm::vec3(kEye.x, kEye.y, kEye.z),
                                             glm::vec3(kLookAt.x, kLookAt.y, kLookAt.z), glm::vec3(0, 1, 0));
        const glm::mat4 viewProjection = projection * view;
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "uViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(viewProjection));
        glUniform2f(glGetUniformLocation(program, "uTarget"), static_cast<float>(kWidth), static_cast<float>(kHeight));
        for (const Box& b : kBoxes) {
            glUniform3f(glGetUniformLocation(program, "uMin"), b.min.x, b.min.y, b.min.z);
            glUniform3f(glGetUniformLocation(program, "uMax"), b.max.x, b.max.y, b.max.z);
            glDrawArrays(GL_TRIANGLES, 0, 36);
        }
        glFinish();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &array);
        glDeleteProgram(program);
        return true;
    }

    static GLenum blend(DWORD b) { return recorded_gl::blend(b); }
    static GLenum compare(DWORD f) { return recorded_gl::compare(f); }

    // The chain's draw i as a pass of the replay.
    bool add(const ChainCapture& capture, size_t i) {
        const platform::d3d9::DrawRecord& r = capture.draws[i];
        auto pass = std::make_unique<PlainGlEffectPass>(effectFile(), std::map<std::string, std::string>(),
                                                        kChainTechniques[i]);
        if (!pass->ok()) {
            error_ = pass->error();
            return false;
        }
        for (const platform::fx::Parameter& p : pass->description().parameters) {
            if (p.type == platform::fx::ParamType::Sampler || p.type == platform::fx::ParamType::Texture) continue;
            std::vector<float> values;
            const uint32_t elements = p.elements ? p.elements : 1;
            for (uint32_t e = 0; e < elements; ++e)
                for (uint32_t row = 0; row < p.rows; ++row) {
                    const uint32_t reg = p.firstRegister + e * p.rows + row;
                    for (uint32_t c = 0; c < p.columns; ++c)
                        values.push_back(reg < kRegisters ? capture.registers[i][reg * 4 + c] : 0.0f);
                }
            pass->set(p.name, values);
        }
        if (i == kDepthOfFieldDownscale) {
            const float w = static_cast<float>(r.viewport.Width), h = static_cast<float>(r.viewport.Height);
            pass->set("CustomTextureRes", {0.5f / w, 0.5f / h, 1.0f / w, 1.0f / h});
        }
        PlainGlPassReplay::Pass p;
        p.colour = r.renderTargets[0];
        p.depth = r.depthStencil;
        for (int stage = 0; stage < 16; ++stage)
            if (r.textures[static_cast<size_t>(stage)]) p.samples[stage] = r.textures[static_cast<size_t>(stage)];
        p.viewport[0] = static_cast<GLint>(r.viewport.X);
        p.viewport[1] = static_cast<GLint>(r.viewport.Y);
        p.viewport[2] = static_cast<GLint>(r.viewport.Width);
        p.viewport[3] = static_cast<GLint>(r.viewport.Height);
        const auto& rs = r.renderStates;
        p.states.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
        p.states.source = blend(rs[D3DRS_SRCBLEND]);
        p.states.destination = blend(rs[D3DRS_DESTBLEND]);
        p.states.depth_test = rs[D3DRS_ZENABLE] != 0;
        p.states.depth_write = rs[D3DRS_ZWRITEENABLE] != 0;
        p.states.depth_function = compare(rs[D3DRS_ZFUNC]);
        for (int c = 0; c < 4; ++c) p.states.colour_mask[c] = (rs[D3DRS_COLORWRITEENABLE] & (1u << c)) != 0;
        if (r.primitiveType != D3DPT_TRIANGLESTRIP || r.vertices.size() != 1 || r.strides.size() != 1) {
            error_ = "a chain draw is not one strip of one stream";
            return false;
        }
        p.vertices = r.vertices[0];
        p.stride = static_cast<GLsizei>(r.strides[0]);
        p.count = static_cast<GLsizei>(r.vertexNumbers.size());
        for (const D3DVERTEXELEMENT9& e : r.declaration) {
            const int location = platform::d3d9::vertexAttributeLocation(e.Usage, e.UsageIndex);
            if (location < 0 || e.Stream != 0) continue;
            PlainGlPassReplay::Attribute a;
            a.location = static_cast<GLuint>(location);
            a.offset = e.Offset;
            switch (e.Type) {
            case D3DDECLTYPE_FLOAT1: a.size = 1; break;
            case D3DDECLTYPE_FLOAT2: a.size = 2; break;
            case D3DDECLTYPE_FLOAT3: a.size = 3; break;
            case D3DDECLTYPE_FLOAT4: a.size = 4; break;
            default: error_ = "a vertex element type the peer does not read"; return false;
            }
            p.attributes.push_back(a);
        }
        PlainGlEffectPass* program = pass.get();
        p.use = [program](const std::map<int, GLuint>& textures, const GLint(&viewport)[4]) {
            program->use(textures, viewport);
        };
        passes_.push_back(std::move(pass));
        if (!replay_.addPass(std::move(p))) return fail();
        return true;
    }

    bool fail() {
        if (error_.empty()) error_ = replay_.error();
        return false;
    }

    PlainGlContext context_;
    PlainGlPassReplay replay_;
    std::vector<std::unique_ptr<PlainGlEffectPass>> passes_;
    // The number of the picture's own texture: device numbers start at 1.
    static constexpr unsigned kPicture = 0xffffffffu;
    unsigned scene_depth_ = 0, scene_ = 0, output_ = 0;
    unsigned luminance_[2] = {};
    std::string error_;
    bool ok_ = false;
};

void postChainWriteFrame(const char* folder, const char* name, const std::vector<uint8_t>& rgba) {
    using namespace deferred_demo;
    if (!folder || !*folder || rgba.size() != static_cast<size_t>(kWidth) * kHeight * 4) return;
    const std::string path = std::string(folder) + "/" + name;
    if (!stbi_write_png(path.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// The capture, made once (the occlusion's noise is that of the program's first chain), and whether the peer's
// picture agrees with the engine's: empty when it does, else why not.
const ChainCapture& capture() {
    static const ChainCapture c = captureChain();
    return c;
}
const std::string& pairDisagreement() {
    static const std::string answer = []() -> std::string {
        const ChainCapture& c = capture();
        if (!c.failure.empty()) return c.failure;
        std::vector<uint8_t> peerFrame;
        {
            PlainGlPostChain peer(c);
            if (!peer.ok()) return "the plain GL peer could not start: " + peer.error();
            // As many chain frames as the engine drew, so the luminance has adapted as far.
            for (int i = 0; i <= kWarmUpFrames; ++i) peer.frame();
            peer.finish();
            peerFrame = peer.readFrame();
        }
        const char* folder = std::getenv("TARVISK_BENCH_FRAMES_DIR");
        postChainWriteFrame(folder, "post_chain_input.png", c.input);
        postChainWriteFrame(folder, "post_chain_engine.png", c.output);
        postChainWriteFrame(folder, "post_chain_plain_gl.png", peerFrame);
        // A picture of one colour agrees with anything of that colour: the chain must have drawn a scene.
        const FrameAgreement changed = compareFrames(c.input, c.output, kTolerance);
        size_t unlike = 0;
        for (size_t p = 4; p < c.output.size(); p += 4)
            if (!std::equal(c.output.begin(), c.output.begin() + 3, c.output.begin() + static_cast<std::ptrdiff_t>(p)))
                ++unlike;
        std::fprintf(stderr, "the chain's picture against its input: %s\n", changed.describe(kTolerance).c_str());
        if (unlike == 0) return "the engine's chain draws a picture of one colour";
        const FrameAgreement agreement = compareFrames(c.output, peerFrame, kTolerance);
        std::fprintf(stderr, "post chain against its plain GL peer (%zu draws): %s\n", c.draws.size(),
                     agreement.describe(kTolerance).c_str());
        if (!agreement.within(kAgreeingShare))
            return "the plain GL peer draws another picture: " + agreement.describe(kTolerance);
        return std::string();
    }();
    return answer;
}

void run(benchmark::State& state, bool chain) {
    if (!pairDisagreement().empty()) {
        state.SkipWithError(pairDisagreement().c_str());
        return;
    }
    DemoFrame::Options options;
    options.shadows = false;
    options.lights_and_fog = true;
    DemoFrame frame(options);
    if (!frame.ok() || (chain && !addChain(frame))) {
        state.SkipWithError("no GL device or post chain");
        return;
    }
    auto* post = static_cast<PostEffectEngine*>(frame.graphics()->getPostEffectEngine());
    post->setEnablePostEffects(chain);
    for (int i = 0; i < kWarmUpFrames; ++i) frame.frame();
    for (auto _ : state) frame.frame();
    DepthOfField::resetViewports();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DemoFrameWithoutPostChain1280x720(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_DemoFrameWithoutPostChain1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DemoFrameWithPostChain1280x720(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_DemoFrameWithPostChain1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chain alone, by the plain GL peer.
void BM_PostChainPlainGl1280x720(benchmark::State& state) {
    if (!pairDisagreement().empty()) {
        state.SkipWithError(pairDisagreement().c_str());
        return;
    }
    PlainGlPostChain peer(capture());
    if (!peer.ok()) {
        state.SkipWithError(peer.error().c_str());
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) peer.frame();
    peer.finish();
    for (auto _ : state) peer.frame();
    peer.finish();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostChainPlainGl1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
