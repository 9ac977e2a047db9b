// The resource loader of node files (extension "scene"): reads the XML and
// lets the reader of the root's type word make the base.
#pragma once

#include <string>
#include <vector>

#include "FileIO/ResourceLoader.h"
#include "Scene/SceneBase.h"

class EntityNodeResourceLoader : public ResourceLoader {
public:
    static constexpr int kPriority = 10;

    // Starts with a scene reader.
    EntityNodeResourceLoader();
    int getPriority() const override { return kPriority; }
    bool isExtensionSupported(const std::string& extension) const override { return extension == "scene"; }
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override;
    bool addReader(const ref_ptr<AbstractEntityNodeBaseReader>& reader);

private:
    std::vector<ref_ptr<AbstractEntityNodeBaseReader>> readers_;
};
