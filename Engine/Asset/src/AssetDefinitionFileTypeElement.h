// One component type of an asset definition with the parameters that
// configure it, kept as text; only the components interpret them.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

class ByteReader;
class ByteWriter;
class TiXmlElement;

// Ordered (key, value) pairs; keys compare byte for byte, and a lookup takes
// the first pair with its key.
typedef std::vector<std::pair<std::string, std::string>> ComponentParamList;

class AssetDefinitionFileTypeElement {
public:
    AssetDefinitionFileTypeElement() = default;
    explicit AssetDefinitionFileTypeElement(const std::string& name) : name_(name) {}

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const ComponentParamList& getParams() const { return params_; }
    ComponentParamList& getParams() { return params_; }

    // True when the key is present; the value changes only for a first word
    // of "true" or "false" in any case.
    template <typename T>
    bool getParamValueFromKey(const std::string& key, T& value) const;
    // Replaces the first pair with the key, or appends one.
    template <typename T>
    bool setParamValueFromKey(const std::string& key, T& value);
    bool removeParamValue(const std::string& key);

    void readXML(const TiXmlElement* element);
    void writeXML(std::ostringstream& out) const;
    // False when the record is cut short or claims more pairs than its bytes
    // can hold; the element is then unchanged.
    bool readBinary(ByteReader& reader);
    void writeBinary(ByteWriter& writer) const;

    bool operator==(const AssetDefinitionFileTypeElement&) const = default;

private:
    std::string name_;
    ComponentParamList params_;
};

template <>
bool AssetDefinitionFileTypeElement::getParamValueFromKey<bool>(const std::string& key, bool& value) const;
template <>
bool AssetDefinitionFileTypeElement::setParamValueFromKey<bool>(const std::string& key, bool& value);
