/*
 * Builds Direct3D effects from source files and macros, keeping the results in memory and on disk.
 * compileFXFile first looks for a live effect made from the same source time, then asks
 * loadOrCompileBinary for the compiled bytes, and finally creates the effect on the device under
 * the render context lock. The bytes come from a cache file if its record matches the request in
 * full, otherwise from the D3DX compiler, after which the record is written anew. Path and macro
 * text together identify an effect in both stores.
 */
#include "Core/Renderer/RendererDX9/src/ShaderBackendHLFX.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <windows.h>

#include "win32/win32_file.h"

#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractRenderer.h"

namespace {

constexpr const char* kCacheFolder = "pmedia:/shader_binaries/";
constexpr const char* kCacheExtension = ".cfx";

// The modification time in nanoseconds and the size; zeros when the file cannot be examined.
void examine(const std::string& windowsPath, int64_t& time, uint64_t& size) {
    // A zero time or size stands for a failed query. Callers compare these values only for
    // equality, so the clock's epoch does not matter.
    time = 0;
    size = 0;
    std::error_code ec;
    if (windowsPath.empty()) return;
    const std::string nativePath = platform::resolveFilePath(windowsPath);
    if (!std::filesystem::is_regular_file(nativePath, ec)) return;
    const auto stamp = std::filesystem::last_write_time(nativePath, ec);
    if (!ec) time = static_cast<int64_t>(stamp.time_since_epoch().count());
    const auto bytes = std::filesystem::file_size(nativePath, ec);
    if (!ec) size = static_cast<uint64_t>(bytes);
}

std::string nativePath(const std::string& path, bool mustExist) {
    IOEngine* io = IOEngine::getInstance();
    return io ? io->getNativeFilePath(path, mustExist) : std::string();
}

// The 64-bit FNV-1a hash, which gives the same file name at every start. Two requests that collide
// would share a file, but the path and macros stored inside tell them apart.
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
    // Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void putText(std::string& out, const std::string& text) {
    putU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Reads the fields back in the order they were written. Each read checks the bytes left first, so
// the position never passes the end and left() cannot wrap. It only refers to the string, which
// must outlive the reader.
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
        // The inner cast to uint8_t matters: a plain char of 0x80 or more could be negative and
        // would fill the higher bits with ones.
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
        // A damaged length larger than the rest of the file fails here, before it can move the
        // position past the end.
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

// Replaces the file through a temporary one, so a killed write never leaves half a cache.
bool writeReplacing(const std::string& windowsPath, const std::string& bytes) {
    const std::string path = platform::resolveFilePath(windowsPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The temporary file lies beside the target, so the rename stays on one volume, and the
    // process id keeps two running programs from writing to the same one.
    const std::string temporary = path + ".~" + std::to_string(GetCurrentProcessId()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    // The stream was closed at the end of the block above, which Windows needs before the file can
    // be renamed.
    std::filesystem::rename(temporary, path, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

std::string errorText(ID3DXBuffer* errors) {
    if (!errors || !errors->GetBufferPointer() || errors->GetBufferSize() == 0) return "no message";
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    // The length is bounded by the buffer, so a message without a closing zero is not read beyond
    // its end.
    return std::string(text, strnlen(text, errors->GetBufferSize()));
}

}  // namespace

// Only a quick first check of a record. For the macro A = 1 it computes 65 * 17 + 49 = 1154 and
// keeps the low byte, 130. Many macro sets share a value, which is why the full text is compared
// too.
uint8_t ShaderBackendHLFX::macroSignature(const ShaderMacros& macros) {
    uint32_t h = 0;
    for (const auto& [name, value] : macros) {
        for (char c : name) h = h * 17u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        for (char c : value) h = h * 17u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return static_cast<uint8_t>(h & 0xFFu);
}

std::string ShaderBackendHLFX::macroText(const ShaderMacros& macros) {
    std::string text;
    for (const auto& [name, value] : macros) text += name + "=" + value + "\n";
    return text;
}

// Gives the source's file name, 16 hex digits and the extension, as in a.fx.0123456789abcdef.cfx.
// The hash covers the whole path and the macros, so files of the same name in different folders
// and variants of one file stay apart.
std::string ShaderBackendHLFX::cachePath(const std::string& sourcePath, const ShaderMacros& macros) {
    const size_t slash = sourcePath.rfind('/');
    const std::string file = slash == std::string::npos ? std::string() : sourcePath.substr(slash + 1);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(fnv1a(sourcePath + '\n' + macroText(macros))));
    return std::string(kCacheFolder) + file + "." + hash + kCacheExtension;
}

// Looks in memory only, without checking the source for changes. The pointer is the cache's own
// reference: a caller that keeps it must call AddRef.
ID3DXEffect* ShaderBackendHLFX::findEffect(const std::string& sourcePath, const ShaderMacros& macros) const {
    auto it = entries_.find(Key(sourcePath, macroText(macros)));
    return it == entries_.end() ? nullptr : it->second.effect;
}

void ShaderBackendHLFX::removeEffect(const std::string& sourcePath, const ShaderMacros& macros) {
    entries_.erase(Key(sourcePath, macroText(macros)));
}

// Gives up the cache's references only; an effect that others still hold lives on until they
// release it.
void ShaderBackendHLFX::releaseAll() {
    for (auto& [key, entry] : entries_) {
        if (entry.effect) entry.effect->Release();
    }
    entries_.clear();
}

// Direct3D 9 needs this before the device is reset, as effects may hold resources that block the
// reset; onResetDevice follows once it has succeeded.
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

ID3DXEffect* ShaderBackendHLFX::compileFXFile(const std::string& sourcePath, const ShaderMacros& macros) {
    const Key key(sourcePath, macroText(macros));
    const std::string source = nativePath(sourcePath, true);
    int64_t time = 0;
    uint64_t size = 0;
    // The time is taken before compiling. If the source is saved again meanwhile, the next call
    // sees a different time and builds the effect again.
    examine(source, time, size);
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.sourceTime == time) return it->second.effect;

    std::vector<uint8_t> compiled;
    // Reading or compiling needs no device, so the render context is locked only afterwards and
    // not held through a slow compile.
    if (!loadOrCompileBinary(sourcePath, source, time, size, macros, compiled)) return nullptr;
    if (!renderer_) return nullptr;
    RenderContextLock lock(renderer_, "ShaderBackendHLFX::compileFXFile");
    auto* device = static_cast<IDirect3DDevice9*>(renderer_->getDeviceHandle());
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(device, compiled.data(), static_cast<UINT>(compiled.size()), nullptr, nullptr,
                                        0, nullptr, &effect, &errors);
    if (FAILED(hr) || !effect) {
        LOG_ERROR(Log::GFX, "effect " + sourcePath + " cannot be made: " + errorText(errors));
        if (errors) errors->Release();
        return nullptr;
    }
    if (errors) errors->Release();
    // The entry is touched only now that the new effect exists. After a failed build the old
    // effect stays in the cache, though this call returned null.
    Entry& entry = entries_[key];
    // Shader handles keep their own references, so the cache lets go of an effect it replaces.
    if (entry.effect) entry.effect->Release();
    entry.sourceTime = time;
    entry.effect = effect;
    return effect;
}

bool ShaderBackendHLFX::loadOrCompileBinary(const std::string& sourcePath, const std::string& nativeSource,
                                            int64_t sourceTime, uint64_t sourceSize, const ShaderMacros& macros,
                                            std::vector<uint8_t>& out) {
    const uint8_t signature = macroSignature(macros);
    const std::string text = macroText(macros);
    const std::string cache = cachePath(sourcePath, macros);

    // The cached record is used only when every field matches what is asked.
    std::string bytes;
    IOEngine* io = IOEngine::getInstance();
    if (io && io->readEntireFileBlocking(cache, bytes) == IOSTATUS_OK) {
        CacheReader r(bytes);
        uint8_t tag = 0, sig = 0;
        uint32_t version = 0, length = 0, crc = 0;
        uint64_t storedSize = 0, storedTime = 0;
        std::string storedPath, storedMacros;
        // The order of reads is the file layout, and the chain stops at the first mismatch. The
        // fixed fields take 38 bytes, so with a path of 20 and macro text of 6 the payload starts
        // at byte 64. It must fill the rest exactly, which turns away cut-off files, and match its
        // checksum.
        const bool sound =
            r.u8(tag) && tag == kFormatTag && r.u8(sig) && sig == signature && r.u32(version) &&
            version == kCacheVersion && r.text(storedPath) && storedPath == sourcePath && r.text(storedMacros) &&
            storedMacros == text && r.u64(storedSize) && storedSize == sourceSize && r.u64(storedTime) &&
            static_cast<int64_t>(storedTime) == sourceTime && r.u32(length) && r.u32(crc) && length == r.left() &&
            length > 0 && crc32(0L, reinterpret_cast<const Bytef*>(r.here()), length) == crc;
        if (sound) {
            out.assign(reinterpret_cast<const uint8_t*>(r.here()), reinterpret_cast<const uint8_t*>(r.here()) + length);
            return true;
        }
    }

    std::vector<D3DXMACRO> defines;
    // The entries point into the strings of macros, which outlive the compile. The null pair after
    // the loop marks the end of the list for D3DX.
    for (const auto& [name, value] : macros) defines.push_back({name.c_str(), value.c_str()});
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
    // Cache hits have returned by now, so this counts real compiles only.
    ++compiled_from_source_;
    const auto* data = static_cast<const uint8_t*>(blob->GetBufferPointer());
    out.assign(data, data + blob->GetBufferSize());
    blob->Release();

    // Has to mirror the chain of reads above, field by field. Files with another kCacheVersion
    // fail the check and are compiled and written again.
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
    // A cache that cannot be written is no error: the next start compiles again.
    const std::string target = nativePath(cache, false);
    if (target.empty() || !writeReplacing(target, record)) {
        LOG_INFO(Log::GFX, "effect cache " + cache + " cannot be written; the effect is compiled at each start");
    }
    return true;
}
