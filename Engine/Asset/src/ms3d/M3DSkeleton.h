// A skeleton: each bone's bind transform, name and parent, and the inverse
// bind matrices, computed on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"

// Stored as-is in cooked files.
struct M3DBoneTransform {
    float translation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(M3DBoneTransform) == 48);

class M3DSkeleton : public Referenced {
public:
    M3DSkeleton() = default;

    int getNumBones() const { return static_cast<int>(bone_transforms_.size()); }
    // Sizes the four bone vectors alike.
    void resize(uint32_t bones);
    // The bone's rotation with its translation, inverted; its scale is not used.
    void computeInverseBindMatrices();
    // False when a parent index names no bone or a bone lies on a loop of parents.
    bool hasValidParents() const;

    std::string name_;
    std::vector<M3DBoneTransform> bone_transforms_;
    std::vector<std::string> bone_names_;
    std::vector<int32_t> parents_;
    std::vector<matrix_t> inverse_bind_matrices_;
};
