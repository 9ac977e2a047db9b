/*
 * Checks the state that effects share while drawing: matrices and shadow maps for each job, an
 * environment map, a viewport and some constants. Setters for the job tables name the job, while
 * getters use the index last given to setCurrentJobIndex, so a test selects the job before it
 * reads.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Renderer/EffectTools.h"
#include "TestTexture.h"

namespace {

// In a flat 4x4 array the diagonal sits at 0, 5, 10 and 15, the multiples of 5, whether stored by
// rows or by columns. The comparison is exact, without tolerance.
bool isIdentity(const matrix_t& m) {
    for (int i = 0; i < 16; ++i) {
        if (m.m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    }
    return true;
}

TEST(EffectTools, StartsWithIdentitiesUnitViewportAndDefaultConstants) {
    EffectTools tools;
    for (int job = 0; job < EffectTools::kNumJobs; ++job) {
        tools.setCurrentJobIndex(job);
        for (int n = 0; n < EffectTools::kMapsPerJob; ++n) EXPECT_TRUE(isIdentity(*tools.getJobMatrix(n)));
    }
    EXPECT_FLOAT_EQ(tools.getEnvironmentBlend(), 1.0f);
    const ViewportDesc* v = tools.getViewport();
    const float expected[6] = {0, 0, 1, 1, 0, 1};
    EXPECT_EQ(std::memcmp(v, expected, sizeof expected), 0);
    EXPECT_FLOAT_EQ(tools.getDepthPassConstantA(), 0.0032f);
    EXPECT_FLOAT_EQ(tools.getDepthPassConstantB(), 0.0005f);
    EXPECT_EQ(tools.getRecordedRenderJob(), nullptr);
}

TEST(EffectTools, JobMatricesAreReadForTheCurrentJobAndNullStoresZeros) {
    EffectTools tools;
    matrix_t m;
    m.m[12] = 7.0f;
    tools.setJobMatrix(2, 1, &m);
    tools.setJobMatrix(2, 3, nullptr);
    tools.setCurrentJobIndex(2);
    EXPECT_FLOAT_EQ(tools.getJobMatrix(1)->m[12], 7.0f);
    for (float f : tools.getJobMatrix(3)->m) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(tools.getJobMatrices() + 1, tools.getJobMatrix(1));
    // Slot 1 of job 0 is still the identity, so the write to job 2 stayed within that job.
    tools.setCurrentJobIndex(0);
    EXPECT_TRUE(isIdentity(*tools.getJobMatrix(1)));
}

TEST(EffectTools, JobsAndIndicesOutsideTheFourSlotsAnswerIdentityOrEmpty) {
    EffectTools tools;
    matrix_t m;
    m.m[0] = 3.0f;
    // Writes outside the table change nothing.
    tools.setJobMatrix(4, 0, &m);
    tools.setJobMatrix(0, -1, &m);
    tools.setJobShadowMap(-1, 0, ref_ptr<Texture>(new CountedTexture()));
    for (int job : {-1, 4}) {
        // An index outside the table is accepted here, and reads then still give four usable
        // matrices, so callers need no null check.
        tools.setCurrentJobIndex(job);
        EXPECT_TRUE(isIdentity(*tools.getJobMatrix(0)));
        for (int n = 0; n < 4; ++n) EXPECT_TRUE(isIdentity(tools.getJobMatrices()[n]));
        EXPECT_FALSE(tools.getJobShadowMap(0));
        EXPECT_FALSE(tools.getJobTerrainShadowMap(0));
    }
    tools.setCurrentJobIndex(0);
    EXPECT_TRUE(isIdentity(*tools.getJobMatrix(0)));
    EXPECT_TRUE(isIdentity(*tools.getJobMatrix(5)));
    EXPECT_FALSE(tools.getJobShadowMap(9));
}

TEST(EffectTools, SettingTheSameValueKeepsItsReferenceCount) {
    EffectTools tools;
    ref_ptr<Texture> map(new CountedTexture());
    tools.setEnvironmentCubeMap(map);
    const int held = map->referenceCount();
    tools.setEnvironmentCubeMap(map);
    EXPECT_EQ(map->referenceCount(), held);
    tools.setJobShadowMap(1, 0, map);
    tools.setCurrentJobIndex(1);
    EXPECT_EQ(tools.getJobShadowMap(0).get(), map.get());
    tools.setEnvironmentCubeMap(ref_ptr<Texture>());
    tools.setJobShadowMap(1, 0, ref_ptr<Texture>());
    // Both slots are empty again, so only the local pointer is left: each slot gave back exactly
    // the reference it took.
    EXPECT_EQ(map->referenceCount(), 1);
}

}  // namespace
