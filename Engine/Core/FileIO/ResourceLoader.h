// Loads (and optionally writes) the files of some extensions for the
// resource engine; loaders are asked in order of descending priority.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Kernel/Referenced.h"

class Resource;

// Handed unaltered from the caller of a load to the loader.
struct ResourceLoaderParams {
    uint32_t flags_ = 0;
    std::map<std::string, float> floatParams_;
    std::map<std::string, std::string> stringParams_;
};

class ResourceLoader : public Referenced {
public:
    ResourceLoader() {}
    // A copy belongs to nobody's list and shares nothing.
    ResourceLoader(const ResourceLoader&) : Referenced() {}
    ResourceLoader& operator=(const ResourceLoader&) { return *this; }
    virtual ~ResourceLoader() {}

    virtual int getPriority() const = 0;
    // The extension in lower case, without its dot.
    virtual bool isExtensionSupported(const std::string& extension) const = 0;
    // True: names without a storage prefix get the engine's data path in front.
    virtual bool doAddDefaultPath() const { return true; }
    // A new resource, or null.
    virtual Resource* load(const std::string& name, const ResourceLoaderParams* params) = 0;
    virtual bool write(Resource*, const std::string&, const ResourceLoaderParams*) { return false; }

    bool operator==(const ResourceLoader& other) const { return getPriority() == other.getPriority(); }
    bool operator<(const ResourceLoader& other) const { return getPriority() < other.getPriority(); }
};
