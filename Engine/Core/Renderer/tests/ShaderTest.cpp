#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Renderer/Shader.h"
#include "FakeShaderAccess.h"
#include "TestTexture.h"

namespace {

// Googletest builds a new fixture for each test, so the log and the counters start afresh. The
// shaders are locals of the test bodies and are gone before the access they point to.
class ShaderTest : public ::testing::Test {
protected:
    // The order matters: a parameter's handle is its place in this list plus one, and the log
    // strings spell it out. DiffuseMap is 2 and x is 5, hence "bind 2 ..." and "float 5 ..."; 0 is
    // left for a name not found.
    void SetUp() override { access_.parameters = {"Colour", "DiffuseMap", "NormalMap", "World", "x"}; }
    ref_ptr<Shader> make(const std::string& technique = "tech") {
        return ref_ptr<Shader>(new Shader(&access_, "korvanemedia:/shader/dx9/a.hlsl_fx", technique));
    }
    FakeShaderAccess access_;
};

// No compile is called here: the first begin does the set-up itself, and it fails for this
// technique. The shader still counts as in a pass, so a caller can pair begin and end without
// checking for failure.
TEST_F(ShaderTest, AFailedSetUpIsNotRetriedByBeginAndStillPairsBeginAndEnd) {
    ref_ptr<Shader> shader = make("missing");
    shader->begin(true, 0);
    EXPECT_TRUE(shader->isInPass());
    EXPECT_EQ(shader->getPassCount(), 0);
    shader->end();
    EXPECT_FALSE(shader->isInPass());
    shader->begin(false, 0);
    // Two begins but one set-up: the failure is remembered, so a broken effect does not cost a new
    // attempt at every pass.
    EXPECT_EQ(access_.setups, 1);
    shader->end();
}

TEST_F(ShaderTest, CompileHandsTheMacrosOverAndRecompilingReleasesTheOldHandle) {
    ref_ptr<Shader> shader = make();
    shader->setMacro("A", "1");
    ASSERT_TRUE(shader->compile());
    EXPECT_EQ(shader->getPassCount(), 2);
    EXPECT_EQ(access_.last_macros.at("A"), "1");
    shader->setMacro("B", "2");
    ASSERT_TRUE(shader->compile());
    // Macros add up over compiles: A, set before the first one, goes along with B.
    EXPECT_EQ(access_.last_macros.size(), 2u);
    EXPECT_EQ(access_.live_handles, 1);
    shader = nullptr;
    EXPECT_EQ(access_.live_handles, 0);
}

TEST_F(ShaderTest, OnlyDirtyOwnedVariablesUploadAndATakenNameKeepsItsIndexAndPointer) {
    ref_ptr<Shader> shader = make();
    shader->compile();
    ShaderVariable<float>* x = shader->createVariable<float>("x", 1.0f);
    const int index = shader->findVariable("x");
    // The taken name gives back the old variable with the new value stored in it, which is why the
    // upload below reads 2 and not 1.
    ShaderVariable<float>* again = shader->createVariable<float>("x", 2.0f);
    EXPECT_EQ(again, x);
    EXPECT_EQ(shader->findVariable("x"), index);
    ShaderVariable<float>* absent = shader->createVariable<float>("NotInEffect", 3.0f);
    EXPECT_EQ(absent->getParameterHandle(), 0u);

    shader->begin(true, 0);
    shader->commitChanges();
    // One upload of the dirty value, none on the second commit, nothing for a missing parameter.
    EXPECT_EQ(std::count(access_.log.begin(), access_.log.end(), "float 5 2"), 1);
    // Setting marks the variable dirty again, so the next commit within the same pass uploads it.
    x->set(7.0f);
    shader->commitChanges();
    EXPECT_EQ(std::count(access_.log.begin(), access_.log.end(), "float 5 7"), 1);
    shader->end();
}

TEST_F(ShaderTest, SamplersAreNumberedInRequestOrderAndBindOnlyOnChange) {
    ref_ptr<Shader> shader = make();
    shader->compile();
    ShaderTextureStage* diffuse = shader->getTextureStage("DiffuseMap");
    ShaderTextureStage* normal = shader->getTextureStage("NormalMap");
    ShaderTextureStage* missing = shader->getTextureStage("NoSuchSampler");
    EXPECT_EQ(diffuse->getSamplerIndex(), 0);
    EXPECT_EQ(normal->getSamplerIndex(), 1);
    EXPECT_EQ(missing->getSamplerIndex(), 0);  // unused stages keep no index
    EXPECT_EQ(shader->getTextureStage("DiffuseMap"), diffuse);

    ref_ptr<Texture> texture(new CountedTexture(42));
    diffuse->setTexture(texture);
    // A stage without a parameter drops the texture instead of holding a reference to it.
    missing->setTexture(texture);
    EXPECT_FALSE(missing->getTexture());

    shader->begin(true, 0);
    shader->commitChanges();
    EXPECT_EQ(std::count(access_.log.begin(), access_.log.end(), "bind 2 tex42 s0"), 1);
    // A new index alone forces a new bind, though the texture is unchanged.
    diffuse->setSamplerIndex(3);
    shader->commitChanges();
    EXPECT_EQ(std::count(access_.log.begin(), access_.log.end(), "bind 2 tex42 s3"), 1);
    shader->end();
    // End clears the device sampler but keeps the texture, so the next pass binds it again.
    EXPECT_EQ(std::count(access_.log.begin(), access_.log.end(), "clear 2 s3"), 1);
    EXPECT_EQ(diffuse->getBoundTextureId(), 0u);
    EXPECT_EQ(diffuse->getTexture().get(), texture.get());
    shader->begin(true, 1);
    EXPECT_EQ(std::count(access_.log.begin(), access_.log.end(), "bind 2 tex42 s3"), 2);
    shader->end();
}

TEST_F(ShaderTest, AStageCanFollowAnotherShadersStageOfTheSameName) {
    ref_ptr<Shader> first = make();
    ref_ptr<Shader> second = make();
    first->compile();
    second->compile();
    ShaderTextureStage* source = first->getTextureStage("NormalMap");
    ref_ptr<Texture> texture(new CountedTexture(9));
    source->setTexture(texture);
    source->setSamplerIndex(2);
    // The follower takes both texture and sampler index from the source. As the first stage asked
    // of its own shader it would otherwise sit on sampler 0, not 2.
    ShaderTextureStage* follower = second->bindTexture(source);
    ASSERT_NE(follower, nullptr);
    second->begin(true, 0);
    EXPECT_EQ(std::count(access_.log.begin(), access_.log.end(), "bind 3 tex9 s2"), 1);
    second->end();
    // Address modes reach the device at once, with no pass open.
    follower->setAddressMode(1, 3);
    EXPECT_EQ(access_.log.back(), "address 1 3 s2");
}

TEST_F(ShaderTest, ConstantBlocksAreSharedByRegistersAndCountAndStartZeroed) {
    ref_ptr<Shader> shader = make();
    shader->compile();
    ShaderConstantBlock* block = shader->getVariable("SingleLightData", 4, 60, false, true);
    EXPECT_EQ(block->vertexRegister, 60);
    EXPECT_EQ(block->pixelRegister, 60);
    EXPECT_EQ(block->count, 4);
    // Four registers of four floats each make the 16 values.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block->data[i], 0.0f);
    EXPECT_EQ(shader->getVariable("SingleLightData", 4, 60, false, true), block);
    // The count is part of a block's identity: the same name and register with 2 instead of 4 is
    // another block.
    EXPECT_NE(shader->getVariable("SingleLightData", 2, 60, false, true), block);
    ShaderConstantBlock* ints = shader->getIntVariable("Counts", 1, 5);
    EXPECT_EQ(ints->data[0], 0.0f);
}

// A block's parameter is never written through the effect: a commit would send the effect's own value over the
// registers the block writes straight to the device.
TEST_F(ShaderTest, ABlocksParameterIsNeverUploadedByACommit) {
    ref_ptr<Shader> shader = make();
    shader->compile();
    shader->getVariable("Colour", 1, 30, true, true);
    shader->getIntVariable("x", 1, 5);
    shader->begin(true, 0);
    shader->commitChanges();
    shader->end();
    // The whole log is compared, so one stray upload fails the test. The two commits are the one
    // inside begin and the explicit one.
    EXPECT_EQ(access_.log, (std::vector<std::string>{"begin 0", "commit", "commit", "end"}));
}

TEST_F(ShaderTest, MatrixVariablesStoreZerosForANullSourceAndCopiesHaveNoValue) {
    ref_ptr<Shader> shader = make();
    shader->compile();
    ShaderVariable<matrix_t>* world = shader->createVariable<matrix_t>("World", matrix_t());
    // The cast picks the pointer overload; a null source writes zeros rather than leaving the old
    // value.
    world->set(static_cast<const matrix_t*>(nullptr));
    for (float f : world->get()->m) EXPECT_EQ(f, 0.0f);
    // The copy keeps names and parameter handles but no values, and is dirty from the start.
    ref_ptr<Shader> copy(new Shader(*shader));
    ShaderVariableInterface* cloned = copy->lookupVariable("World");
    ASSERT_NE(cloned, nullptr);
    EXPECT_TRUE(cloned->isDirty());
    EXPECT_FALSE(cloned->ownsValue());
    EXPECT_EQ(cloned->getParameterHandle(), world->getParameterHandle());
    // Each shader gives back only its own handle.
    copy->compile();
    EXPECT_EQ(access_.live_handles, 2);
    copy = nullptr;
    EXPECT_EQ(access_.live_handles, 1);
}

}  // namespace
