/*
 * Turns an effect source and a macro set into a Direct3D effect and keeps it for reuse.
 * compileFXFile stamps the source together with its includes and returns the effect held in memory
 * while the stamp is unchanged; otherwise loadOrCompileBinary supplies the compiled bytes, from a
 * disk record that passes readCacheRecord or from the D3DX compiler, and createEffect makes the
 * effect on the device. A fresh compile writes its record back for the next start. The in-memory
 * map owns one reference for each effect it holds, and the device lost and reset calls go through
 * that same map. The writer and reader of the record must agree field by field.
 */
#include "RendererDX9/ShaderBackendHLFX.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <windows.h>

#include "win32/win32_file.h"

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"

namespace {
// A compiled effect's cached record.
constexpr uint64_t kMaxCacheRecordBytes = uint64_t{64} << 20;

constexpr const char* kShaderBackendHLFXCacheFolder = "pmedia:/shader_binaries/";
constexpr const char* kShaderBackendHLFXCacheExtension = ".cfx";

// The modification time in nanoseconds and the size; false when the file cannot be examined.
bool examineFile(const std::filesystem::path& file, int64_t& time, uint64_t& size) {
    // The error_code overloads report a failure instead of throwing. If the time or size query
    // fails, its output keeps what the caller put there, which is zero in a new Seen.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    const auto stamp = std::filesystem::last_write_time(file, ec);
    if (!ec) time = static_cast<int64_t>(stamp.time_since_epoch().count());
    const auto bytes = std::filesystem::file_size(file, ec);
    if (!ec) size = static_cast<uint64_t>(bytes);
    return true;
}

// The names of the `#include "name"` lines of an effect source: the compiler reads them beside the source.
std::vector<std::string> includedNames(const std::filesystem::path& file) {
    std::vector<std::string> names;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // A line counts only when its first non-blank character is '#', so one commented out with
        // // is passed over, while blanks before and after the '#' are allowed. Conditionals are
        // not evaluated: an include under a false #if is listed too, which only adds a file to the
        // stamp.
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#') continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
        // For #include "a.fxh" the search starts at index 8 and finds the quotes at 9 and 15, so
        // the name is the 5 characters from index 10. A line without two quotes, such as the angle
        // bracket form, or with an empty name adds nothing.
        const size_t open = line.find('"', at + 7);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos && close > open + 1) names.push_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

// What one look at a file found: its time and size as the stamp takes them and the names it includes, kept
// with the file's identity and status times. The effects of a start set up one source many times (each
// technique, each macro set) and share their includes, so a file whose status is unchanged is not read again:
// one status query instead of three and a read. Any write changes its change time, so an edit is seen.
class ExaminedFiles {
public:
    // Fills all three outputs on success and leaves them alone on false, which is the answer for a
    // missing file or anything that is not a regular file.
    bool examine(const std::filesystem::path& file, int64_t& time, uint64_t& size, std::vector<std::string>& includes) {
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
        // The status is taken before the file is read. If a write falls between the two, the older
        // identity is stored with the newer contents, and the next look finds a difference and
        // reads again.
        const Identity now{status.st_dev,          status.st_ino,         status.st_size,        status.st_mtim.tv_sec,
                           status.st_mtim.tv_nsec, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
        // Held while the file is read as well, so two threads asking for the same new file do not
        // both read it, and no thread sees the map being cleared.
        std::lock_guard<std::mutex> guard(lock_);
        auto found = files_.find(file.native());
        if (found == files_.end() || !(found->second.identity == now)) {
            Seen seen;
            seen.identity = now;
            if (!examineFile(file, seen.time, seen.size)) return false;
            seen.includes = includedNames(file);
            // Clearing makes the iterator from the lookup invalid, so it is set again from
            // insert_or_assign, which serves both a new file and one whose identity changed.
            if (files_.size() >= kMostFiles) files_.clear();
            found = files_.insert_or_assign(file.native(), std::move(seen)).first;
        }
        // Copies are handed out rather than references, because a later call may replace or clear
        // the entry once the lock is gone.
        time = found->second.time;
        size = found->second.size;
        includes = found->second.includes;
        return true;
    }

private:
    // Compared as a whole to decide whether a file must be read again. The device and inode notice
    // a file swapped for another under the same path even when size and modification time agree.
    struct Identity {
        dev_t device;
        ino_t inode;
        off_t size;
        time_t modifiedSeconds;
        long modifiedNanoseconds;
        time_t changedSeconds;
        long changedNanoseconds;
        bool operator==(const Identity&) const = default;
    };
    // The time and size here come from examineFile and go into the stamp; the identity serves only
    // the comparison and never reaches a cache record.
    struct Seen {
        Identity identity{};
        int64_t time = 0;
        uint64_t size = 0;
        std::vector<std::string> includes;
    };
    // Far more than the effect sources and includes of the game; a list this long starts again.
    static constexpr size_t kMostFiles = 4096;
    std::mutex lock_;
    std::unordered_map<std::string, Seen> files_;
};

// One list for the whole process, built at first use, so several effect caches would share what
// was read. Its own mutex guards the contents.
ExaminedFiles& examinedFiles() {
    static ExaminedFiles files;
    return files;
}

// The stamp of an effect: its own modification time and size with those of every file it includes mixed in, so
// an edited include makes the compiled effect stale as an edited source does. Zeros when the source cannot be
// examined. The source's own values stand alone when it includes nothing, as stored records have them.
void examine(const std::string& windowsPath, int64_t& time, uint64_t& size) {
    time = 0;
    size = 0;
    if (windowsPath.empty()) return;
    const std::filesystem::path source = platform::resolveFilePath(windowsPath);
    std::vector<std::string> names;
    if (!examinedFiles().examine(source, time, size, names)) return;
    // The same bounds as the compiler's: nesting and count are limited, and a cycle is read once.
    constexpr size_t kMaxFiles = 64;
    // The source has depth 0. Includes down to depth 15 enter the stamp, but the names listed in a
    // file at depth 15 are not followed.
    constexpr int kMaxDepth = 16;
    std::vector<std::pair<std::filesystem::path, int>> pending{{source, 0}};
    std::vector<std::filesystem::path> seen{source};
    uint64_t mixed = static_cast<uint64_t>(time);
    // Runs in step with pending: the last element of each belongs to the same file, so every push
    // or pop on one needs its partner on the other.
    std::vector<std::vector<std::string>> names_of{std::move(names)};
    while (!pending.empty()) {
        // Copied, not referenced, since the pop destroys the element and the loop below may
        // reallocate the vector.
        const auto [file, depth] = pending.back();
        pending.pop_back();
        const std::vector<std::string> includes = std::move(names_of.back());
        names_of.pop_back();
        if (depth + 1 >= kMaxDepth) continue;
        for (const std::string& name : includes) {
            const std::filesystem::path included = file.parent_path() / name;
            // The source takes one of the 64 places, leaving 63 for includes. Paths are compared
            // as spelled, and a file already seen is skipped, which ends a cycle.
            if (seen.size() >= kMaxFiles || std::find(seen.begin(), seen.end(), included) != seen.end()) continue;
            seen.push_back(included);
            int64_t includedTime = 0;
            uint64_t includedSize = 0;
            std::vector<std::string> nested;
            // An include that cannot be examined leaves the stamp as it is. Should it appear
            // later, it is mixed in then and the effect becomes stale.
            if (!examinedFiles().examine(included, includedTime, includedSize, nested)) continue;
            // Order matters in this mix, and the walk visits unchanged files in the same order, so
            // the result repeats. With a source time of 10 and one include of time 3 the stamp is
            // 9 times the multiplier; sizes of 100 and 20 simply give 120.
            mixed = (mixed ^ static_cast<uint64_t>(includedTime)) * 1099511628211ull;
            size += includedSize;
            pending.emplace_back(included, depth + 1);
            names_of.push_back(std::move(nested));
        }
    }
    time = static_cast<int64_t>(mixed);
}

// Empty when there is no engine. mustExist is true for a source to be read and false for a cache
// file that may be about to be created.
std::string nativePath(const std::string& path, bool mustExist) {
    IOEngine* io = IOEngine::getInstance();
    return io ? io->getNativeFilePath(path, mustExist) : std::string();
}

// The 64-bit FNV-1a hash, wrapping on overflow. The unsigned char keeps bytes from 0x80 up from
// being sign-extended. Cache file names are built from it, so a change here leaves existing
// records unfound.
uint64_t fnv1a(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Little-endian fields of a cache file.
void putU32(std::string& out, uint32_t v) {
    // Lowest byte first whatever the machine's own order: the value 2 is written as 02 00 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
// A length and then the bare bytes, without a terminator: "ab" takes six bytes, 02 00 00 00 61 62.
// The text may therefore hold line breaks, as macro text does.
void putText(std::string& out, const std::string& text) {
    putU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// A cursor over a record, which it refers to and does not copy, so the string must outlive the
// reader. Each read checks what is left before it moves, so the position never passes the end and
// left() cannot wrap. After a failed read the position is not restored: text() may already have
// consumed its length.
class CacheReader {
public:
    explicit CacheReader(const std::string& bytes) : bytes_(bytes) {}
    bool u8(uint8_t& v) {
        if (left() < 1) return false;
        v = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        v = 0;
        // The step through uint8_t matters where char is signed: a byte 0x80 would otherwise widen
        // to 0xFFFFFF80 and overwrite the higher bytes of the value.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at_++])) << (8 * i);
        return true;
    }
    bool u64(uint64_t& v) {
        if (left() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_++])) << (8 * i);
        return true;
    }
    bool text(std::string& out) {
        uint32_t n = 0;
        // The length comes from the file, so it is held against the remaining bytes before it is
        // used: a length of 100 with 10 bytes left is refused.
        if (!u32(n) || n > left()) return false;
        out = bytes_.substr(at_, n);
        at_ += n;
        return true;
    }
    size_t left() const { return bytes_.size() - at_; }
    const char* here() const { return bytes_.data() + at_; }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

std::string errorText(ID3DXBuffer* errors) {
    if (!errors || !errors->GetBufferPointer() || errors->GetBufferSize() == 0) return "no message";
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    // Bounded by the buffer's size, so a message without a terminating zero is not read past its
    // end.
    return std::string(text, strnlen(text, errors->GetBufferSize()));
}

}  // namespace

// Macro "A" with value "1" gives 65, then 65 * 17 + 49 = 1154, whose low byte is 0x82. Names and
// values run together, so "A1" with an empty value gives 0x82 too; the byte is a quick first test,
// and the record's full macro text decides.
uint8_t ShaderBackendHLFX::macroSignature(const ShaderMacros& macros) {
    uint32_t h = 0;
    for (const auto& [name, value] : macros) {
        for (char c : name) h = h * 17u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        for (char c : value) h = h * 17u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return static_cast<uint8_t>(h & 0xFFu);
}

// One line for each macro, such as "A=1". The text is part of the map key, the cache file name and
// the record, so changing its form makes existing records go unused.
std::string ShaderBackendHLFX::macroText(const ShaderMacros& macros) {
    std::string text;
    for (const auto& [name, value] : macros) text += name + "=" + value + "\n";
    return text;
}

// For "fx/water.fx" the name is "water.fx.", 16 hex digits and ".cfx". The readable part is only
// the last path component; the hash covers the whole path and the macros, so files of the same
// name in different folders get different records. A path without a slash leaves the readable part
// empty.
std::string ShaderBackendHLFX::cachePath(const std::string& sourcePath, const ShaderMacros& macros) {
    const size_t slash = sourcePath.rfind('/');
    const std::string file = slash == std::string::npos ? std::string() : sourcePath.substr(slash + 1);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(fnv1a(sourcePath + '\n' + macroText(macros))));
    return std::string(kShaderBackendHLFXCacheFolder) + file + "." + hash + kShaderBackendHLFXCacheExtension;
}

// Only a lookup: the source is not examined, so the effect may be older than the file. No
// reference is added, and null means there is no entry.
ID3DXEffect* ShaderBackendHLFX::findEffect(const std::string& sourcePath, const ShaderMacros& macros) const {
    auto it = entries_.find(Key(sourcePath, macroText(macros)));
    return it == entries_.end() ? nullptr : it->second.effect;
}

// The reference the entry held passes to the caller unreleased, so the pointer must be fetched,
// for instance with findEffect, before this call.
void ShaderBackendHLFX::removeEffect(const std::string& sourcePath, const ShaderMacros& macros) {
    entries_.erase(Key(sourcePath, macroText(macros)));
}

// Gives up the cache's own references only; an effect lives on while a shader handle holds one.
// Clearing the map makes a second call harmless, such as the destructor's after an explicit one.
void ShaderBackendHLFX::releaseAll() {
    for (auto& [key, entry] : entries_) {
        if (entry.effect) entry.effect->Release();
    }
    entries_.clear();
}

// Direct3D 9 needs this before the device is reset, so that the effects let go of resources that
// cannot survive it; onResetDevice follows after a successful reset.
void ShaderBackendHLFX::onLostDevice() {
    for (auto& [key, entry] : entries_) {
        if (entry.effect) entry.effect->OnLostDevice();
    }
}

void ShaderBackendHLFX::onResetDevice() {
    for (auto& [key, entry] : entries_) {
        if (entry.effect) entry.effect->OnResetDevice();
    }
}

// Examines the source on every call, so an edit is picked up the next time the effect is asked
// for. On failure it returns null and leaves an existing entry with its old stamp, so the next
// call tries again.
ID3DXEffect* ShaderBackendHLFX::compileFXFile(const std::string& sourcePath, const ShaderMacros& macros) {
    const Key key(sourcePath, macroText(macros));
    const std::string source = nativePath(sourcePath, true);
    int64_t time = 0;
    uint64_t size = 0;
    examine(source, time, size);
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.sourceTime == time) return it->second.effect;

    std::vector<uint8_t> compiled;
    bool fromCache = false;
    if (!loadOrCompileBinary(sourcePath, source, time, size, macros, true, compiled, fromCache)) return nullptr;
    // Without a renderer there is no device to make an effect on, but the compiled bytes have by
    // then been offered to the disk cache.
    if (!renderer_) return nullptr;
    std::string why;
    ID3DXEffect* effect = createEffect(compiled, why);
    if (!effect && fromCache) {
        // A record that passes every check but whose effect is refused would fail at every start: it goes.
        const std::string cache = cachePath(sourcePath, macros);
        IOEngine* io = IOEngine::getInstance();
        const bool removed = io && io->deleteFile(cache);
        LOG_ERROR(Log::GFX, "effect cache " + cache + " holds an effect that cannot be made (" + why + "); " +
                                (removed ? "it is removed and " : "it cannot be removed; ") + "the effect " +
                                sourcePath + " is compiled from source");
        // useCache is false here so that the refused record is not read again, even if it could
        // not be deleted; the fresh compile then writes over it.
        if (!loadOrCompileBinary(sourcePath, source, time, size, macros, false, compiled, fromCache)) return nullptr;
        effect = createEffect(compiled, why);
    }
    if (!effect) {
        LOG_ERROR(Log::GFX, "effect " + sourcePath + " cannot be made: " + why);
        return nullptr;
    }
    // The entry is created only once an effect exists, so a failed compile leaves no empty entry
    // behind.
    Entry& entry = entries_[key];
    // Shader handles keep their own references, so the cache lets go of an effect it replaces.
    if (entry.effect) entry.effect->Release();
    entry.sourceTime = time;
    entry.effect = effect;
    return effect;
}

// Returns an effect whose single reference goes to the caller, here the map entry. The render
// context lock is held for the whole call because the device is used. why is written only on
// failure.
ID3DXEffect* ShaderBackendHLFX::createEffect(const std::vector<uint8_t>& compiled, std::string& why) {
    RenderContextLock lock(renderer_, "ShaderBackendHLFX::compileFXFile");
    auto* device = static_cast<IDirect3DDevice9*>(renderer_->getDeviceHandle());
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // D3DXCreateEffect takes compiled bytes as well as source text, so records and fresh compiles
    // go the same way.
    const HRESULT hr = D3DXCreateEffect(device, compiled.data(), static_cast<UINT>(compiled.size()), nullptr, nullptr,
                                        0, nullptr, &effect, &errors);
    if (FAILED(hr) || !effect) {
        why = errorText(errors);
        if (errors) errors->Release();
        if (effect) effect->Release();
        return nullptr;
    }
    // The error buffer can also be filled on success, with warnings, so it is released on this
    // path too.
    if (errors) errors->Release();
    return effect;
}

// Each condition in the chain reads the next field, so the order of the tests is the layout of the
// record and must follow the writer in loadOrCompileBinary. The version is tested before the
// variable-length fields, so a record of another layout is not parsed further. out is touched only
// when everything matches.
bool ShaderBackendHLFX::readCacheRecord(const std::string& bytes, const std::string& sourcePath, int64_t sourceTime,
                                        uint64_t sourceSize, const ShaderMacros& macros, std::vector<uint8_t>& out,
                                        std::string& why) const {
    CacheReader r(bytes);
    uint8_t tag = 0, sig = 0;
    uint32_t version = 0, length = 0, crc = 0;
    uint64_t storedSize = 0, storedTime = 0;
    std::string storedPath, storedMacros;
    if (bytes.empty()) {
        why = "it is empty";
    } else if (!r.u8(tag) || tag != kFormatTag) {
        why = "it has another format tag";
    } else if (!r.u8(sig) || sig != macroSignature(macros)) {
        why = "it was compiled with another macro set";
    } else if (!r.u32(version)) {
        why = "it is cut short";
    } else if (version != kCacheVersion) {
        why = "it has another version (" + std::to_string(version) + ")";
    } else if (!r.text(storedPath) || !r.text(storedMacros)) {
        why = "it is cut short";
    } else if (storedPath != sourcePath) {
        // The file name carries just a hash of the path, so the full path is compared in case two
        // sources share a name.
        why = "it was compiled from another source";
    } else if (storedMacros != macroText(macros)) {
        why = "it was compiled with another macro set";
    } else if (!r.u64(storedSize) || !r.u64(storedTime) || !r.u32(length) || !r.u32(crc)) {
        why = "it is cut short";
    } else if (storedSize != sourceSize || static_cast<int64_t>(storedTime) != sourceTime) {
        why = "the source has changed since";
    } else if (length == 0 || length != r.left()) {
        // The length must equal the remaining bytes exactly: 100 with 120 left means trailing
        // bytes, 100 with 80 left means a cut record. This test also keeps the checksum that
        // follows within the string.
        why = length < r.left() ? "it has trailing bytes" : "it is cut short";
    } else if (crc32(0L, reinterpret_cast<const Bytef*>(r.here()), length) != crc) {
        why = "its checksum does not match";
    } else {
        out.assign(reinterpret_cast<const uint8_t*>(r.here()), reinterpret_cast<const uint8_t*>(r.here()) + length);
        return true;
    }
    return false;
}

// On true, out holds the compiled bytes and fromCache says where they came from. With useCache
// false the record is not read, yet it is still rewritten.
bool ShaderBackendHLFX::loadOrCompileBinary(const std::string& sourcePath, const std::string& nativeSource,
                                            int64_t sourceTime, uint64_t sourceSize, const ShaderMacros& macros,
                                            bool useCache, std::vector<uint8_t>& out, bool& fromCache) {
    const uint8_t signature = macroSignature(macros);
    const std::string text = macroText(macros);
    const std::string cache = cachePath(sourcePath, macros);
    fromCache = false;

    // The cached record is used only when every field matches what is asked.
    IOEngine* io = IOEngine::getInstance();
    if (useCache && io && io->doesFileExist(cache)) {
        std::string bytes;
        // Stands if the read itself fails; readCacheRecord replaces it with its own reason.
        std::string why = "it cannot be read";
        if (io->readEntireFileBlocking(cache, bytes, kMaxCacheRecordBytes) == IOSTATUS_OK &&
            readCacheRecord(bytes, sourcePath, sourceTime, sourceSize, macros, out, why)) {
            fromCache = true;
            return true;
        }
        LOG_WARNING(Log::GFX, "effect cache " + cache + " is not used: " + why + "; " + sourcePath +
                                  " is compiled from source and the cache rewritten");
    }

    std::vector<D3DXMACRO> defines;
    // The entries point into the strings of macros, which must stay unchanged until the compiler
    // is done.
    for (const auto& [name, value] : macros) defines.push_back({name.c_str(), value.c_str()});
    // D3DX takes no count and finds the end of the list by this null entry.
    defines.push_back({nullptr, nullptr});
    ID3DXEffectCompiler* compiler = nullptr;
    ID3DXBuffer* errors = nullptr;
    if (FAILED(
            D3DXCreateEffectCompilerFromFileA(nativeSource.c_str(), defines.data(), nullptr, 0, &compiler, &errors))) {
        LOG_ERROR(Log::GFX, "effect " + sourcePath + " does not compile: " + errorText(errors));
        if (errors) errors->Release();
        return false;
    }
    ID3DXBuffer* blob = nullptr;
    if (FAILED(compiler->CompileEffect(0, &blob, &errors)) || !blob) {
        LOG_ERROR(Log::GFX, "effect " + sourcePath + " does not compile: " + errorText(errors));
        if (errors) errors->Release();
        compiler->Release();
        return false;
    }
    if (errors) errors->Release();
    compiler->Release();
    ++compiled_from_source_;
    // The bytes are copied out before the blob is released, since the pointer belongs to the blob.
    const auto* data = static_cast<const uint8_t*>(blob->GetBufferPointer());
    out.assign(data, data + blob->GetBufferSize());
    blob->Release();

    // The same fields in the same order as readCacheRecord takes them. With a 10-byte path and the
    // macro text "A=1" plus its line break, 52 bytes come before the compiled effect. Any change
    // of layout needs a new kCacheVersion.
    std::string record;
    record.push_back(static_cast<char>(kFormatTag));
    record.push_back(static_cast<char>(signature));
    putU32(record, kCacheVersion);
    putText(record, sourcePath);
    putText(record, text);
    putU64(record, sourceSize);
    putU64(record, static_cast<uint64_t>(sourceTime));
    putU32(record, static_cast<uint32_t>(out.size()));
    putU32(record, static_cast<uint32_t>(crc32(0L, out.data(), static_cast<uInt>(out.size()))));
    record.append(reinterpret_cast<const char*>(out.data()), out.size());
    // The engine's replacing write: a killed write leaves the old file, and its temporary file goes at the
    // next save. A cache that cannot be written is no error: the next start compiles again.
    const std::string target = nativePath(cache, false);
    // Without a mapping of the cache's prefix the path is no folder of ours: nothing is made for it.
    if (!target.empty() && io && io->isValidPrefixFileName(cache)) {
        // A failure here is not examined, because the write below then fails and is logged.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(platform::resolveFilePath(target)).parent_path(), ec);
    }
    if (!io || target.empty() || io->writeEntireFileBlocking(cache, record) != IOSTATUS_OK) {
        LOG_INFO(Log::GFX, "effect cache " + cache + " cannot be written; the effect is compiled at each start");
    }
    // True even when the record could not be written, since out already holds the compiled effect.
    return true;
}
