// Package files: registration (with an optional digest check), the table of
// all entries of all registered packages, entry reads, listings, closing,
// and the building of new packages from file lists or the file-access log.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class IOFileHandleType;

// One registered package: a file kept open for reading, or bytes in memory.
struct LoadedPackage {
    IOFileHandleType* file_ = nullptr;
    uint32_t cachedPosition_ = 0;
    std::string name_;
    // A package held in memory owns its bytes.
    std::unique_ptr<uint8_t[]> data_;
    uint32_t dataSize_ = 0;
    // Set at registration and never changed, so readers may branch on it
    // while a close clears the handle or the bytes.
    bool inMemory_ = false;
    // Set when the package is closed; entries still held by open handles
    // then read nothing.
    std::atomic<bool> closed_{false};
    // Keeps the seek, the read and the cached position together even when
    // no memory manager provides the IO ownership.
    std::mutex fileLock_;
};

// One entry of the table.
struct ArchivedFile {
    std::shared_ptr<LoadedPackage> package_;
    uint32_t offset_ = 0;
    uint32_t size_ = 0;
    uint64_t lastWriteTime_ = 0;
    std::string name_;
};

// One directory entry as stored in a package file.
struct PackageDirectoryEntry {
    std::string name;
    uint32_t size = 0;
    uint64_t lastWriteTime = 0;
};

class FilePackager {
public:
    static const char* const PACKAGE_ID;  // "IO_PACKAGE"
    static constexpr int PACKAGE_VERSION = 2;
    static constexpr uint32_t PACKAGE_HEADER_SIZE = 31;
    // A directory entry is the file's name with its NUL, then these bytes:
    // the 32-bit size and the 64-bit last write time.
    static constexpr uint32_t PACKAGE_ENTRY_FIELDS_SIZE = 12;
    // An entry's size beside its name: the NUL and the fields.
    static constexpr uint32_t PACKAGE_ENTRY_SIZE = 1 + PACKAGE_ENTRY_FIELDS_SIZE;
    // The digest covers at most this many bytes of a package.
    static constexpr uint32_t MAX_DIGEST_BYTES = 268435456;

    typedef std::vector<std::pair<std::string, std::string>> ReplacementList;
    typedef std::map<std::string, std::shared_ptr<ArchivedFile>> FileTable;

    FilePackager();
    ~FilePackager();
    FilePackager(const FilePackager&) = delete;
    FilePackager& operator=(const FilePackager&) = delete;

    bool registerPackage(const std::string& packagePath, const std::string& expectedDigest);
    bool registerSinglePackage(const std::string& packagePath, const std::string& expectedDigest) {
        return registerPackage(packagePath, expectedDigest);
    }
    bool registerPackagesInFolder(const std::string& folder, const std::string& pattern);
    bool registerEmbeddedPackage(const std::string& name);
    static uint8_t* getEmbeddedPackageData(const std::string& name, uint32_t& size);

    static bool checkPackageMD5(const std::string& packagePath, const std::string& expectedDigest);
    static bool checkPackageFile(IOFileHandleType* file, uint32_t& count, uint32_t& totalSize, uint32_t& dataStart);
    static bool checkPackageFile(const std::string& packagePath, uint32_t& count, uint32_t& totalSize,
                                 uint32_t& dataStart);
    static bool checkPackageFileFromData(const uint8_t* bytes, uint32_t byteCount, uint32_t& count, uint32_t& totalSize,
                                         uint32_t& dataStart);
    // The directory of a package whose header gave count and data start,
    // checked against the package's real size: every name terminated inside
    // the directory, the directory exactly as long as the header says, and
    // every entry inside the file. False on the first violation.
    static bool parseDirectory(const uint8_t* directory, uint32_t directorySize, uint32_t count, uint32_t dataStart,
                               uint64_t packageSize, std::vector<PackageDirectoryEntry>& entries);

    ArchivedFile* getArchivedAnyFile(const std::string& name) const;
    std::shared_ptr<ArchivedFile> getArchivedFileShared(const std::string& name) const;
    bool isFileInPackage(const std::string& name) const { return getArchivedAnyFile(name) != nullptr; }
    // False when fewer bytes arrive than the entry holds from the position
    // (up to count): a package cut short or a failing read is no end of file.
    bool readFile(const ArchivedFile* entry, void* destination, uint32_t position, uint32_t count, uint32_t& bytesRead);
    bool readFile(const std::string& name, void* destination, uint32_t position, uint32_t count, uint32_t& bytesRead);
    bool loadFileStr(const std::string& name, std::string& out);

    // The full entry names of the folder's direct entries, in table order.
    std::vector<std::string> listFilesInDirectory(const std::string& folder, const std::string& pattern) const;
    std::vector<std::string> listSubDirectories(const std::string& folder, const std::string& pattern) const;

    void closePackages();
    void closePackages(const std::vector<std::string>& namesToKeep);

    const std::vector<std::shared_ptr<LoadedPackage>>& getPackages() const { return packages_; }
    const FileTable& getFileTable() const { return fileTable_; }

    static bool createPackageFile(const std::vector<std::string>& fileNames, const std::string& packagePath,
                                  const ReplacementList& replacements);
    static bool getAccessedFilenamesFromLog(const std::string& logPath, std::vector<std::string>& names);
    static bool createPackageFileFromLog(const std::string& logPath, const std::string& packagePath,
                                         const ReplacementList& replacements);
    // The names the access log counts as used, from the log's text.
    static void accessedFilenamesFromText(const std::string& text, std::vector<std::string>& names);

    static FilePackager* createInstance();
    static void deleteInstance();
    static FilePackager* getInstance() { return packagery_; }

private:
    bool readInPackagesInFolder(const std::string& folder, const std::string& pattern);
    bool registerPackageFromData(std::unique_ptr<uint8_t[]> bytes, uint32_t byteCount);
    void addEntries(const std::shared_ptr<LoadedPackage>& package, const std::vector<PackageDirectoryEntry>& entries,
                    uint32_t dataStart);
    uint8_t* createFileFromPackage(const std::string& name, uint32_t& size);
    bool createFileFromPackageStr(const std::string& name, std::string& out);
    bool readEntryBytes(const ArchivedFile& entry, uint32_t position, void* destination, uint32_t count,
                        uint32_t& bytesRead, const char* label);
    void closePackage(LoadedPackage& package);

    std::vector<std::shared_ptr<LoadedPackage>> packages_;
    FileTable fileTable_;

    static FilePackager* packagery_;
};
