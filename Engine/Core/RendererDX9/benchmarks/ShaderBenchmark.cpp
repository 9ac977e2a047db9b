// The shader layer's cost per draw on the GPU device, against the same
// parameter writes, texture and draw issued straight through the D3DX effect
// and from a plain GL program of its own; and an effect's start from the
// binary cache against compiling its source.
#include <benchmark/benchmark.h>

#include "BenchSupport/PlainGl.h"

#include <d3d9_platform.h>
#include <d3dx9.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"

namespace {

constexpr int kDrawsPerFrame = 10000;
// The benchmarks look up Tint, Offset, tex0 and the technique Draw by these names, so renaming one
// here breaks them. The plain GL program repeats the same arithmetic and must change along with it
// to stay comparable.
const char* const kEffect = R"(float4 Tint = {1, 1, 1, 1};
float2 Offset = {0, 0};
texture tex0;
sampler2D tex0Sampler { Texture = <tex0>; };
technique Draw {
    pass P0 {
        ZEnable = false; CullMode = None;
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p.xy + Offset, p.z, 1.0); } }
        fragment { out vec4 c; void main() { c = Tint * texture(tex0Sampler, vec2(0.5)); } }
    }
}
)";

// A renderer, the effect's source on disk, one small triangle and a white texture. The constructor
// returns at the first failure with ready still false and the later members null, and the
// destructor copes with such a half-built state.
struct Fixture {
    std::filesystem::path root;
    RendererXBox* renderer = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    ref_ptr<Texture2> texture;
    bool ready = false;

    Fixture() {
        std::random_device rd;
        root = std::filesystem::temp_directory_path() / ("tarvisk_shaderbench_" + std::to_string(rd()));
        std::filesystem::create_directories(root / "media");
        std::filesystem::create_directories(root / "pmedia");
        std::ofstream(root / "media" / "bench.hlsl_fx") << kEffect;
        renderer = new RendererXBox();
        if (!renderer->initialize(256, 256, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false, false,
                                  false)) {
            return;
        }
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", (root / "media").string() + "/", plain, '/'));
        // The binary cache of compiled effects lands under this second root, where BM_EffectStart
        // deletes it.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("pmedia:/", (root / "pmedia").string() + "/", plain, '/'));
        IDirect3DDevice9* device = renderer->getDevice();
        // About 0.02 across in clip space, which is 2.56 pixels on a 256-pixel target. With so
        // little to fill, the time goes into the writes and the draw calls.
        const float tri[3][3] = {{-0.01f, -0.01f, 0.5f}, {0.0f, 0.01f, 0.5f}, {0.01f, -0.01f, 0.5f}};
        if (FAILED(device->CreateVertexBuffer(sizeof tri, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr)))
            return;
        void* bytes = nullptr;
        vb->Lock(0, 0, &bytes, 0);
        std::memcpy(bytes, tri, sizeof tri);
        vb->Unlock();
        // One three-float position at offset 0, which makes the 12-byte stride that bind passes.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        if (FAILED(device->CreateVertexDeclaration(elements, &decl))) return;
        static const uint32_t white[16] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                           0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                           0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        TextureDesc::Level level;
        // Four texels of four bytes make a row of 16 bytes, and the four rows fill the 64 bytes of
        // the array.
        level.row_pitch = 16;
        level.data = white;
        level.size = sizeof white;
        texture = renderer->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D,
                                          4, 4, &level, 1, "white", false);
        ready = texture.get() != nullptr;
    }
    ~Fixture() {
        // The texture, buffer and declaration belong to the renderer's device, so they are let go
        // before the renderer is deleted.
        texture = nullptr;
        if (vb) vb->Release();
        if (decl) decl->Release();
        delete renderer;
        // The engine exists only if initialize succeeded, hence the check.
        if (IOEngine::getInstance()) IOEngine::deleteInstance();
        std::error_code ec;
        // The overload with an error code keeps a failed clean-up from throwing out of the
        // destructor.
        std::filesystem::remove_all(root, ec);
    }
    void bind() {
        IDirect3DDevice9* device = renderer->getDevice();
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, vb, 0, 12);
    }
    // Takes the buffer and declaration off the device after the draws, so that the device does not
    // keep them bound between frames.
    void unbind() {
        IDirect3DDevice9* device = renderer->getDevice();
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetVertexDeclaration(nullptr);
    }
};

// Each draw writes two variables and a texture through the shader and commits.
void BM_ShaderCommitPerDraw(benchmark::State& state) {
    Fixture f;
    if (!f.ready) {
        state.SkipWithError("no renderer");
        return;
    }
    ref_ptr<Shader> shader = f.renderer->createShader("media:/bench.hlsl_fx", "Draw");
    // Compiled before the loop, so the timing covers only the work per draw.
    if (!shader || !shader->compile()) {
        state.SkipWithError("the effect did not compile");
        return;
    }
    auto* tint = shader->createVariable<Point4D>("Tint", Point4D{1, 1, 1, 1});
    auto* offset = shader->createVariable<Point2D>("Offset", Point2D(0, 0));
    ShaderTextureStage* stage = shader->getTextureStage("tex0");
    // Converted once to the base type that setTexture takes, which keeps the conversion out of the
    // loop.
    ref_ptr<Texture> texture(f.texture.get());
    for (auto _ : state) {
        f.renderer->beginScene();
        f.bind();
        shader->begin(true, 0);
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            // Alternates between 0 and 1, so the value differs from the previous draw's and has to
            // be uploaded again.
            tint->set(Point4D{static_cast<float>(i & 1), 1, 1, 1});
            // Moves through -0.5 to 0.49 in steps of 0.01 and then wraps: i = 150 gives 50 * 0.01
            // - 0.5 = 0.
            offset->set(Point2D(static_cast<float>(i % 100) * 0.01f - 0.5f, 0));
            stage->setTexture(texture);
            // Values set within an open pass reach the device at a commit, so this has to come
            // after the writes and before the draw.
            shader->commitChanges();
            f.renderer->getDevice()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        }
        shader->end();
        f.unbind();
        f.renderer->endScene(true);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
    // 1 when the run used the GL device, 0 otherwise, so the result shows which device it
    // measured.
    state.counters["device"] =
        platform::d3d9::deviceKind(f.renderer->getDevice()) == platform::d3d9::DeviceKind::Gl ? 1 : 0;
}

// The same writes, texture and draws straight through the effect, without the shader layer.
void BM_EffectCommitPerDraw(benchmark::State& state) {
    Fixture f;
    if (!f.ready) {
        state.SkipWithError("no renderer");
        return;
    }
    // The cast relies on this renderer handing out a ShaderAccessXBox; it is needed to get at the
    // bare effect.
    auto* access = static_cast<ShaderAccessXBox*>(f.renderer->getShaderAccess());
    ID3DXEffect* effect = access->compileEffect("media:/bench.hlsl_fx", {});
    if (!effect) {
        state.SkipWithError("the effect did not compile");
        return;
    }
    // The handles are looked up once, which leaves no search by name inside the loop.
    D3DXHANDLE tint = effect->GetParameterByName(nullptr, "Tint");
    D3DXHANDLE offset = effect->GetParameterByName(nullptr, "Offset");
    D3DXHANDLE tex = effect->GetParameterByName(nullptr, "tex0");
    // The texture's id is the device pointer held as an integer.
    auto* deviceTexture = reinterpret_cast<IDirect3DBaseTexture9*>(f.texture->getID());
    // Begin works on the current technique, so it is set beforehand.
    effect->SetTechnique(effect->GetTechniqueByName("Draw"));
    for (auto _ : state) {
        f.renderer->beginScene();
        f.bind();
        UINT passes = 0;
        // With flags of 0 the effect saves the device state here and restores it at End, so that
        // cost is part of each frame.
        effect->Begin(&passes, 0);
        effect->BeginPass(0);
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            const D3DXVECTOR4 t{static_cast<float>(i & 1), 1, 1, 1};
            const float o[2] = {static_cast<float>(i % 100) * 0.01f - 0.5f, 0};
            effect->SetVector(tint, &t);
            effect->SetFloatArray(offset, o, 2);
            effect->SetTexture(tex, deviceTexture);
            effect->CommitChanges();
            f.renderer->getDevice()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        }
        // The pass has to be closed before the effect itself.
        effect->EndPass();
        effect->End();
        f.unbind();
        f.renderer->endScene(true);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}

// The same uploads and draws from a program of its own: one EGL context, one
// program whose two uniforms and texture are set before every draw, one
// vertex array, a framebuffer of the renderer's size; a frame ends with a
// flush, as the headless device's present does.
class PlainGlCommit {
public:
    PlainGlCommit() {
        // Each early return leaves ok_ false, which the benchmark reads as a reason to skip.
        if (!context_.current()) return;
        const char* vs = R"(#version 330 core
layout(location = 0) in vec3 p;
uniform vec2 Offset;
void main() { gl_Position = vec4(p.xy + Offset, p.z, 1.0); }
)";
        const char* fs = R"(#version 330 core
uniform vec4 Tint;
uniform sampler2D tex0Sampler;
out vec4 c;
void main() { c = Tint * texture(tex0Sampler, vec2(0.5)); }
)";
        program_ = linkPlainGlProgram(vs, fs);
        if (!program_) return;
        tint_ = glGetUniformLocation(program_, "Tint");
        offset_ = glGetUniformLocation(program_, "Offset");
        sampler_ = glGetUniformLocation(program_, "tex0Sampler");
        const float tri[3][3] = {{-0.01f, -0.01f, 0.5f}, {0.0f, 0.01f, 0.5f}, {0.01f, -0.01f, 0.5f}};
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
        // Attribute 0 is the location named in the vertex shader, and 12 bytes are its three
        // floats.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glEnableVertexAttribArray(0);
        const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, white.data());
        // The default minifying filter expects mipmaps. With only level 0 uploaded the texture
        // would be incomplete and would not sample as white.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        // The same 256 by 256 that the fixture gives the renderer, so both sides fill equally many
        // pixels.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        glViewport(0, 0, 256, 256);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(program_);
        // Sets a uniform of the program in use, so it has to follow glUseProgram. The program,
        // vertex array and framebuffer stay bound from here on, and frame relies on that.
        glUniform1i(sampler_, 0);
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // Without a context no GL object was made and no GL call may be issued. After a failed link
    // the names are still 0, which the delete calls ignore.
    ~PlainGlCommit() {
        if (!context_.current()) return;
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &texture_);
        glDeleteTextures(1, &target_);
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }
    bool ok() const { return ok_; }
    void frame() {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            // The same values as in the other two loops, so the three differ only in the path the
            // calls take.
            glUniform4f(tint_, static_cast<float>(i & 1), 1, 1, 1);
            glUniform2f(offset_, static_cast<float>(i % 100) * 0.01f - 0.5f, 0);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        // Submits the commands without waiting for the GPU to finish them.
        glFlush();
    }

private:
    // A member, so it is set up before the constructor's body issues GL calls and torn down only
    // after the destructor's body has deleted the objects.
    PlainGlContext context_;
    GLuint program_ = 0, vao_ = 0, buffer_ = 0, texture_ = 0, target_ = 0, fbo_ = 0;
    // GL gives -1 for a uniform it cannot find and ignores writes to it.
    GLint tint_ = -1, offset_ = -1, sampler_ = -1;
    bool ok_ = false;
};

void BM_PlainGlCommitPerDraw(benchmark::State& state) {
    PlainGlCommit gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) gl.frame();
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}

// An effect's start: from the binary cache written by the first start, or compiled from its source.
void BM_EffectStart(benchmark::State& state) {
    Fixture f;
    if (!f.ready) {
        state.SkipWithError("no renderer");
        return;
    }
    const bool fromCache = state.range(0) != 0;
    {
        // Writes the cache before timing starts. The inner scope destroys this backend, so later
        // ones must find the result on disk and not in its memory.
        ShaderBackendHLFX first(f.renderer);
        first.compileFXFile("media:/bench.hlsl_fx", {});
    }
    for (auto _ : state) {
        // Each compile writes the cache again, so it is deleted before each iteration, with the
        // clock stopped to leave the deletion out of the result.
        if (!fromCache) {
            state.PauseTiming();
            std::filesystem::remove_all(f.root / "pmedia" / "shader_binaries");
            state.ResumeTiming();
        }
        // A new backend for each iteration, so an effect held by the previous one cannot answer.
        // Making and destroying it is part of the measured time.
        ShaderBackendHLFX cache(f.renderer);
        benchmark::DoNotOptimize(cache.compileFXFile("media:/bench.hlsl_fx", {}));
    }
    state.SetLabel(fromCache ? "from the cache" : "compiled");
}

BENCHMARK(BM_ShaderCommitPerDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectCommitPerDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGlCommitPerDraw)->Unit(benchmark::kMillisecond);
// Argument 1 starts from the cache and 0 compiles. Each run has its own fixture and directory, so
// their order does not affect the results.
BENCHMARK(BM_EffectStart)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
