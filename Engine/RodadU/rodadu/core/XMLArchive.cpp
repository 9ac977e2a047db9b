/*
 * Reads and writes descriptions as XML trees held in TinyXML documents. An input archive takes its
 * document from a cache keyed by path, or loads and checks the file and caches it, and then moves
 * a cursor through the tree with enter and leave. The entered names are kept beside the cursor so
 * that a log line can tell where the reader stood. The output archive grows a tree under a similar
 * cursor and writes it to disk in save, which the destructor calls if nobody has.
 */
#include "rodadu/core/XMLArchive.h"

#include <cctype>
#include <map>

#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Log.h"

namespace Rodad {
namespace Core {
namespace {

const char kXMLArchiveUnit[] = "Engine/GUI/RodadU/libs/rodadu/core/XMLArchive";

// The key is the path just as the caller spelled it, so two spellings of one file are two entries
// with a document each.
std::map<std::string, std::shared_ptr<TiXmlDocument>>& xmlArchiveCache() {
    static std::map<std::string, std::shared_ptr<TiXmlDocument>> documents;
    return documents;
}

uint64_t& parseCount() {
    static uint64_t count = 0;
    return count;
}

void logRefusedFile(const std::string& path, const std::string& reason) {
    LOG_WARNING(Log::NO_NAME, "GUI look file " + path + " refused: " + reason);
}

std::shared_ptr<TiXmlDocument> loadDocument(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) {
        logRefusedFile(path, "no IO engine");
        return nullptr;
    }
    std::string text;
    if (io->readEntireFileBlockingSearchPackage(path, text, kMaxLookFileBytes) != IOSTATUS_OK) {
        logRefusedFile(path, "missing, unreadable or larger than 4 MiB");
        return nullptr;
    }
    if (text.empty()) {
        logRefusedFile(path, "empty");
        return nullptr;
    }
    // Tested before parsing, because the parser is told below to take the text as UTF-8.
    if (!XmlText::isUtf8(text)) {
        logRefusedFile(path, "not UTF-8");
        return nullptr;
    }
    text = normalizeLineEnds(text);
    auto document = std::make_shared<TiXmlDocument>(path.c_str());
    // A file nested deeper is refused, and logged by name, before the parser sees it.
    if (!XmlText::parse(*document, text, path, TIXML_ENCODING_UTF8, kMaxLookDepth)) return nullptr;
    // Counted before the error check, so a text with an XML error counts too, while an archive
    // served from the cache does not.
    ++parseCount();
    if (document->Error()) {
        logRefusedFile(
            path, std::string("not XML: ") + document->ErrorDesc() + " at row " + std::to_string(document->ErrorRow()));
        return nullptr;
    }
    // A text that holds just a comment can parse without an error and still have no root element.
    if (!document->RootElement()) {
        logRefusedFile(path, "no element");
        return nullptr;
    }
    return document;
}

}  // namespace

XMLInputArchive::XMLInputArchive(const std::string& path, bool reload) : path_(path) {
    auto& documents = xmlArchiveCache();
    auto found = documents.find(path);
    if (found != documents.end() && !reload) {
        document_ = found->second;
        current_ = document_.get();
        return;
    }
    // An archive still reading the old document keeps it alive through its own share.
    if (found != documents.end()) documents.erase(found);
    document_ = loadDocument(path);
    // A failed load is not cached, so the next archive for this path tries the file again. After a
    // reload the old entry is gone by now as well.
    if (!document_) return;
    documents[path] = document_;
    current_ = document_.get();
}

std::string XMLInputArchive::elementPath() const {
    std::string text;
    for (const std::string& name : names_) text += "/" + name;
    return text.empty() ? "/" : text;
}

// Moves to the first child of that name. On false nothing has moved, so the caller must call leave
// only after a true result.
bool XMLInputArchive::enter(const char* name) {
    if (!current_) return false;
    TiXmlElement* element = current_->FirstChildElement(name);
    if (!element) return false;
    current_ = element;
    names_.push_back(name);
    // Just the first attribute is looked at; a className in a later place is passed over, and
    // className_ then keeps its earlier value.
    const TiXmlAttribute* first = element->FirstAttribute();
    // Pointer members check the attribute of their own element; the field
    // only tells the class last named.
    if (first && std::string(first->Name()) == "className") className_ = first->Value();
    return true;
}

// The cursor and the name list step back together; without a matching enter, elementPath would no
// longer fit the cursor.
void XMLInputArchive::leave() {
    current_ = current_->Parent();
    names_.pop_back();
}

// Text counts only as the first child: an empty element, or one that begins with a comment or
// another element, gives null. The pointer refers to the document's own storage, so it must not
// outlive the document.
const char* XMLInputArchive::leafText() const {
    const TiXmlNode* child = current_->FirstChild();
    if (!child || !child->ToText()) return nullptr;
    return child->Value();
}

void XMLInputArchive::refuse(const std::string& what) const { RODAD_ERROR_IN(kXMLArchiveUnit, what); }

void XMLInputArchive::enumValue(const char* name, int& target, const EnumNames& names) {
    if (!enter(name)) return;
    // Starting from the present value's name lets an element without an enum child pass: the
    // search finds that name again, and if it finds none, given is still false and nothing is
    // refused.
    std::string text = target >= 0 && target < names.count ? names.names[target] : "";
    bool given = false;
    if (TiXmlElement* e = current_->FirstChildElement("enum")) {
        const TiXmlNode* child = e->FirstChild();
        text = child && child->ToText() ? child->Value() : "";
        given = true;
    }
    int found = -1;
    for (int i = 0; i < names.count && found < 0; ++i) {
        if (text == names.names[i]) found = i;
    }
    // The element stays entered so the refusal names it.
    if (found < 0 && given) refuse("Name cannot be converted to enum value: \"" + text + "\"");
    // While checking_ is set, an unknown name is still refused above, but the target stays
    // untouched.
    if (found >= 0 && !checking_) target = found;
    leave();
}

void XMLInputArchive::readLeaf(std::string& v) {
    const char* text = leafText();
    if (text && !checking_) v = text;
}

void XMLInputArchive::readLeaf(bool& v) {
    const char* text = leafText();
    if (!text || checking_) return;
    const std::string s(text);
    // These three spellings mean true; other text, such as "1" or "yes", sets false and does not
    // keep the old value.
    v = s == "True" || s == "true" || s == "TRUE";
}

// Takes the first byte that is not white space; blank or missing text leaves v as it was.
void XMLInputArchive::readLeaf(char& v) {
    const char* text = leafText();
    if (!text) return;
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (*text && !checking_) v = *text;
}

void XMLInputArchive::readLeaf(unsigned char& v) {
    // Starts from v's own value, so that it comes back unchanged when the char reader finds
    // nothing to store.
    char c = static_cast<char>(v);
    readLeaf(c);
    v = static_cast<unsigned char>(c);
}

void XMLInputArchive::readLeaf(int& v) { readNumber(v); }
void XMLInputArchive::readLeaf(unsigned int& v) { readNumber(v); }
void XMLInputArchive::readLeaf(float& v) { readNumber(v); }
void XMLInputArchive::readLeaf(double& v) { readNumber(v); }

// Call this before leaving the element, since the path in the message is built from the names
// still entered.
void logSkippedDescription(const XMLInputArchive& archive, const std::string& reason) {
    LOG_WARNING(Log::NO_NAME, "GUI look file " + archive.path() + ": element " + archive.elementPath() + " skipped (" +
                                  reason + "); the member keeps its description");
}

XMLOutputArchive::XMLOutputArchive(const std::string& path) : path_(path), document_(path.c_str()) {
    current_ = &document_;
}

XMLOutputArchive::~XMLOutputArchive() {
    if (!saved_ && !save()) LOG_WARNING(Log::NO_NAME, "GUI look file " + path_ + " could not be saved");
}

bool XMLOutputArchive::save() {
    // Set before the attempt, so a failed save is reported once through the result and the
    // destructor does not try again.
    saved_ = true;
    return document_.SaveFile(path_.c_str());
}

// Makes the new element current and returns the previous one, which the caller keeps and hands to
// end, as enumValue does. The tree owns the new element once it is linked.
TiXmlNode* XMLOutputArchive::begin(const char* name) {
    TiXmlNode* parent = current_;
    current_ = parent->LinkEndChild(new TiXmlElement(name));
    return parent;
}

// Needs a begin first: at the start the cursor is the document, for which ToElement gives null.
// Set it before other attributes, because the input archive looks for className in first place
// only.
void XMLOutputArchive::setClassName(const std::string& className) {
    current_->ToElement()->SetAttribute("className", className.c_str());
}

void XMLOutputArchive::enumValue(const char* name, int& source, const EnumNames& names) {
    TiXmlNode* parent = begin(name);
    std::string text = source >= 0 && source < names.count ? names.names[source] : "";
    // The name goes into a nested enum element, the form the input archive looks for, so the
    // cursor goes one level deeper and is put back before end.
    TiXmlNode* element = current_;
    current_ = element->LinkEndChild(new TiXmlElement("enum"));
    writeLeaf(text);
    current_ = element;
    end(parent);
}

void XMLOutputArchive::writeLeaf(const std::string& v) { current_->LinkEndChild(new TiXmlText(v.c_str())); }
void XMLOutputArchive::writeLeaf(bool v) { writeLeaf(rodadBoolToString(v)); }
// Both char types go out as the character itself, not as a number: 65 is written as "A" here but
// as "65" by the int writer.
void XMLOutputArchive::writeLeaf(char v) { writeLeaf(std::string(1, v)); }
void XMLOutputArchive::writeLeaf(unsigned char v) { writeLeaf(std::string(1, static_cast<char>(v))); }
void XMLOutputArchive::writeLeaf(int v) { writeLeaf(std::to_string(v)); }
void XMLOutputArchive::writeLeaf(unsigned int v) { writeLeaf(std::to_string(v)); }
void XMLOutputArchive::writeLeaf(float v) {
    // A stream's default precision is six significant digits, so 0.1234567 is written as 0.123457.
    std::ostringstream out;
    out << v;
    writeLeaf(out.str());
}
void XMLOutputArchive::writeLeaf(double v) {
    std::ostringstream out;
    out << v;
    writeLeaf(out.str());
}

// Archives that are still open keep their documents through their own shares; later ones load the
// files again.
void clearXmlDocumentCache() { xmlArchiveCache().clear(); }

void dropXmlDocument(const std::string& path) { xmlArchiveCache().erase(path); }

size_t xmlDocumentCacheSize() { return xmlArchiveCache().size(); }

uint64_t xmlDocumentParseCount() { return parseCount(); }

}  // namespace Core
}  // namespace Rodad
