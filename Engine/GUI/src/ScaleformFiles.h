// The files movies are read from: through the IO engine, or first from any
// external opener that serves the name (an image the game already holds in
// memory, for instance).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/IOFileHandleType.h"
#include "ScaleformKit.h"

// The player's own log: each message is formatted, to exactly its length, and dropped. What a failed load means
// to the game is logged by the loader that asked for it.
class OwnGfxLog : public Scaleform::Log {
public:
    void logMessage(MessageType, const char* format, va_list arguments) override {
        if (!format) return;
        va_list measure;
        va_copy(measure, arguments);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length < 0) return;
        std::string text(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
        last_length_ = text.size();
        ++dropped_;
    }
    // For tests: how many messages were dropped, and the length of the last.
    size_t getDroppedCount() const { return dropped_; }
    size_t getLastLength() const { return last_length_; }

private:
    size_t dropped_ = 0;
    size_t last_length_ = 0;
};

// Serves some file names itself. Owners delete the concrete type, and keep
// it alive while it is registered and while files it made are in use.
class ScaleformFileOpener {
public:
    // A new file (one reference, the caller's) or null when the name is not
    // this opener's.
    virtual swf::File* openFile(const char* name) = 0;

protected:
    ~ScaleformFileOpener() = default;
};

// What every file a movie is read from shares: a path, reading only, and
// the 64-bit forms over the 32-bit ones.
class ReadOnlyMovieFile : public Scaleform::File {
public:
    explicit ReadOnlyMovieFile(const std::string& path) : path_(path) {}
    const char* getFilePath() override { return path_.c_str(); }
    bool isWritable() override { return false; }
    int64_t tell64() override { return tell(); }
    int getErrorCode() override { return 0; }
    int write(const uint8_t*, int) override { return -1; }
    int bytesAvailable() override { return getLength() - tell(); }
    bool flush() override { return true; }
    int64_t seek64(int64_t offset, int origin) override {
        seek(static_cast<int>(offset), origin);
        return tell64();
    }
    bool changeSize(int) override { return false; }
    int copyFromStream(swf::File*, int) override { return -1; }

protected:
    ~ReadOnlyMovieFile() override = default;

private:
    std::string path_;
};

// A read-only file of the IO engine. A ".swf" name opens the ".gfx" file of
// the same name beside it when there is one; the path reported is the name
// asked for.
class IOEngineGfxGFile : public ReadOnlyMovieFile {
public:
    explicit IOEngineGfxGFile(const std::string& path);
    bool isValid() override { return handle_ != nullptr; }
    int tell() override;
    int getLength() override;
    int64_t getLength64() override { return getLength(); }
    int read(uint8_t* buffer, int count) override;
    int skipBytes(int count) override;
    int seek(int offset, int origin) override;
    bool close() override;

protected:
    ~IOEngineGfxGFile() override;

private:
    IOFileHandleType* handle_ = nullptr;
};

// The player's file opener: the external openers in the order they were
// registered, the first that serves a name winning, then the IO engine
// (a file that does not open is handed out invalid).
class IOEngineGfxFileOpener : public Scaleform::GFx::FileOpener {
public:
    Scaleform::File* openFile(const char* name) override;
    // Duplicates are asked twice.
    void add(ScaleformFileOpener* opener) { openers_.push_back(opener); }
    // Every occurrence; the others keep their order.
    void remove(ScaleformFileOpener* opener);
    const std::vector<ScaleformFileOpener*>& getOpeners() const { return openers_; }

private:
    std::vector<ScaleformFileOpener*> openers_;
};

// Bytes in memory read as a file; borrowed, so they must outlive the file.
class ImageFile : public ReadOnlyMovieFile {
public:
    ImageFile(const std::string& path, const uint8_t* data, int size)
        : ReadOnlyMovieFile(path), data_(data), size_(size) {}
    bool isValid() override { return data_ != nullptr; }
    int tell() override { return position_; }
    int getLength() override { return size_; }
    int64_t getLength64() override { return static_cast<uint32_t>(size_); }
    // Only bytes inside the data are read: none from a position outside it.
    int read(uint8_t* buffer, int count) override;
    int skipBytes(int count) override;
    // Not clamped: reads from outside the data give nothing.
    int seek(int offset, int origin) override;
    bool close() override {
        data_ = nullptr;
        size_ = 0;
        return true;
    }

protected:
    ~ImageFile() override = default;

private:
    const uint8_t* data_;
    int size_;
    int position_ = 0;
};

// Serves one block of memory (an image the game holds) to every name that
// contains the prefix, case-sensitively; the owner sets the members before
// registering it.
class ImageFileScaleformOpener : public ScaleformFileOpener {
public:
    swf::File* openFile(const char* name) override;

    std::string prefix_ = "INVALID";
    const uint8_t* imageData_ = nullptr;
    int imageSize_ = 0;
};

namespace scaleform_files {
constexpr const char* kMediaRoot = "media:/";

// One name segment that stays where it is: not empty, not "." or "..", no
// prefix mark, no backslash and no control character.
inline bool isPlainSegment(const std::string& segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ':' || c == '\\' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

// A relative name whose every segment is plain, so it cannot leave the
// folder it is read from.
inline bool isConfinedRelative(const std::string& name) {
    if (name.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        if (!isPlainSegment(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
            return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Movie files are read from the media storage only: "media:/" and a
// confined relative name.
inline bool isMediaMoviePath(const std::string& path) {
    const std::string root = kMediaRoot;
    return path.compare(0, root.size(), root) == 0 && isConfinedRelative(path.substr(root.size()));
}

// The file a movie's import names, inside the importing movie's own folder;
// empty when the importing movie lies outside the media storage or the name
// would leave the folder (a "..", a root, another prefix).
inline std::string importPath(const std::string& moviePath, const std::string& name) {
    if (!isMediaMoviePath(moviePath) || !isConfinedRelative(name)) return "";
    return moviePath.substr(0, moviePath.rfind('/') + 1) + name;
}

inline bool isSwfName(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "swf";
}
}  // namespace scaleform_files

inline IOEngineGfxGFile::IOEngineGfxGFile(const std::string& path) : ReadOnlyMovieFile(path) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return;
    std::string opened = path;
    if (scaleform_files::isSwfName(path)) {
        const std::string converted = path.substr(0, path.size() - 3) + "gfx";
        if (io->doesFileExist(converted)) opened = converted;
    }
    handle_ = io->openFile(opened, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
}

inline IOEngineGfxGFile::~IOEngineGfxGFile() { close(); }

inline int IOEngineGfxGFile::tell() {
    IOEngine* io = IOEngine::getInstance();
    return handle_ && io ? static_cast<int>(io->getFilePointer(handle_)) : 0;
}

inline int IOEngineGfxGFile::getLength() {
    IOEngine* io = IOEngine::getInstance();
    return handle_ && io ? static_cast<int>(io->getFileSize(handle_)) : 0;
}

inline int IOEngineGfxGFile::read(uint8_t* buffer, int count) {
    IOEngine* io = IOEngine::getInstance();
    if (!handle_ || !io || count <= 0) return 0;
    uint64_t done = 0;
    if (io->readFileBlocking(handle_, buffer, static_cast<uint64_t>(count), done) != IOSTATUS_OK) return 0;
    return static_cast<int>(done);
}

inline int IOEngineGfxGFile::skipBytes(int count) {
    IOEngine* io = IOEngine::getInstance();
    if (handle_ && io) io->setFilePointer(handle_, IOMOVE_CURRENT, count);
    return count;
}

inline int IOEngineGfxGFile::seek(int offset, int origin) {
    IOEngine* io = IOEngine::getInstance();
    if (handle_ && io && origin >= 0 && origin <= 2)
        io->setFilePointer(handle_, static_cast<IOMoveMethod>(origin), offset);
    return tell();
}

inline bool IOEngineGfxGFile::close() {
    if (!handle_) return false;
    if (IOEngine* io = IOEngine::getInstance()) io->closeFile(handle_);
    handle_ = nullptr;
    return true;
}

inline Scaleform::File* IOEngineGfxFileOpener::openFile(const char* name) {
    const std::string path = name ? name : "";
    for (ScaleformFileOpener* opener : openers_) {
        if (Scaleform::File* file = opener->openFile(path.c_str())) return file;
    }
    return new IOEngineGfxGFile(path);
}

inline void IOEngineGfxFileOpener::remove(ScaleformFileOpener* opener) {
    openers_.erase(std::remove(openers_.begin(), openers_.end(), opener), openers_.end());
}

inline int ImageFile::read(uint8_t* buffer, int count) {
    if (!data_ || count <= 0 || position_ < 0 || position_ >= size_) return 0;
    const int end = std::min(position_ + std::min(count, size_ - position_), size_);
    const int done = end - position_;
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(done));
    position_ = end;
    return done;
}

inline int ImageFile::skipBytes(int count) {
    const int before = position_;
    const int64_t wanted = static_cast<int64_t>(position_) + count;
    position_ = static_cast<int>(std::min<int64_t>(wanted, size_));
    return position_ - before;
}

inline int ImageFile::seek(int offset, int origin) {
    switch (origin) {
    case 0: position_ = offset; break;
    case 1: position_ = static_cast<int>(static_cast<int64_t>(position_) + offset); break;
    case 2: position_ = static_cast<int>(static_cast<int64_t>(size_) + offset); break;
    default: break;
    }
    return position_;
}

inline swf::File* ImageFileScaleformOpener::openFile(const char* name) {
    const std::string path = name ? name : "";
    if (path.find(prefix_) == std::string::npos) return nullptr;
    return new (std::nothrow) ImageFile(path, imageData_, imageSize_);
}
