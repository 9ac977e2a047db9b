// The engine's own ".m3d" mesh file: a finished mesh base in the engine's
// vertex layout, opened by its summary so that the buffers can be made before
// the bulk of the file is read. Version 42 adds the index width and a record
// of the source it was cooked from; version 41 files still read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/ms3d/M3DFile.h"

class M3DBase;

constexpr const char* kCookedM3DTypeName = "COOKEDM3D";
constexpr int32_t kCookedM3DVersion = 42;
constexpr int32_t kCookedM3DLegacyVersion = 41;

// What a cooked file records of its source: the full path, its size and its
// last-write time (all bits set when the writer had none).
struct CookedSourceRecord {
    std::string path;
    uint64_t size = 0;
    uint64_t stamp = ~0ull;
};

// Where the vertex and index blocks of a cooked mesh are read from: the whole
// file in memory, or the open file itself.
class CookedGeometrySource {
public:
    virtual ~CookedGeometrySource() = default;
    virtual bool readDWORD(uint32_t& value) = 0;
    // Reads count elements of elementSize bytes (2 or 4) into dest.
    virtual bool readBlock(void* dest, uint32_t elementSize, uint32_t count) = 0;
    virtual uint64_t getRemainingSize() const = 0;
};

// The position of the first of count indices, each `width` bytes (2 or 4),
// that names no vertex below numVertices; count when all of them do.
uint32_t firstIndexPastVertices(const void* indices, uint32_t width, uint32_t count, uint32_t numVertices);

class CookedM3D : public M3DFile {
public:
    explicit CookedM3D(const std::string& path);
    ~CookedM3D() override;

    bool loadFromBuffer(ByteReader& reader, uint32_t stampLow, uint32_t stampHigh, float scale, M3DLoadingFlags flags,
                        const std::string& path) override;
    void clear() override;
    float getScale() const override { return scale_; }
    int getNumMeshes() const override { return summary_ ? summary_->getNumMeshes() : 0; }
    ref_ptr<VertexBuffer> buildVertexBuffer(const VertexDescription& layout) override;
    ref_ptr<IndexBuffer> buildMeshIndexBuffer() override;
    ref_ptr<ManagedTexture2> loadTexture(const std::string& folder, const std::string& textureName,
                                         bool compressAsNormalMap, int option0, int option1) override;
    M3DMeshDesc getMeshDesc(int index) const override;
    int getNumAnimations() const override { return static_cast<int>(animations_.size()); }
    int getNumBoneAnimations() const override { return static_cast<int>(bone_animations_.size()); }
    ref_ptr<M3DAnimation> buildAnimation(int index) override;
    ref_ptr<M3DAnimation> buildBoneAnimation(int index) override;
    ref_ptr<M3DSkeleton> buildSkeleton() override { return skeleton_; }
    ref_ptr<M3DFileInfoContent> readFileInfo(const std::string& path) override;
    ref_ptr<M3DFileInfoContent> getFileInfo() const override { return summary_; }
    bool prepareStreamedBuffers(const M3DFileInfoContent& summary) override;
    bool finishStreamedBuffers() override;
    bool loadsFromStream() const override { return true; }
    bool loadFromStream(const std::string& path, float scale, M3DLoadingFlags flags) override;

    // The version of the file last read and, from version 42 on, its source.
    int32_t getFileVersion() const { return version_; }
    const CookedSourceRecord& getSource() const { return source_; }

private:
    bool readPrefix(ByteReader& reader, float scale, M3DLoadingFlags flags);
    bool readGeometry(CookedGeometrySource& source, M3DLoadingFlags flags, uint32_t& meshCount);
    bool readRest(ByteReader& reader, uint32_t meshCount);
    bool readAnimations(ByteReader& reader, std::vector<ref_ptr<M3DAnimation>>& out, const char* what);
    bool readSkeleton(ByteReader& reader);
    bool fail(const std::string& why) const;

    ref_ptr<VertexBuffer> vertex_buffer_;
    ref_ptr<IndexBuffer> index_buffer_;
    ref_ptr<M3DFileInfoContent> summary_;
    std::string path_;
    std::vector<ref_ptr<M3DAnimation>> animations_;
    std::vector<ref_ptr<M3DAnimation>> bone_animations_;
    ref_ptr<M3DSkeleton> skeleton_;
    float scale_ = 1.0f;
    int32_t version_ = 0;
    CookedSourceRecord source_;
    // Size of the file the summary came from, when read alone; 0 when unknown.
    uint64_t summary_file_size_ = 0;
};

// Appends the cooked form of a finished mesh base. Indices are stored at the
// width of the base's index buffer and that width is recorded.
bool writeCookedM3D(const M3DBase& base, ByteWriter& writer, uint64_t stamp, M3DLoadingFlags flags,
                    const CookedSourceRecord* source = nullptr);
