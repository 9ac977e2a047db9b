// The single entry point for file access. Paths begin with a storage prefix
// that an ordered list of mappings turns into a native path served by an IO
// interface (plain files or a loaded package); a path no mapping accepts goes
// to the fallback mapping unaltered.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FileIO/FileHookObjectInterface.h"
#include "FileIO/IODirectInterface.h"
#include "FileIO/IOFileHandleType.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/IOMessages.h"
#include "FileIO/IOTypes.h"
#include "FileIO/JobDispatcher.h"
#include "Kernel/ref_ptr.h"

class ByteReader;
class ByteWriter;

extern const std::string IO_MEDIA_PREFIX;
extern const std::string IO_PMEDIA_PREFIX;
extern const std::string IO_KORVANEMEDIA_PREFIX;
extern const std::string IO_USERDATA_PREFIX;
extern const std::string IO_DLC_PREFIX;
extern const std::string IO_USERDATA_PLAYER_PREFIX;
extern const std::string IO_CPMEDIA_PREFIX;
extern const std::string IO_XLIVEMEDIA_PREFIX;

class IOEngine : public JobDispatcher, public IOMessages {
public:
    // Memory for whole-file reads; null means array new.
    typedef void* (*Allocator)(size_t bytes);

    IOEngine();
    ~IOEngine() override;

    static IOEngine* createInstance();
    static void deleteInstance();
    static IOEngine* getInstance() { return instance_; }
    static IOEngine* instance_;

    // Mappings are installed at start-up, before other threads use the engine.
    void addInterfaceMapping(const IOInterfaceMappingDesc& mapping);
    void setFallbackMapping(const IOInterfaceMappingDesc& mapping);
    const std::vector<IOInterfaceMappingDesc>& getInterfaceMappings() const { return mappings_; }
    bool isValidPrefixFileName(const std::string& path) const;
    // Whether a name that outside data gives (a file named inside a definition,
    // a list or a scene) stays below the prefix it is joined to: no "..", no
    // storage prefix or drive, not absolute. The empty name passes; it names
    // the prefix's folder itself.
    static bool isContainedRelativeName(const std::string& name);

    IOFileHandleType* openFile(const std::string& path, uint32_t access, IODisposition disposition);
    bool closeFile(IOFileHandleType* file);
    uint32_t getFileSize(const std::string& path);
    uint32_t getFileSize(IOFileHandleType* file);
    uint32_t getFilePointer(IOFileHandleType* file);
    bool setFilePointer(IOFileHandleType* file, IOMoveMethod method, int64_t distance);
    bool setEndOfFile(IOFileHandleType* file);
    intptr_t getWindowsHandle(IOFileHandleType* file);
    IOStatus readFileBlocking(IOFileHandleType* file, void* buffer, uint64_t count, uint64_t& countRead);
    IOStatus readFileBlocking(IOFileHandleType* file, std::string& out, uint64_t count);
    IOStatus writeFileBlocking(IOFileHandleType* file, const std::string& data);
    IOStatus writeFileBlocking(IOFileHandleType* file, const void* bytes, uint64_t count);

    std::string getNativeFilePath(const std::string& path, bool mustExist);
    bool doesFileExist(const std::string& path);
    bool doesFileExist(const std::string& folder, const std::string& name);
    bool doesFileExistSearchPackage(const std::string& folder, const std::string& name);
    uint64_t getLastFileWriteTime(const std::string& path);
    bool deleteFile(const std::string& path);
    bool createDirectory(const std::string& path);
    // Makes the folders on the way to a file below its prefix, one level at a time, so a cache can write into a fresh
    // storage folder. Folders already there stay; one that cannot be made shows in the write that follows.
    void createFoldersFor(const std::string& filePath);
    bool removeDirectory(const std::string& path);
    bool isFileCorrupt(const std::string& path);

    void listFilesInDirectoryAddToSet(const std::string& folder, std::set<std::string>& names,
                                      const std::string& pattern);
    std::vector<std::string> listFilesInDirectory(const std::string& folder);
    std::vector<std::string> listFilesInDirectory(const std::string& folder, const std::string& extension,
                                                  const std::string& substring);
    void listSubDirectoriesAddToSet(const std::string& folder, std::set<std::string>& names,
                                    const std::string& pattern);
    std::vector<std::string> listSubDirectories(const std::string& folder, const std::string& pattern);

    std::string getPrefixFilePathFromNativeFilePath(const std::string& nativePath, const std::string& prefix);
    std::string getFilePathRelativToPrefix(const std::string& path, const std::string& prefix);

    // Whole-file reads refuse a file larger than maxBytes, logged, before anything is allocated, so a huge or
    // sparse file in place of a game file costs nothing. Each reader passes what its format can hold; the
    // default bounds a text file.
    static constexpr uint64_t kDefaultReadLimit = 32ull << 20;
    IOStatus readEntireFileBlocking(const std::string& path, std::string& out, uint64_t maxBytes = kDefaultReadLimit);
    IOStatus readEntireFileBlockingSearchPackage(const std::string& path, std::string& out,
                                                 uint64_t maxBytes = kDefaultReadLimit);
    IOStatus readEntireFileBlocking(const std::string& path, uint8_t*& buffer, uint64_t& count, Allocator allocator,
                                    uint64_t maxBytes = kDefaultReadLimit);
    IOStatus readEntireFileBlocking(const std::string& path, ByteReader& reader, uint64_t maxBytes = kDefaultReadLimit);
    // The old file is replaced only once the new one is written whole.
    IOStatus writeEntireFileBlocking(const std::string& path, const void* bytes, uint64_t count);
    IOStatus writeEntireFileBlocking(const std::string& path, const std::string& data);
    IOStatus writeEntireFileBlocking(const std::string& path, const ByteWriter& writer);

    // Jobs; ids are -1 when no job was made.
    int32_t readFile(IOFileHandleType* file, uint64_t count, bool runNow);
    int32_t readEntireFile(const std::string& path, std::string& unused);
    int32_t fetchReadResult(int32_t id, std::string& out);
    int32_t writeFile(IOFileHandleType* file, const std::string& data, bool runNow);
    int32_t writeEntireFile(const std::string& path, const std::string& data);
    int32_t writeEntireFileForget(const std::string& path, const std::string& data);
    int32_t fetchWriteResult(int32_t id);
    void onJobDone(int32_t id, Dispatchable* job, bool success) override;

    // Hooks are added, removed and tested on the main thread; a hook may
    // re-register itself while it is called.
    bool addFileHook(const std::string& path, FileHookObjectInterface* hook);
    bool removeFileHook(const std::string& path, FileHookObjectInterface* hook);
    void clearHooks(FileHookObjectInterface* hook);
    void checkFileHooks();

    // The file-access log is not kept by the game program: these accept their
    // arguments and do nothing.
    void logIOInfo(const std::string&) {}
    void logExternalFileAccess(const std::string&) {}
    void logExternalFileAccessDir(const std::string&, bool) {}
    void logSuppressFileAccess(const std::string&) {}
    void enableFileLogging(bool) {}

protected:
    ref_ptr<IODirectInterface> resolveFileName(const std::string& path, std::string& nativePath, size_t step) const;
    ref_ptr<IODirectInterface> resolveFileNameTryAll(const std::string& path, std::string& nativePath) const;

private:
    struct FileHookEntry {
        uint64_t lastWriteTime = 0;
        std::list<FileHookObjectInterface*> hooks;
    };
    // True, with an error logged, when a prefixed path would leave its mapping's
    // root, or when any path holds a NUL byte.
    bool refusesEscape(const std::string& path) const;
    // resolveFileName for a path refusesEscape passed: the same answer without checking it again.
    ref_ptr<IODirectInterface> mapCheckedName(const std::string& path, std::string& nativePath, size_t step) const;
    // True, logged, when an open file's size is unknown or above maxBytes.
    static bool refusesSize(const std::string& path, int64_t size, uint64_t maxBytes);
    enum MappingScope { MAPPINGS_ONLY, MAPPINGS_AND_FALLBACK };
    // Offers each interface the path maps to, in mapping order, to visit
    // (interface, native path) until visit returns true; false when none did.
    // A path that would leave its root is refused before any is offered.
    template <class Visit>
    bool visitMappings(const std::string& path, MappingScope scope, Visit visit) const;

    std::map<std::string, FileHookEntry> file_hooks_;
    std::vector<IOInterfaceMappingDesc> mappings_;
    IOInterfaceMappingDesc fallback_mapping_;
};
