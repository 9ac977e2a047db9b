// The GL device against the software device on a 1280x720 scene, and its
// small-draw throughput against a plain GL program issuing the same draws.
#include <benchmark/benchmark.h>

#include "BenchSupport/PlainGl.h"
#include <d3d9.h>
#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <epoxy/gl.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace d3d = platform::d3d9;

namespace {

constexpr UINT kGlDeviceWidth = 1280;
constexpr UINT kGlDeviceHeight = 720;
constexpr int kTriangles = 10000;
constexpr int kSceneDraws = 10;
constexpr int kBlendPasses = 4;
constexpr int kSmallDraws = 1000;

struct Vertex {
    float x, y, z;
    DWORD color;
    float u, v;
};

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::vector<Vertex> sceneTriangles() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-1.f, 1.f), size(-0.06f, 0.06f), depth(0.1f, 0.9f);
    std::vector<Vertex> vertices;
    for (int i = 0; i < kTriangles; ++i) {
        const float cx = position(random), cy = position(random), z = depth(random);
        const DWORD color = 0xFF000000u | (random() & 0xFFFFFFu);
        vertices.push_back({cx + size(random), cy + size(random), z, color, 0.f, 0.f});
        vertices.push_back({cx + size(random), cy + size(random), z, color, 1.f, 0.f});
        vertices.push_back({cx + size(random), cy + size(random), z, color, 0.f, 1.f});
    }
    // The full-screen quad of the blended passes, as two triangles.
    const DWORD veil = 0x40FFFFFFu;
    for (const Vertex& v : {Vertex{-1, 1, 0, veil, 0, 0}, Vertex{1, 1, 0, veil, 1, 0}, Vertex{-1, -1, 0, veil, 0, 1},
                            Vertex{-1, -1, 0, veil, 0, 1}, Vertex{1, 1, 0, veil, 1, 0}, Vertex{1, -1, 0, veil, 1, 1}}) {
        vertices.push_back(v);
    }
    return vertices;
}

// A window, a device of one kind and the scene's resources.
class Scene {
public:
    explicit Scene(d3d::DeviceKind kind) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = plainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "GlDeviceBenchmark";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "GlDeviceBenchmark", "", WS_POPUP, 0, 0, kGlDeviceWidth, kGlDeviceHeight, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        d3d::setDeviceKind(kind);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kGlDeviceWidth;
        pp.BackBufferHeight = kGlDeviceHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window_;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_);
        d3d::clearDeviceKind();
        if (!device_) return;
        ok_ = d3d::deviceKind(device_) == kind;
        const std::vector<Vertex> vertices = sceneTriangles();
        const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        device_->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb_, nullptr);
        void* p = nullptr;
        vb_->Lock(0, 0, &p, 0);
        std::memcpy(p, vertices.data(), bytes);
        vb_->Unlock();
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        device_->CreateVertexDeclaration(elements, &decl_);
        device_->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr);
        D3DLOCKED_RECT locked{};
        texture_->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < 256; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < 256; ++x) row[x] = ((x ^ y) & 16) ? 0xFFFFFFFFu : 0xFF808080u;
        }
        texture_->UnlockRect(0);
        device_->CreateQuery(D3DQUERYTYPE_EVENT, &done_);
        // Every triangle its own three vertices, as the cars' meshes come: the indices count up.
        std::vector<uint16_t> order(static_cast<size_t>(kTriangles) * 3);
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
        const UINT indexBytes = static_cast<UINT>(order.size() * sizeof(uint16_t));
        device_->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib_, nullptr);
        if (ib_ && SUCCEEDED(ib_->Lock(0, 0, &p, 0))) {
            std::memcpy(p, order.data(), indexBytes);
            ib_->Unlock();
        }
    }
    ~Scene() {
        if (device_) {
            device_->SetStreamSource(0, nullptr, 0, 0);
            device_->SetTexture(0, nullptr);
            device_->SetVertexDeclaration(nullptr);
        }
        if (device_) device_->SetIndices(nullptr);
        for (IUnknown* object : std::initializer_list<IUnknown*>{done_, texture_, decl_, ib_, vb_, device_, d3d_}) {
            if (object) object->Release();
        }
        DestroyWindow(window_);
        UnregisterClassA("GlDeviceBenchmark", GetModuleHandleA(nullptr));
    }
    bool ok() const { return ok_; }
    IDirect3DDevice9* device() const { return device_; }

    void bind() {
        device_->SetVertexDeclaration(decl_);
        device_->SetStreamSource(0, vb_, 0, sizeof(Vertex));
        device_->SetTexture(0, texture_);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void frame() {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.f, 0);
        device_->BeginScene();
        bind();
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        const UINT perDraw = kTriangles / kSceneDraws;
        for (int i = 0; i < kSceneDraws; ++i) device_->DrawPrimitive(D3DPT_TRIANGLELIST, i * perDraw * 3, perDraw);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (int i = 0; i < kBlendPasses; ++i) device_->DrawPrimitive(D3DPT_TRIANGLELIST, kTriangles * 3, 2);
        device_->EndScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        finish();
    }
    // Many tiny quads: the cost of a draw call, not of its pixels.
    void smallDraws() {
        issueSmallDraws();
        finish();
    }
    void issueSmallDraws() {
        device_->BeginScene();
        bind();
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        for (int i = 0; i < kSmallDraws; ++i) device_->DrawPrimitive(D3DPT_TRIANGLELIST, (i % kTriangles) * 3, 1);
        device_->EndScene();
    }
    // The scene's triangles as indexed draws, off the screen so that the rasteriser has little to fill: the
    // cost of checking and sending the indices.
    void issueIndexedDraws() {
        device_->BeginScene();
        bind();
        device_->SetIndices(ib_);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        const D3DVIEWPORT9 corner{0, 0, 1, 1, 0.f, 1.f};
        device_->SetViewport(&corner);
        const UINT perDraw = kTriangles / kSceneDraws;
        for (int i = 0; i < kSceneDraws; ++i) {
            device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kTriangles * 3, i * perDraw * 3, perDraw);
        }
        const D3DVIEWPORT9 whole{0, 0, kGlDeviceWidth, kGlDeviceHeight, 0.f, 1.f};
        device_->SetViewport(&whole);
        device_->EndScene();
    }
    // Waits until the device has done the frame's work.
    void finish() {
        done_->Issue(D3DISSUE_END);
        BOOL done = FALSE;
        while (done_->GetData(&done, sizeof done, D3DGETDATA_FLUSH) == S_FALSE) std::this_thread::yield();
    }

private:
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DQuery9* done_ = nullptr;
    bool ok_ = false;
};

void sceneFrames(benchmark::State& state, d3d::DeviceKind kind) {
    Scene scene(kind);
    if (!scene.ok()) {
        state.SkipWithError("the device did not start");
        return;
    }
    // The driver builds its shaders at the first draws: one frame untimed, as for every benchmark here.
    scene.frame();
    for (auto _ : state) scene.frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SceneGlDevice(benchmark::State& state) { sceneFrames(state, d3d::DeviceKind::Gl); }
void BM_SceneReferenceDevice(benchmark::State& state) { sceneFrames(state, d3d::DeviceKind::Reference); }
BENCHMARK(BM_SceneGlDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneReferenceDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SmallDrawsGlDevice(benchmark::State& state) {
    Scene scene(d3d::DeviceKind::Gl);
    if (!scene.ok()) {
        state.SkipWithError("the GL device did not start");
        return;
    }
    scene.smallDraws();
    for (auto _ : state) scene.smallDraws();
    state.SetItemsProcessed(state.iterations() * kSmallDraws);
}
BENCHMARK(BM_SmallDrawsGlDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time the calling thread spends issuing a frame's draws, without waiting
// for the rasteriser: what the device layer adds shows here, apart from how
// the driver's worker threads are scheduled on a busy machine.
// The issuing thread's own processor time is reported beside it: on a loaded
// machine it moves far less with the scheduler than the elapsed time does.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Draws>
void timeIssue(benchmark::State& state, Draws& draws) {
    double issueCpu = 0.0;
    draws.smallDraws();
    for (auto _ : state) {
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        draws.issueSmallDraws();
        const auto end = std::chrono::steady_clock::now();
        issueCpu += threadSeconds() - cpuStart;
        draws.finish();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kSmallDraws);
    state.counters["issue_cpu_us"] = benchmark::Counter(issueCpu * 1e6 / static_cast<double>(state.iterations()));
}

void BM_SmallDrawIssueGlDevice(benchmark::State& state) {
    Scene scene(d3d::DeviceKind::Gl);
    if (!scene.ok()) {
        state.SkipWithError("the GL device did not start");
        return;
    }
    timeIssue(state, scene);
}
BENCHMARK(BM_SmallDrawIssueGlDevice)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The issuing thread's time for a frame of large indexed draws: the device's checks of the indices plus the
// driver's vertex work, which on the software rasteriser runs on that thread.
void BM_IndexedDrawIssueGlDevice(benchmark::State& state) {
    Scene scene(d3d::DeviceKind::Gl);
    if (!scene.ok()) {
        state.SkipWithError("the GL device did not start");
        return;
    }
    scene.issueIndexedDraws();
    scene.finish();
    double issueCpu = 0.0;
    for (auto _ : state) {
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        scene.issueIndexedDraws();
        const auto end = std::chrono::steady_clock::now();
        issueCpu += threadSeconds() - cpuStart;
        scene.finish();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles * 3);
    state.counters["issue_cpu_us"] = benchmark::Counter(issueCpu * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IndexedDrawIssueGlDevice)->Unit(benchmark::kMicrosecond)->UseManualTime();

// A whole state block captured and applied again, as the GUI's text batches keep the device's states around each
// line: the calling thread's time per apply.
void BM_StateBlockApplyGlDevice(benchmark::State& state) {
    Scene scene(d3d::DeviceKind::Gl);
    if (!scene.ok()) {
        state.SkipWithError("the GL device did not start");
        return;
    }
    IDirect3DStateBlock9* block = nullptr;
    if (FAILED(scene.device()->CreateStateBlock(D3DSBT_ALL, &block)) || !block) {
        state.SkipWithError("no state block");
        return;
    }
    for (auto _ : state) {
        block->Capture();
        block->Apply();
    }
    block->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateBlockApplyGlDevice)->Unit(benchmark::kMicrosecond);

// Draws of a program as effects make them, each after a few registers are written (an object's matrix and tint):
// the issuing thread's time per frame. The argument is how many registers each stage declares, as the effect's
// parameters take them or as the whole bank; the matrices are read by index, so the driver keeps every one.
// "driver_registers" is the length of the vertex stage's array as the driver holds it.
void BM_ConstantDrawIssueGlDevice(benchmark::State& state) {
    Scene scene(d3d::DeviceKind::Gl);
    if (!scene.ok()) {
        state.SkipWithError("the GL device did not start");
        return;
    }
    const int declared = static_cast<int>(state.range(0));
    constexpr int kMatrices = 4;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal added to a string here.
    std::string bank = "[";
    bank += std::to_string(declared);
    bank += "]";
    std::string vertex = "#version 330 core\nuniform vec4 vsConstF";
    vertex += bank;
    vertex += R"(;
layout(location = 0) in vec3 aPosition;
layout(location = 4) in vec4 aColor;
out vec4 vColor;
void main() {
    int m = int(vsConstF[)";
    vertex += std::to_string(kMatrices * 4);
    vertex += R"(].x) * 4;
    mat4 world = mat4(vsConstF[m], vsConstF[m + 1], vsConstF[m + 2], vsConstF[m + 3]);
    gl_Position = world * vec4(aPosition, 1.0);
    vColor = aColor;
}
)";
    std::string fragment = "#version 330 core\nuniform vec4 psConstF";
    fragment += bank;
    fragment += R"(;
in vec4 vColor;
out vec4 colour;
void main() { colour = vColor * psConstF[)";
    fragment += std::to_string(kMatrices * 4 + 1);
    fragment += R"(]; }
)";
    d3d::IDirect3DGlslProgram9* program = nullptr;
    std::string log;
    if (d3d::createGlslProgram(scene.device(), vertex.c_str(), fragment.c_str(), &program, &log) != D3D_OK ||
        d3d::buildGlslProgram(scene.device(), program, &log) != D3D_OK) {
        if (program) program->Release();
        state.SkipWithError(("the program did not build: " + log).c_str());
        return;
    }
    IDirect3DDevice9* device = scene.device();
    auto issue = [&] {
        device->BeginScene();
        scene.bind();
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d3d::setGlslProgram(device, program);
        // The whole bank once, as a pass begins; then each draw's own registers.
        std::vector<float> zeros(static_cast<size_t>(declared) * 4, 0.f);
        d3d::setShaderConstantF(device, false, 0, zeros.data(), static_cast<UINT>(declared));
        d3d::setShaderConstantF(device, true, 0, zeros.data(), static_cast<UINT>(declared));
        for (int i = 0; i < kSmallDraws; ++i) {
            const float s = 0.5f + 0.5f * static_cast<float>(i % 7) / 7.f;
            const float world[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            const float which[4] = {static_cast<float>(i % kMatrices), 0, 0, 0};
            const float tint[4] = {1.f, s, 1.f, 1.f};
            d3d::setShaderConstantF(device, false, static_cast<UINT>(i % kMatrices) * 4, world, 4);
            d3d::setShaderConstantF(device, false, kMatrices * 4, which, 1);
            d3d::setShaderConstantF(device, true, kMatrices * 4 + 1, tint, 1);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, (i % kTriangles) * 3, 1);
        }
        d3d::setGlslProgram(device, nullptr);
        device->EndScene();
    };
    issue();
    scene.finish();
    GLint kept = 0;
    {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        const char* name = "vsConstF";
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(static_cast<GLuint>(current), 1, &name, &index);
        if (index != GL_INVALID_INDEX)
            glGetActiveUniformsiv(static_cast<GLuint>(current), 1, &index, GL_UNIFORM_SIZE, &kept);
    }
    double issueCpu = 0.0;
    for (auto _ : state) {
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        issue();
        const auto end = std::chrono::steady_clock::now();
        issueCpu += threadSeconds() - cpuStart;
        scene.finish();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    program->Release();
    state.SetItemsProcessed(state.iterations() * kSmallDraws);
    state.counters["issue_cpu_us"] = benchmark::Counter(issueCpu * 1e6 / static_cast<double>(state.iterations()));
    state.counters["driver_registers"] = benchmark::Counter(static_cast<double>(kept));
}
BENCHMARK(BM_ConstantDrawIssueGlDevice)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The same draws from a program of its own: one EGL context, one program,
// one vertex array, one framebuffer of the same size.
class PlainGl {
public:
    PlainGl() {
        if (!context_.current()) return;
        const char* vs = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec4 aTexcoord;
out vec4 vColor;
out vec2 vTexcoord;
void main() { gl_Position = aPosition; vColor = aColor; vTexcoord = aTexcoord.xy; }
)";
        const char* fs = R"(#version 330 core
in vec4 vColor;
in vec2 vTexcoord;
uniform sampler2D sampler0;
out vec4 oColor;
void main() { oColor = vColor * texture(sampler0, vTexcoord); }
)";
        program_ = linkPlainGlProgram(vs, fs);
        const std::vector<Vertex> vertices = sceneTriangles();
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
        for (GLuint i : {0u, 4u, 6u}) glEnableVertexAttribArray(i);
        std::vector<uint32_t> texels(256 * 256);
        for (UINT y = 0; y < 256; ++y) {
            for (UINT x = 0; x < 256; ++x) texels[y * 256 + x] = ((x ^ y) & 16) ? 0xFFFFFFFFu : 0xFF808080u;
        }
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kGlDeviceWidth, kGlDeviceHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        glViewport(0, 0, kGlDeviceWidth, kGlDeviceHeight);
        glUseProgram(program_);
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~PlainGl() {
        if (!context_.current()) return;
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &texture_);
        glDeleteTextures(1, &target_);
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }
    bool ok() const { return ok_; }
    void smallDraws() {
        issueSmallDraws();
        finish();
    }
    void issueSmallDraws() {
        for (int i = 0; i < kSmallDraws; ++i) glDrawArrays(GL_TRIANGLES, (i % kTriangles) * 3, 3);
    }
    void finish() {
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) std::this_thread::yield();
        glDeleteSync(fence);
    }

private:
    PlainGlContext context_;
    GLuint program_ = 0, vao_ = 0, buffer_ = 0, texture_ = 0, target_ = 0, fbo_ = 0;
    bool ok_ = false;
};

void BM_SmallDrawsPlainGl(benchmark::State& state) {
    PlainGl gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    gl.smallDraws();
    for (auto _ : state) gl.smallDraws();
    state.SetItemsProcessed(state.iterations() * kSmallDraws);
}
BENCHMARK(BM_SmallDrawsPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallDrawIssuePlainGl(benchmark::State& state) {
    PlainGl gl;
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    timeIssue(state, gl);
}
BENCHMARK(BM_SmallDrawIssuePlainGl)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Issuing the two sides' frames in turns, each on a thread of its own where
// its context is current, so that whatever else the machine runs weighs on
// both alike: run seconds apart, the two benchmarks above can differ by more
// than the device layer's own cost. The time is the device's; "plain_us" is
// the plain program's for a frame and "speed" the plain time over the
// device's (1 is as fast).
template <class Draws>
class TurnTaker {
public:
    TurnTaker() : thread_([this] { serve(); }) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ready_; });
    }
    ~TurnTaker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    bool ok() const { return ok_; }
    // One frame issued and finished; answers the seconds its issue took.
    double turn() {
        std::unique_lock<std::mutex> lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !asked_; });
        return seconds_;
    }

private:
    void serve() {
        Draws draws;
        std::unique_lock<std::mutex> lock(mutex_);
        ok_ = draws.ok();
        // The driver builds its shaders at the first draws.
        if (ok_) draws.smallDraws();
        ready_ = true;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [&] { return asked_ || quit_; });
            if (quit_) return;
            const auto start = std::chrono::steady_clock::now();
            draws.issueSmallDraws();
            seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            draws.finish();
            asked_ = false;
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, ok_ = false, asked_ = false, quit_ = false;
    double seconds_ = 0.0;
    std::thread thread_;
};

struct GlScene : Scene {
    GlScene() : Scene(d3d::DeviceKind::Gl) {}
};

void BM_SmallDrawIssueInTurns(benchmark::State& state) {
    constexpr int kTurns = 40;
    TurnTaker<GlScene> device;
    TurnTaker<PlainGl> plain;
    if (!device.ok() || !plain.ok()) {
        state.SkipWithError("a side did not start");
        return;
    }
    for (auto _ : state) {
        double deviceSeconds = 0.0, plainSeconds = 0.0;
        for (int i = 0; i < kTurns; ++i) {
            deviceSeconds += device.turn();
            plainSeconds += plain.turn();
        }
        state.SetIterationTime(deviceSeconds / kTurns);
        state.counters["plain_us"] = plainSeconds * 1e6 / kTurns;
        state.counters["speed"] = plainSeconds / deviceSeconds;
    }
    state.SetItemsProcessed(state.iterations() * kSmallDraws);
}
BENCHMARK(BM_SmallDrawIssueInTurns)->Iterations(1)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
