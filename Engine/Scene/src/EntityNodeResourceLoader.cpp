/*
 * Reads a node file, parses its XML and hands the root to the reader registered for its type word.
 * That reader makes the base and then adds the definitions of what the file places.
 */
#include "Scene/EntityNodeResourceLoader.h"

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

EntityNodeResourceLoader::EntityNodeResourceLoader() { readers_.push_back(new SceneReader()); }

bool EntityNodeResourceLoader::addReader(const ref_ptr<AbstractEntityNodeBaseReader>& reader) {
    readers_.push_back(reader);
    return true;
}

Resource* EntityNodeResourceLoader::load(const std::string& name, const ResourceLoaderParams*) {
    std::string text;
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->readEntireFileBlockingSearchPackage(name, text) != IOSTATUS_OK) return nullptr;
    ref_ptr<NodeParamElement> root = makeNodeParamElement(text);
    if (!root) {
        LOG_ERROR(Log::NO_NAME, "the node file " + name + " holds no XML element");
        return nullptr;
    }
    const std::string type = root->getAttribute("type");
    for (const ref_ptr<AbstractEntityNodeBaseReader>& reader : readers_) {
        // Readers are tried in the order they were added and the first match decides, even if it
        // returns null. A later reader with the same word is never asked.
        if (reader->getTypeWord() != type) continue;
        EntityNodeBase* base = reader->read(root);
        if (base) reader->readInstanceDefinitions(root, base);
        return base;
    }
    return nullptr;
}
