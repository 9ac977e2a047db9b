// Meshes stored as text, one statement a line ("v", "vt", "vn", "f", "g"):
// a model of groups, each with its own vertex, texture-coordinate and normal
// lists and its faces. Positions are turned into the engine's axes as they
// are read. A file with a face that names a corner outside its group, or a
// face of fewer than three corners, is refused whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"

struct TextMeshFace {
    // (vertex, texture coordinate, normal) per corner, zero-based within the group.
    std::vector<Point3D> corners;
    // Unit face normal; zero when the first three corners are degenerate.
    Point3D normal;
};

struct TextMeshGroup {
    TextMeshGroup() = default;
    TextMeshGroup(const TextMeshGroup&) = delete;
    TextMeshGroup& operator=(const TextMeshGroup&) = delete;
    ~TextMeshGroup();

    std::vector<Point3D> vertices;
    std::vector<Point3D> texture_coordinates;
    std::vector<Point3D> normals;
    std::vector<TextMeshFace*> faces;
    std::string name;
    // The mean of the vertices once the group is complete.
    Point3D centre;
    AABB bound;
};

class TextMeshModel {
public:
    // Files above this size are refused rather than read.
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;

    TextMeshModel() = default;
    TextMeshModel(const TextMeshModel&) = delete;
    TextMeshModel& operator=(const TextMeshModel&) = delete;
    ~TextMeshModel();

    // Appends the groups of the file, positions multiplied by the scale; the
    // bound is reset first. False, with an error logged and the groups and
    // counts unchanged, when the file cannot be read or is refused.
    bool load(const std::string& path, float scale, bool computeGroupBounds);
    // The same for text already in memory; the name is only for the log.
    bool loadText(const std::string& text, const std::string& name, float scale, bool computeGroupBounds);

    uint32_t getVertexCount() const { return vertex_count_; }
    uint32_t getIndexCount() const { return index_count_; }
    const std::vector<TextMeshGroup*>& getGroups() const { return groups_; }
    const AABB& getBound() const { return bound_; }

private:
    uint32_t vertex_count_ = 0;
    uint32_t index_count_ = 0;
    std::vector<TextMeshGroup*> groups_;
    AABB bound_;
};
