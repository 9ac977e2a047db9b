/*
 * Supplies the defaults of the optional reader stages, so that a reader overrides just those its
 * format supports: loading from its own file or stream fails, summaries are null, and the two
 * streamed-buffer steps succeed without doing work. It also holds the texture lookup that readers
 * share.
 */
#include "Asset/ms3d/M3DFile.h"

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Renderer/ManagedTexture2.h"

bool M3DFile::loadFromFile(const std::string&, float, M3DLoadingFlags) { return false; }

bool M3DFile::loadFromStream(const std::string&, float, M3DLoadingFlags) { return false; }

ref_ptr<M3DFileInfoContent> M3DFile::readFileInfo(const std::string&) { return nullptr; }

ref_ptr<M3DFileInfoContent> M3DFile::getFileInfo() const { return nullptr; }

bool M3DFile::prepareStreamedBuffers(const M3DFileInfoContent&) { return true; }

bool M3DFile::finishStreamedBuffers() { return true; }

ref_ptr<ManagedTexture2> M3DFile::loadManagedTexture(const std::string& folder, const std::string& textureName, bool,
                                                     int, int) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources || textureName.empty()) return nullptr;
    // Any folder stored with the name is dropped: with folder "pmedia:/tex/", the name
    // "C:\art\wood.dds" loads "pmedia:/tex/wood.dds".
    const size_t cut = textureName.find_last_of("/\\");
    const std::string file = cut == std::string::npos ? textureName : textureName.substr(cut + 1);
    ManagedTextureLoadDesc desc;
    desc.streamed = true;
    return resources->loadManagedTexture(folder + file, desc);
}
