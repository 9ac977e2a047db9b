/*
 * Reads and writes material files: an XML root with an EFFECT element and one PARAM per parameter,
 * whose first attribute is the key and its value. Loading finds the file, parses it and sorts each
 * value into a number or a string of the MaterialConfig. Writing confines the target to the
 * material folder, checks the parameter names and builds the same structure again. The number
 * format written is chosen so that loading recognises it as a number.
 */
#include "Engine/gfx/MaterialConfigResourceLoader.h"

#include <tinyxml.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Log.h"
#include "Core/Renderer/MaterialConfig.h"

namespace {

const char* const kExtension = "mcfg";
const char* const kMaterialFolder = "materials/";
const char* const kMaterialElement = "MATERIAL";
const char* const kEffectElement = "EFFECT";
const char* const kParamElement = "PARAM";
const char* const kEffectNameAttribute = "name";
// A zero that was written as a number rather than as a word such as "false".
const char* const kWrittenZero = "0.0";
constexpr int kWrittenDecimals = 6;

bool iequals(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both texts must end together, otherwise a mere prefix such as "mcf" would match "mcfg".
    return i == a.size() && !b[i];
}

// Turns "\r\n" and a lone "\r" into "\n": "a\r\nb\rc" becomes "a\nb\nc".
std::string normalizeLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// These keys are stored as numbers whatever their text looks like, so "false" for "rim" becomes 0.
bool isDedicatedKey(const std::string& key) {
    static const std::set<std::string> kKeys = {"normal_map_scale",       "specmap_scale", "glossiness",
                                                "direct_light_intensity", "rim",           "ambient_spec"};
    return kKeys.count(key) != 0;
}

}  // namespace

bool MaterialConfigResourceLoader::isExtensionSupported(const std::string& extension) const {
    return iequals(extension, kExtension);
}

// Cuts the folders and the last extension: "materials/rock.wet.mcfg" gives "rock.wet". A file name
// without a dot gives an empty string, which load refuses.
std::string MaterialConfigResourceLoader::materialNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) return std::string();
    return file.substr(0, dot);
}

// Decides whether a key can serve as an attribute name in the written file: a letter or underscore
// first, then also digits, '-' and '.'. "rim_2" passes, "2rim" and "a b" do not.
bool MaterialConfigResourceLoader::isXmlName(const std::string& key) {
    if (key.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(key[0]);
    if (!(std::isalpha(first) || first == '_')) return false;
    for (unsigned char c : key)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

// to_chars ignores the locale, so the decimal separator is a point everywhere. The largest float
// needs 39 digits, a sign, the point and 6 decimals, which fits the buffer. 0.5 gives "0.500000",
// and 0.0000001 is rounded to "0.000000".
std::string MaterialConfigResourceLoader::formatNumber(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed,
                                   kWrittenDecimals);
    if (ec != std::errc()) return "0.000000";
    return std::string(buffer, end);
}

// Reads a number from the start of the text and ignores what follows it: " +2.5x" gives 2.5. Text
// that does not start with a number, such as "false", gives 0, so the caller must look at the text
// to tell it from a written zero.
float MaterialConfigResourceLoader::parseNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // from_chars takes no '+'; the runtime's conversion does.
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // from_chars would accept a minus of its own, so a second sign is refused here: "+-3" gives 0.
    if (at >= text.size() || text[at] == '+' || text[at] == '-') return 0.0f;
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // from_chars leaves the value untouched when out of range, so the text decides: "1e999" has a
    // non-zero digit and no negative exponent and becomes infinity, while "1e-999" becomes 0.
    if (ec == std::errc::result_out_of_range) {
        // The runtime answers an overflow with infinity and an underflow with zero.
        const char* p = text.data() + at;
        bool big = false;
        for (; p < end && *p != 'e' && *p != 'E'; ++p)
            if (*p >= '1' && *p <= '9') big = true;
        const bool negativeExponent = p + 1 < end && p[1] == '-';
        value = big && !negativeExponent ? HUGE_VAL : 0.0;
    } else if (ec != std::errc()) {
        return 0.0f;
    }
    return static_cast<float>(negative ? -value : value);
}

// A path with a colon is taken as complete. Others are tried directly below the media prefix
// first, then placed in the material folder without a check, so a missing file shows up when load
// reads it.
std::string MaterialConfigResourceLoader::resolveReadPath(const std::string& path) {
    if (path.find(':') != std::string::npos) return path;
    const std::string direct = IO_MEDIA_PREFIX + path;
    IOEngine* io = IOEngine::getInstance();
    if (io && io->doesFileExist(direct)) return direct;
    return IO_MEDIA_PREFIX + kMaterialFolder + path;
}

// Returns an empty string for a target outside the material folder. A path without a colon is
// always placed inside it; unlike reading, no direct media path is tried.
std::string MaterialConfigResourceLoader::resolveWriteTarget(const std::string& path) {
    std::string target = path.find(':') != std::string::npos ? path : IO_MEDIA_PREFIX + kMaterialFolder + path;
    // Slashes are unified before the tests, so a ".." between backslashes is seen as a component
    // too.
    for (char& c : target)
        if (c == '\\') c = '/';
    if (target.compare(0, IO_MEDIA_PREFIX.size(), IO_MEDIA_PREFIX) != 0) return std::string();
    std::string rest = target.substr(IO_MEDIA_PREFIX.size());
    const std::string folder = kMaterialFolder;
    if (rest.size() <= folder.size() || !iequals(rest.substr(0, folder.size()), kMaterialFolder)) return std::string();
    // Every component must be a plain name: no climbing out, no empty or current-folder steps.
    size_t start = 0;
    // The bound includes the end of the text so that a trailing slash yields an empty last part:
    // "materials/a/" is refused, "materials/a.mcfg" passes.
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return std::string();
        start = end + 1;
    }
    return target;
}

// Null means no IO engine, no material name or an unreadable file. A file without a root element
// still gives a material that carries just its name.
Resource* MaterialConfigResourceLoader::load(const std::string& name, const ResourceLoaderParams*) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return nullptr;
    const std::string materialName = materialNameOf(name);
    if (materialName.empty()) return nullptr;
    std::string text;
    if (io->readEntireFileBlocking(resolveReadPath(name), text) != IOSTATUS_OK) return nullptr;

    TiXmlDocument document;
    document.Parse(normalizeLineEnds(text).c_str(), nullptr, TIXML_ENCODING_UTF8);

    MaterialConfig* material = new MaterialConfig();
    material->setMaterialName(materialName);
    TiXmlElement* root = document.FirstChildElement();
    if (!root) return material;

    if (TiXmlElement* effect = root->FirstChildElement(kEffectElement)) {
        if (const char* effectName = effect->Attribute(kEffectNameAttribute)) material->setEffectName(effectName);
    }
    std::set<std::string> seen;
    for (TiXmlElement* param = root->FirstChildElement(kParamElement); param;
         param = param->NextSiblingElement(kParamElement)) {
        // One PARAM sets one parameter; attributes after the first are not read.
        const TiXmlAttribute* attribute = param->FirstAttribute();
        if (!attribute) continue;
        const std::string key = attribute->Name();
        const std::string value = attribute->Value();
        if (!seen.insert(key).second)
            LOG_WARNING(Log::LOADING, "material \"" + materialName + "\" (" + name + ") sets \"" + key +
                                          "\" more than once; the last value counts");
        const float number = parseNumber(value);
        // A zero needs a second look because text also parses to 0: "0.5" and "0.0" are stored as
        // numbers, "false" and "0" as strings.
        if (isDedicatedKey(key) || number != 0.0f || value.find(kWrittenZero) != std::string::npos)
            material->setParam(key, number);
        else
            material->setParam(key, value);
    }
    return material;
}

bool MaterialConfigResourceLoader::write(Resource* resource, const std::string& name, const ResourceLoaderParams*) {
    MaterialConfig* material = dynamic_cast<MaterialConfig*>(resource);
    if (!material) return false;
    const std::string target = resolveWriteTarget(name);
    if (target.empty()) {
        LOG_ERROR(Log::LOADING, "material file \"" + name + "\" lies outside the material folder; not written");
        return false;
    }
    // Copying into ordered maps writes the parameters sorted by name, whatever order the material
    // holds them in.
    const std::map<std::string, float> floats(material->getFloatParams().begin(), material->getFloatParams().end());
    const std::map<std::string, std::string> strings(material->getStringParams().begin(),
                                                     material->getStringParams().end());
    // Names are checked before the file is opened, so a refused material leaves an existing file
    // as it was.
    for (const auto& entry : floats)
        if (!isXmlName(entry.first)) {
            LOG_ERROR(Log::LOADING,
                      "material parameter \"" + entry.first + "\" is not an XML name; \"" + name + "\" not written");
            return false;
        }
    for (const auto& entry : strings)
        if (!isXmlName(entry.first)) {
            LOG_ERROR(Log::LOADING,
                      "material parameter \"" + entry.first + "\" is not an XML name; \"" + name + "\" not written");
            return false;
        }

    TiXmlDocument document;
    TiXmlElement* root = new TiXmlElement(kMaterialElement);
    // LinkEndChild hands the element to its parent, which deletes it; that is why nothing here is
    // freed.
    document.LinkEndChild(root);
    TiXmlElement* effect = new TiXmlElement(kEffectElement);
    effect->SetAttribute(kEffectNameAttribute, material->getEffectName());
    root->LinkEndChild(effect);
    for (const auto& [key, value] : floats) {
        TiXmlElement* param = new TiXmlElement(kParamElement);
        // The six decimals keep a zero numeric on reload, since "0.000000" contains kWrittenZero.
        param->SetAttribute(key, formatNumber(value));
        root->LinkEndChild(param);
    }
    for (const auto& [key, value] : strings) {
        TiXmlElement* param = new TiXmlElement(kParamElement);
        param->SetAttribute(key, value);
        root->LinkEndChild(param);
    }

    IOEngine* io = IOEngine::getInstance();
    const std::string native = io ? io->getNativeFilePath(target, false) : std::string();
    if (native.empty()) {
        LOG_ERROR(Log::LOADING, "material file \"" + target + "\" has no native path; not written");
        return false;
    }
    // Opening empties an existing file, so this comes after the checks above.
    FILE* file = std::fopen(native.c_str(), "w");
    if (!file) return false;
    document.Print(file);
    // Closing flushes buffered output, so a failure at that point is reported as a failed write.
    const bool ok = std::fclose(file) == 0;
    return ok;
}
