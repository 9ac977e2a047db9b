/*
 * Sizes a skeleton's bone arrays, derives its inverse bind matrices and checks that its parent
 * links end at roots.
 */
#include "Asset/ms3d/M3DSkeleton.h"

#include "Kernel/Quaternion.h"

void M3DSkeleton::resize(uint32_t bones) {
    bone_transforms_.resize(bones);
    bone_names_.resize(bones);
    // Added bones start as roots with parent -1, while existing parents are kept.
    parents_.resize(bones, -1);
}

void M3DSkeleton::computeInverseBindMatrices() {
    inverse_bind_matrices_.resize(bone_transforms_.size());
    for (size_t i = 0; i < bone_transforms_.size(); ++i) {
        const M3DBoneTransform& b = bone_transforms_[i];
        matrix_t m;
        QuatToMatrix(b.rotation, m);
        m.setTrans(b.translation[0], b.translation[1], b.translation[2]);
        m.invert();
        inverse_bind_matrices_[i] = m;
    }
}

bool M3DSkeleton::hasValidParents() const {
    const int32_t n = static_cast<int32_t>(parents_.size());
    for (int32_t i = 0; i < n; ++i) {
        // Walking up from any bone must reach a root within n steps.
        int32_t at = i;
        for (int32_t steps = 0; at != -1; ++steps) {
            // The range test must precede the read of parents_[at]. With two bones that are each
            // other's parent, n is 2 and the walk stops at step 3.
            if (at < -1 || at >= n || steps > n) return false;
            at = parents_[at];
        }
    }
    return true;
}
