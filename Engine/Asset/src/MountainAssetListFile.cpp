/*
 * Reads and writes a whitespace-separated text that lists, for each asset path, versioned
 * component names and placed instances with a guid, a pose and one data block per component.
 * Loading hands the file's text to the parser, which takes it token by token into two maps keyed
 * by path; saving turns those maps back into text. Both maps get their entry for a path together,
 * and serializing relies on that. Reading the written version and saving share one pose test.
 * Paths, names and guids are written bare, so they must hold no whitespace.
 */
#include "Asset/MountainAssetListFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "FileIO/IOEngine.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Log.h"

namespace {

// A full stop is not in the Base64 alphabet, so this token can't be mistaken for real data.
constexpr const char* kEmptyBlock = ".";
constexpr int kVersionDigits = 3;
constexpr int kMaxComponentVersion = 999;
// The largest number that fits in kVersionDigits digits; the two must change together.
constexpr int kPoseFloats = 16;
constexpr float kMinAxisLength = 0.9f;
constexpr float kMaxAxisLength = 1.1f;
constexpr float kMaxAxisDot = 0.3f;
// Nine significant digits give back the same float.
constexpr int kFloatDigits = 9;
// Version 1 holds a path, an instance count and bare poses. Version 2 puts a guid before each
// pose, and version 3 adds component names to the entry and one data token per name to each
// instance.
constexpr int kFirstGuidVersion = 2;
constexpr int kFirstComponentVersion = 3;

// Whitespace-separated tokens of a text; never reads past its end.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}
    bool next(std::string_view& token) {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        const size_t start = pos_;
        while (pos_ < text_.size() && !isSpace(text_[pos_])) ++pos_;
        // The view points into the caller's text, which must outlive both the reader and the
        // tokens it hands out.
        token = text_.substr(start, pos_ - start);
        return true;
    }
    // The number is read straight from the text; it must fill its whole token.
    template <typename T>
    bool number(T& value) {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        const char* end = text_.data() + text_.size();
        // For "12abc" the conversion stops at "a" and has already stored 12, so on a false return
        // the value may be changed and must not be used. An unsigned target refuses "-1".
        const auto result = std::from_chars(text_.data() + pos_, end, value);
        const bool whole = result.ec == std::errc() && (result.ptr == end || isSpace(*result.ptr));
        // A refused token is still passed over, as a token.
        std::string_view rest;
        if (whole)
            pos_ = static_cast<size_t>(result.ptr - text_.data());
        else
            next(rest);
        // Nothing is left half read: after a refusal the next call starts behind the bad token.
        return whole;
    }
    // A count can never be more than the tokens left could hold.
    size_t remaining() const { return text_.size() - pos_; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    std::string_view text_;
    size_t pos_ = 0;
};

Point3D row(const matrix_t& m, int r) { return Point3D(m(r, 0), m(r, 1), m(r, 2)); }

// Formatting ignores the locale, so the decimal separator is a point on any machine. 0.1f becomes
// "0.100000001" and 1.0f becomes "1".
std::string floatText(float value) {
    std::array<char, 32> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, kFloatDigits);
    return std::string(buffer.data(), result.ptr);
}

std::string rowText(const Point3D& p) { return floatText(p.x) + " " + floatText(p.y) + " " + floatText(p.z); }

}  // namespace

std::string MountainAssetListFile::encodeBase64(const std::vector<uint8_t>& bytes) {
    return base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// An empty block is written as its own token, so an empty text is no block.
bool MountainAssetListFile::decodeBase64(const std::string& token, std::vector<uint8_t>& bytes) {
    return !token.empty() && base64Decode(token, bytes);
}

// The last three characters are the version, and at least one character must stand before them.
// "Mesh012" gives 0, 1, then 12; "012" alone gives -1, as does a name with a non-digit among the
// last three.
int32_t MountainAssetListFile::componentVersion(const std::string& name) {
    if (name.size() <= static_cast<size_t>(kVersionDigits)) return -1;
    int32_t version = 0;
    for (size_t i = name.size() - kVersionDigits; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        version = version * 10 + (name[i] - '0');
    }
    return version;
}

// Inverse of componentVersion for versions 0 to 999; others are clamped so the suffix stays three
// digits wide. "Mesh" with 7 gives "Mesh007", with 1200 "Mesh999", with -5 "Mesh000".
std::string MountainAssetListFile::componentName(const std::string& type, int32_t version) {
    std::string digits =
        std::to_string(version < 0 ? 0 : (version > kMaxComponentVersion ? kMaxComponentVersion : version));
    while (digits.size() < static_cast<size_t>(kVersionDigits)) digits.insert(digits.begin(), '0');
    return type + digits;
}

bool MountainAssetListFile::isPoseAcceptable(const matrix_t& pose) {
    const Point3D axes[3] = {row(pose, 0), row(pose, 1), row(pose, 2)};
    for (const Point3D& a : axes) {
        const float length = a.mag();
        // NaN fails every comparison, so it is refused as well.
        if (!(length >= kMinAxisLength && length <= kMaxAxisLength)) return false;
    }
    // The modulo pairs the axes 0-1, 1-2 and 2-0, so each pair is tested once.
    for (int i = 0; i < 3; ++i) {
        const float d = axes[i].dot(axes[(i + 1) % 3]);
        if (!(d >= -kMaxAxisDot && d <= kMaxAxisDot)) return false;
    }
    // The tests above look at the first three columns of the first three rows. This covers the
    // rest, since the number reader also accepts "inf" and "nan".
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(pose(r, c))) return false;
    return true;
}

bool MountainAssetListFile::checkDescription(const AssetInstanceDesc& desc, std::string& reason) {
    reason.clear();
    // Refused with an empty reason. An empty guid would also leave no token in the written line
    // and shift what follows it.
    if (desc.guid_.size() < 2) return false;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (desc.guid_.rfind("0.", 0) == 0 || desc.guid_.rfind("-0.", 0) == 0) {
        reason = "invalid guid " + desc.guid_;
        return false;
    }
    // The order decides which axis is named when several have a bad length: row 2 first, then 0,
    // then 1.
    const struct {
        int row;
        const char* name;
    } axes[] = {{2, "invalid forward "}, {0, "invalid sideways "}, {1, "invalid upward "}};
    for (const auto& a : axes) {
        const Point3D r = row(desc.pose_, a.row);
        const float length = r.mag();
        if (!(length >= kMinAxisLength && length <= kMaxAxisLength)) {
            reason = a.name + rowText(r);
            return false;
        }
    }
    // The same test a reading applies, so what is written reads back.
    if (!isPoseAcceptable(desc.pose_)) {
        reason = "invalid pose axes " + rowText(row(desc.pose_, 0)) + " " + rowText(row(desc.pose_, 1)) + " " +
                 rowText(row(desc.pose_, 2));
        return false;
    }
    return true;
}

// A path already present keeps its first data and the call does nothing. Names must end in three
// digits, as componentName makes them, or the saved text will be refused on reading.
void MountainAssetListFile::addEntry(const std::string& path, const std::vector<std::string>& componentNames,
                                     const std::vector<AssetInstanceDesc>& descs) {
    if (asset_descs_.count(path)) return;
    asset_descs_[path] = descs;
    component_names_[path] = componentNames;
}

// An empty result means either an unknown path or one without components, as in texts older than
// version 3.
std::vector<std::string> MountainAssetListFile::getComponentNames(const std::string& path) const {
    const auto it = component_names_.find(path);
    return it == component_names_.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::string> MountainAssetListFile::getDefinitionPaths() const {
    std::vector<std::string> out;
    for (const auto& entry : asset_descs_) out.push_back(entry.first);
    return out;
}

bool MountainAssetListFile::load(const std::string& path, bool allowVersion0) {
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (!io || io->readEntireFileBlockingSearchPackage(path, text) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "asset list " + path + " could not be read");
        return false;
    }
    if (!parse(text, allowVersion0)) {
        LOG_ERROR(Log::LOADING, "asset list " + path + " refused");
        return false;
    }
    return true;
}

// An oversized text is refused before anything is cleared, so earlier content stays. A later
// refusal leaves the maps empty or holding the entries read so far.
bool MountainAssetListFile::parse(const std::string& text, bool allowVersion0) {
    if (text.size() > kMaxFileBytes) {
        LOG_ERROR(Log::LOADING, "asset list refused: it is larger than " + std::to_string(kMaxFileBytes) + " bytes");
        return false;
    }
    asset_descs_.clear();
    component_names_.clear();
    Tokens tokens(text);
    int version = 0;
    {
        // A second reader looks at the first token without moving the main one. In version 0 that
        // token is the entry count and must still be there to read.
        Tokens first(text);
        if (!first.number(version) || version < 1 || version > kWrittenVersion) version = 0;
    }
    if (version == 0 && !allowVersion0) {
        LOG_ERROR(Log::LOADING, "asset list refused: it does not begin with a version of 1 to 4");
        return false;
    }
    version_ = version;
    if (version > 0) {
        int skipped = 0;
        tokens.number(skipped);
    }
    const auto cut = [](const std::string& what) {
        LOG_ERROR(Log::LOADING, "asset list refused: " + what);
        return false;
    };
    uint32_t entries = 0;
    if (!tokens.number(entries)) return cut("the entry count is missing");
    // A token takes at least one character, so a count above the characters left can't be true.
    // This stops a damaged count before the loop starts.
    if (entries > tokens.remaining()) return cut("it claims more entries than its text holds");
    for (uint32_t e = 0; e < entries; ++e) {
        std::string_view pathToken;
        if (!tokens.next(pathToken)) return cut("entry " + std::to_string(e) + " is cut short");
        const std::string path(pathToken);
        std::vector<std::string> names;
        if (version >= kFirstComponentVersion) {
            uint32_t count = 0;
            if (!tokens.number(count)) return cut("the component count of " + path + " is missing");
            if (count > tokens.remaining()) return cut(path + " claims more components than the text holds");
            for (uint32_t k = 0; k < count; ++k) {
                std::string_view name;
                if (!tokens.next(name)) return cut("the components of " + path + " are cut short");
                if (componentVersion(std::string(name)) < 0)
                    return cut("component \"" + std::string(name) + "\" of " + path + " carries no data version");
                names.emplace_back(name);
            }
        }
        uint32_t count = 0;
        if (!tokens.number(count)) return cut("the instance count of " + path + " is missing");
        if (count > tokens.remaining()) return cut(path + " claims more instances than the text holds");
        // With 640 characters left, a claimed count of 500 reserves 640 / 32 = 20 places.
        std::vector<AssetInstanceDesc> descs;
        // An instance takes at least its sixteen numbers with their spaces, so the text bounds the room asked for.
        descs.reserve(std::min<size_t>(count, tokens.remaining() / (2 * kPoseFloats)));
        for (uint32_t n = 0; n < count; ++n) {
            AssetInstanceDesc desc;
            if (version >= kFirstGuidVersion) {
                std::string_view guid;
                if (!tokens.next(guid)) return cut("instance " + std::to_string(n) + " of " + path + " is cut short");
                desc.guid_ = std::string(guid);
            }
            for (int f = 0; f < kPoseFloats; ++f) {
                if (!tokens.number(desc.pose_.m[f]))
                    return cut("the pose of instance " + std::to_string(n) + " of " + path + " is not 16 numbers");
            }
            // The blocks are read before the pose is judged, so a skipped instance still leaves
            // the reader at the start of the next one.
            for (size_t k = 0; k < names.size(); ++k) {
                std::string_view token;
                if (!tokens.next(token))
                    return cut("the data of instance " + std::to_string(n) + " of " + path + " is cut short");
                std::vector<uint8_t> block;
                if (token != kEmptyBlock && !base64Decode(token, block))
                    return cut("the data of instance " + std::to_string(n) + " of " + path + " is not Base64");
                desc.component_data_.push_back(std::move(block));
            }
            // One check for reading and writing: a pose a save would refuse is not placed.
            if (version == kWrittenVersion && !isPoseAcceptable(desc.pose_)) continue;
            descs.push_back(std::move(desc));
        }
        // The first entry of a path wins.
        if (asset_descs_.count(path)) continue;
        asset_descs_[path] = std::move(descs);
        component_names_[path] = std::move(names);
    }
    return true;
}

// Returns true when at least one instance is invalid, with one line for each in errors, and false
// when none is.
bool MountainAssetListFile::validate(std::string& errors) const {
    errors.clear();
    for (const auto& entry : asset_descs_) {
        for (const AssetInstanceDesc& desc : entry.second) {
            std::string reason;
            if (!checkDescription(desc, reason)) errors += "invalid desc: " + entry.first + " " + reason + "\n";
        }
    }
    return !errors.empty();
}

// Writes the current version whatever version was read. Instances that fail checkDescription are
// left out without a message; validate lists them.
std::string MountainAssetListFile::serialize() const {
    std::string text = std::to_string(kWrittenVersion) + "\n" + std::to_string(asset_descs_.size()) + "\n";
    for (const auto& entry : asset_descs_) {
        const std::vector<std::string>& names = component_names_.at(entry.first);
        text += entry.first + " " + std::to_string(names.size());
        for (const std::string& name : names) text += " " + name;
        text += "\n";
        // Gathered first because the count stands ahead of the instances and must match the lines
        // that follow.
        std::vector<const AssetInstanceDesc*> good;
        for (const AssetInstanceDesc& desc : entry.second) {
            std::string reason;
            if (checkDescription(desc, reason)) good.push_back(&desc);
        }
        text += std::to_string(good.size()) + "\n";
        // With guid "17", an identity pose, one component name and no data, the line is "17 1 0 0
        // 0 0 1", the other ten numbers, then ".".
        for (const AssetInstanceDesc* desc : good) {
            text += desc->guid_ + " ";
            for (int f = 0; f < kPoseFloats; ++f) text += floatText(desc->pose_.m[f]) + " ";
            // Exactly one token a component name, so the line reads back: missing blocks are empty.
            for (size_t k = 0; k < names.size(); ++k) {
                const bool has = k < desc->component_data_.size() && !desc->component_data_[k].empty();
                text += (has ? encodeBase64(desc->component_data_[k]) : std::string(kEmptyBlock)) + " ";
            }
            text += "\n";
        }
    }
    return text;
}

// Success means the text was written, not that every instance is in it.
bool MountainAssetListFile::save(const std::string& path) const {
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, serialize()) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "asset list " + path + " could not be written");
        return false;
    }
    return true;
}
