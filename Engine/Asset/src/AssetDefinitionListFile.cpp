/*
 * Turns a list of definitions into text and back. A Cursor walks the text from front to back;
 * parse reads the version, hands the cursor to that version's parser and swaps the result in once
 * the last entry was read. load puts the list file's write time into list_time_ before parsing,
 * since parseVersion2 weighs a definition's own file against it, and writes the list again when
 * rewrite_needed_ was raised on the way. serialize produces the version 2 form, which save stores.
 */
#include "Asset/AssetDefinitionListFile.h"

#include <cctype>
#include <charconv>
#include <sstream>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

const char* const AssetDefinitionListFile::kInvalidName = "invalid";

namespace {
// The least text one entry takes: its length, a line feed and the blank line
// after its block; a count beyond the text left over this is a lie.
constexpr size_t kMinEntryBytes = 3;

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool hasBlank(const std::string& s) {
    for (char c : s)
        if (isBlank(c)) return true;
    return false;
}

// Backslashes become forward slashes, case stays: the name the definition's
// own file is registered under.
std::string normalisedName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}
}  // namespace

// Blank-separated items and raw blocks over the list text.
class AssetDefinitionListFile::Cursor {
public:
    // Keeps a reference, not a copy: the text must outlive the cursor, as the argument of parse
    // does.
    explicit Cursor(const std::string& text) : text_(text) {}

    // pos_ stops right behind the item, not behind the blank that ended it; an empty result means
    // the text is used up.
    bool word(std::string& out) {
        while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
        const size_t start = pos_;
        while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
        out = text_.substr(start, pos_ - start);
        return !out.empty();
    }
    // The whole item must be digits: "12" gives 12, while "12a", "-1" and a value beyond 64 bits
    // are refused.
    bool number(uint64_t& out) {
        std::string w;
        if (!word(w)) return false;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), out, 10);
        return r.ec == std::errc() && r.ptr == w.data() + w.size();
    }
    bool block(uint64_t length, std::string& out) {
        // pos_ never passes the end, so the subtraction cannot wrap, and the length is compared
        // before it is cast: with 10 bytes left, a length of 11 fails here and moves nothing.
        if (length > text_.size() - pos_) return false;
        out = text_.substr(pos_, static_cast<size_t>(length));
        pos_ += static_cast<size_t>(length);
        return true;
    }
    size_t left() const { return text_.size() - pos_; }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

bool AssetDefinitionListFile::load(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (!io || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "asset definition list " + path + " cannot be read");
        return false;
    }
    // The version 2 parser compares with list_time_, so it is set before parse; when the text is
    // refused the old time comes back and stays matched to the documents that were kept.
    const uint64_t previousTime = list_time_;
    list_time_ = io->getLastFileWriteTime(path);
    if (!parse(text)) {
        list_time_ = previousTime;
        LOG_ERROR(Log::LOADING, "asset definition list " + path + " is not loaded");
        return false;
    }
    // Raised when a definition came from its own file. Writing the list again stores the fresh
    // texts and renews its write time, so later loads can go by the embedded texts. A failed write
    // costs a warning, not the load.
    if (rewrite_needed_) {
        rewrite_needed_ = false;
        // Written whole to a temporary file and renamed into place by the IO engine.
        if (io->writeEntireFileBlocking(path, serialize()) != IOSTATUS_OK)
            LOG_WARNING(Log::LOADING, "asset definition list " + path + " could not be refreshed");
    }
    return true;
}

bool AssetDefinitionListFile::save(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    return io && io->writeEntireFileBlocking(path, serialize()) == IOSTATUS_OK;
}

std::string AssetDefinitionListFile::serialize() const {
    std::ostringstream out;
    // In another locale a size such as 1234 could be written as 1,234, which Cursor::number
    // refuses.
    out.imbue(std::locale::classic());
    out << kCurrentVersion << '\n' << documents_.size() << '\n';
    // A null entry is written as a default definition under the invalid name, so the count above
    // matches the blocks that follow.
    for (const ref_ptr<AssetDefinitionFile>& d : documents_) {
        std::string name = d ? d->getFileName() : std::string();
        if (hasBlank(name)) {
            // A blank would split the name into two items; the embedded text still carries the definition.
            LOG_WARNING(Log::LOADING,
                        "asset definition name \"" + name + "\" holds a blank and is listed as " + kInvalidName);
            name.clear();
        }
        const std::string text = d ? d->toXMLString() : AssetDefinitionFile().toXMLString();
        out << (name.empty() ? kInvalidName : name) << '\n' << text.size() << '\n' << text << '\n';
    }
    return out.str();
}

bool AssetDefinitionListFile::parse(const std::string& text) {
    Cursor cursor(text);
    uint64_t version = 0;
    // Filled apart from documents_, so a refusal halfway through the entries leaves the old list
    // whole.
    std::vector<ref_ptr<AssetDefinitionFile>> documents;
    bool ok = false;
    rewrite_needed_ = false;
    if (!cursor.number(version)) {
        LOG_ERROR(Log::LOADING, "asset definition list refused: it does not start with a version");
    } else if (version == 1) {
        ok = parseVersion1(cursor, documents);
    } else if (version == 2) {
        ok = parseVersion2(cursor, documents);
    } else {
        LOG_ERROR(Log::LOADING, "asset definition list of version " + std::to_string(version) +
                                    " refused (this build reads versions 1 and 2)");
    }
    if (!ok) {
        rewrite_needed_ = false;
        return false;
    }
    documents_ = std::move(documents);
    return true;
}

bool AssetDefinitionListFile::parseVersion1(Cursor& cursor, std::vector<ref_ptr<AssetDefinitionFile>>& out) {
    uint64_t count = 0;
    // Dividing the text left avoids the overflow that multiplying the count could bring: with 10
    // bytes left, 10 / 3 = 3, so a count of 4 is refused before an entry is built.
    if (!cursor.number(count) || count > cursor.left() / kMinEntryBytes) {
        LOG_ERROR(Log::LOADING, "asset definition list refused: its count is missing or exceeds its text");
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length = 0;
        std::string block;
        ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
        if (!cursor.number(length) || !cursor.block(length, block) || !d->readXMLString(block)) {
            LOG_ERROR(Log::LOADING, "asset definition list refused: entry " + std::to_string(i) +
                                        " is cut short or not a definition");
            return false;
        }
        // Version 1 entries carry no file name, so there is no own file to compare with and the
        // list's time stands for the entry.
        d->setLastKnownAssetDefinitionFileChange(list_time_);
        out.push_back(d);
    }
    return true;
}

bool AssetDefinitionListFile::parseVersion2(Cursor& cursor, std::vector<ref_ptr<AssetDefinitionFile>>& out) {
    uint64_t count = 0;
    if (!cursor.number(count) || count > cursor.left() / kMinEntryBytes) {
        LOG_ERROR(Log::LOADING, "asset definition list refused: its count is missing or exceeds its text");
        return false;
    }
    IOEngine* io = IOEngine::getInstance();
    for (uint64_t i = 0; i < count; ++i) {
        std::string raw;
        uint64_t length = 0;
        std::string block;
        if (!cursor.word(raw) || !cursor.number(length) || !cursor.block(length, block)) {
            LOG_ERROR(Log::LOADING, "asset definition list refused: entry " + std::to_string(i) + " is cut short");
            return false;
        }
        const std::string name = normalisedName(raw);
        ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
        d->setFileName(name);
        bool fromFile = false;
        // An entry listed under kInvalidName has no file to look for and goes straight to its
        // embedded text.
        if (name != kInvalidName && io) {
            if (!IOEngine::isContainedRelativeName(name)) {
                LOG_ERROR(Log::LOADING, "asset definition list names \"" + name +
                                            "\", which leaves the media storage; its embedded text is used");
            } else {
                const std::string path = IO_MEDIA_PREFIX + name;
                // A time of 0 counts as no file. With list_time_ at 1000, a file of 1000 or 1001
                // is read and one of 999 is not; a file that cannot be read falls back to the
                // embedded text.
                const uint64_t fileTime = io->getLastFileWriteTime(path);
                // Equal times count as newer: the file may have been saved in the list's second.
                if (fileTime != 0 && fileTime >= list_time_ && d->readXMLFile(path)) {
                    d->setLastKnownAssetDefinitionFileChange(fileTime);
                    rewrite_needed_ = true;
                    fromFile = true;
                }
            }
        }
        // The embedded text is parsed just for entries not taken from their file, so a damaged
        // block refuses the list only where it is needed.
        if (!fromFile) {
            if (!d->readXMLString(block)) {
                LOG_ERROR(Log::LOADING, "asset definition list refused: entry " + std::to_string(i) + " (" + name +
                                            ") is not a definition");
                return false;
            }
            d->setLastKnownAssetDefinitionFileChange(list_time_);
        }
        out.push_back(d);
    }
    return true;
}
