// Writing scenes as binary FBX through the Assimp exporter, as the media
// generators and the reader tests do: the exporter's records are re-closed
// where its binary writer leaves them open, and its creation time stamp can be
// pinned so the same scene always gives the same bytes.
#pragma once

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace sceneexport {

// The binary FBX writer of the installed exporter leaves out the empty
// end-of-list record after some nested record lists, which every FBX reader
// (its own included) needs: after a list of nested records and after a
// record without properties or of the object list (which the text writer
// of the same exporter closes with an empty block). This writes the same records with the same
// properties again, each nested list closed by that record. Records are
// 64-bit framed (end offset, property count, property bytes, name length).
class FbxBinaryReframer {
public:
    explicit FbxBinaryReframer(const std::string& in) : in_(in) {}

    // Empty when the input is not a 64-bit framed binary FBX.
    std::string run() {
        constexpr size_t kHeader = 27;
        if (in_.size() < kHeader || in_.compare(0, 18, "Kaydara FBX Binary") != 0) return std::string();
        uint32_t version = 0;
        std::memcpy(&version, in_.data() + 23, 4);
        if (version < 7500) return std::string();
        out_ = in_.substr(0, kHeader);
        size_t pos = kHeader;
        if (!list(pos, in_.size(), true)) return std::string();
        // Whatever follows the top-level list (the footer) is kept as it is.
        out_ += in_.substr(pos);
        return out_;
    }

private:
    static constexpr size_t kRecordHead = 25;

    uint64_t word(size_t at) const {
        uint64_t v = 0;
        std::memcpy(&v, in_.data() + at, 8);
        return v;
    }
    void putWord(size_t at, uint64_t v) { std::memcpy(&out_[at], &v, 8); }

    // Copies records from pos until a null record or `limit`; true when well formed.
    bool list(size_t& pos, size_t limit, bool top, bool inObjects = false) {
        while (pos + kRecordHead <= limit) {
            const uint64_t end = word(pos);
            if (end == 0) {
                pos += kRecordHead;
                return true;
            }
            if (end > limit || end <= pos) return false;
            const size_t nameLength = static_cast<uint8_t>(in_[pos + 24]);
            const size_t children = pos + kRecordHead + nameLength + word(pos + 16);
            if (children > end) return false;
            const size_t head = out_.size();
            out_ += in_.substr(pos, children - pos);
            // A record with children, with no properties or of the object list ends with the null record.
            if (children < end || word(pos + 8) == 0 || inObjects) {
                size_t child = children;
                const bool objects = top && in_.compare(pos + kRecordHead, nameLength, "Objects") == 0;
                if (children < end && !list(child, end, false, objects)) return false;
                out_ += std::string(kRecordHead, '\0');
            }
            putWord(head, out_.size());
            pos = end;
            if (top && pos + kRecordHead <= limit && word(pos) == 0) {
                out_ += in_.substr(pos, kRecordHead);
                pos += kRecordHead;
                return true;
            }
        }
        return true;
    }

    const std::string& in_;
    std::string out_;
};

// The exporter stamps the file with the wall clock: the year, month, day,
// hour, minute, second and millisecond records of its header extension. This
// sets them to the first moment of 2000, so a generator's output depends on its
// scene alone. False when the stamp is not where a 7.5 binary file keeps it.
inline bool pinCreationTime(std::string& fbx) {
    const size_t stamp = fbx.find("CreationTimeStamp");
    if (stamp == std::string::npos) return false;
    struct Field {
        const char* name;
        int32_t value;
    };
    static const Field fields[] = {{"Year", 2000}, {"Month", 1},  {"Day", 1},        {"Hour", 0},
                                   {"Minute", 0},  {"Second", 0}, {"Millisecond", 0}};
    size_t from = stamp;
    for (const Field& f : fields) {
        // A record's name length byte, its name, then its one property: type 'I' and four bytes.
        const std::string record = std::string(1, static_cast<char>(std::strlen(f.name))) + f.name + "I";
        const size_t at = fbx.find(record, from);
        if (at == std::string::npos || at + record.size() + 4 > fbx.size()) return false;
        std::memcpy(&fbx[at + record.size()], &f.value, sizeof f.value);
        from = at + record.size() + 4;
    }
    return true;
}

// The exporter keeps only whole seconds of a key's time (it divides whole
// ticks by whole ticks a second). A take keyed a frame a second, one tick a
// second, is brought to its true rate by dividing every time of the file by
// the frames a second: the key times of the curves and the times of the
// properties of time type (the stacks' and the settings' spans). The
// exporter always writes the file's frame rate as 24 a second (time mode 11);
// another time mode can be set in its place (6 is 30 a second). False when a
// record is not as a 7.5 binary file lays it out, or a key array is compressed.
class FbxTimeDivider {
public:
    // A time mode of -1 leaves the file's frame rate record as the exporter wrote it.
    FbxTimeDivider(std::string& fbx, int64_t divisor, int32_t timeMode = -1)
        : fbx_(fbx), divisor_(divisor), time_mode_(timeMode) {}

    bool run() {
        constexpr size_t kHeader = 27;
        if (fbx_.size() < kHeader || divisor_ <= 0) return false;
        return list(kHeader, fbx_.size());
    }

private:
    static constexpr size_t kRecordHead = 25;

    template <typename T>
    T read(size_t at) const {
        T v{};
        std::memcpy(&v, fbx_.data() + at, sizeof v);
        return v;
    }
    void divide(size_t at) {
        const int64_t v = read<int64_t>(at);
        if (v % divisor_ != 0) exact_ = false;
        const int64_t divided = v / divisor_;
        std::memcpy(&fbx_[at], &divided, sizeof divided);
    }

    // The size of the property at `at`, 0 when it runs past `end` or its type is unknown.
    size_t propertySize(size_t at, size_t end) const {
        if (at >= end) return 0;
        size_t size = 0;
        switch (fbx_[at]) {
        case 'C': size = 1 + 1; break;
        case 'Y': size = 1 + 2; break;
        case 'I':
        case 'F': size = 1 + 4; break;
        case 'D':
        case 'L': size = 1 + 8; break;
        case 'S':
        case 'R':
            if (at + 5 > end) return 0;
            size = 1 + 4 + read<uint32_t>(at + 1);
            break;
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'b': {
            if (at + 13 > end) return 0;
            const uint32_t count = read<uint32_t>(at + 1);
            const uint32_t encoding = read<uint32_t>(at + 5);
            const uint32_t stored = read<uint32_t>(at + 9);
            const size_t element = fbx_[at] == 'b' ? 1 : (fbx_[at] == 'f' || fbx_[at] == 'i' ? 4 : 8);
            size = 1 + 12 + (encoding == 0 ? count * element : stored);
            break;
        }
        default: return 0;
        }
        return at + size <= end ? size : 0;
    }

    bool list(size_t pos, size_t limit) {
        while (pos + kRecordHead <= limit) {
            const uint64_t end = read<uint64_t>(pos);
            if (end == 0) return true;
            if (end > limit || end <= pos) return false;
            const uint64_t count = read<uint64_t>(pos + 8);
            const size_t nameLength = static_cast<uint8_t>(fbx_[pos + 24]);
            const std::string name = fbx_.substr(pos + kRecordHead, nameLength);
            const size_t first = pos + kRecordHead + nameLength;
            const size_t children = first + read<uint64_t>(pos + 16);
            if (children > end) return false;
            std::vector<size_t> properties;
            for (size_t at = first; properties.size() < count;) {
                const size_t size = propertySize(at, children);
                if (size == 0) return false;
                properties.push_back(at);
                at += size;
            }
            if (name == "KeyTime" && count == 1 && fbx_[properties[0]] == 'l') {
                if (read<uint32_t>(properties[0] + 5) != 0) return false;
                const uint32_t keys = read<uint32_t>(properties[0] + 1);
                for (uint32_t k = 0; k < keys; ++k) divide(properties[0] + 13 + 8 * k);
            }
            if (name == "P" && count == 5 && fbx_[properties[1]] == 'S' && fbx_[properties[4]] == 'L' &&
                fbx_.compare(properties[1] + 5, read<uint32_t>(properties[1] + 1), "KTime") == 0) {
                divide(properties[4] + 1);
            }
            if (time_mode_ >= 0 && name == "P" && count == 5 && fbx_[properties[0]] == 'S' &&
                fbx_[properties[4]] == 'I' &&
                fbx_.compare(properties[0] + 5, read<uint32_t>(properties[0] + 1), "TimeMode") == 0) {
                std::memcpy(&fbx_[properties[4] + 1], &time_mode_, sizeof time_mode_);
            }
            if (children < end && !list(children, end)) return false;
            pos = end;
        }
        return true;
    }

    std::string& fbx_;
    int64_t divisor_;
    int32_t time_mode_;
    bool exact_ = true;

public:
    // Whether every time divided without remainder.
    bool exact() const { return exact_; }
};

struct FbxWriteOptions {
    // The creation time stamp set to the first moment of 2000.
    bool pinned_time = false;
    // Every time of the file divided by this (1 leaves them).
    int64_t time_divisor = 1;
    // The file's time mode set to this (-1 leaves it, 24 frames a second).
    int32_t time_mode = -1;
};

// Writes the scene as binary FBX, closed as described above, with the
// options' changes. Empty on success, else the error.
inline std::string writeBinaryFbx(const aiScene& scene, const std::string& path, const FbxWriteOptions& options = {}) {
    Assimp::Exporter exporter;
    const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, "fbx");
    if (!blob) return exporter.GetErrorString();
    const std::string written(static_cast<const char*>(blob->data), blob->size);
    std::string framed = FbxBinaryReframer(written).run();
    if (framed.empty()) return "binary FBX not framed as expected";
    if (options.pinned_time && !pinCreationTime(framed)) {
        return "the creation time stamp of " + path + " was not found";
    }
    if (options.time_divisor != 1 || options.time_mode >= 0) {
        FbxTimeDivider divider(framed, options.time_divisor, options.time_mode);
        if (!divider.run()) return "the key times of " + path + " are not laid out as expected";
        if (!divider.exact()) return "a key time of " + path + " is no whole frame";
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(framed.data(), static_cast<std::streamsize>(framed.size()));
    return file ? std::string() : "cannot write " + path;
}

}  // namespace sceneexport
