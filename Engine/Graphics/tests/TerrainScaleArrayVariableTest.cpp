// The float-array shader variable the material blending keeps its
// per-material scales in: what reaches the shader access and when.
#include <gtest/gtest.h>

#include "Renderer/Shader.h"
#include "Renderer/tests/FakeShaderAccess.h"

namespace {

class ScaleArrayVariableTest : public ::testing::Test {
protected:
    void SetUp() override { access_.setCurrentShader(&access_); }
    size_t uploads() const { return access_.log.size(); }
    FakeShaderAccess access_;
};

TEST_F(ScaleArrayVariableTest, ANullArrayIsStillUploadedAndAnOwnedValueOnlyOnce) {
    ShaderVariable<float_array> scales("MapDiffuseTexScales", 7);
    scales.set(float_array{});
    EXPECT_TRUE(scales.ownsValue());
    scales.upload(&access_);
    ASSERT_EQ(uploads(), 1u);
    EXPECT_EQ(access_.log.back(), "floats 7 0");
    scales.upload(&access_);
    EXPECT_EQ(uploads(), 1u);
    const float four[4] = {100, 100, 100, 100};
    scales.set(float_array{four, 4});
    EXPECT_TRUE(scales.ownsValue());
    scales.upload(&access_);
    ASSERT_EQ(uploads(), 2u);
    EXPECT_EQ(access_.log.back(), "floats 7 4");
    ASSERT_NE(scales.get(), nullptr);
    EXPECT_EQ(scales.get()->data_, four);
}

TEST_F(ScaleArrayVariableTest, AVariableTheEffectLacksIsNeverUploaded) {
    ShaderVariable<float_array> absent("MapScale", 0);
    const float two[2] = {1, 1};
    absent.set(float_array{two, 2});
    absent.upload(&access_);
    absent.upload(nullptr);
    EXPECT_EQ(uploads(), 0u);
    // Nor is one that holds no value yet.
    ShaderVariable<float_array> empty("MapScale", 3);
    empty.upload(&access_);
    EXPECT_EQ(uploads(), 0u);
}

}  // namespace
