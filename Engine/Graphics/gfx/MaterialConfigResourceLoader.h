// Reads and writes material configuration files (".mcfg"): an XML document
// naming the effect that draws a material and its named parameters.
#pragma once

#include <string>

#include "FileIO/ResourceLoader.h"

class MaterialConfig;

class MaterialConfigResourceLoader : public ResourceLoader {
public:
    static constexpr int kPriority = 0;

    int getPriority() const override { return kPriority; }
    bool isExtensionSupported(const std::string& extension) const override;
    // Material paths are resolved here, inside "media:/".
    bool doAddDefaultPath() const override { return false; }
    // A new material, or null when the file cannot be read, is not a whole XML
    // document (logged) or the path names no file with an extension.
    // Parameters that are not finite numbers are skipped, logged.
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override;
    // Replaces the file whole through the IO engine. False, with an error
    // logged, for a key that is not an XML name, a prefixed target outside the
    // mapped storages, or a write that fails.
    bool write(Resource* resource, const std::string& name, const ResourceLoaderParams* params) override;

    // The material name a path stands for: its file name up to its first
    // dot; empty when the file name has no dot.
    static std::string materialNameOf(const std::string& path);
    // True for a plain XML name (ASCII letters, digits, '_', '-', '.'; not
    // beginning with a digit, '-' or '.'), the only keys the writer accepts.
    static bool isXmlName(const std::string& key);
    // The text the writer stores for a number: fixed point, six decimals.
    static std::string formatNumber(float value);
    // A value's number as the runtime's decimal conversion reads it: leading
    // blanks skipped, the longest leading number, 0 when there is none.
    static float parseNumber(const std::string& text);

private:
    static std::string resolveReadPath(const std::string& path);
    // A prefixed path as it stands when a storage maps its prefix, a plain one
    // inside "media:/materials/"; empty for a prefix no storage maps.
    static std::string resolveWriteTarget(const std::string& path);
};
