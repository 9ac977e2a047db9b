// XML archives: descriptions read from and written to trees of elements named
// after their members. Parsed look files are cached by path and shared, so a
// reload never frees a document an open archive still reads.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "rodadu/core/Serialization.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace Core {

// Look files are small; anything larger is refused before it is parsed.
constexpr uint64_t kMaxLookFileBytes = 4ull << 20;
// Looks nest a few levels; deep files are refused before the recursive parser sees them.
constexpr uint32_t kMaxLookDepth = 64;

// Enumeration fields: names in value order, compared exactly.
struct EnumNames {
    const char* const* names;
    int count;
};

class XMLInputArchive {
public:
    static constexpr bool kReading = true;

    // The archive is usable whether or not the file loaded; after a failure
    // (logged with the reason) every read leaves its target as it was.
    XMLInputArchive(const std::string& path, bool reload);
    virtual ~XMLInputArchive() = default;
    XMLInputArchive(const XMLInputArchive&) = delete;
    XMLInputArchive& operator=(const XMLInputArchive&) = delete;

    bool isLoaded() const { return current_ != nullptr; }
    // Whether the current element has a child element of that name.
    bool hasElement(const char* name) const { return current_ && current_->FirstChildElement(name); }
    const std::string& path() const { return path_; }
    // A checking archive reads and judges everything but assigns nothing, so a
    // look can be refused before any of it is applied.
    void setChecking(bool checking) { checking_ = checking; }
    bool checking() const { return checking_; }
    // The element path being read, for the log of a refused look.
    std::string elementPath() const;
    const std::string& className() const { return className_; }

    template <typename T>
    void value(const char* name, T& target) {
        if (!enter(name)) return;
        if constexpr (std::is_pointer_v<T>) {
            readPointer(target);
        } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
            target.serialize(*this);
        } else {
            readLeaf(target);
        }
        leave();
    }
    // Throws StandardException when the element names no value.
    void enumValue(const char* name, int& target, const EnumNames& names);

    void readLeaf(std::string& v);
    void readLeaf(bool& v);
    void readLeaf(char& v);
    void readLeaf(unsigned char& v);
    void readLeaf(int& v);
    void readLeaf(unsigned int& v);
    void readLeaf(float& v);
    void readLeaf(double& v);

private:
    template <typename T>
    void readPointer(T*& member);
    bool enter(const char* name);
    void leave();
    const char* leafText() const;
    void refuse(const std::string& what) const;
    template <typename T>
    void readNumber(T& v) {
        const char* text = leafText();
        if (!text) return;
        std::istringstream in(text);
        T parsed{};
        // Text that is no number keeps the old value.
        if (in >> parsed && !checking_) v = parsed;
    }

    std::string path_;
    std::shared_ptr<TiXmlDocument> document_;
    TiXmlNode* current_ = nullptr;
    std::vector<std::string> names_;
    std::string className_;
    bool checking_ = false;
};

class XMLOutputArchive {
public:
    static constexpr bool kReading = false;

    explicit XMLOutputArchive(const std::string& path);
    // Saves when save() was never called; the result is then only logged.
    virtual ~XMLOutputArchive();
    XMLOutputArchive(const XMLOutputArchive&) = delete;
    XMLOutputArchive& operator=(const XMLOutputArchive&) = delete;

    bool checking() const { return false; }
    bool save();
    const TiXmlDocument& document() const { return document_; }

    template <typename T>
    void value(const char* name, T& source) {
        TiXmlNode* element = begin(name);
        if constexpr (std::is_pointer_v<T>) {
            writePointer(source);
        } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
            source.serialize(*this);
        } else {
            writeLeaf(source);
        }
        end(element);
    }
    void enumValue(const char* name, int& source, const EnumNames& names);

    void writeLeaf(const std::string& v);
    void writeLeaf(bool v);
    void writeLeaf(char v);
    void writeLeaf(unsigned char v);
    void writeLeaf(int v);
    void writeLeaf(unsigned int v);
    void writeLeaf(float v);
    void writeLeaf(double v);

private:
    template <typename T>
    void writePointer(T* object) {
        if (!object) return;
        Serializable* base = object;
        FactoryInterface* factory = findFactoryByTypeName(typeid(*base).name());
        setClassName(factory->className());
        factory->serialize(typeid(XMLOutputArchive).name(), this, &base);
    }
    TiXmlNode* begin(const char* name);
    void end(TiXmlNode* parent) { current_ = parent; }
    void setClassName(const std::string& className);

    std::string path_;
    TiXmlDocument document_;
    TiXmlNode* current_ = nullptr;
    bool saved_ = false;
};

// Drops every cached document; open archives keep theirs alive.
void clearXmlDocumentCache();
void dropXmlDocument(const std::string& path);
size_t xmlDocumentCacheSize();
// How many times a look file was parsed, for callers that check the cache works.
uint64_t xmlDocumentParseCount();

// Logs that a pointer element was skipped; the member keeps its description.
void logSkippedDescription(const XMLInputArchive& archive, const std::string& reason);

template <typename T>
void XMLInputArchive::readPointer(T*& member) {
    static_assert(std::is_base_of_v<Serializable, T>, "description members derive from Serializable");
    TiXmlElement* element = current_->ToElement();
    // No children: an absent description, whatever the attribute says.
    if (!element->FirstChild()) {
        if (!checking_) {
            delete member;
            member = nullptr;
        }
        return;
    }
    const TiXmlAttribute* first = element->FirstAttribute();
    if (!first || std::string(first->Name()) != "className") {
        // Every description names its own class: a class inherited from an
        // earlier element would build an object nobody wrote.
        logSkippedDescription(*this, "no className of its own");
        return;
    }
    FactoryInterface* factory = findFactoryByClassName(className_);
    Serializable* created = factory->create();
    T* typed = dynamic_cast<T*>(created);
    if (!typed) {
        delete created;
        logSkippedDescription(*this, "class " + className_ + " does not fit the member");
        return;
    }
    try {
        factory->serialize(typeid(XMLInputArchive).name(), this, &created);
    } catch (...) {
        delete created;
        throw;
    }
    if (checking_) {
        delete created;
        return;
    }
    delete member;
    member = typed;
}

// A description class's factory with its reader and writer: the one static
// object that makes a class known by its name to both archives.
template <typename Desc>
class XMLRegistration {
public:
    explicit XMLRegistration(const char* className, typename Factory<Desc>::Maker maker = &createDefault<Desc>)
        : factory_(className, maker), in_(factory_), out_(factory_) {}
    XMLRegistration(const XMLRegistration&) = delete;
    XMLRegistration& operator=(const XMLRegistration&) = delete;
    Factory<Desc>& factory() { return factory_; }

private:
    Factory<Desc> factory_;
    Serializer<XMLInputArchive, Desc> in_;
    Serializer<XMLOutputArchive, Desc> out_;
};

}  // namespace Core
}  // namespace Rodad
