// The GL device: the software device's bookkeeping and checks (it is one),
// with every resource mirrored in GL objects and every draw, clear, copy and
// present done by GL. CPU copies stay the truth for what the application
// writes; GL copies are the truth for what the device renders.
#pragma once

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "D3D9Internal.h"
#include "d3d9_gl.h"
#include "gl/GlContext.h"
#include "gl/GlFormats.h"

namespace platform {
namespace d3d9 {

class GlslProgramImpl;
class GlQueryImpl;

// One link of a program's stages and where its uniforms are. The stages are
// linked without the alpha test first, for the draws that have it off: a
// discard in a fragment stage keeps a rasteriser off its fast paths even when
// it never runs. The link with the test is made at the first draw that has it on.
struct GlslLink {
    GLuint name = 0;
    GLint locF[2] = {-1, -1}, locI[2] = {-1, -1}, locB[2] = {-1, -1};
    // The float registers each stage's program declares (and the driver keeps): writes past them are dropped.
    GLint countF[2] = {0, 0};
    // Whether register r of a stage sits at locF + r, so that a run of registers goes up alone; otherwise every
    // register up to the run's end goes with it.
    bool elementsF[2] = {false, false};
    GLint uTarget = -1, uRemapZ = -1;
    GLint uAlphaFunc = -1, uAlphaRef = -1;
};

class GlDevice : public DeviceImpl {
public:
    // Null, with the reason, when no GL context can be had for the window.
    static GlDevice* create(const AdapterConfig& config, bool ex, HWND focusWindow, DWORD behaviorFlags,
                            std::string* why);
    ~GlDevice() override;

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT PresentEx(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion,
                      DWORD flags) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override;
    HRESULT ResetEx(D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* fullscreenMode) override;
    HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;

    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;
    void forget(DeviceChild* child) override;
    void bufferUnlocked(DeviceChild* buffer, const LockRecord& lock) override;
    void surfaceUnlocked(SurfaceImpl* surface) override;
    void volumeUnlocked(VolumeImpl* volume) override;
    void surfaceRead(SurfaceImpl* surface) override;
    void rasterize(const DrawRecord& record) override;
    void suspendShading() override;
    void resumeShading() override;
    void drawLastPixels(const DrawRecord& record, GLsizei count);
    bool rastersFromRecord() const override { return false; }

    // Context ownership by thread (see d3d9_gl.h).
    bool acquireContext();
    void releaseContext();
    bool holdsContext() const;
    bool presentsToWindow() const;
    bool expandsBlockTextures() const { return expandBlocks_; }

    // Keeps the program's text; the driver sees it at the program's first draw (or buildProgram).
    HRESULT createProgram(const char* vertexSource, const char* fragmentSource, const char* name,
                          GlslProgramImpl** program, std::string* log);
    // Compiles and links a program not yet built and finds its uniforms. False, with the driver's text in `log`
    // and logged once under the program's name, when the driver refuses it: it stays refused and draws nothing.
    bool buildProgram(GlslProgramImpl* program, std::string* log);
    // Which of a built program's links draws with the alpha test function
    // given (D3DCMP_ALWAYS while the test is off), making the tested link if
    // it is wanted for the first time; -1 when the driver refused that link.
    int linkFor(GlslProgramImpl* program, int alphaFunc);
    // Programs compiled and linked since the device was made (the built-in ones not counted).
    int programBuilds() const { return programBuilds_; }
    // Draws that found nothing changed since the last one and went straight to the driver.
    size_t repeatedDraws() const { return repeatedDraws_; }
    bool ownsProgram(GlslProgramImpl* program) const { return programs_.count(program) != 0; }
    // With `carryRegisters` the program takes the register files of the one it
    // replaces, as another build of the same stages does.
    HRESULT setProgram(GlslProgramImpl* program, bool carryRegisters = false);
    HRESULT setConstants(bool pixel, int kind, UINT start, const void* data, UINT count);
    // Forgets a program; its GL name is deleted on the context's thread.
    void programReleased(GlslProgramImpl* program);
    // Queues a program's links for deletion on the context's thread.
    void forgetLinks(GlslProgramImpl* program);
    // Finds a new link's uniforms and points its samplers at their stages.
    void locate(GlslLink& link);

    // For queries: whether GL may be called now (see glReady), and their
    // GL objects, deleted on the context's thread.
    bool glCall(const char* what) { return glReady(what) && !checkGlLost(what); }
    void queryCreated(GlQueryImpl* query) { queries_.insert(query); }
    void queryReleased(GlQueryImpl* query, GLuint name, GLsync fence);

    // Tests: the next draw binds every texture, sampler and state afresh.
    void forgetBindings() { invalidateCaches(); }
    // Tests: make the next GL draw find the context lost.
    void simulateContextLoss() { contextLost_ = true; }
    bool contextLost() const { return contextLost_; }
    size_t queuedDeletions() const {
        return deadTextures_.size() + deadBuffers_.size() + deadFramebuffers_.size() + deadPrograms_.size() +
               deadQueries_.size() + deadFences_.size();
    }

private:
    GlDevice(const AdapterConfig& config, bool ex, HWND focusWindow, DWORD behaviorFlags);
    bool start(std::string* why);

    // Whether GL may be called on this thread now: the holder's thread, or
    // any thread while no one holds the context. Logs a refusal once per
    // `what` and thread.
    bool glReady(const char* what);
    void deleteQueued();

    struct TextureMirror {
        GLuint name = 0;
        GLenum target = GL_TEXTURE_2D;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        GLsizei samples = 0;
        bool cpuNewer = true;
        // The levels sampling may read: all of them, unless one is being drawn into.
        GLint levels = 1, baseLevel = 0, maxLevel = 0;
        // The 2D texture whose levels a draw may write while sampling it; null for other kinds.
        const TextureImpl* chain = nullptr;
    };
    struct BufferMirror {
        GLuint name = 0;
        size_t size = 0;
        bool dirty = true;
    };
    // Where a surface lives in GL: a texture (its own or its container's),
    // the face target and the level.
    struct SurfacePlace {
        const void* owner = nullptr;
        GLuint texture = 0;
        GLenum target = GL_TEXTURE_2D;
        GLint level = 0;
    };

    TextureMirror* textureFor(const void* owner);
    bool uploadTexture(const void* owner, TextureMirror& mirror);
    void clearDepthTexture(GLenum target, GLuint texture, GLint level, const SurfaceImpl& surface);
    void clearColourTexture(GLenum target, GLuint texture, GLint level);
    bool placeSurface(SurfaceImpl* surface, SurfacePlace* place);
    // The buffer's mirror, made empty if it has none.
    BufferMirror& mirrorOf(DeviceChild* buffer);
    // Forgets every buffer's mirror (their GL names are the caller's to delete).
    void dropBufferMirrors();
    // The buffer's mirror, made or brought up to date, bound to `binding`.
    BufferMirror& bufferFor(DeviceChild* buffer, const BufferBytes& bytes, GLenum binding);
    GLuint framebufferFor(SurfaceImpl* const* colors, int colorCount, SurfaceImpl* depth);
    bool bindTargets(bool withDepth);
    void markRendered();
    void readBack(SurfaceImpl* surface);
    void applyStates();
    void applySamplers(int stages);
    // Whether the first `stages` units already hold what the bound textures and sampler states ask for, on the
    // same targets: then a draw resolves nothing.
    bool samplersUnchanged(int stages);
    // The comparison itself, unit by unit.
    bool unitsMatch(int stages) const;
    // Keeps a sampled texture from reading a level the draw writes: its base
    // and maximum level are narrowed to the levels beside it, and widened
    // again once no level of it is a target.
    void excludeRenderedLevels(int stage, TextureMirror& mirror);
    bool setupVertexArray(UINT baseVertex, bool* pretransformed, bool* hasColor, bool* hasTexcoord);
    void uploadConstants(GlslProgramImpl& program, const GlslLink& link);
    void deleteFramebuffersUsing(GLuint texture);
    bool checkGlLost(const char* what);
    void dropAllMirrors();
    // After a loss: a new context, every object rebuilt from its bytes.
    bool rebuildContext();

    std::unique_ptr<GlContext> context_;
    std::thread::id owner_{};
    int holdDepth_ = 0;
    bool contextLost_ = false;
    bool clipControl_ = false;
    // Whether the driver can tell of a reset, and whether to ask it next.
    bool resetStatus_ = false;
    bool askDriver_ = true;
    GLint maxSamples_ = 1;
    bool anisotropy_ = false;
    // sRGB: the formats with an sRGB form are stored in it, read raw unless a
    // sampler asks to decode (EXT_texture_sRGB_decode), and encoded on write
    // by draws that ask for it (GL_FRAMEBUFFER_SRGB). Each part is off where
    // the driver lacks it: the decode control, renderable SRGB8 for the X8
    // formats, sRGB S3TC for the block formats.
    bool srgbDecode_ = false, srgbOpaque_ = false, srgbCompressed_ = false;
    // Block-compressed textures are stored decoded (RGBA8) where the driver rasterises in software: it decodes a
    // block for every texel it fetches, and their reads were a third of the cars' G-buffer draws. The same texels,
    // four to eight times the memory. PLATFORM_D3D9_EXPAND_BLOCKS=0 or 1 decides on any driver.
    bool expandBlocks_ = false;
    // Uploads one level of a block-compressed image, decoded when the device expands blocks.
    void uploadBlocks(GLenum target, GLint level, const GlFormat& f, D3DFORMAT format, UINT width, UINT height,
                      UINT depth, const BYTE* bytes, size_t size);
    bool framebufferSrgb_ = false;
    // The GL form of a format as this device stores it.
    bool formatFor(D3DFORMAT format, GlFormat* f) const;
    // Draws encode when asked; clears, copies and read-backs move bits as they are.
    void setFramebufferSrgb(bool on);
    std::set<std::pair<std::thread::id, std::string>> refusalsLogged_;

    std::unordered_map<const void*, TextureMirror> textures_gl_;
    // Keyed by the buffer's DeviceChild part, whichever of its classes a caller holds.
    std::unordered_map<const DeviceChild*, BufferMirror> buffers_gl_;
    // Surfaces whose GL copy is newer than their bytes.
    std::set<const DeviceChild*> cpuStale_;
    // The targets the last draw marked in cpuStale_, while all are still
    // there: a draw on the same targets has nothing to add.
    SurfaceImpl* markedTargets_[5] = {};
    bool markedStill_ = false;
    // A surface's bytes are as new as its GL copy again.
    void cpuFresh(const DeviceChild* surface) {
        cpuStale_.erase(surface);
        markedStill_ = false;
    }
    // The last draw went through every step of rasterize up to the driver's
    // draw, so what it bound serves a repeat draw; and how many draws were so.
    bool appliedForDraw_ = false;
    size_t repeatedDraws_ = 0;
    std::map<std::vector<GLuint>, GLuint> framebuffers_;
    std::vector<GLuint> deadTextures_, deadBuffers_, deadFramebuffers_, deadPrograms_;

    GLuint vertexArray_ = 0;
    // Variants of the built-in program: bits of the index.
    static constexpr int kPretransformedVariant = 1, kTexturedVariant = 2, kAlphaTestVariant = 4;
    struct BuiltinProgram {
        GLuint name = 0;
        bool failed = false;
        GLint uTarget = -1, uAlphaFunc = -1, uAlphaRef = -1;
        float target[4] = {-1.f, -1.f, -1.f, -1.f};
        int alphaFunc = -1;
        float alphaRef = -1.f;
    };
    // Built on first use; null (logged) when the driver refuses it.
    const BuiltinProgram* builtinProgram(int variant, std::string* log);
    BuiltinProgram builtins_[8];
    GLuint readFramebuffer_ = 0, drawFramebuffer_ = 0;
    GLuint samplers_[16] = {};
    // The sampler states each unit's sampler object was last given (set: given since it was made) and bound with.
    DWORD samplerParams_[16][14] = {};
    bool samplerParamsSet_[16] = {};
    GlslProgramImpl* program_ = nullptr;
    GlslProgramImpl* suspendedProgram_ = nullptr;
    std::set<GlslProgramImpl*> programs_;
    int programBuilds_ = 0;
    std::set<GlQueryImpl*> queries_;
    std::vector<GLuint> deadQueries_;
    std::vector<GLsync> deadFences_;
    // Counts contexts: a program's name means nothing in a later one.
    int generation_ = 0;
    std::array<DWORD, 256> appliedStates_{};
    uint64_t appliedVersion_ = 0;
    const SurfaceImpl* appliedDepth_ = nullptr;
    bool statesApplied_ = false;
    // What the last draw left bound, so that the next one sets only what
    // changed. Anything else that binds or deletes GL objects drops it.
    struct DrawCache {
        SurfaceImpl* targets[5] = {};
        GLuint framebuffer = 0;
        D3DVIEWPORT9 viewport{};
        RECT scissor{};
        bool viewportSet = false;
        // The device's viewportVersion_ when viewport and scissor were last compared (0: not since dropped).
        uint64_t viewportVersion = 0;
        const void* declaration = nullptr;
        Stream streams[16] = {};
        GLuint streamNames[16] = {};
        // The mirrors of those buffers, found once: a mirror is erased only where the cache is dropped too.
        const BufferMirror* streamMirrors[16] = {};
        bool pretransformed = false, hasColor = false, hasTexcoord = false;
        GLuint elementBuffer = 0;
        const IndexBufferImpl* elementOwner = nullptr;
        const BufferMirror* elementMirror = nullptr;
        GLuint program = 0;
        bool vertexArrayBound = false;
        // Which attributes the vertex array has on, once set by a draw (off ones read their defaults).
        bool attributesKnown = false;
        bool attributesEnabled[16] = {};
        IDirect3DBaseTexture9* stageSources[16] = {};
        GLuint stageTextures[16] = {};
        // Whether stageTextures says what the unit holds: once the cache is dropped, an upload or a copy may have
        // left any texture bound there.
        bool stageKnown[16] = {};
        DWORD stageStates[16][14] = {};
        // The colour targets the units were last resolved for: which levels a texture may read depends on them.
        SurfaceImpl* samplerTargets[4] = {};
        // The device's samplerVersion_ when the first samplerStages units last matched it: while it is the same,
        // nothing the comparison reads has changed (0: never matched since the cache was dropped).
        uint64_t samplerVersion = 0;
        int samplerStages = -1;
    };
    DrawCache cache_;
    // The surfaces the current draw writes.
    SurfaceImpl* drawTargets_[5] = {};
    // Drops what the cache holds of a buffer that goes.
    void forgetCachedBuffer(const DeviceChild* buffer);
    void invalidateCaches() {
        cache_ = DrawCache{};
        statesApplied_ = false;
        appliedForDraw_ = false;
    }
    // What a clear changes: the write masks, the scissor test and its box. The
    // rest of the cache still says what is bound.
    void forgetClearStates() {
        statesApplied_ = false;
        appliedForDraw_ = false;
        cache_.viewportSet = false;
        cache_.viewportVersion = 0;
    }
    friend class GlslProgramImpl;
};

// A program keeps its stages' text until its first draw builds it, as a driver compiles a shader when it is
// first used; a program never drawn costs no compile.
class GlslProgramImpl : public ComObject<IDirect3DGlslProgram9> {
public:
    GlslProgramImpl(GlDevice* device, std::string vertex, std::string fragment, std::string name);
    ~GlslProgramImpl() override;
    const char* GetLog() override;
    BOOL BuildFailed() override;
    void detach() { device_ = nullptr; }
    // The context the program was built in; a pending program takes the one of its build.
    int generation = 0;
    enum class Build { Pending, Built, Refused };
    Build build = Build::Pending;

    // Register files, uploaded at each draw that uses the program.
    float constF[2][256][4] = {};
    int constI[2][16][4] = {};
    int constB[2][16] = {};

    static constexpr int kUntested = 0, kTested = 1;
    enum class TestedLink { Pending, Linked, Refused, Untested };
    // Untested: the fragment stage has no colour output the test can read,
    // so its draws with the test on use the untested link.
    TestedLink tested = TestedLink::Pending;

    // What the uniforms of the link last drawn with (`current`) hold:
    // registers changed since, the alpha test's values, the target its last
    // draw went to. Drawing with the other link uploads them all again.
    int current = kUntested;
    // Every register goes at the next draw: the link's uniforms hold nothing known to match.
    bool constantsAll = true;
    // Otherwise only what was written since the last draw: each stage's float registers in
    // [dirtyFirst, dirtyEnd), and its integer and switch registers when written at all.
    uint32_t dirtyFirst[2] = {256, 256}, dirtyEnd[2] = {0, 0};
    bool dirtyI[2] = {false, false}, dirtyB[2] = {false, false};
    void markAllConstants() { constantsAll = true; }
    void markConstantsSent() {
        constantsAll = false;
        for (int stage = 0; stage < 2; ++stage) {
            dirtyFirst[stage] = 256;
            dirtyEnd[stage] = 0;
            dirtyI[stage] = dirtyB[stage] = false;
        }
    }
    int alphaFunc = -1;
    float alphaRef = -1.f;
    float target[4] = {-1.f, -1.f, -1.f, -1.f};

private:
    friend class GlDevice;
    GlDevice* device_;
    GlslLink links_[2];
    std::string log_;
    // The stages as given, dropped once built; the vertex stage as wrapped and
    // the fragment stage with the alpha test, kept until the tested link is made.
    std::string vertex_, fragment_;
    std::string label_;
};

}  // namespace d3d9
}  // namespace platform
