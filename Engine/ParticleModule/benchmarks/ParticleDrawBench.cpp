// What drawing a full ring of smoke costs on the GL device: the engine's
// particle quads (9,999 of them, filled by the engine from a smoke system)
// queued by the engine and drawn through the particle technique, blended over
// a 1280 x 720 target, against a plain GL program drawing the same vertices
// (the same 44-byte records, corners turned to the camera in view space, the
// same atlas, blended the same way) into a target of the same size. Each
// frame is finished on the GPU before the next; the rates are of wall time,
// since the GL driver draws on threads of its own. Goal: the engine at 0.7
// times the plain draw's rate or better. With TARVISK_BENCH_FRAMES_DIR set,
// each side's last frame is written there as a PNG.
#include <benchmark/benchmark.h>

#include <d3d9.h>
#include <d3d9_platform.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BenchSupport/PlainGl.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/environment/Environment.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"
#include "Graphics/gfx/techniques/particles/ParticleTextures.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/ParticleSystemInstance.h"
#include "d3dximage/PngPicture.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Both benchmarks must draw exactly this many. It makes 4 * 9,999 = 39,996 vertices and, on the
// plain side, 59,994 indices.
constexpr int kParticles = ParticleSystemEngine::kRingSize - 1;
constexpr float kStepMs = 16.0f;
constexpr float kFovY = 60.0f;
constexpr float kNear = 0.5f;
constexpr float kFar = 200.0f;
// The camera looks along +z, so a cloud around the origin lies about 30 units ahead, well between
// the near and far planes.
const Point3D kEye(0.0f, 4.0f, -30.0f);
constexpr const char* kAtlas = "particles/particles_atlas.png";

std::string sourceRoot() { return TARVISK_SOURCE_DIR; }

// The folder the frames go to; empty when they are not kept.
std::string framesFolder() {
    const char* folder = std::getenv("TARVISK_BENCH_FRAMES_DIR");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    return folder ? folder : "";
}

// A cloud of still smoke puffs in front of the camera, every one drawn.
ref_ptr<ParticleSystemType> smoke() {
    ref_ptr<ParticleSystemType> s(new ParticleSystemType());
    s->Name = "smoke";
    s->EmitterType_ = ParticleSystemType::ET_BOX;
    s->EmitterDimensions = Point3D(30.0f, 16.0f, 10.0f);
    // Bounds far wider than the emitter box, and below a huge cull distance, so that no puff is
    // dropped: both benchmarks count on the full number.
    s->EmitterBounds = Point3D(1000, 1000, 1000);
    s->NumParticles = kParticles;
    // So long a life that the single 16 ms step ages no puff out.
    s->LifeMin = s->LifeMax = 100000000;
    s->CullDistance = 1.0e6f;
    s->TextureAnimationColStart = s->TextureAnimationColEnd = 0;
    // Speeds, wind, noise and vortex at zero hold the puffs still. The rate is zero as well, so
    // particles come only from the burst the caller triggers.
    for (int32_t c :
         {ParticleSystemType::DirectionSpeedCurve, ParticleSystemType::UpSpeedCurve, ParticleSystemType::WindCurve,
          ParticleSystemType::NoiseAmplitudeCurve, ParticleSystemType::VortexCurve, ParticleSystemType::RateCurve}) {
        s->curve(c).setRange(0.0f, 0.0f);
    }
    // Equal ends give all puffs one size and one opacity, so the amount of blending does not vary
    // with random picks.
    s->curve(ParticleSystemType::SizeCurve).setRange(0.6f, 0.6f);
    s->curve(ParticleSystemType::AlphaCurve).setRange(0.5f, 0.5f);
    return s;
}

// Moves the world by the negated eye position without turning it. The translation sits in elements
// 12 to 14, so a point at the origin comes out at (0, -4, 30).
matrix_t view() {
    matrix_t v;
    v.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -kEye.x, -kEye.y, -kEye.z, 1);
    return v;
}

// The IO engine over the shipped shaders and media, with a shader cache folder of its own.
struct Media {
    Media() {
        char pattern[] = "/tmp/particle_draw_benchXXXXXX";
        // mkdtemp rewrites the pattern in place and returns null on failure, in which case the
        // folder name stays empty.
        if (mkdtemp(pattern)) folder = pattern;
        IOEngine::createInstance();
        // The interface is given the engine's address, so the engine has to be created first.
        plain = new DefaultIOInterface(IOEngine::getInstance(), 3);
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("korvanemedia:/", sourceRoot() + "/Korvane/media/", plain, '/'));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", folder + "/", plain, '/'));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, sourceRoot() + "/Tarvisk/media/", plain, '/'));
    }
    // The IO engine goes before the cache folder it maps. The check for an empty name keeps
    // remove_all from running when no folder was made, and the error code keeps the destructor
    // from throwing.
    ~Media() {
        IOEngine::deleteInstance();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    ref_ptr<IODirectInterface> plain;
};

// The engine's vertices of the smoke, filled once without a renderer.
std::vector<ParticleVertex> engineVertices() {
    // The global engine pointer is set aside while a local engine lives and put back once that
    // engine is destroyed, so the caller finds the state it left.
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    ParticleSystemEngine::instance_ = nullptr;
    std::vector<ParticleVertex> out;
    {
        ParticleSystemEngine engine;
        engine.Init();
        AbstractParticleUpdaterOld::camera_position_ = kEye;
        ref_ptr<ParticleSystemInstance> system(new ParticleSystemInstance(smoke(), nullptr, matrix_t()));
        // The burst asks for all particles at once, the system's own move comes next, and the
        // engine's move after it fills the vertices read below.
        system->triggerBurst(kParticles);
        system->frameMove(kStepMs, false, true, true);
        engine.frameMoveLegacyParticles(kStepMs);
        const int n = engine.getNumRenderedParticles();
        // Four vertices a particle. They are copied because the shared array belongs to the
        // engine, which ends with this block.
        out.assign(engine.getSharedVertices(), engine.getSharedVertices() + 4 * n);
        system = ref_ptr<ParticleSystemInstance>();
    }
    ParticleSystemEngine::instance_ = previous;
    return out;
}

// Times queueing and drawing only. The particles are moved once before the loop, and every frame
// then draws the same puffs. Setup and teardown are nested so that the engine goes first, then the
// effects, the resources and, last, the renderer with its device.
void BM_SmokeDrawnThroughTheParticleTechnique(benchmark::State& state) {
    Media media;
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    ParticleSystemEngine::instance_ = nullptr;
    {
        // The device kind is read while the renderer starts, so it is set just before and cleared
        // straight after, and later devices are not affected.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        RendererXBox renderer;
        const bool started = renderer.initialize(kWidth, kHeight, nullptr, false, 1024,
                                                 AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false, false);
        platform::d3d9::clearDeviceKind();
        IDirect3DQuery9* done = nullptr;
        if (started) renderer.getDevice()->CreateQuery(D3DQUERYTYPE_EVENT, &done);
        // A renderer may have started on another kind of device. Its times would say nothing about
        // GL, so the benchmark is skipped instead.
        if (!started || !done || platform::d3d9::deviceKind(renderer.getDevice()) != platform::d3d9::DeviceKind::Gl) {
            state.SkipWithError("no GL device");
        } else {
            ResourceEngine::setImportTexturesEnabled(true);
            auto resources = std::make_unique<ResourceEngine>();
            resources->addLoader(new ImageLoaderDX());
            auto environment = std::make_unique<Environment>();
            environment->setOverwriteParticleColors(true);
            environment->setOverwriteParticleAmbientColor(Point3D(0.5f, 0.5f, 0.5f));
            environment->setOverwriteParticleDiffuseColor(Point3D(0.5f, 0.5f, 0.5f));
            gfx::Register(new Particle2DEffect());
            gfx::Init();
            {
                // In a block of its own, so the engine and its system are gone before the effects
                // are shut down.
                ParticleSystemEngine engine;
                engine.Init();
                AbstractParticleUpdaterOld::camera_position_ = kEye;
                ref_ptr<ParticleSystemInstance> system(new ParticleSystemInstance(smoke(), nullptr, matrix_t()));
                system->triggerBurst(kParticles);
                system->frameMove(kStepMs, false, true, true);
                engine.frameMoveLegacyParticles(kStepMs);
                // One complete frame, from resetting the view to the GPU having finished. Waiting
                // inside the frame keeps work from piling up and being charged to a later one.
                auto frame = [&]() {
                    renderer.resetView();
                    renderer.setViewMatrix(view());
                    renderer.setPerspective(kFovY, static_cast<float>(kWidth) / kHeight, kNear, kFar);
                    renderer.beginScene();
                    // The colour is ARGB: 1A, 1E, 28 are about 0.10, 0.12, 0.16, the same
                    // background the plain program clears to.
                    renderer.getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF1A1E28u, 1.0f, 0);
                    engine.createRenderCommands();
                    // Plays just the range of stages the particles are drawn in.
                    gfx::ExecuteDrawCommands(TS_GLOW_PARTICLE_STAGE, TS_REFRACTIVE_PARTICLE_STAGE, false);
                    renderer.endScene(false);
                    // An event query is reached once all commands before it are done. GetData
                    // returns S_FALSE until then, and the flush flag makes sure the commands are
                    // really sent, without which the loop could wait forever.
                    done->Issue(D3DISSUE_END);
                    BOOL finished = FALSE;
                    while (done->GetData(&finished, sizeof finished, D3DGETDATA_FLUSH) == S_FALSE)
                        std::this_thread::yield();
                };
                frame();  // compiles the technique's program and uploads the atlas
                for (auto _ : state) frame();
                // Checked after the loop: with fewer particles the rate would look better than it
                // is, so the result is marked as an error.
                if (engine.getNumRenderedParticles() != kParticles) state.SkipWithError("not every particle was drawn");
                IDirect3DSurface9* back = nullptr;
                if (!framesFolder().empty() &&
                    renderer.getDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK && back) {
                    // Reads the back buffer pixel by pixel, which is slow but lies outside the
                    // timed loop.
                    std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
                    for (int y = 0; y < kHeight; ++y) {
                        for (int x = 0; x < kWidth; ++x) {
                            const DWORD c =
                                platform::d3d9::surfacePixel(back, static_cast<UINT>(x), static_cast<UINT>(y));
                            unsigned char* o = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
                            // Reorders ARGB into the RGBA bytes the PNG writer expects: 0xFF1A1E28
                            // becomes 1A 1E 28 FF. Alpha is forced to 255 so the picture is
                            // opaque.
                            o[0] = (c >> 16) & 0xFF, o[1] = (c >> 8) & 0xFF, o[2] = c & 0xFF, o[3] = 255;
                        }
                    }
                    // GetBackBuffer added a reference; one still held would keep the surface alive
                    // past its renderer.
                    back->Release();
                    stbi_write_png((framesFolder() + "/particle_draw_engine.png").c_str(), kWidth, kHeight, 4,
                                   rgba.data(), kWidth * 4);
                }
                // Counts particles, not frames, as the plain benchmark does, so the two rates can
                // be divided directly.
                state.SetItemsProcessed(state.iterations() * kParticles);
                // Lets the system go while the engine it worked with still exists.
                system = ref_ptr<ParticleSystemInstance>();
            }
            // The effects are shut down while the resources, the environment and the device are
            // still there.
            gfx::Shutdown();
            particle_textures::forgetFailures();
            resources.reset();
            environment.reset();
        }
        // The query belongs to the device, so it is released before the renderer goes out of
        // scope.
        if (done) done->Release();
    }
    ParticleSystemEngine::instance_ = previous;
}
BENCHMARK(BM_SmokeDrawnThroughTheParticleTechnique)->Unit(benchmark::kMillisecond)->UseRealTime();

// The corner offset is added after the view transform, so a quad faces the camera however the view
// is turned. Locations 0 to 3 must match the order of the attribute arrays set up below.
constexpr const char* kPlainVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 corner;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 colour;
uniform mat4 view_matrix;
uniform mat4 projection;
out vec2 texcoord;
out vec4 tint;
void main() {
    vec4 eye = view_matrix * vec4(position, 1.0);
    eye.xy += corner;
    gl_Position = projection * eye;
    texcoord = uv;
    tint = colour;
}
)";
constexpr const char* kPlainFragment = R"(#version 330 core
in vec2 texcoord;
in vec4 tint;
uniform sampler2D atlas;
out vec4 colour;
void main() { colour = texture(atlas, texcoord) * tint; }
)";

// The yardstick: the same vertices with as little around them as GL allows. Everything that can be
// prepared is done before the loop, so a frame is a clear, an upload, one draw and a wait.
void BM_SmokeDrawnByAPlainGlProgram(benchmark::State& state) {
    const std::vector<ParticleVertex> vertices = engineVertices();
    const int quads = static_cast<int>(vertices.size() / 4);
    PlainGlContext context;
    const d3dximage::PngPicture picture = d3dximage::readPng(sourceRoot() + "/Tarvisk/media/" + kAtlas, 4);
    const int w = picture.width, h = picture.height;
    const GLuint program = context.current() ? linkPlainGlProgram(kPlainVertex, kPlainFragment) : 0;
    // Checked before any buffer or texture is made. A different number of quads would make the
    // comparison with the engine unfair.
    if (!program || picture.empty() || quads != kParticles) {
        state.SkipWithError("no plain GL program, atlas or vertices");
        return;
    }
    GLuint target = 0, atlas = 0, buffer = 0, indices = 0, layout = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLuint framebuffer = plainGlFramebuffer({target});
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    // The minifying filter below reads mip levels; without them the texture would be incomplete
    // and sample as black.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenVertexArrays(1, &layout);
    glBindVertexArray(layout);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Reserves the storage only; the vertices themselves are sent anew in every frame.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ParticleVertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    const GLsizei stride = sizeof(ParticleVertex);
    // Byte offsets into one vertex, in the order of the shader's locations. The sizes below add up
    // to 11 floats, which is the 44-byte record.
    const size_t offsets[4] = {offsetof(ParticleVertex, position), offsetof(ParticleVertex, corner),
                               offsetof(ParticleVertex, uv), offsetof(ParticleVertex, color)};
    const GLint sizes[4] = {3, 2, 2, 4};
    for (GLuint a = 0; a < 4; ++a) {
        glEnableVertexAttribArray(a);
        // With a buffer bound, the pointer argument is read as an offset into that buffer, hence
        // the cast.
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsets[a]));
    }
    std::vector<GLuint> order;
    order.reserve(static_cast<size_t>(quads) * 6);
    for (GLuint q = 0; q < static_cast<GLuint>(quads); ++q) {
        // Two triangles a quad sharing the edge from corner 0 to corner 2; quad 1, for example,
        // gives 4, 5, 6, 4, 6, 7.
        for (GLuint k : {0u, 1u, 2u, 0u, 2u, 3u}) order.push_back(4 * q + k);
    }
    glGenBuffers(1, &indices);
    // The vertex array object remembers this binding, so it must still be bound here; the draw
    // then needs no further setup.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(order.size() * sizeof(GLuint)), order.data(),
                 GL_STATIC_DRAW);
    // The renderer's view and projection, as column-major GL matrices of the same maps.
    const matrix_t v = view();
    // The field of view is vertical: f = 1 / tan(30 degrees), about 1.73, and dividing by the
    // aspect of 16:9 gives about 0.97 for x.
    const float f = 1.0f / std::tan(kFovY * 0.5f * 3.14159265f / 180.0f);
    const float aspect = static_cast<float>(kWidth) / kHeight;
    // The 1 in the third column makes w equal to the view depth, with +z ahead. Depth 0.5 then
    // maps to -0.5 / 0.5 = -1 and depth 200 to 200 / 200 = 1, the range GL clips to.
    const float projection[16] = {f / aspect,
                                  0,
                                  0,
                                  0,
                                  0,
                                  f,
                                  0,
                                  0,
                                  0,
                                  0,
                                  (kFar + kNear) / (kFar - kNear),
                                  1,
                                  0,
                                  0,
                                  -2.0f * kFar * kNear / (kFar - kNear),
                                  0};
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "view_matrix"), 1, GL_FALSE, v.m);
    glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, projection);
    glUniform1i(glGetUniformLocation(program, "atlas"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Without a depth test the quads blend in index order, and none hides another.
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    // Relies on the program, buffers, texture and framebuffer bound above; nothing in the loop may
    // change them.
    auto frame = [&]() {
        glClearColor(0.1f, 0.12f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The engine uploads its filled vertices every frame; so does the plain draw.
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(ParticleVertex)),
                        vertices.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(order.size()), GL_UNSIGNED_INT, nullptr);
        // Waits for the GPU, as the event query does on the engine's side.
        glFinish();
    };
    // An untimed first frame, so one-time driver work stays out of the measurement on this side
    // too.
    frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(state.iterations() * quads);
    if (!framesFolder().empty()) {
        std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // glReadPixels starts at the bottom row and a PNG at the top. The flip is a global setting
        // of the library, so it is switched off again for later writers.
        stbi_flip_vertically_on_write(1);
        stbi_write_png((framesFolder() + "/particle_draw_plain.png").c_str(), kWidth, kHeight, 4, rgba.data(),
                       kWidth * 4);
        stbi_flip_vertically_on_write(0);
    }
    // Goes back to the default framebuffer before the one in use is deleted along with its
    // texture.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &indices);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &layout);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &atlas);
    glDeleteTextures(1, &target);
    glDeleteProgram(program);
}
BENCHMARK(BM_SmokeDrawnByAPlainGlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
