/*
 * Exercises the path from an effect source on disk to a drawn pass, on a started renderer and a
 * throwaway folder that stands in for the "media:/" and "pmedia:/" prefixes. The fixture writes
 * the source and points the global IO engine at that folder before the renderer starts. Tests then
 * go either through the renderer's shader access or through a new ShaderBackendHLFX, whose memory
 * starts empty, so that it plays the part of a later program start. What a backend compiled
 * itself, as opposed to taking it from the cache file, is read from compiledFromSource(). The
 * later tests check lazy program builds, sampler states and constant registers.
 */
#include <gtest/gtest.h>

#include <d3d9_gl.h>
#include <d3d9_platform.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "RendererDX9/ShaderAccessXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/ShaderCompilation.h"
#include "RendererFixture.h"
#include "TestSupport/LogCapture.h"

namespace {

// Pass A sets a cull mode and pass B does not, so the render state tells which of them was begun.
// Gain exists only when BRIGHT is defined, so asking for that parameter tells which macro set an
// effect was compiled with.
const char* const kTwoPasses = R"(float Alpha = 1;
#ifdef BRIGHT
float Gain = 2;
#endif
technique Two {
    pass A { CullMode = None;
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = vec4(Alpha); } } }
    pass B {
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = vec4(1.0); } } }
}
)";

// Each test gets its own folder, so no cache file is carried over from one test to another.
class ShaderAccessTest : public RendererFixture {
protected:
    // The order matters: the folders and both mappings must exist, and a.hlsl_fx be written,
    // before start() runs. The fatal checks end the set-up early when the folder or the renderer
    // cannot be made.
    void SetUp() override {
        RendererFixture::SetUp();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/shader_access_XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        folder_ = made;
        std::filesystem::create_directories(folder_ / "media/shader/dx9");
        std::filesystem::create_directories(folder_ / "pmedia");
        // The engine is found through this global pointer while io_ is a member of the fixture, so
        // TearDown has to clear it before the fixture is destroyed.
        IOEngine::instance_ = &io_;
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.addInterfaceMapping(IOInterfaceMappingDesc("media:/", (folder_ / "media/").string(), plain_, '/'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", (folder_ / "pmedia/").string(), plain_, '/'));
        write("a.hlsl_fx", kTwoPasses);
        ASSERT_TRUE(start());
    }
    // The base class is torn down first, while the IO engine is still installed and the folder
    // still exists; only then are the pointer cleared and the files removed.
    void TearDown() override {
        RendererFixture::TearDown();
        IOEngine::instance_ = nullptr;
        std::filesystem::remove_all(folder_);
    }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk when
    // this returns. Binary mode keeps the byte count equal to the text's, which the tests of edits
    // at the same size count on.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / "media/shader/dx9" / name, std::ios::binary) << text;
    }
    // The cast is unchecked: it holds only while the renderer under test creates a
    // ShaderAccessXBox.
    ShaderAccessXBox& access() { return *static_cast<ShaderAccessXBox*>(renderer_->getShaderAccess()); }
    size_t cacheFiles() const {
        size_t n = 0;
        // directory_iterator throws on a folder that does not exist, and the folder is missing
        // until something has been cached, so that case counts as zero.
        if (!std::filesystem::exists(folder_ / "pmedia/shader_binaries")) return 0;
        for (const auto& e : std::filesystem::directory_iterator(folder_ / "pmedia/shader_binaries")) {
            n += e.path().extension() == ".cfx" ? 1 : 0;
        }
        return n;
    }

    // Turns the virtual cache path into a real one by cutting the 8 characters of "pmedia:/" and
    // putting the rest under the mapped folder. It names the file of the empty macro set only.
    std::filesystem::path cacheFile() const {
        return folder_ / "pmedia" / ShaderBackendHLFX::cachePath(path_, {}).substr(std::string("pmedia:/").size());
    }
    // A file that is missing or cannot be opened reads as an empty string.
    std::string readCache() const {
        std::ifstream in(cacheFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces the whole content. The folder must exist already, which is why the tests call
    // firstStart() or create the folder beforehand.
    void writeCache(const std::string& bytes) const {
        std::ofstream(cacheFile(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // The cache file of the test effect as a first start writes it.
    std::string firstStart() {
        // A backend of its own, so the effect cannot come from the memory of the renderer's shader
        // access. The count of 1 also proves that no usable cache file was there before.
        ShaderBackendHLFX first(renderer_);
        EXPECT_NE(first.compileFXFile(path_, {}), nullptr);
        EXPECT_EQ(first.compiledFromSource(), 1);
        return readCache();
    }

    std::filesystem::path folder_;
    IOEngine io_;
    // Built with a pointer to io_ and declared after it, so this reference is dropped before io_
    // is destroyed.
    ref_ptr<IODirectInterface> plain_;
    const std::string path_ = "media:/shader/dx9/a.hlsl_fx";
};

TEST_F(ShaderAccessTest, MacroSignaturesAndCacheNamesFollowPathAndMacros) {
    EXPECT_EQ(ShaderBackendHLFX::macroSignature({}), 0);
    EXPECT_EQ(ShaderBackendHLFX::macroSignature({{"A", "1"}}), 0x82);
    const std::string plain = ShaderBackendHLFX::cachePath("korvanemedia:/shader/dx9/Primitives.hlsl_fx", {});
    const std::string other =
        ShaderBackendHLFX::cachePath("korvanemedia:/shader/abstracted_shader/dx9/Primitives.hlsl_fx", {});
    const std::string bright =
        ShaderBackendHLFX::cachePath("korvanemedia:/shader/dx9/Primitives.hlsl_fx", {{"A", "1"}});
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". The unique part of the name follows the final dot.
    EXPECT_EQ(plain.rfind("pmedia:/shader_binaries/Primitives.hlsl_fx.", 0), 0u) << plain;
    EXPECT_NE(plain, other);
    EXPECT_NE(plain, bright);
    // The file name is what follows the last slash; with no slash it is empty, and the dot comes
    // directly after the folder.
    EXPECT_EQ(ShaderBackendHLFX::cachePath("noslash", {}).rfind("pmedia:/shader_binaries/.", 0), 0u);
}

TEST_F(ShaderAccessTest, SetUpFailuresLeaveNoHandle) {
    // Starts as a non-null dummy, so the null seen further down proves that a failed set-up wrote
    // to it.
    ShaderHandlePtr handle = reinterpret_cast<ShaderHandlePtr>(1);
    // An empty technique name fails with 0 passes and leaves no effect behind in the cache,
    // although the file itself is sound.
    EXPECT_EQ(access().setupShader(path_, "", {}, &handle, nullptr), 0);
    EXPECT_EQ(access().getEffects().findEffect(path_, {}), nullptr);
    EXPECT_EQ(access().setupShader(path_, "Missing", {}, &handle, nullptr), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(access().setupShader("media:/shader/dx9/none.hlsl_fx", "Two", {}, &handle, nullptr), 0);
}

TEST_F(ShaderAccessTest, TheBinaryCacheServesTheNextStartAndATamperedFileIsCompiledAgain) {
    ShaderHandlePtr handle = nullptr;
    // The result is the number of passes in the technique, 2 for A and B, and 0 stands for
    // failure.
    ASSERT_EQ(access().setupShader(path_, "Two", {}, &handle, nullptr), 2);
    EXPECT_EQ(access().getEffects().compiledFromSource(), 1);
    ASSERT_EQ(cacheFiles(), 1u);
    access().releaseShader(handle);

    // A fresh cache, as at the next start: nothing is compiled.
    ShaderBackendHLFX fresh(renderer_);
    ASSERT_NE(fresh.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(fresh.compiledFromSource(), 0);

    // One flipped payload byte fails the checksum: compiled anew and rewritten.
    std::filesystem::path file = *std::filesystem::directory_iterator(folder_ / "pmedia/shader_binaries");
    std::string bytes;
    {
        // The inner scope closes the reader before the same file is opened for writing.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The payload is the last part of the record, so the third byte from the end lies in it and
    // the header stays intact. XOR with a non-zero mask is sure to change the byte.
    bytes[bytes.size() - 3] ^= 0x20;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    ShaderBackendHLFX third(renderer_);
    ASSERT_NE(third.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(third.compiledFromSource(), 1);
    // Cut short, too.
    std::filesystem::resize_file(file, 20);
    // Yet another new backend, since the third one holds the effect in memory and would not show
    // what happens to the shortened file.
    ShaderBackendHLFX fourth(renderer_);
    ASSERT_NE(fourth.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(fourth.compiledFromSource(), 1);
}

// An edited include makes the compiled effect stale as an edited source does, in memory and on disk.
TEST_F(ShaderAccessTest, AnEditedIncludeIsCompiledAgain) {
    write("common.fxh", "float Gain = 2;\n");
    // The blanks before and after the # are deliberate: a directive written this way must be
    // followed as well.
    write("a.hlsl_fx", std::string("  #  include \"common.fxh\"\n") + kTwoPasses);
    ShaderBackendHLFX first(renderer_);
    ASSERT_NE(first.compileFXFile(path_, {}), nullptr);
    // Shows that the include's stamp matches as long as it is untouched; without this check the
    // recompile below could have another cause.
    ShaderBackendHLFX unchanged(renderer_);
    ASSERT_NE(unchanged.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(unchanged.compiledFromSource(), 0);

    // Same size, a later time: only the include's stamp tells the change.
    write("common.fxh", "float Gain = 3;\n");
    const auto include = folder_ / "media/shader/dx9/common.fxh";
    // The time is moved explicitly because two writes in quick succession may get the same stamp
    // on a file system with coarse times.
    std::filesystem::last_write_time(include, std::filesystem::last_write_time(include) + std::chrono::seconds(5));
    // This backend still has the effect in memory, so one more compile shows that the copy in
    // memory is checked against the include too, not just the cache file.
    const int before = first.compiledFromSource();
    ASSERT_NE(first.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(first.compiledFromSource(), before + 1);
    ShaderBackendHLFX next(renderer_);
    ASSERT_NE(next.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(next.compiledFromSource(), 0) << "the rewritten cache serves the next start";
}

// A start sets one source up many times and the stamps of its files are kept between set-ups: an include the
// source takes up later is followed, and its edits are seen, at the same size and by the same backend too.
TEST_F(ShaderAccessTest, AnIncludeTheSourceTakesUpLaterIsFollowed) {
    ShaderBackendHLFX backend(renderer_);
    ASSERT_NE(backend.compileFXFile(path_, {}), nullptr);
    // The second call is answered without a compile, so the total stays at 1 and the steps below
    // start from there.
    ASSERT_NE(backend.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(backend.compiledFromSource(), 1);
    // Adds to the time the file has just been given. The include is moved by 5 seconds in the
    // first step and by 10 in the fourth, so its second stamp is later than its first even if both
    // writes fall in the same instant.
    const auto later = [&](const char* name, int seconds) {
        const auto file = folder_ / "media/shader/dx9" / name;
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(seconds));
    };
    // A null file means that nothing is written before the set-up. The last number is the running
    // total of the one backend, not the compiles of that step: it goes 1, 2, 2, 3, 3 from a start
    // of 1.
    struct Step {
        const char* what;
        const char* file;
        std::string text;
        int seconds;
        int compiled;
    } steps[] = {
        {"the include is written before the source names it", "extra.fxh", "float Gain = 2;\n", 5, 1},
        {"the source names it", "a.hlsl_fx", std::string("#include \"extra.fxh\"\n") + kTwoPasses, 5, 2},
        {"the same source set up again", nullptr, "", 0, 2},
        {"the include edited at the same size", "extra.fxh", "float Gain = 3;\n", 10, 3},
        {"the same include set up again", nullptr, "", 0, 3},
    };
    for (const Step& step : steps) {
        // The write has to come before the time shift, since writing sets the modification time
        // anew.
        if (step.file) {
            write(step.file, step.text);
            later(step.file, step.seconds);
        }
        ASSERT_NE(backend.compileFXFile(path_, {}), nullptr) << step.what;
        EXPECT_EQ(backend.compiledFromSource(), step.compiled) << step.what;
    }
}

// Without a mapping of "pmedia:/" the cache is not written, and no folder named after the prefix appears.
TEST_F(ShaderAccessTest, AnUnmappedCachePrefixMakesNoFolder) {
    IOEngine mediaOnly;
    ref_ptr<IODirectInterface> files = new DefaultIOInterface(&mediaOnly, 3);
    mediaOnly.addInterfaceMapping(IOInterfaceMappingDesc("media:/", (folder_ / "media/").string(), files, '/'));
    // As the engine sets it up: a path no mapping takes goes to the plain files unaltered.
    mediaOnly.setFallbackMapping(IOInterfaceMappingDesc("", "", files, 0));
    // Points the global at a local object, so it must be set back to io_ before this function
    // returns.
    IOEngine::instance_ = &mediaOnly;
    const std::filesystem::path previous = std::filesystem::current_path();
    // An unaltered "pmedia:/..." is a relative path to the file system. With the working directory
    // moved here, a folder wrongly made from it would show up inside folder_, where the check
    // below looks.
    std::filesystem::current_path(folder_);
    ShaderBackendHLFX backend(renderer_);
    // A non-fatal check on purpose: a fatal one would return at once and leave the working
    // directory and the IO pointer changed for the tests that follow.
    EXPECT_NE(backend.compileFXFile(path_, {}), nullptr);
    std::filesystem::current_path(previous);
    IOEngine::instance_ = &io_;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "pmedia:"));
    EXPECT_EQ(cacheFiles(), 0u);
}

// Each way a cache file is refused is logged with its reason; the effect is compiled and the file rewritten.
TEST_F(ShaderAccessTest, ARefusedCacheFileIsLoggedWithItsReason) {
    const std::string good = firstStart();
    // With the 27 characters of path_ the fields before the payload take 65 bytes, so a file
    // longer than 64 has room for all of them and the offsets used below are valid.
    ASSERT_GT(good.size(), 64u);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string flipped = good, tagged = good, otherMacros = good;
    flipped[flipped.size() - 3] ^= 0x20;
    // Byte 0 is the format tag and byte 1 the macro signature. The signature of the empty set is
    // 0, so flipping its lowest bit below makes it 1.
    tagged[0] = static_cast<char>(ShaderBackendHLFX::kFormatTag + 1);
    otherMacros[1] ^= 0x01;
    const Case cases[] = {
        {"flipped byte", flipped, "its checksum does not match"},
        {"wrong tag", tagged, "it has another format tag"},
        {"cut", good.substr(0, 20), "it is cut short"},
        {"empty", "", "it is empty"},
        {"other macro set", otherMacros, "it was compiled with another macro set"},
    };
    // Every round damages the file anew and ends with the good bytes back in place, so the cases
    // do not depend on each other and the file is sound after the loop.
    for (const Case& c : cases) {
        writeCache(c.bytes);
        // Created before the backend reads the file, so that the refusal falls within the capture.
        LogCapture log;
        ShaderBackendHLFX next(renderer_);
        EXPECT_NE(next.compileFXFile(path_, {}), nullptr) << c.what;
        EXPECT_EQ(next.compiledFromSource(), 1) << c.what;
        EXPECT_TRUE(log.has({"effect cache pmedia:/shader_binaries/a.hlsl_fx.", "is not used", c.reason})) << c.what;
        // Equality down to the byte is possible because the record stores the source's size and
        // time, and the source has not been touched since the first start.
        EXPECT_EQ(readCache(), good) << c.what;
    }
    // A sound file is used without a word.
    LogCapture log;
    ShaderBackendHLFX sound(renderer_);
    EXPECT_NE(sound.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(sound.compiledFromSource(), 0);
    EXPECT_EQ(log.count("effect cache"), 0u);
}

// Every field and the checksum are right, but the effect it holds is refused: the record must not fail every start.
TEST_F(ShaderAccessTest, ACacheRecordWhoseEffectIsRefusedIsRemovedAndTheSourceCompiled) {
    const std::string good = firstStart();
    // Tag, signature, version, path, macro text, size, time, then the payload's length and checksum.
    const size_t header = 1 + 1 + 4 + 4 + path_.size() + 4 + 8 + 8;
    // For path_ the sum is 1 + 1 + 4 + 4 + 27 + 4 + 8 + 8 = 57. The macro text is empty and adds
    // only its 4 length bytes. The further 8 are the payload's length and checksum, replaced
    // below.
    ASSERT_GT(good.size(), header + 8);
    const std::string payload = "not an effect at all";
    // Keeping the genuine header lets the record pass the checks of tag, macros, path, size and
    // time, so that the payload itself is what gets refused.
    std::string record = good.substr(0, header);
    const uint32_t fields[2] = {static_cast<uint32_t>(payload.size()),
                                static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(payload.data()),
                                                            static_cast<uInt>(payload.size())))};
    for (uint32_t v : fields) {
        // Writes the lowest byte first: the payload's length of 20 becomes the bytes 14 00 00 00
        // in hexadecimal.
        for (int i = 0; i < 4; ++i) record.push_back(static_cast<char>(v >> (8 * i)));
    }
    record += payload;
    writeCache(record);

    LogCapture log;
    ShaderBackendHLFX next(renderer_);
    EXPECT_NE(next.compileFXFile(path_, {}), nullptr);
    EXPECT_EQ(next.compiledFromSource(), 1);
    EXPECT_TRUE(log.has({"effect cache pmedia:/shader_binaries/a.hlsl_fx.", "holds an effect that cannot be made",
                         "it is removed", "compiled from source"}));
    // The bad record has been replaced by a fresh one, so the next start is served from the cache
    // again.
    EXPECT_EQ(readCache(), good);
}

// A save killed between its temporary file and the rename leaves that file; the next save clears it.
TEST_F(ShaderAccessTest, TheCacheWriterClearsTemporaryFilesOfEndedSaves) {
    // The child serves only to obtain the id of a process that has surely ended. _exit skips the
    // exit handlers and buffers inherited from the test program, and waitpid reaps the child,
    // which would otherwise still exist as a zombie.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Nothing has been cached in this test yet, so the folder for the leftover must be made by
    // hand.
    std::filesystem::create_directories(cacheFile().parent_path());
    // Follows the writer's naming, the cache file's name, then ".~", the process id, "_0" and
    // ".tmp". The id is what ties the file to a save whose process is gone.
    const std::filesystem::path leftover = cacheFile().string() + ".~" + std::to_string(child) + "_0.tmp";
    std::ofstream(leftover, std::ios::binary) << "half a record";
    ASSERT_TRUE(std::filesystem::exists(leftover));
    firstStart();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // Counts whatever is in the folder besides the cache file, so a temporary file left by the
    // save just made would be caught too.
    size_t others = 0;
    for (const auto& e : std::filesystem::directory_iterator(cacheFile().parent_path())) {
        others += e.path() != cacheFile();
    }
    EXPECT_EQ(others, 0u);
}

TEST_F(ShaderAccessTest, OneFileUnderTwoMacroSetsNeverSharesAnEffectOrACacheFile) {
    ShaderHandlePtr plain = nullptr, bright = nullptr;
    ASSERT_EQ(access().setupShader(path_, "Two", {}, &plain, nullptr), 2);
    ASSERT_EQ(access().setupShader(path_, "Two", {{"BRIGHT", "1"}}, &bright, nullptr), 2);
    // The handle is opaque to callers; the cast reaches the effect it refers to, so the two can be
    // compared by pointer.
    EXPECT_NE(static_cast<ShaderAccessXBox::ShaderHandle*>(plain)->effect,
              static_cast<ShaderAccessXBox::ShaderHandle*>(bright)->effect);
    EXPECT_EQ(cacheFiles(), 2u);
    ShaderParameterHandle gain = 0;
    EXPECT_FALSE(access().getParameterHandle(plain, "Gain", &gain));
    EXPECT_TRUE(access().getParameterHandle(bright, "Gain", &gain));
    access().releaseShader(plain);
    access().releaseShader(bright);
}

TEST_F(ShaderAccessTest, AHandleKeepsItsEffectWhenTheCacheLetsGo) {
    ShaderHandlePtr handle = nullptr;
    ASSERT_EQ(access().setupShader(path_, "Two", {}, &handle, nullptr), 2);
    access().getEffects().releaseAll();
    // Still usable: the handle holds its own reference.
    ASSERT_TRUE(access().beginPass(5, handle));
    DWORD cull = 0;
    device()->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_NE(cull, static_cast<DWORD>(D3DCULL_NONE)) << "a pass past the last begins the last, B, which sets no cull";
    // The first call closes the open pass; the second finds none open and answers false.
    EXPECT_TRUE(access().endPass());
    EXPECT_FALSE(access().endPass());
    EXPECT_TRUE(access().releaseShader(handle));
    EXPECT_FALSE(access().releaseShader(nullptr));
}

// Passes drawn green over black; one the device's driver refuses; one technique never drawn.
const char* const kGoodBrokenUnused = R"(technique Good { pass P { CullMode = None; ZEnable = false;
    vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
    fragment { out vec4 c; void main() { c = vec4(0.0, 1.0, 0.0, 1.0); } } } }
technique Broken { pass P { CullMode = None; ZEnable = false;
    vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
    fragment { out vec4 c; void main() { c = undefinedCall(); } } } }
technique Unused { pass P {
    vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
    fragment { out vec4 c; void main() { c = vec4(1.0); } } } }
)";

// Shader programs are compiled at their first draw: setting up techniques costs no compile, one never drawn
// never costs one, and a pass that does not compile logs the driver's text at its first draw and draws nothing.
TEST_F(ShaderAccessTest, ABrokenPassIsLoggedAtItsFirstDrawAndATechniqueNeverDrawnCompilesNothing) {
    // The build counter and the driver's error text checked below belong to the GL device.
    if (platform::d3d9::deviceKind(device()) != platform::d3d9::DeviceKind::Gl) GTEST_SKIP() << "needs the GL device";
    write("b.hlsl_fx", kGoodBrokenUnused);
    const std::string path = "media:/shader/dx9/b.hlsl_fx";
    // The counter belongs to the device and may already include other programs, so only
    // differences from this value are compared.
    const int before = platform::d3d9::glslProgramBuilds(device());
    ShaderHandlePtr good = nullptr, broken = nullptr, unused = nullptr;
    ASSERT_EQ(access().setupShader(path, "Good", {}, &good, nullptr), 1);
    // Succeeds with 1 pass although the fragment code calls an unknown function: set-up reads the
    // technique's structure and leaves the shader code to the first draw.
    ASSERT_EQ(access().setupShader(path, "Broken", {}, &broken, nullptr), 1);
    ASSERT_EQ(access().setupShader(path, "Unused", {}, &unused, nullptr), 1);
    EXPECT_EQ(platform::d3d9::glslProgramBuilds(device()), before);

    // Corners in clip space, ordered top left, top right, bottom left, bottom right, so that a
    // strip of two triangles covers the whole target. The vertex code passes them through
    // unchanged.
    struct V {
        float x, y, z;
    } quad[] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device()->CreateVertexDeclaration(elements, &decl), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device()->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* bytes = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, quad, sizeof quad);
    vb->Unlock();
    // The centre pixel of the back buffer after a quad drawn with the shader over black.
    auto draw = [&](ShaderHandlePtr shader) {
        // Clearing to black before each draw makes a pass that draws nothing visible as 0 and
        // keeps the previous draw's green from being read again.
        device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0);
        device()->BeginScene();
        EXPECT_TRUE(access().beginPass(0, shader));
        device()->SetVertexDeclaration(decl);
        device()->SetStreamSource(0, vb, 0, sizeof(V));
        // Holds for the broken pass as well: beginning it, drawing and ending it all report
        // success, and only the pixel and the log show that nothing was drawn.
        EXPECT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_TRUE(access().endPass());
        device()->EndScene();
        IDirect3DSurface9* back = nullptr;
        device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        const DWORD pixel = back ? platform::d3d9::surfacePixel(back, 160, 120) : 0;
        // GetBackBuffer adds a reference to the surface, which has to be given back on every draw.
        if (back) back->Release();
        return pixel;
    };
    const std::string refused = "an effect pass does not build on this device and draws nothing";
    LogCapture log;
    // The mask drops the alpha byte and leaves red, green and blue.
    EXPECT_EQ(draw(good) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(platform::d3d9::glslProgramBuilds(device()), before + 1);
    EXPECT_EQ(log.count(refused), 0u);
    EXPECT_EQ(draw(broken) & 0xFFFFFFu, 0u);
    EXPECT_TRUE(log.has({refused, "b.hlsl_fx: technique Broken, pass P: ", "undefinedCall"}));
    // The second draw of the broken pass must neither try the build again nor log again, which the
    // two totals below confirm.
    EXPECT_EQ(draw(broken) & 0xFFFFFFu, 0u);
    EXPECT_EQ(draw(good) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(log.count(refused), 1u) << "told once";
    // One build for Good and one for Broken: a failed attempt counts, and repeated draws add
    // nothing.
    EXPECT_EQ(platform::d3d9::glslProgramBuilds(device()), before + 2) << "Unused was never drawn";
    // Unbinds both objects first, so the device gives up its own references before the test
    // releases its last ones.
    device()->SetStreamSource(0, nullptr, 0, 0);
    device()->SetVertexDeclaration(nullptr);
    vb->Release();
    decl->Release();
    for (ShaderHandlePtr shader : {good, broken, unused}) access().releaseShader(shader);
}

TEST_F(ShaderAccessTest, SamplerAddressModesOutsideTheTablesSetNothing) {
    // The renderer's device is pure, so the sampler state is seen through the device's call log.
    const int before = platform::d3d9::callCount(device(), "SetSamplerState");
    // The control case: with all arguments within the tables exactly one state is set, so the
    // unchanged count below is not due to a call that never sets anything.
    access().setTextureAddress(0, 1, 3, 2);
    EXPECT_EQ(platform::d3d9::callCount(device(), "SetSamplerState"), before + 1);
    // Each of these three calls has one argument outside its table: 4 as the third, 3 as the
    // second and -1 as the fourth.
    access().setTextureAddress(0, 1, 4, 2);
    access().setTextureAddress(0, 3, 0, 2);
    access().setTextureAddress(0, 0, 0, -1);
    EXPECT_EQ(platform::d3d9::callCount(device(), "SetSamplerState"), before + 1);
}

TEST_F(ShaderAccessTest, ShadersFromFilesCompileOrGiveUpAfterTheBoundedRetries) {
    // The list of shown boxes outlives a single test, so it is emptied before counting and again
    // at the end.
    platform::clearShownMessageBoxes();
    ref_ptr<Shader> shader = createShaderFromFile(renderer_, "media:/shader/", "a", "Two", {}, false, nullptr);
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->getPassCount(), 2);
    EXPECT_FALSE(createShaderFromFile(renderer_, "media:/shader/", "a", "Missing", {}, false, nullptr));
    // A missing technique is retried like any other failure, with one message box for each
    // attempt, and then yields a null shader.
    EXPECT_EQ(platform::shownMessageBoxes().size(), static_cast<size_t>(kMaxShaderCompileAttempts));
    EXPECT_EQ(platform::shownMessageBoxes()[0].text, "a/Missing");
    std::string path, technique;
    EXPECT_FALSE(buildShaderPath("f/", "a", "t", 0, path, technique));
    platform::clearShownMessageBoxes();
}

// Parameters laid out in declaration order: the matrix takes registers 0 to 3, Gain 4, AtlasConfigRegister 5.
const char* const kRegisterLayout = R"(float4x4 ModelMatrix;
float Gain = 2;
texture tex;
sampler2D Sampler { Texture = <tex>; };
float4 AtlasConfigRegister = {0, 0, 0, 0};
technique Blocks {
    pass A {
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = ModelMatrix * vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = AtlasConfigRegister * Gain + texture(Sampler, vec2(0.5)); } } }
}
)";

// A register block lands where the effect keeps its parameter, the first parameter's register 0 included; only a
// name the effect lacks takes the default register.
TEST_F(ShaderAccessTest, RegisterBlocksTakeTheRegistersTheEffectGaveTheirParameters) {
    // The texture and the sampler are declared between Gain and AtlasConfigRegister but take no
    // constant register, which is why the numbers run on from 4 to 5.
    write("blocks.hlsl_fx", kRegisterLayout);
    ref_ptr<Shader> shader = createShaderFromFile(renderer_, "media:/shader/", "blocks", "Blocks", {}, false, nullptr);
    ASSERT_TRUE(shader);
    struct Case {
        const char* name;
        int count, defaultRegister;
        bool vertex, pixel;
        int wantVertex, wantPixel;
    };
    // ModelMatrix is the telling case: its register 0 is a real answer, and code that took 0 for
    // "not found" would yield the default 40. A stage that is not asked for keeps 0 and not the
    // default, as the pixel side of ModelMatrix and the vertex side of Gain show.
    const Case cases[] = {
        {"AtlasConfigRegister", 1, 30, true, true, 5, 5},
        {"ModelMatrix", 4, 40, true, false, 0, 0},
        {"Gain", 1, 50, false, true, 0, 4},
        {"Missing", 1, 30, true, true, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShaderConstantBlock* block = shader->getVariable(c.name, c.count, c.defaultRegister, c.vertex, c.pixel);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->vertexRegister, c.wantVertex);
        EXPECT_EQ(block->pixelRegister, c.wantPixel);
    }
    // The access itself: the count with the register; a sampler, a parameter 0 and a null handle answer nothing.
    ShaderHandlePtr handle = nullptr;
    ASSERT_EQ(access().setupShader("media:/shader/dx9/blocks.hlsl_fx", "Blocks", {}, &handle, nullptr), 1);
    ShaderParameterHandle matrix = 0, sampler = 0;
    ASSERT_TRUE(access().getParameterHandle(handle, "ModelMatrix", &matrix));
    ASSERT_TRUE(access().getParameterHandle(handle, "Sampler", &sampler));
    // Neither output can be -1 after a successful query, so the value shows whether a call wrote
    // to them.
    int reg = -1, count = -1;
    // The matrix is used by the vertex code alone, yet the pixel query finds it: the register
    // belongs to the parameter and not to a stage.
    EXPECT_TRUE(access().getPixelShaderRegister(handle, matrix, &reg, &count));
    EXPECT_EQ(reg, 0);
    EXPECT_EQ(count, 4);
    // Set back so that the three refused queries can be seen to leave both outputs untouched.
    reg = count = -1;
    EXPECT_FALSE(access().getVertexShaderRegister(handle, sampler, &reg, &count));
    EXPECT_FALSE(access().getVertexShaderRegister(handle, 0, &reg, &count));
    EXPECT_FALSE(access().getVertexShaderRegister(nullptr, matrix, &reg, &count));
    EXPECT_EQ(reg, -1);
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(access().releaseShader(handle));
}

}  // namespace
