// Any path a storage-prefix mapping accepts must resolve to a native path
// inside that mapping's folder, whatever dots and separators it holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"

namespace {
// Answers nothing: resolution never touches the disk.
class NullInterface : public IODirectInterface {
public:
    // Opening fails like the other file operations here, so a resolved path can only be judged by
    // its text.
    IONativeHandle open(const std::string&, uint32_t, IODisposition) override { return IO_INVALID_HANDLE; }
    bool close(IONativeHandle) override { return false; }
    uint32_t getFileSize(const std::string&) override { return 0; }
    uint32_t getFileSize(IONativeHandle) override { return IO_INVALID_SIZE; }
    uint32_t getFilePointer(IONativeHandle) override { return 0; }
    bool setFilePointer(IONativeHandle, IOMoveMethod, int64_t) override { return false; }
    bool setEndOfFile(IONativeHandle) override { return false; }
    bool write(IONativeHandle, const void*, uint64_t) override { return false; }
    bool read(IONativeHandle, void*, uint64_t, uint64_t& countRead) override {
        countRead = 0;
        return false;
    }
    bool deleteFile(const std::string&) override { return false; }
    std::vector<std::string> listFiles(const std::string&, const std::string&) override { return {}; }
    std::vector<std::string> listDirectories(const std::string&, const std::string&) override { return {}; }
    bool doesFileExist(const std::string&) override { return false; }
    bool isFileCorrupt(const std::string&) override { return false; }
    bool createDirectory(const std::string&) override { return false; }
    bool removeDirectory(const std::string&) override { return false; }
    intptr_t getWindowsHandle(IONativeHandle handle) override { return handle; }
    uint64_t getLastFileWriteTime(const std::string&) override { return 0; }
};

// Makes resolveFileName callable from the fuzzer, so a path can be resolved without opening a
// file.
class FuzzEngine : public IOEngine {
public:
    using IOEngine::resolveFileName;
};

// "." and ".." folded lexically over both separators.
std::vector<std::string> folded(const std::string& path) {
    // The folders entered so far. For example, "/base/media/a\..\b" ends as base, media, b.
    std::vector<std::string> parts;
    size_t start = 0;
    // The equal sign admits a last empty part, after a trailing separator or for an empty path; it
    // is dropped below.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // More ".." than folders to leave. The single marker is shorter than the two-part
            // base, so the caller's size check traps on it.
            if (parts.empty()) return {"<escaped>"};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and kept for the whole process, so later inputs pay only for
    // resolution.
    static FuzzEngine* engine = [] {
        FuzzEngine* made = new FuzzEngine();
        ref_ptr<IODirectInterface> none(new NullInterface());
        made->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, "/base/media/", none, '\\'));
        made->addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, "pmedia:/", none, '/'));
        // With a fallback in place, the last check below shows that the prefix is refused there,
        // not merely that no mapping was found.
        made->setFallbackMapping(IOInterfaceMappingDesc("", "", none, '\\'));
        return made;
    }();
    // The prefix goes in front of every input, so the fuzzer spends its bytes on what follows it.
    // Giving the size keeps NUL bytes in the path.
    std::string path = IO_MEDIA_PREFIX + std::string(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> base = folded("/base/media/");
    std::string native;
    // Refusing a path is a valid answer; only an accepted one must stay inside the folder.
    if (engine->resolveFileName(path, native, 0)) {
        std::vector<std::string> parts = folded(native);
        // Checked first, because the loop below indexes parts by the length of base.
        if (parts.size() < base.size()) __builtin_trap();
        for (size_t i = 0; i < base.size(); ++i) {
            // Whole parts are compared, so "/base/media2/x" fails on its second part, where a
            // plain text match on "/base/media" would let it through.
            if (parts[i] != base[i]) __builtin_trap();
        }
    }
    // A prefixed path never reaches the fallback.
    if (engine->resolveFileName(path, native, engine->getInterfaceMappings().size())) __builtin_trap();
    return 0;
}
