/*
 * Queues rays and answers them together against the scene's query tree. raycast() checks a ray and
 * stores it, and execute() then walks the tree once per ray, with a fresh collector for each,
 * writes result i for ray i and empties the queue. The results go into the caller's buffer, whose
 * size limits how many rays can wait. The tree and the walk's stack live in the scene data, so the
 * whole pass holds that scene's query mutex.
 */
#include "PxBatchQuery.h"

#include <algorithm>
#include <cmath>

#include "SceneData.h"

namespace physx {

namespace {
// Visitor for one ray. It turns down leaves by flags and filters before the exact test, and keeps
// the nearest hit that passed.
struct BatchRayCollector : btDbvt::ICollide {
    const PxBatchQueryDesc* desc = nullptr;
    PxVec3 origin, dir;
    float maxDistance = 0.0f;
    PxQueryFilterData filter;
    PxHitFlags hitFlags = 0;
    bool found = false;
    PxRaycastHit best;

    bool passes(const standin::QueryProxy& q) const {
        const PxFilterData& f = filter.data;
        // With the flag and a shader both present, the shader alone decides and the word test
        // below is not run.
        if ((filter.flags & PxQueryFlag::ePREFILTER) && desc->preFilterShader) {
            PxHitFlags flags = hitFlags;
            return desc->preFilterShader(f, q.filter, desc->filterShaderData, desc->filterShaderDataSize, flags) !=
                   PxQueryHitType::eNONE;
        }
        // Four zero words accept every shape. Otherwise one shared bit in the same word is enough:
        // word0 = 6 meets a shape's word0 = 2, but not its word0 = 1.
        return (f.word0 | f.word1 | f.word2 | f.word3) == 0 ||
               ((f.word0 & q.filter.word0) | (f.word1 & q.filter.word1) | (f.word2 & q.filter.word2) |
                (f.word3 & q.filter.word3)) != 0;
    }

    void Process(const btDbvtNode* leaf) override {
        const auto* q = static_cast<const standin::QueryProxy*>(leaf->data);
        if ((q->shape->flags_ & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0) return;
        if (q->isStatic ? (filter.flags & PxQueryFlag::eSTATIC) == 0 : (filter.flags & PxQueryFlag::eDYNAMIC) == 0) {
            return;
        }
        if (!passes(*q)) return;
        float t;
        PxVec3 n;
        // Once something is hit, the exact test searches only up to that distance.
        if (!standin::raycastShape(q->geometry, q->pose, origin, dir, found ? best.distance : maxDistance, t, n))
            return;
        // At equal distances the hit found first stays.
        if (found && t >= best.distance) return;
        PxRaycastHit hit;
        hit.actor = q->actor;
        hit.shape = q->shape;
        hit.distance = t;
        hit.position = origin + dir * t;
        hit.normal = n;
        hit.faceIndex = 0;
        hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE);
        // Runs before best is replaced, so a hit refused here does not shorten the ray for shapes
        // behind it.
        if ((filter.flags & PxQueryFlag::ePOSTFILTER) && desc->postFilterShader &&
            desc->postFilterShader(filter.data, q->filter, desc->filterShaderData, desc->filterShaderDataSize, hit) ==
                PxQueryHitType::eNONE) {
            return;
        }
        found = true;
        best = hit;
    }
    float reach() const { return found ? best.distance : maxDistance; }
};
}  // namespace

PxBatchQuery* PxCreateBatchQuery(const PxScene& scene, const PxBatchQueryDesc& desc) {
    if (!desc.isValid()) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxScene::createBatchQuery: invalid descriptor");
        return nullptr;
    }
    return new PxBatchQuery(scene, desc);
}

PxBatchQuery* PxScene::createBatchQuery(const PxBatchQueryDesc& desc) { return PxCreateBatchQuery(*this, desc); }

void PxBatchQuery::release() { delete this; }

void PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxU16, PxHitFlags hitFlags,
                           const PxQueryFilterData& filterData, void* userData, const PxQueryCache*) {
    // execute() writes one result per queued ray without checking the size again, so this test is
    // what keeps it inside the buffer.
    if (rays_.size() >= desc_.queryMemory.raycastResultBufferSize) {
        standin::reportError(PxErrorCode::eINVALID_OPERATION, "PxBatchQuery::raycast: the result buffer is full");
        return;
    }
    // Written as a negated comparison so that a NaN distance is refused as well. The direction's
    // length may be off by 0.001.
    if (!(distance >= 0.0f) || !std::isfinite(distance) || !origin.isFinite() || !unitDir.isFinite() ||
        std::fabs(unitDir.magnitude() - 1.0f) > 1e-3f) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxBatchQuery::raycast: invalid ray");
        return;
    }
    rays_.push_back(Ray{origin, unitDir, distance, hitFlags, filterData, userData});
}

void PxBatchQuery::execute() {
    PxRaycastQueryResult* results = desc_.queryMemory.userRaycastResultBuffer;
    // With nowhere to write, the rays are dropped, so they do not count against the next batch.
    if (results == nullptr) {
        rays_.clear();
        return;
    }
    standin::SceneData* data = scene_->data_;
    std::lock_guard<std::mutex> lock(data->queryMutex);
    data->prepareQueryTree();
    for (size_t i = 0; i < rays_.size(); ++i) {
        const Ray& r = rays_[i];
        PxRaycastQueryResult& out = results[i];
        // Clears what an earlier batch left, so a miss does not show an old hit.
        out = PxRaycastQueryResult();
        out.userData = r.userData;
        out.queryStatus = PxBatchQueryStatus::eSUCCESS;
        BatchRayCollector c;
        c.desc = &desc_;
        c.origin = r.origin;
        c.dir = r.dir;
        c.maxDistance = r.distance;
        c.filter = r.filter;
        c.hitFlags = r.hitFlags;
        standin::walkRayTree(data->queryTree, r.origin, r.dir, r.distance, data->rayStack, c);
        if (c.found) {
            out.block = c.best;
            out.hasBlock = true;
        }
    }
    rays_.clear();
}

}  // namespace physx
