#include "Asset/AssetDefinitionFileTypeElement.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>

#include "Asset/AssetDefinitionBinary.h"
#include "Asset/AssetDefinitionXML.h"
#include "Kernel/ByteWriter.h"

namespace {
constexpr uint32_t kMinParamBytes = 2;  // two empty strings

// The first blank-separated word, lower-cased byte by byte.
std::string firstWordLowered(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    size_t end = start;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    std::string word = text.substr(start, end - start);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}
}  // namespace

template <>
bool AssetDefinitionFileTypeElement::getParamValueFromKey<bool>(const std::string& key, bool& value) const {
    auto it = std::find_if(params_.begin(), params_.end(), [&](const auto& p) { return p.first == key; });
    if (it == params_.end()) return false;
    const std::string word = firstWordLowered(it->second);
    if (word == "true") value = true;
    if (word == "false") value = false;
    return true;
}

template <>
bool AssetDefinitionFileTypeElement::setParamValueFromKey<bool>(const std::string& key, bool& value) {
    const std::string text = value ? "true" : "false";
    auto it = std::find_if(params_.begin(), params_.end(), [&](const auto& p) { return p.first == key; });
    if (it == params_.end())
        params_.emplace_back(key, text);
    else
        it->second = text;
    return true;
}

bool AssetDefinitionFileTypeElement::removeParamValue(const std::string& key) {
    auto it = std::find_if(params_.begin(), params_.end(), [&](const auto& p) { return p.first == key; });
    if (it == params_.end()) return false;
    params_.erase(it);
    return true;
}

void AssetDefinitionFileTypeElement::readXML(const TiXmlElement* element) {
    name_ = assetxml::text(element, "name");
    if (!element) return;
    for (const TiXmlElement* option = element->FirstChildElement("OPTION"); option;
         option = option->NextSiblingElement("OPTION"))
        params_.emplace_back(assetxml::text(option, "name"), assetxml::text(option, "value"));
}

void AssetDefinitionFileTypeElement::writeXML(std::ostringstream& out) const {
    out << "  <TYPE";
    assetxml::attribute(out, "name", name_);
    out << " >\n";
    for (const auto& [key, value] : params_) {
        out << "  <OPTION";
        assetxml::attribute(out, "name", key);
        assetxml::attribute(out, "value", value);
        out << " />\n";
    }
    out << "  </TYPE>\n";
}

bool AssetDefinitionFileTypeElement::readBinary(ByteReader& reader) {
    std::string name;
    uint32_t count = 0;
    if (!assetbin::readString(reader, name) || !assetbin::readCount(reader, kMinParamBytes, count)) return false;
    ComponentParamList params(count);
    for (auto& [key, value] : params)
        if (!assetbin::readString(reader, key) || !assetbin::readString(reader, value)) return false;
    name_ = std::move(name);
    params_ = std::move(params);
    return true;
}

void AssetDefinitionFileTypeElement::writeBinary(ByteWriter& writer) const {
    writer.writeString(name_);
    writer.writeInt(static_cast<uint32_t>(params_.size()));
    for (const auto& [key, value] : params_) {
        writer.writeString(key);
        writer.writeString(value);
    }
}
