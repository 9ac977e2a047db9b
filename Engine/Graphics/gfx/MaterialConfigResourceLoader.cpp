/*
 * Turns material files into MaterialConfig objects and back. Loading derives the material's name
 * from the path, finds the file, refuses text that is not whole UTF-8 XML, and then sorts the
 * parameters into numbers and strings. Writing checks the target and the keys first, builds the
 * document in memory and hands it to the IO engine as one text. The two directions share the
 * number format: what formatNumber writes must be recognised as a number again when load reads it.
 * Nothing is kept between calls.
 */
#include "Graphics/gfx/MaterialConfigResourceLoader.h"

#include <tinyxml.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Log.h"
#include "Renderer/MaterialConfig.h"

namespace {

const char* const kMaterialConfigResourceLoaderExtension = "mcfg";
const char* const kMaterialFolder = "materials/";
const char* const kMaterialElement = "MATERIAL";
const char* const kEffectElement = "EFFECT";
const char* const kParamElement = "PARAM";
const char* const kEffectNameAttribute = "name";
// A zero that was written as a number rather than as a word such as "false".
const char* const kWrittenZero = "0.0";
constexpr int kWrittenDecimals = 6;

// Compares without regard to ASCII case. Both texts must end together: "MCFG" equals "mcfg", while
// "mcf" and "mcfgx" do not.
bool iequals(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// Keys whose value is stored as a number whatever its text says: "rim" set to "off" becomes the
// number 0, where another key would keep the string "off".
bool isDedicatedKey(const std::string& key) {
    static const std::set<std::string> kKeys = {"normal_map_scale",       "specmap_scale", "glossiness",
                                                "direct_light_intensity", "rim",           "ambient_spec"};
    return kKeys.count(key) != 0;
}

}  // namespace

bool MaterialConfigResourceLoader::isExtensionSupported(const std::string& extension) const {
    return iequals(extension, kMaterialConfigResourceLoaderExtension);
}

std::string MaterialConfigResourceLoader::materialNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // The folders are cut off first, so a dot in a folder name does not count: "old.set/rock.mcfg"
    // gives "rock". A file called just ".mcfg" gives an empty name, which load refuses.
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // "rock.wet.mcfg" names the material "rock".
    const size_t dot = file.find('.');
    if (dot == std::string::npos) return std::string();
    return file.substr(0, dot);
}

bool MaterialConfigResourceLoader::isXmlName(const std::string& key) {
    if (key.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(key[0]);
    if (!(std::isalpha(first) || first == '_')) return false;
    for (unsigned char c : key)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

std::string MaterialConfigResourceLoader::formatNumber(float value) {
    // Large enough for any finite float: the greatest has 39 digits before the point, and a sign,
    // the point and six decimals bring it to 47 characters. to_chars ignores the locale, so the
    // decimal separator stays a point.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed,
                                   kWrittenDecimals);
    if (ec != std::errc()) return "0.000000";
    return std::string(buffer, end);
}

float MaterialConfigResourceLoader::parseNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // from_chars takes no '+'; the runtime's conversion does.
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // A second sign ends the attempt here, because from_chars accepts a minus itself and would
    // otherwise read "+-5" as -5 instead of 0.
    if (at >= text.size() || text[at] == '+' || text[at] == '-') return 0.0f;
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // The runtime answers an overflow with infinity and an underflow with zero.
        const char* p = text.data() + at;
        // from_chars leaves value untouched when the number is out of range and does not tell
        // which way, so the text has to decide. "1e999" has a nonzero digit and no minus after the
        // e, giving infinity; "1e-999" gives zero.
        bool big = false;
        for (; p < end && *p != 'e' && *p != 'E'; ++p)
            if (*p >= '1' && *p <= '9') big = true;
        const bool negativeExponent = p + 1 < end && p[1] == '-';
        value = big && !negativeExponent ? HUGE_VAL : 0.0;
    } else if (ec != std::errc()) {
        return 0.0f;
    }
    // The sign was taken off before parsing and returns only now, after the range handling, so
    // "-1e999" ends as negative infinity. The test that follows catches numbers such as "1e39",
    // which fit a double but not a float.
    if (negative) value = -value;
    // Beyond a float the runtime's conversion gives infinity, as the cast is not bound to.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return value < 0.0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// A path with a colon is taken as already complete. For a plain one the media root wins over the
// materials folder: "rock.mcfg" is looked up directly first. The second place is returned without
// a check, so a file missing from both shows up as a failed read in load.
std::string MaterialConfigResourceLoader::resolveReadPath(const std::string& path) {
    if (path.find(':') != std::string::npos) return path;
    const std::string direct = IO_MEDIA_PREFIX + path;
    IOEngine* io = IOEngine::getInstance();
    if (io && io->doesFileExist(direct)) return direct;
    return IO_MEDIA_PREFIX + kMaterialFolder + path;
}

// Unlike reading, this does not search: a plain name goes below the materials folder, so it must
// not include that folder itself. "materials/rock.mcfg" would end up in "materials/materials/".
std::string MaterialConfigResourceLoader::resolveWriteTarget(const std::string& path) {
    // A path with a storage prefix stands as it is; the IO engine keeps it inside its storage.
    if (path.find(':') == std::string::npos) return IO_MEDIA_PREFIX + kMaterialFolder + path;
    IOEngine* io = IOEngine::getInstance();
    return io && io->isValidPrefixFileName(path) ? path : std::string();
}

Resource* MaterialConfigResourceLoader::load(const std::string& name, const ResourceLoaderParams*) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return nullptr;
    const std::string materialName = materialNameOf(name);
    if (materialName.empty()) return nullptr;
    const std::string path = resolveReadPath(name);
    std::string text;
    // A file that cannot be read gives null without a log entry from this method; the refusals of
    // its content below are logged.
    if (io->readEntireFileBlocking(path, text) != IOSTATUS_OK) return nullptr;

    // The parser stops at a NUL byte and would take what came before for the whole file.
    if (text.find('\0') != std::string::npos) {
        LOG_ERROR(Log::LOADING, "material file \"" + path + "\" holds NUL bytes (UTF-16 or not text); not read");
        return nullptr;
    }
    if (!XmlText::isUtf8(text)) {
        LOG_ERROR(Log::LOADING, "material file \"" + path + "\" is not UTF-8 text; not read");
        return nullptr;
    }
    TiXmlDocument document;
    if (!XmlText::parse(document, normalizeLineEnds(text), path, TIXML_ENCODING_UTF8)) return nullptr;
    // Any root element is accepted, whatever its name; only its EFFECT and PARAM children matter.
    TiXmlElement* root = document.FirstChildElement();
    if (document.Error() || !root) {
        LOG_ERROR(Log::LOADING, "material file \"" + path + "\" is not a whole XML document (" +
                                    (document.Error() ? std::string(document.ErrorDesc()) + " at line " +
                                                            std::to_string(document.ErrorRow())
                                                      : std::string("no element")) +
                                    "); not read");
        return nullptr;
    }

    // Created only once the document has passed its checks. No path below returns early, so the
    // object cannot leak; keep new refusals above this line.
    MaterialConfig* material = new MaterialConfig();
    material->setMaterialName(materialName);
    // Only the first EFFECT element counts. Without one, or without its name attribute, the
    // material keeps the effect name it was constructed with.
    if (TiXmlElement* effect = root->FirstChildElement(kEffectElement)) {
        if (const char* effectName = effect->Attribute(kEffectNameAttribute)) material->setEffectName(effectName);
    }
    std::set<std::string> seen;
    for (TiXmlElement* param = root->FirstChildElement(kParamElement); param;
         param = param->NextSiblingElement(kParamElement)) {
        // A parameter is a single attribute whose name is the key and whose value is the value, as
        // in a PARAM with rim="0.5". Further attributes of the same element are not read.
        const TiXmlAttribute* attribute = param->FirstAttribute();
        if (!attribute) continue;
        const std::string key = attribute->Name();
        const std::string value = attribute->Value();
        const float number = parseNumber(value);
        // NaN, infinity and numbers beyond a float would poison every shader value they reach.
        if (!std::isfinite(number)) {
            LOG_ERROR(Log::LOADING, "material file \"" + path + "\": \"" + key + "\" = \"" + value +
                                        "\" is not a finite number; the parameter is skipped");
            continue;
        }
        // Comes after the finite test, so a skipped value does not make a later valid one count as
        // a repetition.
        if (!seen.insert(key).second)
            LOG_WARNING(Log::LOADING, "material \"" + materialName + "\" (" + name + ") sets \"" + key +
                                          "\" more than once; the last value counts");
        // Decides between number and string. "0.5" is a number because it parses to nonzero.
        // "false" and "0" both parse to 0 without containing "0.0", so they stay strings.
        // "0.000000", the form in which write stores a zero, contains "0.0" and comes back as a
        // number.
        if (isDedicatedKey(key) || number != 0.0f || value.find(kWrittenZero) != std::string::npos)
            material->setParam(key, number);
        else
            material->setParam(key, value);
    }
    return material;
}

bool MaterialConfigResourceLoader::write(Resource* resource, const std::string& name, const ResourceLoaderParams*) {
    // A null resource or one of another type fails here, without a log entry.
    MaterialConfig* material = dynamic_cast<MaterialConfig*>(resource);
    if (!material) return false;
    const std::string target = resolveWriteTarget(name);
    if (target.empty()) {
        LOG_ERROR(Log::LOADING, "material file \"" + name + "\" names no mapped storage; not written");
        return false;
    }
    // Copied into ordered maps so that parameters are written in key order and equal materials
    // give equal text, whatever order the material's own containers have.
    const std::map<std::string, float> floats(material->getFloatParams().begin(), material->getFloatParams().end());
    const std::map<std::string, std::string> strings(material->getStringParams().begin(),
                                                     material->getStringParams().end());
    // Keys become attribute names, so one such as "my key" would make the document unreadable.
    // Both groups are tested before anything is built, and a refusal leaves an existing file as it
    // was.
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
    // LinkEndChild passes ownership to the parent, so the document frees the whole tree on return;
    // the elements must not be deleted here.
    document.LinkEndChild(root);
    TiXmlElement* effect = new TiXmlElement(kEffectElement);
    effect->SetAttribute(kEffectNameAttribute, material->getEffectName());
    root->LinkEndChild(effect);
    // Six decimals bound the precision: 0.0000004 is stored as "0.000000" and is read back as
    // zero.
    for (const auto& [key, value] : floats) {
        TiXmlElement* param = new TiXmlElement(kParamElement);
        param->SetAttribute(key, formatNumber(value));
        root->LinkEndChild(param);
    }
    for (const auto& [key, value] : strings) {
        TiXmlElement* param = new TiXmlElement(kParamElement);
        param->SetAttribute(key, value);
        root->LinkEndChild(param);
    }

    // Through the file layer's replacing write: a save cut off leaves the old file whole.
    TiXmlPrinter printer;
    document.Accept(&printer);
    IOEngine* io = IOEngine::getInstance();
    // A missing IO engine is treated like a failed write, so it is logged and reported the same
    // way.
    const IOStatus status = io ? io->writeEntireFileBlocking(target, printer.Str()) : IOSTATUS_FAILED;
    if (status != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "material file \"" + target + "\" could not be written" +
                                    (status == IOSTATUS_NO_SPACE ? ": not enough space" : ""));
        return false;
    }
    return true;
}
