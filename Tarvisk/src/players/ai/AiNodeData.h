// The AI's records of a path and of each of its control points. Both travel
// as versioned "AINODE_ID" records in the user bytes of a path file.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"

class AiPath;
class ByteReader;
class ByteWriter;

class AiPathData {
public:
    static constexpr int32_t kVersion = 3;

    AiPathData() = default;
    AiPathData(const AiPathData&) = default;
    AiPathData& operator=(const AiPathData&) = default;
    ~AiPathData() = default;

    bool serialize(ByteWriter& writer) const;
    // Reads versions 0 to 3. False, with the data as they were, on another
    // identifier, byte order or version, or a record its bytes do not hold.
    bool deserialize(ByteReader& reader);

    bool enabled_ = true;
    int32_t ai_mask_ = 1;
    std::vector<uint32_t> next_paths_;
    std::vector<uint32_t> linked_paths_;

private:
    bool onDeserializeV0(ByteReader& reader);
    bool onDeserializeV1(ByteReader& reader);
    bool onDeserializeV2(ByteReader& reader);
    bool onDeserializeV3(ByteReader& reader);
    // Both lists, read whole before either is replaced.
    bool readLists(ByteReader& reader, std::vector<uint32_t>& linked, std::vector<uint32_t>& next);
};

class AiNodeData {
public:
    static constexpr int32_t kVersion = 2;

    AiNodeData() = default;
    AiNodeData(const AiNodeData&) = default;
    AiNodeData& operator=(const AiNodeData&) = default;
    ~AiNodeData() = default;

    bool serialize(ByteWriter& writer) const;
    // Reads versions 0 to 2; false, with the data as they were, otherwise.
    bool deserialize(ByteReader& reader);

    // The node's control point; the node must belong to a path.
    Point3D getPosition() const;
    const AABB& getBound() const { return bound_; }
    float getFarDistance() const { return bound_.Radius(); }
    // On the ground plane, borders included.
    bool contains(const float& x, float z) const;

    float inner_distance_ = 5.5f;
    float outer_distance_ = 11.0f;
    float extra_value_ = 1.0f;  // speed factor
    int32_t extra_id_ = -1;
    AiPath* path_ = nullptr;
    AABB bound_;
    int32_t index_ = 0;

private:
    bool onDeserializeV0(ByteReader& reader);
    bool onDeserializeV1(ByteReader& reader);
    bool onDeserializeV2(ByteReader& reader);
};
