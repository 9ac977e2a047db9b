/*
 * Each test runs a shader technique's Init against a fake shader access that can be told to fail a
 * number of times, then checks the passes, the message boxes and the number of setups.
 * AccessRenderer supplies the fake, and RetryingTechnique passes its arguments to initShader and
 * answers each reported compile error with retry or give up. The recompilation switch, the
 * hand-over function and the list of shown boxes are shared by the whole process, so the fixture
 * sets them before a test and puts them back after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include "Renderer/tests/FakeShaderAccess.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/ShaderCompilation.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/VertexDescription.h"
#include "TestSupport/TempFolder.h"

namespace {

// Global because the hand-over hook is static and takes a function without any context. SetUp
// zeroes it, so a code from an earlier test cannot satisfy a later check.
unsigned g_handed_over = 0;
void recordHandOver(unsigned code) { g_handed_over = code; }

// The renderer with a scripted shader access in place of the device's.
class AccessRenderer : public RendererXBox {
public:
    // The fake is a member, so the pointer is good only while the renderer lives. The techniques
    // are locals of the test bodies and are destroyed before the fixture's renderer_.
    ShaderAccess* getShaderAccess() override { return &access; }
    FakeShaderAccess access;
};

// A family that asks its error handler as the asset families do: add a
// define and retry once, then give up.
class RetryingTechnique : public AbstractShaderTechnique {
public:
    // description may be null; it is only passed on by Init, and one test relies on that.
    RetryingTechnique(AbstractRenderer* renderer, const VertexDescription* description)
        : AbstractShaderTechnique(QS_MEDIUM, 10, TS_STAGE_6),
          renderer_under_test_(renderer),
          description_(description) {}
    void Init() override { initShader(renderer_under_test_, "Assets", "tech", description_); }
    bool IsSupportedByHardware() override { return true; }
    // The define doubles as the memory of a failed try. First failure: it is absent, so it is
    // added and true asks for a retry. Second failure: it is present, so it is removed and false
    // gives up. A third failure therefore starts a new pair.
    bool onShaderCompileError(const std::string& reason) override {
        reasons += reason + ";";
        if (defines_.count("DISABLE_VERTEX_TEXTURE_FETCH")) {
            defines_.erase("DISABLE_VERTEX_TEXTURE_FETCH");
            return false;
        }
        defines_["DISABLE_VERTEX_TEXTURE_FETCH"] = "1";
        return true;
    }
    std::string reasons;

private:
    AbstractRenderer* renderer_under_test_;
    const VertexDescription* description_;
};

class ShaderTechniqueTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::clearShownMessageBoxes();
        AbstractShaderTechnique::disable_shader_recompilation_ = false;
        // The real hand-over is swapped for a recorder, so a test can read the failure code and
        // carry on.
        AbstractShaderTechnique::compile_failure_hand_over_ = recordHandOver;
        g_handed_over = 0;
        description_ = &layout_;
    }
    void TearDown() override {
        AbstractShaderTechnique::compile_failure_hand_over_ = AbstractShaderTechnique::handOverToCrashHandler;
        AbstractShaderTechnique::disable_shader_recompilation_ = false;
        platform::setMessageBoxAnswer(0);
        platform::clearShownMessageBoxes();
    }
    AccessRenderer renderer_;
    VertexDescription layout_;
    const VertexDescription* description_ = nullptr;
};

TEST_F(ShaderTechniqueTest, SourcesAreFoundPerRendererApi) {
    EXPECT_EQ(AbstractShaderTechnique::shaderSourcePath(AbstractRenderer::RENDER_API_DX9, "Assets"),
              "korvanemedia:/shader/dx9/Assets.hlsl_fx");
    EXPECT_EQ(AbstractShaderTechnique::shaderSourcePath(AbstractRenderer::RENDER_API_DX11, "Assets"),
              "korvanemedia:/shader/dx11/Assets.hlsl_fx");
    // An API number with no shader folder gives an empty path, which callers can tell from a real
    // one.
    EXPECT_EQ(AbstractShaderTechnique::shaderSourcePath(7, "Assets"), "");
}

TEST_F(ShaderTechniqueTest, ACompiledShaderSetsThePassCountAndTheMvpVariableOnlyWhenPresent) {
    RetryingTechnique plain(&renderer_, description_);
    plain.Init();
    EXPECT_EQ(plain.numPasses(), 2u);
    EXPECT_EQ(plain.getMvpVariable(), nullptr);
    EXPECT_EQ(renderer_.access.last_file, "korvanemedia:/shader/dx9/Assets.hlsl_fx");
    // Without the variable Begin still begins and commits.
    plain.Begin();
    // The whole log is compared, so a stray parameter upload between begin and commit would fail
    // here.
    EXPECT_EQ(renderer_.access.log, (std::vector<std::string>{"begin 0", "commit"}));
    plain.End();

    // The parameter is added before the second technique's Init, after which the variable has to
    // be there, with its first matrix element at 1.
    renderer_.access.parameters.insert("ModelViewProjectionMatrix");
    RetryingTechnique withMvp(&renderer_, description_);
    withMvp.Init();
    ASSERT_NE(withMvp.getMvpVariable(), nullptr);
    EXPECT_EQ(withMvp.getMvpVariable()->get()->m[0], 1.0f);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST_F(ShaderTechniqueTest, AHandlerRetryThenAnOkBoxRetriesWithinTheBoundThenDrawsNothing) {
    // 100 is meant to exceed the attempt limit, so only the limit can end the loop.
    renderer_.access.failures_left = 100;
    RetryingTechnique technique(&renderer_, description_);
    technique.Init();
    // The handler's retry and the author's OK both count against the bound.
    EXPECT_EQ(renderer_.access.setups, kMaxShaderCompileAttempts);
    EXPECT_EQ(technique.numPasses(), 0u);
    EXPECT_FALSE(technique.getShader());
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, "Compile Error");
    EXPECT_EQ(boxes[0].text, "compilation failed on shader 'Assets' / 'tech'  fix it and press OK to recompile...");
    // Six letters of the reason plus the semicolon added by onShaderCompileError make the 7
    // characters compared.
    EXPECT_EQ(technique.reasons.substr(0, 7), "unkown;");
    // Nothing to draw with: the bracket does nothing.
    renderer_.access.log.clear();
    technique.Begin();
    technique.FillBuffer(nullptr, EffectParams());
    technique.End();
    EXPECT_TRUE(renderer_.access.log.empty());
}

TEST_F(ShaderTechniqueTest, ARecoveredShaderCompilesOnTheRetryAndOneBoxPerFailedPair) {
    // Setup 1 fails and the handler adds its define; setup 2 fails and the handler gives up, which
    // shows the one box; setup 3 succeeds. Hence 3 setups, 1 box and 2 passes.
    renderer_.access.failures_left = 2;
    RetryingTechnique technique(&renderer_, description_);
    technique.Init();
    EXPECT_EQ(technique.numPasses(), 2u);
    EXPECT_EQ(renderer_.access.setups, 3);
    EXPECT_EQ(platform::shownMessageBoxes().size(), 1u);
}

TEST_F(ShaderTechniqueTest, WithRecompilationDisabledTheFailureIsReportedOnceAndHandedOver) {
    AbstractShaderTechnique::disable_shader_recompilation_ = true;
    // Failures stay plentiful, so a single box shows that the switch ended the attempts and not a
    // compile that worked.
    renderer_.access.failures_left = 100;
    RetryingTechnique technique(&renderer_, description_);
    technique.Init();
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "compilation failed on shader 'Assets' / 'tech'  \ntry to lower the quality settings and/or upgrade "
              "your video driver \ncrash dumper will now open");
    EXPECT_EQ(technique.numPasses(), 0u);
    EXPECT_EQ(g_handed_over, AbstractShaderTechnique::kShaderCompileFailureCode);
}

TEST_F(ShaderTechniqueTest, AMissingVertexDescriptionIsToldOnceAndLoadingGoesOn) {
    // A null description brings up a box but does not stop the compile: the technique still ends
    // with its 2 passes.
    RetryingTechnique technique(&renderer_, nullptr);
    technique.Init();
    EXPECT_EQ(technique.numPasses(), 2u);
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "no vertex description for shader shader 'Assets' / 'tech'  fix it and press OK to recompile...");
}

TEST_F(ShaderTechniqueTest, ReInitOfAFailingShaderLeavesTheTechniqueDrawingNothing) {
    RetryingTechnique technique(&renderer_, description_);
    technique.Init();
    // The first Init has to succeed, or the handle count below would be 0 without ReInit having
    // released anything.
    ASSERT_TRUE(technique.getShader());
    renderer_.access.failures_left = 100;
    technique.ReInit();
    EXPECT_FALSE(technique.getShader());
    // Read while the technique is still alive, so the old shader's handle was given up by ReInit
    // and not by the destructor.
    EXPECT_EQ(renderer_.access.live_handles, 0);
}

}  // namespace

// With a file system running, a source that is not there is one logged error:
// no compile, no box and no retry, for the technique base and the plain path.
TEST_F(ShaderTechniqueTest, AMissingSourceIsLoggedWithoutABoxOrARetry) {
    TempFolder folder;
    IOEngine io;
    // The engine pointer is process-wide, so it is saved here and put back on the last line. The
    // checks are all EXPECT, which go on after a failure, so that line is still reached.
    IOEngine* const previous = IOEngine::instance_;
    IOEngine::instance_ = &io;
    DefaultIOInterface* plain = new DefaultIOInterface(&io, 3);
    // The mapping turns korvanemedia:/shader/dx9/Assets.hlsl_fx into the same relative path below
    // the temporary folder, which is still empty at this point.
    io.addInterfaceMapping(IOInterfaceMappingDesc("korvanemedia:/", folder.path() + "/", plain, '/'));
    RetryingTechnique technique(&renderer_, description_);
    technique.Init();
    EXPECT_EQ(technique.numPasses(), 0u);
    EXPECT_EQ(renderer_.access.setups, 0);
    EXPECT_FALSE(createShaderFromFile(&renderer_, "korvanemedia:/shader/", "Assets", "tech", {}, false, description_));
    EXPECT_EQ(renderer_.access.setups, 0);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());

    // Once the file is there the same technique compiles.
    std::filesystem::create_directories(folder.root() / "shader/dx9");
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the next Init looks for it.
    std::ofstream(folder.root() / "shader/dx9/Assets.hlsl_fx") << "technique tech {}\n";
    RetryingTechnique present(&renderer_, description_);
    present.Init();
    EXPECT_EQ(present.numPasses(), 2u);
    IOEngine::instance_ = previous;
}
