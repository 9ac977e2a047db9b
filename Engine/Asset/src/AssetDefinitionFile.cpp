/*
 * Reads an asset definition from XML text or a file, writes it back, and turns file paths into the
 * names under which definitions are registered. readXMLFile fetches the text and hands it to
 * readXMLString, which checks it in stages and passes the root element to readXML once every check
 * has held. The physics accessors work on the first simple-physics element and tolerate its
 * absence.
 */
#include "Asset/AssetDefinitionFile.h"

#include <tinyxml.h>

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/Log.h"

namespace {
constexpr uint32_t kMaxXMLDepth = 64;  // definitions nest four deep; deeper texts are refused before parsing
}  // namespace

AssetDefinitionFile::AssetDefinitionFile() { reset(); }

AssetDefinitionFile::~AssetDefinitionFile() = default;

// Empties the element lists and clears the loaded flag and the time stamp. The file name is left
// alone.
void AssetDefinitionFile::reset() {
    name_info_.clear();
    slide_path_.clear();
    slide_helper_path_.clear();
    model_lods_.clear();
    granny_files_.clear();
    granny_lods_.clear();
    simple_physics_.clear();
    particles_.clear();
    lights_.clear();
    types_.clear();
    sounds_.clear();
    event_nodes_.clear();
    attached_assets_.clear();
    paths_.clear();
    loaded_ = false;
    last_known_change_ = 0;
}

// The name and the time stamp are set after a successful read, so a failed one leaves both as they
// were.
bool AssetDefinitionFile::readXMLFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (!io || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) return false;
    if (!readXMLString(text)) {
        LOG_ERROR(Log::LOADING, "asset definition " + path + " is not read: its text is not a valid definition");
        return false;
    }
    // Stamped after the reading, which starts from a reset document.
    last_known_change_ = io->getLastFileWriteTime(path);
    file_name_ = convertRawFilePath(path);
    return true;
}

// The cheap checks on the raw text come before parsing, with the size first, so the later scans
// run over a bounded text. A refused text leaves the document's present contents untouched,
// because readXML is reached last.
bool AssetDefinitionFile::readXMLString(const std::string& text) {
    if (text.size() > kMaxXMLTextBytes) {
        LOG_ERROR(Log::LOADING, "asset definition text of " + std::to_string(text.size()) + " bytes refused (at most " +
                                    std::to_string(kMaxXMLTextBytes) + ")");
        return false;
    }
    // TinyXML works on NUL-terminated text, so whatever followed a NUL would be dropped without an
    // error.
    if (text.find('\0') != std::string::npos) {
        LOG_ERROR(Log::LOADING, "asset definition text refused: it holds a NUL byte");
        return false;
    }
    if (!XmlText::isUtf8(text)) {
        LOG_ERROR(Log::LOADING, "asset definition text refused: it is not UTF-8 text");
        return false;
    }
    TiXmlDocument document;
    if (!XmlText::parse(document, text, "asset definition text", TIXML_ENCODING_UNKNOWN, kMaxXMLDepth)) return false;
    if (document.Error()) {
        LOG_ERROR(Log::LOADING, std::string("asset definition text refused: ") + document.ErrorDesc() + " at row " +
                                    std::to_string(document.ErrorRow()) + ", column " +
                                    std::to_string(document.ErrorCol()));
        return false;
    }
    // A text holding nothing but comments or a declaration can parse without an error and still
    // have no root.
    if (!document.RootElement()) {
        LOG_ERROR(Log::LOADING, "asset definition text refused: it holds no element");
        return false;
    }
    readXML(document.RootElement());
    return true;
}

bool AssetDefinitionFile::writeXMLFile(const std::string& path) const {
    IOEngine* io = IOEngine::getInstance();
    return io && io->writeEntireFileBlocking(path, toXMLString()) == IOSTATUS_OK;
}

// A definition without physics counts as not dynamic.
bool AssetDefinitionFile::isDynamic() const { return !simple_physics_.empty() && simple_physics_.front().dynamic_; }

bool AssetDefinitionFile::isConvex(unsigned index) const {
    // An index beyond the files of the first element answers false, and setConvex ignores it in
    // the same way.
    if (simple_physics_.empty() || index >= simple_physics_.front().files_.size()) return false;
    return simple_physics_.front().files_[index].convex_;
}

void AssetDefinitionFile::setConvex(unsigned index, bool value) {
    if (simple_physics_.empty() || index >= simple_physics_.front().files_.size()) return;
    simple_physics_.front().files_[index].convex_ = value;
}

std::string AssetDefinitionFile::getActorGroup() {
    return simple_physics_.empty() ? std::string() : simple_physics_.front().actor_group_;
}

// Without a physics element there is nowhere to keep the group, so the call does nothing.
void AssetDefinitionFile::setActorGroup(const std::string& group) {
    if (!simple_physics_.empty()) simple_physics_.front().actor_group_ = group;
}

std::string AssetDefinitionFile::convertRawFilePath(const std::string& path) {
    std::string result = path;
    // The media prefix takes precedence; the plain folder name is searched for when the prefix
    // does not occur. With neither present, only the slashes change.
    const size_t prefix = path.find(IO_MEDIA_PREFIX);
    if (prefix != std::string::npos) {
        result = path.substr(prefix + IO_MEDIA_PREFIX.size());
    } else {
        static const std::string kMedia = "media";
        const size_t media = path.find(kMedia);
        if (media != std::string::npos) {
            const size_t start = media + kMedia.size() + 1;  // the folder separator is skipped
            // For "media\props\crate.xml" the match is at 0 and start is 6, which leaves
            // "props\crate.xml", and the loop below makes it "props/crate.xml". For "media" alone
            // start is 6 but the size is 5; substr would throw there, so the result is empty.
            result = start < path.size() ? path.substr(start) : std::string();
        }
    }
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}
