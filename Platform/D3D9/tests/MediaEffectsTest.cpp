// Every effect file the project ships compiles, each pass's stages pass the
// reference GLSL validator, and Mesa builds them into programs.
#include <d3d9.h>
#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/RunProgram.h"
#include "D3DXEffectSource.h"
#include "DeviceTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Gathers the project's effect files from the media folder and puts each through two checks. One
// test compiles an effect to GLSL text, writes it to a temporary folder and runs glslangValidator
// on it. The other compiles it through the D3DX calls and has a GL device build its programs. Both
// take their files from mediaEffects, which gives an empty list when the folder is absent, so the
// count asserted in the first test is what reveals missing media.
std::vector<fs::path> mediaEffects() {
    std::vector<fs::path> files;
    const fs::path root = fs::path(TARVISK_TEST_SOURCE_DIR) / "../../Korvane/media/shader";
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".hlsl_fx" || ext == ".fx") files.push_back(entry.path());
    }
    return files;
}

// mkdtemp writes the chosen name into its argument, hence a writable array and not a pointer to a
// literal. The destructor passes an error_code so that a failed removal cannot throw out of it.
struct TempFolder {
    TempFolder() {
        char pattern[] = "/tmp/media_effects_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

TEST(MediaEffects, EveryPassOfEveryShippedEffectIsValidGlsl) {
    const std::vector<fs::path> files = mediaEffects();
    ASSERT_GE(files.size(), 4u) << "the internal effects are missing";
    std::string version;
    // Stands after the count check, so missing effects fail the test even on a machine without the
    // validator.
    if (runProgramWithErrors("glslangValidator --version", version) != 0)
        GTEST_SKIP() << "glslangValidator is not installed";
    // One validator run per effect file, each pass's shaders a file of their own: the validator compiles every file
    // it is given apart and names each before its errors. (A run per shader forked the sanitized test process
    // some hundreds of times.)
    TempFolder temp;
    for (const fs::path& file : files) {
        platform::fx::EffectDescription effect;
        std::string error;
        ASSERT_TRUE(platform::fx::compileFile(file.string(), {}, effect, error)) << error;
        const fs::path folder = temp.path / file.stem();
        fs::create_directories(folder);
        // Changing into the folder first lets the command, and the validator's messages, use the
        // bare shader names.
        std::string command = "cd \"" + folder.string() + "\" && glslangValidator";
        for (const auto& technique : effect.techniques) {
            for (size_t index = 0; index < technique.passes.size(); ++index) {
                const auto& pass = technique.passes[index];
                for (const auto& [stage, text] : {std::pair{"vert", pass.vertex}, std::pair{"frag", pass.fragment}}) {
                    // The validator picks the shader stage from the extension, .vert or .frag.
                    // Technique name and pass index keep the names within one folder apart.
                    const std::string shader = technique.name + ".pass" + std::to_string(index) + "." + stage;
                    // The unnamed stream is destroyed at the end of this statement, which flushes
                    // and closes the file before the validator reads it.
                    std::ofstream(folder / shader) << text;
                    command += " \"" + shader + "\"";
                }
            }
        }
        std::string output;
        EXPECT_EQ(runProgramWithErrors(command, output), 0) << file.filename() << ":\n" << output;
    }
}

TEST(MediaEffects, MesaBuildsEveryShippedEffect) {
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
    // Held in an optional so that the device can be destroyed at a chosen point, before the device
    // kind is switched back.
    std::optional<TestDevice> target;
    target.emplace("MediaEffectsClass", 32, 32);
    IDirect3DDevice9* device = target->device();
    const bool gl = device && platform::d3d9::deviceKind(device) == platform::d3d9::DeviceKind::Gl;
    for (const fs::path& file : mediaEffects()) {
        // Without a GL device the loop ends at once, but the test still runs on to the cleanup
        // below.
        if (!gl) break;
        ID3DXEffectCompiler* compiler = nullptr;
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(D3DXCreateEffectCompilerFromFileA(file.string().c_str(), nullptr, nullptr, 0, &compiler, &errors),
                  D3D_OK)
            << file << ": " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        ID3DXBuffer* blob = nullptr;
        ASSERT_EQ(compiler->CompileEffect(0, &blob, &errors), D3D_OK);
        ID3DXEffect* effect = nullptr;
        const HRESULT hr = D3DXCreateEffect(device, blob->GetBufferPointer(), blob->GetBufferSize(), nullptr, nullptr,
                                            0, nullptr, &effect, &errors);
        EXPECT_EQ(hr, D3D_OK) << file.filename() << ": "
                              << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        // The driver sees a pass at its first draw; every one is built here.
        std::string refused;
        if (effect) {
            EXPECT_EQ(platform::d3d9::buildEffectPrograms(effect, &refused), D3D_OK) << refused;
        }
        if (errors) errors->Release();
        if (effect) effect->Release();
        blob->Release();
        compiler->Release();
    }
    // The order matters: the device goes first, then the kind returns to Reference for later tests
    // in the process, and the skip comes last because it returns from the test.
    target.reset();
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    if (!gl) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
}

}  // namespace
