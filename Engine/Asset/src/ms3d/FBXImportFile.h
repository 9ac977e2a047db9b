// Reader for FBX files: the scene import library loads and converts the
// file; this reader turns the library's records and arrays into engine
// buffers, descriptions, animations and a skeleton.
#pragma once

#include <memory>
#include <string>

#include "Meshport/ImportFBXFile.h"

#include "Asset/ms3d/M3DFile.h"

class FBXImportFile : public M3DFile {
public:
    FBXImportFile();
    ~FBXImportFile() override;

    bool loadFromBuffer(ByteReader& reader, uint32_t stampLow, uint32_t stampHigh, float scale, M3DLoadingFlags flags,
                        const std::string& path) override;
    void clear() override;
    float getScale() const override;
    int getNumMeshes() const override;
    ref_ptr<VertexBuffer> buildVertexBuffer(const VertexDescription& layout) override;
    ref_ptr<IndexBuffer> buildMeshIndexBuffer() override;
    ref_ptr<ManagedTexture2> loadTexture(const std::string& folder, const std::string& textureName,
                                         bool compressAsNormalMap, int option0, int option1) override;
    M3DMeshDesc getMeshDesc(int index) const override;
    int getNumAnimations() const override;
    int getNumBoneAnimations() const override;
    ref_ptr<M3DAnimation> buildAnimation(int index) override;
    ref_ptr<M3DAnimation> buildBoneAnimation(int index) override;
    ref_ptr<M3DSkeleton> buildSkeleton() override;
    bool readsFromBuffer() const override { return false; }
    bool loadFromFile(const std::string& nativePath, float scale, M3DLoadingFlags flags) override;
    ref_ptr<M3DFileInfoContent> readFileInfo(const std::string&) override { return nullptr; }
    ref_ptr<M3DFileInfoContent> getFileInfo() const override { return nullptr; }

    // Installs the library's allocation, release and logging hooks; runs
    // once per process, before the first importer is made.
    static void installLibraryHooks();
    // Where the library's messages go: the engine log, by message type.
    static void logLibraryMessage(FLogger::MessageType type, const char* text, const char* sourceFile, int line);

private:
    ref_ptr<M3DAnimation> convertAnimation(bool bones, int index);

    std::unique_ptr<ImportFBXFile> import_file_;
};
