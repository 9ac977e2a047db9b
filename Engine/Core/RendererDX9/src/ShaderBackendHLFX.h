// The effect cache of the Direct3D 9 shader access: one effect per source
// file and macro set, reused while the source and the files it includes are
// unchanged, and a binary cache of compiled effects on disk so an unchanged
// source is not compiled at the next start. Cache files are outside input: every field is checked
// and a file that does not match is compiled anew and rewritten.
#pragma once

#include <d3dx9.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Renderer/ShaderAccess.h"

class AbstractRenderer;

class ShaderBackendHLFX {
public:
    // The first byte of a cache file, and the record version after it.
    static constexpr uint8_t kFormatTag = 0x0B;
    static constexpr uint32_t kCacheVersion = 2;

    explicit ShaderBackendHLFX(AbstractRenderer* renderer) : renderer_(renderer) {}
    ~ShaderBackendHLFX() { releaseAll(); }
    ShaderBackendHLFX(const ShaderBackendHLFX&) = delete;
    ShaderBackendHLFX& operator=(const ShaderBackendHLFX&) = delete;

    // The cached or new effect of the source and macros; the caller gets no reference of its own.
    ID3DXEffect* compileFXFile(const std::string& sourcePath, const ShaderMacros& macros);
    // Forgets the entry; the caller releases the effect.
    void removeEffect(const std::string& sourcePath, const ShaderMacros& macros);
    ID3DXEffect* findEffect(const std::string& sourcePath, const ShaderMacros& macros) const;
    void releaseAll();
    void onLostDevice();
    void onResetDevice();

    // One byte over the macros, as the cache's first record has it.
    static uint8_t macroSignature(const ShaderMacros& macros);
    static std::string macroText(const ShaderMacros& macros);
    // "pmedia:/shader_binaries/<file name>.<hash of path and macros>.cfx".
    static std::string cachePath(const std::string& sourcePath, const ShaderMacros& macros);

    // How many effects were compiled from source rather than read from the cache.
    int compiledFromSource() const { return compiled_from_source_; }

private:
    struct Entry {
        int64_t sourceTime = 0;
        ID3DXEffect* effect = nullptr;
    };
    using Key = std::pair<std::string, std::string>;  // source path, macro text

    // The compiled bytes of the source, from the cache file when it is sound and useCache is set;
    // fromCache tells which.
    bool loadOrCompileBinary(const std::string& sourcePath, const std::string& nativeSource, int64_t sourceTime,
                             uint64_t sourceSize, const ShaderMacros& macros, bool useCache, std::vector<uint8_t>& out,
                             bool& fromCache);
    // The bytes of a sound cache record, or false with why it was refused.
    bool readCacheRecord(const std::string& bytes, const std::string& sourcePath, int64_t sourceTime,
                         uint64_t sourceSize, const ShaderMacros& macros, std::vector<uint8_t>& out,
                         std::string& why) const;
    ID3DXEffect* createEffect(const std::vector<uint8_t>& compiled, std::string& why);

    std::map<Key, Entry> entries_;
    AbstractRenderer* renderer_;
    int compiled_from_source_ = 0;
};
