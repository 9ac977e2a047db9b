// Batched scene queries: ray casts gathered and run together, each through a
// pre-filter shader that decides per shape whether the ray may stop on it.
// Only ray casts are batched; sweeps and overlaps are counted and refused.
#pragma once

#include "PxScene.h"

namespace physx {

struct PxQueryHitType {
    enum Enum { eNONE = 0, eTOUCH = 1, eBLOCK = 2 };
};
typedef PxQueryHitType PxSceneQueryHitType;

struct PxBatchQueryStatus {
    enum Enum { ePENDING = 0, eSUCCESS = 1, eOVERFLOW = 2 };
};

template <class HitType>
struct PxBatchQueryResult {
    HitType block;
    HitType* touches = nullptr;
    PxU32 nbTouches = 0;
    void* userData = nullptr;
    PxU8 queryStatus = PxBatchQueryStatus::ePENDING;
    bool hasBlock = false;
    PxU16 pad = 0;
    PxU32 getNbAnyHits() const { return nbTouches + (hasBlock ? 1u : 0u); }
};
typedef PxBatchQueryResult<PxRaycastHit> PxRaycastQueryResult;

// The query's filter data, the shape's query filter data, the constant block.
typedef PxQueryHitType::Enum (*PxBatchQueryPreFilterShader)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                                            const void* constantBlock, PxU32 constantBlockSize,
                                                            PxHitFlags& hitFlags);
typedef PxQueryHitType::Enum (*PxBatchQueryPostFilterShader)(PxFilterData queryFilterData,
                                                             PxFilterData objectFilterData, const void* constantBlock,
                                                             PxU32 constantBlockSize, const PxRaycastHit& hit);

struct PxBatchQueryMemory {
    PxBatchQueryMemory(PxU32 raycasts, PxU32 sweeps, PxU32 overlaps)
        : raycastResultBufferSize(raycasts), sweepResultBufferSize(sweeps), overlapResultBufferSize(overlaps) {}
    PxRaycastQueryResult* userRaycastResultBuffer = nullptr;
    PxRaycastHit* userRaycastTouchBuffer = nullptr;
    PxU32 raycastTouchBufferSize = 0;
    PxU32 raycastResultBufferSize;
    PxU32 sweepResultBufferSize;
    PxU32 overlapResultBufferSize;
};

class PxBatchQueryDesc {
public:
    PxBatchQueryDesc(PxU32 maxRaycastsPerExecute, PxU32 maxSweepsPerExecute, PxU32 maxOverlapsPerExecute)
        : queryMemory(maxRaycastsPerExecute, maxSweepsPerExecute, maxOverlapsPerExecute) {}
    bool isValid() const {
        return queryMemory.raycastResultBufferSize == 0 || queryMemory.userRaycastResultBuffer != nullptr;
    }
    void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    PxBatchQueryPostFilterShader postFilterShader = nullptr;
    void* spuPreFilterShader = nullptr;
    PxU32 spuPreFilterShaderSize = 0;
    void* spuPostFilterShader = nullptr;
    PxU32 spuPostFilterShaderSize = 0;
    PxBatchQueryMemory queryMemory;
};

// Without a pre-filter the usual filter-data test of scene ray casts decides;
// with one, the pre-filter alone decides (eNONE skips the shape, eTOUCH and
// eBLOCK let it stop the ray: touches are not gathered, every hit blocks).
class PxBatchQuery {
public:
    // Queued until execute; more ray casts than the result buffer holds are refused with an error.
    void raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxU16 maxTouchHits = 0,
                 PxHitFlags hitFlags = PxHitFlag::eDEFAULT, const PxQueryFilterData& filterData = PxQueryFilterData(),
                 void* userData = nullptr, const PxQueryCache* cache = nullptr);
    // Runs the queued casts in order into the result buffer and empties the queue.
    void execute();
    PxBatchQueryPreFilterShader getPreFilterShader() const { return desc_.preFilterShader; }
    PxBatchQueryPostFilterShader getPostFilterShader() const { return desc_.postFilterShader; }
    const void* getFilterShaderData() const { return desc_.filterShaderData; }
    PxU32 getFilterShaderDataSize() const { return desc_.filterShaderDataSize; }
    void setUserMemory(const PxBatchQueryMemory& memory) { desc_.queryMemory = memory; }
    const PxBatchQueryMemory& getUserMemory() const { return desc_.queryMemory; }
    void release();

    // Stand-in internals.
    PxBatchQuery(const PxScene& scene, const PxBatchQueryDesc& desc) : scene_(&scene), desc_(desc) {}
    struct Ray {
        PxVec3 origin, dir;
        float distance;
        PxHitFlags hitFlags;
        PxQueryFilterData filter;
        void* userData;
    };
    const PxScene* scene_;
    PxBatchQueryDesc desc_;
    std::vector<Ray> rays_;
};

// Null, with an error reported, for an invalid descriptor.
PxBatchQuery* PxCreateBatchQuery(const PxScene& scene, const PxBatchQueryDesc& desc);

}  // namespace physx
