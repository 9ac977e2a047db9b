// The effect format, its compiler and blob, and effects drawing on both devices.
#include <d3d9.h>
#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "D3DXEffectSource.h"
#include "DeviceTestSupport.h"
#include "TestSupport/TempFolder.h"

namespace d3d = platform::d3d9;
namespace fx = platform::fx;

namespace {

// Runs effect source through compile, serialize and deserialize, then creates effects from the
// blob on a device and checks render states, constant registers, samplers and pixels. The
// EffectSource tests work on an EffectDescription and need no device. The device tests share a
// fixture that compiles text, hands the blob to D3DXCreateEffect and draws one quad between
// BeginPass and EndPass. A device must be created before an effect is made, and the effect is
// released before the device so that the live object count can return to its start. Expected
// registers, send counts and build counts follow from the effect texts beside them, so editing a
// text can change the numbers in its test.
const char* const kEffect = R"(// a small effect
float4x4 WorldViewProj;
float Alpha = 0.5;
float4 Tint = {1, 0, 0, 1};
float3 Lights[2];
bool UseTint = true;
texture DiffuseMap;
sampler2D Diffuse { Texture = <DiffuseMap>; AddressU = Clamp; MinFilter = Linear; };
#ifdef WITH_SECOND
float Second = 2;
#endif

technique Flat {
    pass P0 {
        ZEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            void main() { gl_Position = WorldViewProj * vec4(aPosition, 1.0); }
        }
        fragment {
            out vec4 colour;
            void main() { colour = UseTint ? Tint : vec4(1.0); }
        }
    }
}
technique Two { pass A { vertex { void main() { gl_Position = vec4(0.0); } } fragment { out vec4 c; void main() { c = vec4(Alpha); } } }
                pass B { vertex { void main() { gl_Position = vec4(0.0); } } fragment { out vec4 c; void main() { c = vec4(1.0); } } } }
)";

// The smallest whole effect the tests append to other text. It names no parameter, so it adds no
// register, and its final newline lets a directive such as #endif follow it on a line of its own.
const char* const kTechnique =
    "technique T { pass P { vertex { void main() { gl_Position = vec4(0.0); } } "
    "fragment { out vec4 c; void main() { c = vec4(1.0); } } } }\n";

// Without WITH_SECOND seven parameters remain: five values, a texture and a sampler. Registers are
// handed out in declaration order: WorldViewProj 0 to 3, Alpha 4, Tint 5, Lights 6 and 7, UseTint
// 8.
TEST(EffectSource, ParametersGetRegistersDefaultsAndSamplerStages) {
    fx::EffectDescription e;
    std::string error;
    ASSERT_TRUE(fx::compileText("a.fx", kEffect, {}, e, error)) << error;
    ASSERT_EQ(e.parameters.size(), 7u);
    const fx::Parameter& wvp = e.parameters[0];
    EXPECT_EQ(wvp.firstRegister, 0u);
    EXPECT_EQ(wvp.registerCount, 4u);
    EXPECT_EQ(e.parameters[1].firstRegister, 4u);
    EXPECT_EQ(e.parameters[1].defaults, std::vector<float>{0.5f});
    // An array element starts a register of its own even when it is a float3, so two lights take
    // two registers and not the one and a half their six floats would fill.
    EXPECT_EQ(e.parameters[3].registerCount, 2u);  // float3 Lights[2]
    // Samplers are numbered by stage instead of by register. The first one declared gets stage 0
    // and refers to its texture by parameter name.
    EXPECT_EQ(e.parameters[6].stage, 0);
    EXPECT_EQ(e.parameters[6].texture, "DiffuseMap");
    ASSERT_EQ(e.techniques.size(), 2u);
    // ZEnable, CullMode, AlphaBlendEnable, SrcBlend and DestBlend. The vertex and fragment blocks
    // are kept apart from the states and do not count here.
    EXPECT_EQ(e.techniques[0].passes[0].states.size(), 5u);
    EXPECT_EQ(e.techniques[1].passes.size(), 2u);
    // The prelude names every parameter in the stage's registers.
    EXPECT_NE(e.techniques[0].passes[0].vertex.find("#define WorldViewProj mat4(vsConstF[0], vsConstF[1]"),
              std::string::npos);
    // The fragment stage uses the same register number as the vertex stage would, but in its own
    // array. Tint is 5 because the matrix takes 0 to 3 and Alpha takes 4.
    EXPECT_NE(e.techniques[0].passes[0].fragment.find("#define Tint (psConstF[5])"), std::string::npos);
}

// Each stage's register array is as long as the parameters' registers reach (one at least): the driver keeps,
// compares and copies the whole array for every draw whose registers changed.
TEST(EffectSource, TheStagesDeclareOnlyTheRegistersTheParametersTake) {
    // The register count is the length expected for both stage arrays once the text is compiled
    // with the macros.
    struct Case {
        std::string text;
        fx::Macros macros;
        int registers;
    };
    // The lengths are one past the highest register: kEffect ends at 8, so 9, and Second makes it
    // 10. A texture and a sampler take no register, which leaves the least length of 1. Sixty
    // matrices take 240 registers and the float3 after them one more. The last case fills the
    // limit of 256 exactly and must still compile.
    const Case cases[] = {
        {kEffect, {}, 9},
        {kEffect, {{"WITH_SECOND", "1"}}, 10},
        {std::string("texture Map;\nsampler2D MapSampler { Texture = <Map>; };\n") + kTechnique, {}, 1},
        {std::string("float4x4 Bones[60];\nfloat3 Last;\n") + kTechnique, {}, 241},
        {std::string("float4 Whole[256];\n") + kTechnique, {}, 256},
    };
    for (const Case& c : cases) {
        fx::EffectDescription e;
        std::string error;
        ASSERT_TRUE(fx::compileText("a.fx", c.text, c.macros, e, error)) << error;
        // The closing bracket is part of the searched text, so an expected length of 1 cannot be
        // satisfied by an array of 10 or 16.
        const std::string length = "[" + std::to_string(c.registers) + "];\n";
        // The length belongs to the effect and not to the pass: technique Two of kEffect reads
        // Alpha at most, yet its stages must declare all nine registers too.
        for (const fx::Technique& t : e.techniques) {
            for (const fx::Pass& p : t.passes) {
                EXPECT_NE(p.vertex.find("\nuniform vec4 vsConstF" + length), std::string::npos) << c.text;
                EXPECT_NE(p.fragment.find("\nuniform vec4 psConstF" + length), std::string::npos) << c.text;
            }
        }
    }
}

// One macro has to act in two places. The #ifdef around Second sees it, which gives the eighth
// parameter, and the stage text receives it as a #define so that shader code can test it as well.
TEST(EffectSource, MacrosAreSeenByDeclarationsAndReachTheStages) {
    fx::EffectDescription e;
    std::string error;
    ASSERT_TRUE(fx::compileText("a.fx", kEffect, {{"WITH_SECOND", "1"}}, e, error)) << error;
    EXPECT_EQ(e.parameters.size(), 8u);
    EXPECT_NE(e.techniques[0].passes[0].vertex.find("#define WITH_SECOND 1"), std::string::npos);
}

// The whole message is compared, so its wording, the file name and the line number are all part of
// what callers may rely on.
TEST(EffectSource, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"float x\n", "a.fx(1): ';' was expected after x"},
        {"\n\nfloat4 v = {1, 2, 3, 4, 5};\n", "a.fx(3): too many default values for v"},
        {"half x;\n", "a.fx(1): unknown type \"half\""},
        {"#if 1\nfloat x;\n", "a.fx(2): #if without #endif"},
        {"#endif\n", "a.fx(1): #endif without #if"},
        {"#include \"../secret.fx\"\n", "a.fx(1): #include \"../secret.fx\" is not a file beside the source"},
        {"technique T { pass P { Fog = true; } }\n", "a.fx(1): unknown render state \"Fog\""},
        {"technique T { pass P { ZEnable = false; } }\n", "a.fx(1): pass P needs a vertex and a fragment stage"},
        {"float x; float x;\n", "a.fx(1): parameter \"x\" is declared twice"},
        {"sampler2D s = Missing;\n", "a.fx: sampler s reads the unknown texture Missing"},
        {"float4x4 big[65];\n", "a.fx: parameters need more than 256 constant registers"},
    };
    for (const Case& c : cases) {
        // A fresh description and error string per case keep one failure's message from being
        // taken for the next one's.
        fx::EffectDescription e;
        std::string error;
        EXPECT_FALSE(fx::compileText("a.fx", c.text, {}, e, error)) << c.text;
        EXPECT_EQ(error, c.expected) << c.text;
    }
}

TEST(EffectSource, IncludesAreReadBesideTheSource) {
    // The process id in the folder name keeps two test runs at the same time from writing over and
    // deleting each other's files.
    const auto folder =
        std::filesystem::temp_directory_path() / ("fx_include_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    // Removes the folder in its destructor, because a failing ASSERT returns from the test early
    // and would skip a removal written at the end.
    struct Cleanup {
        std::filesystem::path p;
        ~Cleanup() { std::filesystem::remove_all(p); }
    } cleanup{folder};
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the compiler opens the file.
    std::ofstream(folder / "common.fxh") << "float Shared = 3;\n";
    std::ofstream(folder / "main.fx") << "#include \"common.fxh\"\nfloat Own;\n" << kTechnique;
    fx::EffectDescription e;
    std::string error;
    ASSERT_TRUE(fx::compileFile((folder / "main.fx").string(), {}, e, error)) << error;
    ASSERT_EQ(e.parameters.size(), 2u);
    // The include stands ahead of Own in main.fx, and its text takes effect at that point, so
    // Shared comes first in declaration order and in the parameter list.
    EXPECT_EQ(e.parameters[0].name, "Shared");
    // Named the Windows way, with backslashes and another letter case, the file is found too.
    std::string windowsName = (folder / "MAIN.fx").string();
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    ASSERT_TRUE(fx::compileFile(windowsName, {}, e, error)) << error;
    // The same description is compiled into a second time. Two parameters and not four show that a
    // compile replaces what the description held.
    EXPECT_EQ(e.parameters.size(), 2u);
    // A file that includes itself would recurse without end; the limit on nesting turns it into an
    // ordinary error.
    std::ofstream(folder / "loop.fx") << "#include \"loop.fx\"\n";
    EXPECT_FALSE(fx::compileFile((folder / "loop.fx").string(), {}, e, error));
    EXPECT_NE(error.find("includes nest deeper than 16"), std::string::npos) << error;
}

// Sources a hostile or mistaken file gives: each is refused with the reason, and none uses up the stack.
TEST(EffectSource, HostileAndEmptySourcesAreRefused) {
    // An empty expected text means the source must compile. Otherwise it is the beginning of the
    // error, since the rest may quote part of the source.
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"#if " + std::string(200000, '!') + "1\n#endif\n" + kTechnique, "a.fx(1): cannot evaluate #if !!!!"},
        {"#if " + std::string(100000, '(') + "1\n#endif\n" + kTechnique, "a.fx(1): cannot evaluate #if (((("},
        {std::string("#if !!(!1)\n#else\n") + kTechnique + "#endif\n", ""},
        {"", "a.fx(0): the effect declares no technique"},
        {"float x;\n// only a parameter\n", "a.fx(0): the effect declares no technique"},
        {"#ifdef NOT_SET\ntechnique T {}\n#endif\n", "a.fx(0): the effect declares no technique"},
    };
    for (const Case& c : cases) {
        fx::EffectDescription e;
        std::string error;
        const bool compiled = fx::compileText("a.fx", c.text, {}, e, error);
        EXPECT_EQ(compiled, c.expected.empty()) << c.text.substr(0, 40) << ": " << error;
        // For the case that compiles, the expected text is empty and this comparison holds
        // whatever the error says, so the check of the return value above decides it.
        EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << c.text.substr(0, 40);
        // The message quotes only a piece of the offending expression. Without the cut, the first
        // case would carry 200000 characters into the log.
        EXPECT_LT(error.size(), 200u);
    }
    // A blob without a technique is refused as well.
    fx::EffectDescription e;
    std::string error;
    ASSERT_TRUE(fx::compileText("a.fx", kTechnique, {}, e, error)) << error;
    // Text without a technique never gets past compileText, so the description is emptied by hand
    // after a good compile to obtain such a blob.
    e.techniques.clear();
    const std::vector<uint8_t> blob = fx::serialize(e);
    fx::EffectDescription back;
    EXPECT_FALSE(fx::deserialize(blob.data(), blob.size(), back, error));
    EXPECT_EQ(error, "compiled effect: no technique");
}

// Files in place of which something else stands, or that multiply their includes past any end.
TEST(EffectSource, SourcesAndIncludesMustBeRegularFilesAndIncludesAreBounded) {
    // Everything below is created inside this folder, and the cases name their files relative to
    // it.
    TempFolder folder("fx_hostile");
    // Fifteen files, each including the next ten times: within the depth, but 10^14 includes.
    const int kFiles = 15;
    for (int i = 0; i < kFiles; ++i) {
        std::string text;
        // The condition on i leaves the last file, f14, empty, so the chain ends. The files f0 to
        // f13 each get ten lines naming the next one.
        for (int k = 0; i + 1 < kFiles && k < 10; ++k) text += "#include \"f" + std::to_string(i + 1) + ".fxh\"\n";
        folder.write("f" + std::to_string(i) + ".fxh", text);
    }
    folder.write("wide.fx", std::string("#include \"f0.fxh\"\n") + kTechnique);
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A compiler that opened it before checking its type would hang the test instead of failing
    // it.
    ASSERT_EQ(::mkfifo((folder / "pipe.fx").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe.fxh").c_str(), 0600), 0);
    // The directories carry the usual extensions, so only their type can tell them from a source
    // or an include.
    std::filesystem::create_directory(folder / "dir.fx");
    std::filesystem::create_directory(folder / "dir.fxh");
    folder.write("fifo_include.fx", std::string("#include \"pipe.fxh\"\n") + kTechnique);
    folder.write("dir_include.fx", std::string("#include \"dir.fxh\"\n") + kTechnique);
    folder.write("empty.fx", "");

    struct Case {
        const char* file;
        const char* expected;  // a part of the error
    };
    const Case cases[] = {
        {"wide.fx", "more than 4096 includes in one effect"},
        {"pipe.fx", "pipe.fx(0): cannot open the effect file: not a regular file"},
        {"dir.fx", "dir.fx(0): cannot open the effect file: not a regular file"},
        {"fifo_include.fx", "fifo_include.fx(1): cannot open include \"pipe.fxh\": not a regular file"},
        {"dir_include.fx", "dir_include.fx(1): cannot open include \"dir.fxh\": not a regular file"},
        {"empty.fx", "empty.fx(0): the effect declares no technique"},
        {"missing.fx", "missing.fx(0): cannot open the effect file: no such file"},
    };
    for (const Case& c : cases) {
        fx::EffectDescription e;
        std::string error;
        EXPECT_FALSE(fx::compileFile(folder / c.file, {}, e, error)) << c.file;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.file << ": " << error;
        // A failed compile leaves no technique behind, so a caller that ignores the result still
        // finds nothing to draw with.
        EXPECT_TRUE(e.techniques.empty()) << c.file;
    }
}

TEST(EffectSource, BlobsRoundTripAndEveryCutIsRefused) {
    fx::EffectDescription e;
    std::string error;
    ASSERT_TRUE(fx::compileText("a.fx", kEffect, {}, e, error)) << error;
    const std::vector<uint8_t> blob = fx::serialize(e);
    fx::EffectDescription back;
    ASSERT_TRUE(fx::deserialize(blob.data(), blob.size(), back, error)) << error;
    // Serializing the loaded description again and comparing bytes covers every field the blob
    // stores, without naming them one by one here.
    EXPECT_EQ(fx::serialize(back), blob);
    // Cuts at 0, 7, 14 and so on. As 7 shares no factor with the 4-byte fields, the cuts fall at
    // varying places inside fields as well as between them.
    for (size_t cut = 0; cut < blob.size(); cut += 7) {
        EXPECT_FALSE(fx::deserialize(blob.data(), cut, back, error)) << cut;
    }
    std::vector<uint8_t> lying = blob;
    // The source text starts at byte 12 and the parameter count follows it. On a little-endian
    // machine this turns 7 into 255, a count the remaining bytes cannot satisfy.
    lying[12 + e.source.size()] = 0xFF;  // parameter count
    EXPECT_FALSE(fx::deserialize(lying.data(), lying.size(), back, error));
}

TEST(EffectSource, APassNamesItsReferenceShadingAndFormerBlobsStillLoad) {
    // One technique with one pass makes the shading name the last field of the whole blob, which
    // the trimming further down depends on.
    const std::string text = R"(float4 Tint;
technique T { pass P { ReferenceShading = SomeRoutines; ZEnable = false;
  vertex { void main() { gl_Position = vec4(0.0); } } fragment { out vec4 c; void main() { c = Tint; } } } }
)";
    fx::EffectDescription e;
    std::string error;
    ASSERT_TRUE(fx::compileText("named.fx", text, {}, e, error)) << error;
    ASSERT_EQ(e.techniques.size(), 1u);
    EXPECT_EQ(e.techniques[0].passes[0].shading, "SomeRoutines");
    fx::EffectDescription back;
    std::vector<uint8_t> blob = fx::serialize(e);
    ASSERT_TRUE(fx::deserialize(blob.data(), blob.size(), back, error)) << error;
    EXPECT_EQ(back.techniques[0].passes[0].shading, "SomeRoutines");

    // A blob of the first version: no shading name after a pass's stages.
    e.techniques[0].passes[0].shading.clear();
    blob = fx::serialize(e);
    // Guards the arithmetic that follows. Both the trimming by four bytes and the write at offset
    // 4 need a blob at least this long.
    ASSERT_GE(blob.size(), 12u);
    blob.resize(blob.size() - 4);  // the empty name's length, the last field
    const uint32_t firstVersion = 1;
    // The version is the four bytes at offset 4. Trimming the name and lowering the version belong
    // together, since the version tells the reader whether to expect the field.
    std::memcpy(blob.data() + 4, &firstVersion, sizeof firstVersion);
    ASSERT_TRUE(fx::deserialize(blob.data(), blob.size(), back, error)) << error;
    EXPECT_TRUE(back.techniques[0].passes[0].shading.empty());
    // The content still has the layout that loaded a moment ago; only the version number differs,
    // so the refusal must come from the version check.
    const uint32_t unknownVersion = 3;
    std::memcpy(blob.data() + 4, &unknownVersion, sizeof unknownVersion);
    EXPECT_FALSE(fx::deserialize(blob.data(), blob.size(), back, error));

    // The name is an identifier.
    std::string bad = text;
    // Twelve is the length of SomeRoutines, so the whole name is swapped for a digit and the rest
    // of the pass stays valid.
    bad.replace(bad.find("SomeRoutines"), 12, "3");
    EXPECT_FALSE(fx::compileText("bad.fx", bad, {}, back, error));
    EXPECT_NE(error.find("ReferenceShading takes a name"), std::string::npos) << error;
}

// A bool parameter is a switch of the passes that read it: read through a line of their own that a build for one
// value replaces by the value. A bool array is no switch, and neither a longer name nor the line itself is a read.
TEST(EffectSource, ASwitchIsReadWhereAStageNamesItAndBakedWhereItIsRead) {
    // Shadowed is a prefix of ShadowedFar, so a plain substring search would find it where only
    // the longer name is used. LOOKUP puts a read of Shadowed into a macro, and Flags is read with
    // parentheses because it is an array.
    const std::string text = R"(bool Shadowed = false;
bool ShadowedFar = false;
bool Flags[2];
#define LOOKUP float look() { return Shadowed ? 0.5 : 1.0; }
technique T {
  pass Reads { vertex { void main() { gl_Position = vec4(0.0); } }
               fragment { LOOKUP out vec4 c; void main() { c = vec4(look()); } } }
  pass Other { vertex { void main() { gl_Position = vec4(0.0); } }
               fragment { out vec4 c; void main() { c = vec4(ShadowedFar ? 1.0 : 0.0, Flags(1) ? 1.0 : 0.0, 0, 1); } } } }
)";
    fx::EffectDescription e;
    std::string error;
    ASSERT_TRUE(fx::compileText("switch.fx", text, {}, e, error)) << error;
    ASSERT_EQ(e.parameters.size(), 3u);
    // These are references into e, as are the passes below, so e must not be compiled into again
    // while they are in use.
    const fx::Parameter &shadowed = e.parameters[0], &far = e.parameters[1], &flags = e.parameters[2];
    EXPECT_TRUE(fx::isSwitch(shadowed));
    EXPECT_FALSE(fx::isSwitch(flags));
    const fx::Pass &reads = e.techniques[0].passes[0], &other = e.techniques[0].passes[1];
    // The pixel flag selects the fragment text and its register bank, and the read flag says
    // whether that text should count as reading the parameter.
    struct Case {
        const fx::Parameter* parameter;
        const fx::Pass* pass;
        bool pixel;
        bool read;
    };
    // The macro that reads Shadowed stands in every stage's text; the vertex stages name no switch themselves.
    const Case cases[] = {
        {&shadowed, &reads, true, true}, {&shadowed, &other, true, true}, {&far, &reads, true, false},
        {&far, &other, true, true},      {&far, &other, false, false},    {&flags, &other, true, false},
    };
    for (const Case& c : cases) {
        const std::string& stage = c.pixel ? c.pass->fragment : c.pass->vertex;
        EXPECT_EQ(fx::readsSwitch(stage, *c.parameter, c.pixel), c.read)
            << c.parameter->name << " in " << c.pass->name << (c.pixel ? " fragment" : " vertex");
    }
    // Baking edits the text in place, so it works on a copy and the pass keeps its original.
    std::string baked = reads.fragment;
    // The third argument chooses the pixel bank and the fourth is the value to bake in.
    ASSERT_TRUE(fx::bakeSwitch(baked, shadowed, true, true));
    EXPECT_NE(baked.find("#define Shadowed true\n"), std::string::npos);
    // The register read is really gone and not just hidden by a second definition, so this build
    // no longer depends on what the register holds.
    EXPECT_EQ(baked.find("psConstF[" + std::to_string(shadowed.firstRegister) + "].x"), std::string::npos);
    EXPECT_FALSE(fx::bakeSwitch(baked, shadowed, true, false)) << "baked once, the read is gone";
    std::string vertex = reads.vertex;
    EXPECT_FALSE(fx::bakeSwitch(vertex, shadowed, true, false)) << "the vertex stage reads another bank";
    // Here the bank is right for a vertex stage, and the refusal comes from Flags being an array.
    EXPECT_FALSE(fx::bakeSwitch(vertex, flags, false, false));
}

// Holds one device and at most one effect per test and checks for leaks. A test calls
// createDevice, then make, then drives effect_ or calls drawQuad; what a test creates beyond that
// it must release itself, or TearDown reports it.
class EffectDeviceTest : public ::testing::Test {
protected:
    // The count is taken before any device exists, so objects alive for other reasons do not
    // disturb the comparison at the end.
    void SetUp() override { baseline_ = d3d::liveObjectCount(); }
    void TearDown() override {
        // The effect was created on the device, so it goes first. device_ is only borrowed from
        // target_ and is cleared without a Release.
        if (effect_) effect_->Release();
        device_ = nullptr;
        target_.reset();
        // The kind is chosen through a free function and not on a device, so it outlives this test
        // unless it is put back.
        d3d::setDeviceKind(d3d::DeviceKind::Reference);
        // Checked last, after the device is gone, because the device and its own objects count
        // too. A difference here means a missing or an extra Release.
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }
    // Builds a 64 x 64 target of the asked kind and answers whether the device really has that
    // kind. GL tests skip on false.
    bool createDevice(d3d::DeviceKind kind, DWORD extraFlags = 0) {
        // The kind must be set before the TestDevice is constructed, since that is when the device
        // comes into being.
        d3d::setDeviceKind(kind);
        target_.emplace("EffectTestClass", 64, 64, extraFlags);
        device_ = target_->device();
        return device_ && d3d::deviceKind(device_) == kind;
    }
    // Takes text through the compiler and the blob to an effect, so a device test exercises the
    // serialized form as well. It overwrites effect_: a test that wants two effects must move the
    // first one out beforehand, or its reference is lost.
    HRESULT make(const char* text, std::string* log = nullptr) {
        fx::EffectDescription e;
        std::string error;
        EXPECT_TRUE(fx::compileText("a.fx", text, {}, e, error)) << error;
        const std::vector<uint8_t> blob = fx::serialize(e);
        // The error buffer is optional output and is owned here once it is given, so it is
        // released whether or not the caller wants the text.
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr = D3DXCreateEffect(device_, blob.data(), static_cast<UINT>(blob.size()), nullptr, nullptr, 0,
                                            nullptr, &effect_, &errors);
        if (errors) {
            if (log) *log = static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        return hr;
    }

    // Draws a quad over the target with the technique's first pass (after `between` runs inside the pass) and
    // answers the centre pixel.
    std::uint32_t drawQuad(const char* technique, const std::function<void()>& between = {}) {
        // Four corners in strip order, covering clip space from -1 to 1. A vertex stage that
        // passes them through, or multiplies by an identity matrix, fills the whole target.
        struct V {
            float x, y, z;
        } quad[] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device_->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
                  D3D_OK);
        // Zero is a pixel with no alpha, which no test here expects, so a draw that could not be
        // set up cannot pass for a result.
        if (!decl || !vb) return 0;
        void* bytes = nullptr;
        if (SUCCEEDED(vb->Lock(0, 0, &bytes, 0))) {
            std::memcpy(bytes, quad, sizeof quad);
            vb->Unlock();
        }
        // Opaque black is the pixel that means nothing was drawn: masked, discarded and refused
        // passes are recognised by 0xFF000000.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0);
        device_->BeginScene();
        device_->SetVertexDeclaration(decl);
        device_->SetStreamSource(0, vb, 0, sizeof(V));
        UINT passes = 0;
        // The technique is chosen before Begin on each call, so calls for different techniques can
        // follow one another in any order.
        effect_->SetTechnique(effect_->GetTechniqueByName(technique));
        effect_->Begin(&passes, 0);
        effect_->BeginPass(0);
        // At this point BeginPass has already sent its states, constants and samplers. The
        // callback can count those sends, or write registers and commit, before the draw uses
        // them.
        if (between) between();
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        effect_->EndPass();
        effect_->End();
        device_->EndScene();
        IDirect3DSurface9* back = nullptr;
        device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        // Pixel 32, 32 lies well inside the quad on a 64 x 64 target. It is read after EndScene,
        // when the draw is complete.
        const std::uint32_t pixel = back ? d3d::surfacePixel(back, 32, 32) : 0;
        if (back) back->Release();
        // Unbound before the releases, so the device is not left with a stream or a declaration
        // that belongs to this draw.
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetVertexDeclaration(nullptr);
        vb->Release();
        decl->Release();
        return pixel;
    }

    // An optional, because the device kind and flags are known only when the test calls
    // createDevice, and because TearDown must destroy it before counting.
    std::optional<TestDevice> target_;
    IDirect3DDevice9* device_ = nullptr;
    ID3DXEffect* effect_ = nullptr;
    size_t baseline_ = 0;
};

// Checks the parameter calls alone; nothing is drawn, so the reference device is enough.
TEST_F(EffectDeviceTest, ParameterWritesPackIntoTheirRegistersAndReadBack) {
    ASSERT_TRUE(createDevice(d3d::DeviceKind::Reference));
    ASSERT_EQ(make(kEffect), D3D_OK);
    D3DXHANDLE alpha = effect_->GetParameterByName(nullptr, "Alpha");
    D3DXHANDLE lights = effect_->GetParameterByName(nullptr, "Lights");
    D3DXHANDLE wvp = effect_->GetParameterByName(nullptr, "WorldViewProj");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(effect_->GetParameterByName(nullptr, "Missing"), nullptr);
    float f = 0;
    // Nothing has set Alpha yet, so this is the default from the source, carried through the blob.
    ASSERT_EQ(effect_->GetFloat(alpha, &f), D3D_OK);
    EXPECT_EQ(f, 0.5f);
    // Two float3 elements take six floats: 1, 2, 3 go to the first register and 4, 5, 6 to the
    // next. Reading back skips the unused fourth component, so the six come out next to each
    // other.
    const float six[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(effect_->SetFloatArray(lights, six, 7), D3D_OK);  // the seventh is cut
    float back[6] = {};
    ASSERT_EQ(effect_->GetFloatArray(lights, back, 6), D3D_OK);
    EXPECT_EQ(std::vector<float>(back, back + 6), std::vector<float>(six, six + 6));
    D3DXMATRIX m;
    // D3DX keeps a translation in the fourth row, elements 12 to 14 of the sixteen. Reading 7 at
    // index 12 shows that the matrix comes back in the order it was given.
    D3DXMatrixTranslation(&m, 7, 8, 9);
    ASSERT_EQ(effect_->SetMatrix(wvp, &m), D3D_OK);
    float row3[16];
    effect_->GetFloatArray(wvp, row3, 16);
    EXPECT_EQ(row3[12], 7.0f);
    EXPECT_EQ(effect_->SetFloat(nullptr, 1.0f), D3DERR_INVALIDCALL);
    D3DXTECHNIQUE_DESC desc{};
    ASSERT_EQ(effect_->GetTechniqueDesc(effect_->GetTechniqueByName("Two"), &desc), D3D_OK);
    EXPECT_EQ(desc.Passes, 2u);
}

// Follows one state, the cull mode, through a pass: CCW set by the caller, NONE from technique
// Flat inside, CCW again after EndPass.
TEST_F(EffectDeviceTest, PassesSetTheirStatesAndEndPassRestoresThem) {
    ASSERT_TRUE(createDevice(d3d::DeviceKind::Reference));
    ASSERT_EQ(make(kEffect), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    ASSERT_EQ(effect_->SetTechnique(effect_->GetTechniqueByName("Flat")), D3D_OK);
    ASSERT_EQ(effect_->ValidateTechnique(effect_->GetTechniqueByName("Flat")), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect_->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    // Flat has only pass 0. The refused call must not count as an open pass, since BeginPass(0)
    // has to succeed right after it.
    EXPECT_EQ(effect_->BeginPass(1), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect_->BeginPass(0), D3D_OK);
    DWORD cull = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_NONE));
    ASSERT_EQ(effect_->EndPass(), D3D_OK);
    // The pass is already closed, so a second EndPass has nothing to restore and is refused.
    EXPECT_EQ(effect_->EndPass(), D3DERR_INVALIDCALL);
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
    effect_->End();
}

// Each colour attachment has a mask of its own: a pass that writes one channel of the third leaves the others.
const char* const kThirdTargetsGreen = R"(technique Green {
    pass P { CullMode = None; ZEnable = false;
        ColorWriteEnable = 0; ColorWriteEnable1 = 0; ColorWriteEnable2 = 2; ColorWriteEnable3 = 0;
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = vec4(1.0); } } } }
)";

// Reads all four masks inside the pass and after it, so a pass that treated them as a single mask
// would show up on some target.
TEST_F(EffectDeviceTest, APassSetsTheColourMaskOfEachTarget) {
    ASSERT_TRUE(createDevice(d3d::DeviceKind::Reference));
    ASSERT_EQ(make(kThirdTargetsGreen), D3D_OK);
    ASSERT_EQ(effect_->SetTechnique(effect_->GetTechniqueByName("Green")), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect_->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect_->BeginPass(0), D3D_OK);
    const D3DRENDERSTATETYPE masks[] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                        D3DRS_COLORWRITEENABLE3};
    // 2 is the green bit of a colour write mask. Only the third target has it, at index 2.
    const DWORD inPass[] = {0u, 0u, 2u, 0u};
    for (int i = 0; i < 4; ++i) {
        // Starts at a value that is expected nowhere, so a call that leaves the variable alone
        // fails the comparison.
        DWORD mask = 0xFFu;
        device_->GetRenderState(masks[i], &mask);
        EXPECT_EQ(mask, inPass[i]) << "target " << i;
    }
    ASSERT_EQ(effect_->EndPass(), D3D_OK);
    for (int i = 0; i < 4; ++i) {
        // Starts at 0 here, because the value to be restored is 0xF, the default that writes all
        // four channels.
        DWORD mask = 0;
        device_->GetRenderState(masks[i], &mask);
        EXPECT_EQ(mask, 0xFu) << "target " << i << " after the pass";
    }
    effect_->End();
}

TEST_F(EffectDeviceTest, OnTheGlDeviceAPassDrawsThroughItsProgram) {
    if (!createDevice(d3d::DeviceKind::Gl)) GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    ASSERT_EQ(make(kEffect), D3D_OK);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The vertex stage multiplies by WorldViewProj, so the quad covers the centre pixel only once
    // the matrix is set to identity.
    effect_->SetMatrix(effect_->GetParameterByName(nullptr, "WorldViewProj"), &identity);
    const D3DXVECTOR4 green{0, 1, 0, 1};
    effect_->SetVector(effect_->GetParameterByName(nullptr, "Tint"), &green);
    // UseTint defaults to true, so the colour is Tint. Flat blends by source alpha, and with alpha
    // 1 nothing of the black clear remains: opaque green.
    EXPECT_EQ(drawQuad("Flat"), 0xFF00FF00u);
}

// A pass that writes no colour, and one that sets no colour mask of its own.
const char* const kMaskedThenPlain = R"(technique Masked {
    pass P { CullMode = None; ZEnable = false; AlphaBlendEnable = false; ColorWriteEnable = 0;
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = vec4(1.0, 0.0, 0.0, 1.0); } } } }
technique Plain {
    pass P { CullMode = None; ZEnable = false; AlphaBlendEnable = false;
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = vec4(0.0, 1.0, 0.0, 1.0); } } } }
)";

// A pure device keeps no states the application can read, yet a pass's states still end with it there: a pass
// that turned colour writes off leaves the next draw writing colour again.
TEST_F(EffectDeviceTest, APassThatWritesNoColourLeavesTheNextDrawWritingColourOnAPureDevice) {
    if (!createDevice(d3d::DeviceKind::Gl, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE))
        GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    ASSERT_EQ(make(kMaskedThenPlain), D3D_OK);
    DWORD mask = 0;
    // Proves the device really is pure. If it answered the query, the draws below would not cover
    // the case this test is about.
    ASSERT_EQ(device_->GetRenderState(D3DRS_COLORWRITEENABLE, &mask), D3DERR_INVALIDCALL) << "not a pure device";
    EXPECT_EQ(drawQuad("Masked"), 0xFF000000u) << "the masked pass writes nothing";
    // A mask left at 0 by the masked pass would keep this draw black as well. The pair is repeated
    // to show that the pass switches the mask off again after it was put back.
    EXPECT_EQ(drawQuad("Plain"), 0xFF00FF00u);
    EXPECT_EQ(drawQuad("Masked"), 0xFF000000u);
    EXPECT_EQ(drawQuad("Plain"), 0xFF00FF00u);
}

// Parameters keep the registers of their declaration order, the same in both stages.
const char* const kThreeColours = R"(float4 Red = {0, 0, 0, 1};
float4 Raw = {0, 0, 0, 1};
float4 Blue = {0, 0, 0, 1};
texture Unused;
technique Sum {
    pass P { CullMode = None; ZEnable = false;
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = vec4(Red.rgb + Raw.rgb + Blue.rgb, 1.0); } } }
}
)";

// A commit sends the registers of the values that changed and nothing between them: a register the caller wrote
// straight to the device keeps its value through a commit when its own parameter did not change.
// Two samplers with states of their own, for the sends of a pass.
const char* const kTwoSamplers = R"(texture First;
texture Second;
sampler2D FirstMap { Texture = <First>; AddressU = Clamp; MinFilter = Linear; };
sampler2D SecondMap { Texture = <Second>; AddressV = Mirror; };
technique Plain {
    pass P0 { CullMode = None;
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = texture(FirstMap, vec2(0.5)) + texture(SecondMap, vec2(0.5)); } } }
}
)";

// Shares one check between the two device kinds. Counts and stage contents are compared on both,
// pixels only where the caller says the device draws the program.
class EffectSamplerSendTest : public EffectDeviceTest {
protected:
    // A pass hands the device only the samplers whose texture changed since the effect's last send, while nothing
    // was set on the device's stages since; whatever was set there in between, the pass leaves every stage as the
    // effect has it, and (where drawn) draws with the effect's textures.
    void checkSends(bool drawn) {
        ASSERT_EQ(make(kTwoSamplers), D3D_OK);
        // The stages are asked for and not assumed, because the test below reads and disturbs the
        // device directly at those numbers.
        UINT first = 99, second = 99;
        ASSERT_EQ(d3d::getEffectSamplerStage(effect_, effect_->GetParameterByName(nullptr, "FirstMap"), &first),
                  D3D_OK);
        ASSERT_EQ(d3d::getEffectSamplerStage(effect_, effect_->GetParameterByName(nullptr, "SecondMap"), &second),
                  D3D_OK);
        // A red and a blue texture: the pass draws their sum.
        IDirect3DTexture9* a = solid(0xFFFF0000u);
        IDirect3DTexture9* b = solid(0xFF0000FFu);
        ASSERT_TRUE(a && b);
        D3DXHANDLE firstTexture = effect_->GetParameterByName(nullptr, "First");
        D3DXHANDLE secondTexture = effect_->GetParameterByName(nullptr, "Second");
        effect_->SetTexture(firstTexture, a);
        effect_->SetTexture(secondTexture, b);
        // What a pass sends, what the two stages hold after it and the pixel it draws.
        struct Sent {
            int textures, states;
            IDirect3DBaseTexture9 *atFirst, *atSecond;
            DWORD firstAddressU, secondAddressV;
            std::uint32_t pixel;
        };
        // Draws once and records the result. The counts are reset just before, so they cover this
        // draw alone.
        auto pass = [&] {
            Sent sent{};
            d3d::resetCallCounts(device_);
            // Read in the callback, after BeginPass and before the draw, so the numbers are the
            // pass's own sends and later calls on the device do not add to them.
            sent.pixel = drawQuad("Plain", [&] {
                sent.textures = d3d::callCount(device_, "SetTexture");
                sent.states = d3d::callCount(device_, "SetSamplerState");
            });
            device_->GetTexture(first, &sent.atFirst);
            device_->GetTexture(second, &sent.atSecond);
            device_->GetSamplerState(first, D3DSAMP_ADDRESSU, &sent.firstAddressU);
            device_->GetSamplerState(second, D3DSAMP_ADDRESSV, &sent.secondAddressV);
            // GetTexture hands out a reference, which is given back at once. The pointers are used
            // only for comparison afterwards, and a and b stay alive through the references held
            // by this test.
            if (sent.atFirst) sent.atFirst->Release();
            if (sent.atSecond) sent.atSecond->Release();
            return sent;
        };
        const std::uint32_t magenta = 0xFFFF00FFu, red = 0xFFFF0000u;
        Sent sent = pass();
        // Both textures go out on the first pass, along with three sampler states: AddressU and
        // MinFilter of FirstMap and AddressV of SecondMap.
        EXPECT_EQ(sent.textures, 2);
        EXPECT_EQ(sent.states, 3);
        if (drawn) {
            EXPECT_EQ(sent.pixel, magenta);
        }
        sent = pass();
        EXPECT_EQ(sent.textures, 0) << "nothing changed on either side";
        EXPECT_EQ(sent.states, 0);
        if (drawn) {
            EXPECT_EQ(sent.pixel, magenta);
        }
        effect_->SetTexture(firstTexture, a);
        sent = pass();
        EXPECT_EQ(sent.textures, 0) << "the same texture again";
        // Now both samplers read the red texture. Only SecondMap is sent, with its single state
        // AddressV, and red plus red clamps to the same red.
        effect_->SetTexture(secondTexture, a);
        sent = pass();
        EXPECT_EQ(sent.textures, 1) << "only the sampler whose texture changed";
        EXPECT_EQ(sent.states, 1);
        EXPECT_EQ(sent.atSecond, a);
        if (drawn) {
            EXPECT_EQ(sent.pixel, red);
        }
        struct Between {
            const char* what;
            std::function<void()> set;
        };
        // Two disturb a texture and two a sampler state, with both stages covered. The lambdas
        // capture by reference and run inside the loop, while first, second and b are still in
        // scope.
        const Between betweens[] = {
            {"another texture on the first stage", [&] { device_->SetTexture(first, b); }},
            {"no texture on the second stage", [&] { device_->SetTexture(second, nullptr); }},
            {"another address mode on the first stage",
             [&] { device_->SetSamplerState(first, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP); }},
            {"another address mode on the second stage",
             [&] { device_->SetSamplerState(second, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP); }},
        };
        // Each step touches one stage, yet both textures are sent again: once the device's stages
        // have changed, the effect does not know which one and sends everything. The comparisons
        // that follow then find both stages as the effect wants them.
        for (const Between& between : betweens) {
            between.set();
            sent = pass();
            EXPECT_EQ(sent.textures, 2) << between.what;
            EXPECT_EQ(sent.atFirst, a) << between.what;
            EXPECT_EQ(sent.atSecond, a) << between.what;
            EXPECT_EQ(sent.firstAddressU, static_cast<DWORD>(D3DTADDRESS_CLAMP)) << between.what;
            EXPECT_EQ(sent.secondAddressV, static_cast<DWORD>(D3DTADDRESS_MIRROR)) << between.what;
            if (drawn) {
                EXPECT_EQ(sent.pixel, red) << between.what;
            }
        }
        // A reset device holds nothing of what was sent before.
        effect_->OnResetDevice();
        sent = pass();
        EXPECT_EQ(sent.textures, 2);
        // Unbinds the textures from the stages before the test gives up its own references.
        device_->SetTexture(first, nullptr);
        device_->SetTexture(second, nullptr);
        a->Release();
        b->Release();
    }

    // A 4 x 4 texture of one colour.
    IDirect3DTexture9* solid(std::uint32_t colour) {
        // Answers a texture the caller must release, or null if it could not be created.
        IDirect3DTexture9* t = nullptr;
        // A texture in the default pool can be locked only if it is dynamic, hence the usage flag.
        if (FAILED(device_->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr)))
            return nullptr;
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(t->LockRect(0, &locked, nullptr, 0))) {
            for (int y = 0; y < 4; ++y) {
                // Rows are found by the pitch in bytes, since a row may be longer in memory than
                // its four pixels.
                auto* row =
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
                std::fill(row, row + 4, colour);
            }
            t->UnlockRect(0);
        }
        return t;
    }
};

TEST_F(EffectSamplerSendTest, APassSendsOnlyTheSamplersWhoseTextureChangedOnTheSoftwareDevice) {
    ASSERT_TRUE(createDevice(d3d::DeviceKind::Reference));
    // The argument turns the pixel checks off; what is sent and what the stages hold is checked
    // all the same.
    checkSends(false);
}

TEST_F(EffectSamplerSendTest, APassSendsOnlyTheSamplersWhoseTextureChangedAndDrawsWithThemOnTheGlDevice) {
    if (!createDevice(d3d::DeviceKind::Gl)) GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    checkSends(true);
}

// The version an effect compares: it moves when a stage comes to hold something else, not when it is given what
// it holds, and a device that is not ours has none.
TEST_F(EffectDeviceTest, AStageGivenWhatItHoldsKeepsTheSamplerVersion) {
    // Works on the device directly, without an effect, as the version is kept by the device.
    ASSERT_TRUE(createDevice(d3d::DeviceKind::Reference));
    IDirect3DTexture9* a = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &a, nullptr), D3D_OK);
    // The flag tells whether the step should change the version compared with the step before it.
    struct Step {
        const char* what;
        std::function<void()> set;
        bool moves;
    };
    // The order matters, because each step builds on the state the last one left. Setting
    // something moves the version, repeating it does not, and a stage number out of range is
    // refused without a move. The last steps leave stage 3 empty, so the texture is no longer
    // bound when it is released.
    const Step steps[] = {
        {"a texture", [&] { device_->SetTexture(3, a); }, true},
        {"the same texture", [&] { device_->SetTexture(3, a); }, false},
        {"another state", [&] { device_->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); }, true},
        {"the same state", [&] { device_->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); }, false},
        {"a refused stage", [&] { device_->SetTexture(4000, a); }, false},
        {"no texture", [&] { device_->SetTexture(3, nullptr); }, true},
        {"no texture again", [&] { device_->SetTexture(3, nullptr); }, false},
    };
    uint64_t version = d3d::samplerVersion(device_);
    // 0 is the answer for no device, so a real device has to start at some other number.
    EXPECT_NE(version, 0u);
    for (const Step& step : steps) {
        step.set();
        const uint64_t now = d3d::samplerVersion(device_);
        EXPECT_EQ(now != version, step.moves) << step.what;
        // Carried forward after each step, so a move is measured against the previous step and not
        // against the start.
        version = now;
    }
    EXPECT_EQ(d3d::samplerVersion(nullptr), 0u);
    a->Release();
}

TEST_F(EffectDeviceTest, ACommitLeavesRegistersWrittenStraightToTheDeviceWhenTheirParameterIsUnchanged) {
    if (!createDevice(d3d::DeviceKind::Gl)) GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    ASSERT_EQ(make(kThreeColours), D3D_OK);
    // Raw sits in register 1, between Red in 0 and Blue in 2. This is the gap a commit could
    // overwrite if it sent one block from the first change to the last.
    UINT first = 99, count = 99;
    ASSERT_EQ(d3d::getEffectParameterRegisters(effect_, effect_->GetParameterByName(nullptr, "Raw"), &first, &count),
              D3D_OK);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(count, 1u);
    // A texture has no constant register. The refused calls here are given the same variables, and
    // first is used again below, so they must leave it at 1.
    EXPECT_EQ(d3d::getEffectParameterRegisters(effect_, effect_->GetParameterByName(nullptr, "Unused"), &first, &count),
              D3DERR_INVALIDCALL);
    // The address of a local is a readable pointer but no handle of this effect, and it has to be
    // recognised as such.
    EXPECT_EQ(d3d::getEffectParameterRegisters(effect_, &first, &first, &count), D3DERR_INVALIDCALL);
    const D3DXVECTOR4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const float green[4] = {0, 1, 0, 1};
    // Green goes to the device behind the effect's back, in the pixel bank. Then two parameters of
    // the effect change on either side of it and are committed.
    const std::uint32_t pixel = drawQuad("Sum", [&] {
        d3d::setShaderConstantF(device_, true, first, green, 1);
        effect_->SetVector(effect_->GetParameterByName(nullptr, "Red"), &red);
        effect_->SetVector(effect_->GetParameterByName(nullptr, "Blue"), &blue);
        effect_->CommitChanges();
    });
    // Red, green and blue add up to white. Had the commit sent registers 0 to 2 as one block,
    // Raw's black default would have replaced the green and the pixel would be magenta.
    EXPECT_EQ(pixel, 0xFFFFFFFFu) << "red and blue from the effect, green from the straight write";
}

// A plain GL program can be built from the very text of a pass: its stages with the prelude the device gives them,
// and the stage each sampler reads from.
TEST_F(EffectDeviceTest, APassGivesTheTextOfItsStagesAndASamplerItsStage) {
    ASSERT_TRUE(createDevice(d3d::DeviceKind::Reference));
    ASSERT_EQ(make(R"(float4 Tint = {1, 1, 1, 1};
texture First;
texture Second;
sampler2D FirstMap { Texture = <First>; };
sampler2D SecondMap { Texture = <Second>; };
technique Plain {
    pass P0 { CullMode = None;
        vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
        fragment { out vec4 c; void main() { c = texture(SecondMap, vec2(0.5)) * Tint; } } }
}
)"),
              D3D_OK);
    D3DXHANDLE plain = effect_->GetTechniqueByName("Plain");
    ASSERT_NE(plain, nullptr);
    std::string vertex, fragment;
    ASSERT_EQ(d3d::getEffectPassSources(effect_, plain, 0, &vertex, &fragment), D3D_OK);
    // A search limited to position 0 means the text must start with this line; GLSL wants #version
    // ahead of everything else but comments and white space.
    EXPECT_EQ(vertex.rfind("#version 330 core\n", 0), 0u) << vertex;
    EXPECT_NE(vertex.find("uniform vec4 vsConstF["), std::string::npos);
    EXPECT_NE(vertex.find("gl_Position = vec4(p, 1.0);"), std::string::npos);
    EXPECT_NE(fragment.find("uniform vec4 psConstF["), std::string::npos);
    EXPECT_NE(fragment.find("c = texture(SecondMap, vec2(0.5)) * Tint;"), std::string::npos);
    UINT first = 99, second = 99;
    ASSERT_EQ(d3d::getEffectSamplerStage(effect_, effect_->GetParameterByName(nullptr, "FirstMap"), &first), D3D_OK);
    ASSERT_EQ(d3d::getEffectSamplerStage(effect_, effect_->GetParameterByName(nullptr, "SecondMap"), &second), D3D_OK);
    EXPECT_NE(first, second);
    // Ties the two answers together: the name SecondMap in the text stands for the sampler of the
    // very stage that getEffectSamplerStage reported.
    EXPECT_NE(fragment.find("#define SecondMap sampler" + std::to_string(second) + "\n"), std::string::npos)
        << fragment;
    // Nothing is written for a pass the technique lacks, a handle that is no technique, a parameter that is no
    // sampler or a missing place.
    std::string untouched = "untouched";
    // The technique has only pass 0, so index 1 is the first one past the end.
    EXPECT_EQ(d3d::getEffectPassSources(effect_, plain, 1, &untouched, &untouched), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d::getEffectPassSources(effect_, &first, 0, &untouched, &untouched), D3DERR_INVALIDCALL);
    // One missing place refuses the whole call, and the string that was given stays as it was;
    // there is no half result.
    EXPECT_EQ(d3d::getEffectPassSources(effect_, plain, 0, nullptr, &untouched), D3DERR_INVALIDCALL);
    EXPECT_EQ(untouched, "untouched");
    // Starts at a marker value, and the final check finds it still there after the refused calls.
    UINT stage = 99;
    EXPECT_EQ(d3d::getEffectSamplerStage(effect_, effect_->GetParameterByName(nullptr, "Tint"), &stage),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d::getEffectSamplerStage(effect_, effect_->GetParameterByName(nullptr, "First"), &stage),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d::getEffectSamplerStage(effect_, effect_->GetParameterByName(nullptr, "FirstMap"), nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(stage, 99u);
}

TEST_F(EffectDeviceTest, APassWithTheAlphaTestDiscardsWhatItsProgramMakesTooTransparent) {
    if (!createDevice(d3d::DeviceKind::Gl)) GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    ASSERT_EQ(make(R"(float Alpha = 1;
technique Cut {
    pass P0 {
        ZEnable = false; CullMode = None; AlphaBlendEnable = false;
        AlphaTestEnable = true; AlphaFunc = GreaterEqual; AlphaRef = 128;
        vertex {
            layout(location = ATTR_POSITION) in vec3 aPosition;
            void main() { gl_Position = vec4(aPosition, 1.0); }
        }
        fragment { out vec4 colour; void main() { colour = vec4(0.0, 1.0, 0.0, Alpha); } }
    }
}
)"),
              D3D_OK);
    // The same full quad as in drawQuad, but kept for three draws with a different Alpha each
    // time.
    struct V {
        float x, y, z;
    } quad[] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* bytes = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, quad, sizeof quad);
    vb->Unlock();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // 127/255 falls short of the reference value, 128/255 reaches it.
    struct Case {
        float alpha;
        DWORD expected;
    } cases[] = {{127.f / 255.f, 0xFF000000u}, {128.f / 255.f, 0x8000FF00u}, {0.f, 0xFF000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0);
        // Set before BeginPass, which sends the value, so no CommitChanges is needed.
        effect_->SetFloat(effect_->GetParameterByName(nullptr, "Alpha"), c.alpha);
        device_->BeginScene();
        device_->SetVertexDeclaration(decl);
        device_->SetStreamSource(0, vb, 0, sizeof(V));
        UINT passes = 0;
        effect_->SetTechnique(effect_->GetTechniqueByName("Cut"));
        effect_->Begin(&passes, 0);
        effect_->BeginPass(0);
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        effect_->EndPass();
        effect_->End();
        device_->EndScene();
        EXPECT_EQ(d3d::surfacePixel(back, 32, 32), c.expected);
    }
    // The alpha test was the pass's: it ends with it.
    DWORD enabled = TRUE;
    device_->GetRenderState(D3DRS_ALPHATESTENABLE, &enabled);
    EXPECT_EQ(enabled, static_cast<DWORD>(FALSE));
    back->Release();
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetVertexDeclaration(nullptr);
    vb->Release();
    decl->Release();
}

// A pure device answers no GetRenderState, as the game's own device is made: a pass must still put back what it
// set, or an alpha test it leaves on cuts every later draw that does not set its own (the ground after debris).
TEST_F(EffectDeviceTest, OnAPureGlDeviceAPassPutsBackItsStatesSoLaterDrawsAreAsBefore) {
    if (!createDevice(d3d::DeviceKind::Gl, D3DCREATE_PUREDEVICE))
        GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    ASSERT_EQ(make(R"(
#define QUAD layout(location = ATTR_POSITION) in vec3 aPosition; void main() { gl_Position = vec4(aPosition, 1.0); }
technique Cut {
    pass P0 {
        ZEnable = false; CullMode = None; AlphaBlendEnable = false;
        AlphaTestEnable = true; AlphaFunc = Greater; AlphaRef = 128;
        vertex { QUAD }
        fragment { out vec4 colour; void main() { colour = vec4(1.0, 0.0, 0.0, 0.25); } }
    }
}
technique Plain {
    pass P0 {
        ZEnable = false; CullMode = None; AlphaBlendEnable = false;
        vertex { QUAD }
        fragment { out vec4 colour; void main() { colour = vec4(0.0, 1.0, 0.0, 0.25); } }
    }
}
)"),
              D3D_OK);
    DWORD asked = 0;
    ASSERT_EQ(device_->GetRenderState(D3DRS_ALPHATESTENABLE, &asked), D3DERR_INVALIDCALL) << "not a pure device";
    // Taken before Cut ever runs, as the reference for what Plain draws undisturbed. Only the
    // colour is checked here, while the later comparison takes in the alpha too.
    const std::uint32_t before = drawQuad("Plain");
    EXPECT_EQ(before & 0x00FFFFFFu, 0x0000FF00u);
    EXPECT_EQ(drawQuad("Cut"), 0xFF000000u) << "the pass's own alpha test keeps the clear";
    // Plain writes alpha 0.25, about 64, and does not set the alpha test. If Cut left its test on,
    // with Greater and 128, this draw would be discarded and the clear would show.
    EXPECT_EQ(drawQuad("Plain"), before);
    DWORD held = TRUE;
    // GetRenderState is refused on this device, so the value it holds is read through the
    // platform's own query.
    ASSERT_EQ(d3d::heldRenderState(device_, D3DRS_ALPHATESTENABLE, &held), D3D_OK);
    EXPECT_EQ(held, static_cast<DWORD>(FALSE));
    ASSERT_EQ(d3d::heldRenderState(device_, D3DRS_ALPHAREF, &held), D3D_OK);
    EXPECT_EQ(held, 0u);
}

// A technique of a good pass and one of a pass the driver refuses, each drawn green over black.
const char* const kGoodAndBroken = R"(technique Good { pass P { CullMode = None; ZEnable = false;
    vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
    fragment { out vec4 c; void main() { c = vec4(0.0, 1.0, 0.0, 1.0); } } } }
technique Broken { pass P { CullMode = None; ZEnable = false;
    vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
    fragment { out vec4 c; void main() { c = undefinedCall(); } } } }
technique Unused { pass A { vertex { void main() { gl_Position = vec4(0.0); } }
                            fragment { out vec4 c; void main() { c = vec4(1.0); } } }
                   pass B { vertex { void main() { gl_Position = vec4(0.0); } }
                            fragment { out vec4 c; void main() { c = vec4(1.0); } } } }
)";

// The driver sees a pass's program at its first draw: making the effect compiles nothing, a technique never drawn
// never costs a compile, and a pass the driver refuses draws nothing and is told once, with the driver's text.
TEST_F(EffectDeviceTest, PassesBuildAtTheirFirstDrawAndARefusedOneIsToldOnceAndDrawsNothing) {
    if (!createDevice(d3d::DeviceKind::Gl)) GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    // Builds are compared with this number throughout, so programs the device may have built for
    // itself do not matter.
    const int before = d3d::glslProgramBuilds(device_);
    ASSERT_EQ(make(kGoodAndBroken), D3D_OK);
    EXPECT_EQ(d3d::glslProgramBuilds(device_), before);
    // Validation passes for Broken as well, because its program has not been tried yet. The count
    // after the first draw shows that validating did not build anything either.
    for (const char* technique : {"Good", "Broken", "Unused"})
        EXPECT_EQ(effect_->ValidateTechnique(effect_->GetTechniqueByName(technique)), D3D_OK) << technique;

    EXPECT_EQ(drawQuad("Good"), 0xFF00FF00u);
    EXPECT_EQ(d3d::glslProgramBuilds(device_), before + 1);
    // Taking the failures also empties the list, so each later call reports only what failed
    // since.
    EXPECT_TRUE(d3d::takeEffectBuildFailures(effect_).empty());

    EXPECT_EQ(drawQuad("Broken"), 0xFF000000u) << "the refused pass draws nothing";
    // An attempt the driver refuses counts as a build too. The message carries the name given to
    // the compiler, the technique, the pass and the driver's own text.
    EXPECT_EQ(d3d::glslProgramBuilds(device_), before + 2);
    const std::vector<std::string> failures = d3d::takeEffectBuildFailures(effect_);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("a.fx: technique Broken, pass P: "), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("undefinedCall"), std::string::npos) << failures[0];
    // The same question that was answered with D3D_OK before the draw is now answered with a
    // failure, since the refusal is remembered.
    EXPECT_EQ(effect_->ValidateTechnique(effect_->GetTechniqueByName("Broken")), D3DERR_INVALIDCALL);

    // Drawn again: nothing compiled, nothing told again, and the good pass still draws.
    EXPECT_EQ(drawQuad("Broken"), 0xFF000000u);
    EXPECT_TRUE(d3d::takeEffectBuildFailures(effect_).empty());
    EXPECT_EQ(drawQuad("Good"), 0xFF00FF00u);
    // Still two: the refused pass is not tried again at its second draw, and Good uses the program
    // it already has.
    EXPECT_EQ(d3d::glslProgramBuilds(device_), before + 2) << "Unused was never drawn";

    // Built all at once when asked, as a check of the whole effect: the refused pass is named.
    std::string refused;
    // Names Broken again although its failure was already taken: this call reports on the whole
    // effect and does not go through that list.
    EXPECT_EQ(d3d::buildEffectPrograms(effect_, &refused), D3DERR_INVALIDCALL);
    EXPECT_NE(refused.find("a.fx: technique Broken, pass P: "), std::string::npos) << refused;
    EXPECT_EQ(refused.find("technique Good"), std::string::npos) << refused;
    EXPECT_EQ(d3d::glslProgramBuilds(device_), before + 4) << "only Unused's two passes were left to build";
}

// Six switches and a tint, read through bool parameters (switches) in one effect and through float registers in
// the other; both must draw the same pixel for every set of values.
const char* const kSwitchBody = R"(float4 Tint = {0, 0, 0, 1};
float4 Raw = {0, 0, 0, 1};
technique T { pass P { CullMode = None; ZEnable = false; AlphaBlendEnable = false;
    vertex { layout(location = ATTR_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }
    fragment { out vec4 c; void main() {
        vec3 v = Tint.rgb + Raw.rgb;
        if (S0) v.r += 0.25;
        if (S1) v.g += 0.25;
        if (S2) v.b += 0.25;
        if (S3) v = v.gbr;
        if (S4) v *= 0.5;
        if (S5) v = 1.0 - v;
        c = vec4(v, 1.0); } } } }
)";
// Declares S0 to S5 as bool parameters, which makes them switches. They take registers 0 to 5,
// ahead of Tint in 6 and Raw in 7.
std::string switchedEffect() {
    std::string text;
    for (int k = 0; k < 6; ++k) text += "bool S" + std::to_string(k) + " = false;\n";
    return text + kSwitchBody;
}
// Declares floats F0 to F5 and defines S0 as (F0 != 0.0) and so on, so the shared body compiles
// unchanged but reads a register each time and has no switch.
std::string registerEffect() {
    std::string text;
    for (int k = 0; k < 6; ++k) {
        const std::string n = std::to_string(k);
        text += "float F" + n + " = 0;\n#define S" + n + " (F" + n + " != 0.0)\n";
    }
    return text + kSwitchBody;
}

// Compares two pixels channel by channel, alpha included, and allows a difference up to and
// including the tolerance. With 1, 0x7F and 0x80 agree, which covers a half rounded either way.
bool channelsWithin(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        // The bytes become signed ints before they are subtracted, so a smaller value minus a
        // larger one does not wrap around.
        const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(x - y) > tolerance) return false;
    }
    return true;
}

// Every set of switch values, in a random order with a random tint, drawn through the switches' builds (and,
// past the most builds a pass keeps, through the pass's own program) agrees with the draw that reads the
// values from registers; a set drawn again is not built again.
TEST_F(EffectDeviceTest, SwitchBuildsDrawAsTheirRegisterReadsDoForEverySetOfValues) {
    if (!createDevice(d3d::DeviceKind::Gl)) GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    ASSERT_EQ(make(registerEffect().c_str()), D3D_OK);
    ID3DXEffect* plain = effect_;
    // The first effect is moved aside because make writes to effect_. Both effects stay alive on
    // one device, and effect_ is pointed at whichever is to be drawn.
    effect_ = nullptr;
    ASSERT_EQ(make(switchedEffect().c_str()), D3D_OK);
    ID3DXEffect* switched = effect_;
    std::vector<int> sets(64);
    // Six switches have 64 sets of values. Bit k of the number is the value of switch k, so 5
    // turns on S0 and S2.
    for (int i = 0; i < 64; ++i) sets[static_cast<size_t>(i)] = i;
    // A fixed seed, so a failure comes back with the same order and the same tints on the next
    // run.
    std::mt19937 random(7);
    std::shuffle(sets.begin(), sets.end(), random);
    // Tints are 0, 0.25 or 0.5. With the 0.25 a switch adds, a channel reaches 0.75 at most, so
    // clamping cannot hide a difference between the two draws.
    std::uniform_int_distribution<int> quarter(0, 2);
    int buildsAtHalf = 0;
    for (size_t i = 0; i < sets.size() + 8; ++i) {
        // The last eight draws repeat sets drawn early, whose builds are kept.
        const int set = sets[i < sets.size() ? i : i - sets.size()];
        const D3DXVECTOR4 tint{0.25f * quarter(random), 0.25f * quarter(random), 0.25f * quarter(random), 1};
        std::uint32_t pixels[2] = {};
        // Both effects get the same tint and the same set; pixel 0 comes from the registers and
        // pixel 1 from the switches.
        for (int which = 0; which < 2; ++which) {
            effect_ = which ? switched : plain;
            effect_->SetVector(effect_->GetParameterByName(nullptr, "Tint"), &tint);
            for (int k = 0; k < 6; ++k) {
                const std::string name = (which ? "S" : "F") + std::to_string(k);
                // SetFloat serves both kinds of parameter: on a bool, 1 and 0 act as true and
                // false, so the loop needs no second branch.
                effect_->SetFloat(effect_->GetParameterByName(nullptr, name.c_str()), (set >> k) & 1 ? 1.0f : 0.0f);
            }
            pixels[which] = drawQuad("T");
        }
        EXPECT_TRUE(channelsWithin(pixels[0], pixels[1], 1))
            << "set " << set << ": " << std::hex << pixels[0] << " from registers, " << pixels[1] << " switched";
        // After 32 different sets the switched pass has as many builds as it keeps. The one
        // program of the register effect was built on the first round and is included in this
        // number.
        if (i == 31) buildsAtHalf = d3d::glslProgramBuilds(device_);
        if (i == sets.size() - 1) {
            // Past the 32 builds a pass keeps, its own program draws the other sets: one build more.
            EXPECT_EQ(d3d::glslProgramBuilds(device_), buildsAtHalf + 1);
            // The loop leaves effect_ on the switched effect already; setting it here makes plain
            // which effect is validated.
            effect_ = switched;
            EXPECT_EQ(effect_->ValidateTechnique(effect_->GetTechniqueByName("T")), D3D_OK);
        }
    }
    EXPECT_EQ(d3d::glslProgramBuilds(device_), buildsAtHalf + 1) << "sets drawn again are built once";
    // TearDown releases whatever effect_ holds, so it must be the switched effect when the other
    // one is released by hand, or one would be released twice and the other never.
    effect_ = switched;
    plain->Release();
}

// A switch changed inside a pass moves the draws to the build for its new value at the commit, and that build
// keeps what was written straight to the device's registers before.
TEST_F(EffectDeviceTest, ASwitchChangedInsideAPassKeepsRegistersWrittenStraightToTheDevice) {
    if (!createDevice(d3d::DeviceKind::Gl)) GTEST_SKIP() << "no GL device: " << d3d::glStartFailure();
    ASSERT_EQ(make(switchedEffect().c_str()), D3D_OK);
    UINT first = 0, count = 0;
    // Six switches and Tint come first, so Raw is in register 7; asking keeps the test independent
    // of that layout.
    ASSERT_EQ(d3d::getEffectParameterRegisters(effect_, effect_->GetParameterByName(nullptr, "Raw"), &first, &count),
              D3D_OK);
    const float green[4] = {0, 0.5f, 0, 1};
    const int before = d3d::glslProgramBuilds(device_);
    const std::uint32_t pixel = drawQuad("T", [&] {
        // The order is the point of the test: the straight write comes while the pass is on the
        // build for S2 off, and the commit then moves to the build for S2 on.
        d3d::setShaderConstantF(device_, true, first, green, 1);
        effect_->SetBool(effect_->GetParameterByName(nullptr, "S2"), TRUE);
        effect_->CommitChanges();
    });
    // Green is the 0.5 written straight to Raw, and blue is the 0.25 that S2 adds. The tolerance
    // is for 0.5, which may round to 0x7F or 0x80.
    EXPECT_TRUE(channelsWithin(pixel, 0xFF008040u, 1)) << std::hex << pixel << ": green from the straight write";
    // BeginPass chose the build with every switch off, but no draw used it, so it was never
    // compiled.
    EXPECT_EQ(d3d::glslProgramBuilds(device_), before + 1) << "only the build drawn with is compiled";
    // S2 is still on and gives the blue. The green has gone, because the new pass sends Raw's own
    // value of zero again.
    EXPECT_EQ(drawQuad("T"), 0xFF000040u) << "the registers the next pass sends are the effect's";

    // Built all at once as a check of the whole effect, a pass with switches is also built with every switch off
    // and every switch on, and those builds serve later draws.
    std::string refused;
    EXPECT_EQ(d3d::buildEffectPrograms(effect_, &refused), D3D_OK) << refused;
    // Three more than after the first draw. The build with only S2 on exists already and is not
    // among them.
    EXPECT_EQ(d3d::glslProgramBuilds(device_), before + 4) << "its own program, every switch off, every switch on";
    for (int k = 0; k < 6; ++k)
        effect_->SetBool(effect_->GetParameterByName(nullptr, ("S" + std::to_string(k)).c_str()), TRUE);
    // The channels are equal, so the swizzle of S3 changes nothing: 0.25 is halved to 0.125 and
    // inverted to 0.875, which is 223 of 255, or 0xDF.
    EXPECT_EQ(drawQuad("T"), 0xFFDFDFDFu) << "every switch on: 1 - (0.25 + 0) * 0.5";
    EXPECT_EQ(d3d::glslProgramBuilds(device_), before + 4);
}

}  // namespace
