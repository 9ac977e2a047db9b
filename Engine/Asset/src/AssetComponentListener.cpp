/*
 * Reads typed parameter values out of a component's key and value pairs, matches listeners to type
 * names, and steps through an instance's animation components. The typed readers share one scheme:
 * findValue takes the first pair with the key, valueStream wraps its text, and the caller's
 * variable is written after a successful read. A true answer therefore means that the key exists,
 * not that its value could be read.
 */
#include "Asset/AssetComponentListener.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <locale>
#include <sstream>

#include "Asset/AssetComponent.h"

namespace {
const std::string* findValue(const ComponentParamList& params, const std::string& key) {
    auto it = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
    return it == params.end() ? nullptr : &it->second;
}

// A text stream of the value that reads numbers the same in every locale.
std::istringstream valueStream(const std::string& value) {
    // The classic locale fixes the decimal separator as a point, so "0.5" reads as one half
    // whatever the global locale is.
    std::istringstream in(value);
    in.imbue(std::locale::classic());
    return in;
}

template <typename T>
bool readNumber(const ComponentParamList& params, const std::string& key, T& out) {
    const std::string* value = findValue(params, key);
    if (!value) return false;
    std::istringstream in = valueStream(*value);
    // Extraction goes into a temporary because a failed read stores zero or a limit value in its
    // target, which would wipe out the caller's default. Text behind the number is ignored:
    // "12abc" read as an integer gives 12.
    T read{};
    if (in >> read) out = read;  // an overflowing number fails the stream and keeps the default
    return true;
}
}  // namespace

bool AssetComponentListener::answersTo(const std::string& typeName) const {
    // A listener with a null name answers to nothing. The comparison is case-sensitive.
    const char* name = getComponentName();
    return name && typeName.size() == std::strlen(name) && typeName == name;
}

template <>
bool AssetComponentListener::getParamValueFromKey<bool>(const ComponentParamList& params, const std::string& key,
                                                        bool& out) {
    const std::string* value = findValue(params, key);
    if (!value) return false;
    std::istringstream in = valueStream(*value);
    std::string word;
    if (in >> word) {
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values. "TRUE" and "False" are understood; other words, "1" included, leave the default.
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (word == "true") out = true;
        if (word == "false") out = false;
    }
    return true;
}

template <>
bool AssetComponentListener::getParamValueFromKey<int32_t>(const ComponentParamList& params, const std::string& key,
                                                           int32_t& out) {
    return readNumber(params, key, out);
}

template <>
bool AssetComponentListener::getParamValueFromKey<float>(const ComponentParamList& params, const std::string& key,
                                                         float& out) {
    return readNumber(params, key, out);
}

template <>
bool AssetComponentListener::getParamValueFromKey<std::string>(const ComponentParamList& params, const std::string& key,
                                                               std::string& out) {
    const std::string* value = findValue(params, key);
    if (!value) return false;
    std::istringstream in = valueStream(*value);
    std::string word;
    // Extraction stops at white space, so "big red" yields "big", and a blank value keeps the
    // default.
    if (in >> word) out = word;
    return true;
}

template <>
bool AssetComponentListener::getParamValueFromKey<Point3D>(const ComponentParamList& params, const std::string& key,
                                                           Point3D& out) {
    const std::string* value = findValue(params, key);
    if (!value) return false;
    // A word, x, a word, y, a word, z, a word: the words are separators.
    std::istringstream in = valueStream(*value);
    std::string word;
    float component = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Components are stored one by one, so "x 1 y 2" sets the first two and keeps the default
        // of the third. The separators are required: in "1 2 3" the 1 is taken as a word, the
        // first component becomes 2, and reading ends there.
        if (!(in >> word) || !(in >> component)) break;
        out[i] = component;
    }
    return true;
}

AssetComponent* AnimationComponentCursor::nextAnimationComponent() {
    while (next_index_ < components_->size()) {
        // The index moves on before the test, so the next call resumes behind the component
        // returned here. Empty handles are skipped.
        AssetComponent* component = (*components_)[next_index_++].get();
        if (component && component->getComponentType() == AssetComponent::COMPONENT_ANIMATION) {
            current_ = component;
            ++count_;
            return current_;
        }
    }
    current_ = nullptr;
    return nullptr;
}
