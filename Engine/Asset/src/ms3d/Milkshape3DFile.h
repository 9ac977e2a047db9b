// Reader for MilkShape 3D model files: geometry with one mesh per group.
// Materials, joints, key frames and comments are parsed and kept for
// inspection, but only geometry reaches the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"

#include "Asset/ms3d/M3DFile.h"

// Parsed lists are the state here, and the M3DFile interface is answered from them. Groups,
// triangles, vertices and materials refer to each other by position, so reordering or erasing
// entries in one list breaks the numbers held in another.
class Milkshape3DFile : public M3DFile {
public:
    static constexpr int32_t kVersion = 4;
    // A name that fills all 32 bytes leaves no room for a NUL, so read these arrays with a length
    // bound, as modelio::fixedName does, and not as C strings.
    static constexpr size_t kNameSize = 32;
    static constexpr size_t kFileNameSize = 128;

    // This is not a packed record: with usual alignment three padding bytes follow flags, and 25
    // bytes of members take 28. Copying packed bytes over the whole struct would shift every field
    // after flags, so fill it member by member.
    struct Vertex {
        uint8_t flags = 0;
        float position[3] = {0, 0, 0};
        // Signed, so a byte of 0xFF reads as -1 and the largest index is 127.
        int8_t bone_id = 0;
        uint8_t reference_count = 0;
        int8_t bone_ids[3] = {0, 0, 0};
        uint8_t weights[3] = {0, 0, 0};
        uint32_t extra = 0;
    };
    struct Triangle {
        uint16_t flags = 0;
        // A 16-bit number can lie past the end of vertices_; check triangle_valid_ for the same
        // triangle before indexing with it.
        uint16_t vertex_indices[3] = {0, 0, 0};
        // Normals, s and t belong to the triangle's corners, so two triangles sharing a vertex may
        // give it different values. One output vertex per entry of vertices_ could not hold both.
        float normals[3][3] = {};
        float s[3] = {0, 0, 0};
        float t[3] = {0, 0, 0};
        uint8_t smoothing_group = 0;
        uint8_t group_index = 0;
    };
    struct Group {
        uint8_t flags = 0;
        char name[kNameSize] = {};
        std::vector<uint16_t> triangle_indices;
        // Starts at -1, which is no position in materials_, so test the sign before indexing.
        int8_t material_index = -1;
        std::string comment;
    };
    struct Material {
        char name[kNameSize] = {};
        float ambient[4] = {};
        float diffuse[4] = {};
        float specular[4] = {};
        float emissive[4] = {};
        float shininess = 0;
        float transparency = 0;
        uint8_t mode = 0;
        char texture[kFileNameSize] = {};
        char alpha_map[kFileNameSize] = {};
        std::string comment;
    };
    struct Key {
        float time = 0;
        float value[3] = {0, 0, 0};
    };
    struct Joint {
        uint8_t flags = 0;
        char name[kNameSize] = {};
        // The parent is given by name and not by position in joints_; finding it means comparing
        // this with the other joints' names.
        char parent_name[kNameSize] = {};
        float rotation[3] = {0, 0, 0};
        float position[3] = {0, 0, 0};
        // Rotation and translation keys are separate tracks, each key with its own time, so their
        // lengths and times need not match.
        std::vector<Key> rotation_keys;
        std::vector<Key> translation_keys;
        std::string comment;
        float colour[3] = {0, 0, 0};
    };

    // A virtual call in a constructor runs this class's clear(), even if a derived class overrides
    // it.
    Milkshape3DFile() { clear(); }
    ~Milkshape3DFile() override = default;

    bool loadFromBuffer(ByteReader& reader, uint32_t stampLow, uint32_t stampHigh, float scale, M3DLoadingFlags flags,
                        const std::string& path) override;
    void clear() override;
    // Stays 1 whatever scale was passed to loadFromBuffer.
    float getScale() const override { return 1.0f; }
    // Groups without a drawable triangle count too, which keeps the mesh number equal to the group
    // number.
    int getNumMeshes() const override { return static_cast<int>(groups_.size()); }
    ref_ptr<VertexBuffer> buildVertexBuffer(const VertexDescription& layout) override;
    ref_ptr<IndexBuffer> buildMeshIndexBuffer() override;
    ref_ptr<ManagedTexture2> loadTexture(const std::string& folder, const std::string& textureName,
                                         bool compressAsNormalMap, int option0, int option1) override;
    M3DMeshDesc getMeshDesc(int index) const override;
    // The zero counts agree with the null builders below: a loop over the counts asks for no
    // animation.
    int getNumAnimations() const override { return 0; }
    int getNumBoneAnimations() const override { return 0; }
    ref_ptr<M3DAnimation> buildAnimation(int) override { return nullptr; }
    ref_ptr<M3DAnimation> buildBoneAnimation(int) override { return nullptr; }
    ref_ptr<M3DSkeleton> buildSkeleton() override { return nullptr; }

    // Parses the file from memory; what loadFromBuffer runs.
    bool parse(const uint8_t* data, uint32_t size, const std::string& path);

    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<Triangle>& triangles() const { return triangles_; }
    const std::vector<Group>& groups() const { return groups_; }
    const std::vector<Material>& materials() const { return materials_; }
    const std::vector<Joint>& joints() const { return joints_; }
    float framesPerSecond() const { return fps_; }
    float currentTime() const { return current_time_; }
    int32_t totalFrames() const { return total_frames_; }
    const std::string& modelComment() const { return model_comment_; }
    float jointSize() const { return joint_size_; }
    int32_t transparencyMode() const { return transparency_mode_; }
    float alphaRef() const { return alpha_ref_; }

private:
    // The triangles each group draws: triangle numbers checked against the
    // triangle list, and triangles whose corners name no vertex left out.
    std::vector<uint16_t> drawnTriangles(const Group& g) const;

    std::vector<Vertex> vertices_;
    // triangle_valid_ runs parallel to this list, so both must grow and be emptied together.
    std::vector<Triangle> triangles_;
    // Per triangle: every corner names a vertex of the file.
    std::vector<bool> triangle_valid_;
    std::vector<Group> groups_;
    std::vector<Material> materials_;
    // The constructor body calls clear() after these initialisers, so a value assigned there wins
    // over the default written here.
    float fps_ = 24.0f;
    float current_time_ = 1.0f;
    int32_t total_frames_ = 30;
    std::vector<Joint> joints_;
    std::string model_comment_;
    float joint_size_ = 1.0f;
    int32_t transparency_mode_ = 0;
    float alpha_ref_ = 0.5f;
};
