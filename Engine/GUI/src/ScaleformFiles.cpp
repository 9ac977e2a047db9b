/*
 * Gives the movie player its files. The opener offers a name to the registered external openers in
 * turn and falls back to a file of the IO engine; both kinds of file then answer the same read,
 * seek and skip calls, one through an engine handle, the other over borrowed memory and a position
 * of its own. The engine is looked up again in every call, so a file that finds none reads
 * nothing.
 */
#include "GUI/src/ScaleformFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "Core/FileIO/IOEngine.h"

namespace {
bool isSwfName(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    // The cast matters: tolower is undefined for the negative values a plain char can hold.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "swf";
}
}  // namespace

IOEngineGfxGFile::IOEngineGfxGFile(const std::string& path) : path_(path) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return;
    std::string opened = path;
    if (isSwfName(path)) {
        // The extension is known to be three letters here, so the cut keeps the dot:
        // "media:/hud/X.SWF" gives "media:/hud/X.gfx".
        const std::string converted = path.substr(0, path.size() - 3) + "gfx";
        if (io->doesFileExist(converted)) opened = converted;
    }
    handle_ = io->openFile(opened, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
}

IOEngineGfxGFile::~IOEngineGfxGFile() { close(); }

int IOEngineGfxGFile::tell() {
    IOEngine* io = IOEngine::getInstance();
    return handle_ && io ? static_cast<int>(io->getFilePointer(handle_)) : 0;
}

int IOEngineGfxGFile::getLength() {
    IOEngine* io = IOEngine::getInstance();
    return handle_ && io ? static_cast<int>(io->getFileSize(handle_)) : 0;
}

int IOEngineGfxGFile::read(uint8_t* buffer, int count) {
    IOEngine* io = IOEngine::getInstance();
    if (!handle_ || !io || count <= 0) return 0;
    uint64_t done = 0;
    // A failed read counts as 0 bytes even if some arrived; a short one returns what was really
    // read.
    if (io->readFileBlocking(handle_, buffer, static_cast<uint64_t>(count), done) != IOSTATUS_OK) return 0;
    return static_cast<int>(done);
}

int IOEngineGfxGFile::skipBytes(int count) {
    IOEngine* io = IOEngine::getInstance();
    if (handle_ && io) io->setFilePointer(handle_, IOMOVE_CURRENT, count);
    // The count asked for is returned whether or not the pointer moved, unlike the memory file,
    // which reports the real distance.
    return count;
}

int IOEngineGfxGFile::seek(int offset, int origin) {
    IOEngine* io = IOEngine::getInstance();
    // The origin is cast straight to the engine's move method, so other values must stop here; the
    // call then only tells the position.
    if (handle_ && io && origin >= 0 && origin <= 2)
        io->setFilePointer(handle_, static_cast<IOMoveMethod>(origin), offset);
    return tell();
}

bool IOEngineGfxGFile::close() {
    if (!handle_) return false;
    if (IOEngine* io = IOEngine::getInstance()) io->closeFile(handle_);
    // Clearing the handle makes a second close return false, so the destructor may follow an
    // explicit close.
    handle_ = nullptr;
    return true;
}

swf::File* IOEngineGfxFileOpener::openFile(const char* name) {
    const std::string path = name ? name : "";
    for (ScaleformFileOpener* opener : openers_) {
        if (swf::File* file = opener->openFile(path.c_str())) return file;
    }
    return new IOEngineGfxGFile(path);
}

void IOEngineGfxFileOpener::remove(ScaleformFileOpener* opener) {
    openers_.erase(std::remove(openers_.begin(), openers_.end(), opener), openers_.end());
}

int ImageFile::read(uint8_t* buffer, int count) {
    if (!data_ || count <= 0 || position_ < 0 || position_ >= size_) return 0;
    // The count is cut to the bytes left before it is added, so a huge count cannot overflow: at
    // position 8 of 10, asking for 5 gives end 10 and 2 bytes.
    const int end = std::min(position_ + std::min(count, size_ - position_), size_);
    const int done = end - position_;
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(done));
    position_ = end;
    return done;
}

int ImageFile::skipBytes(int count) {
    const int before = position_;
    const int64_t wanted = static_cast<int64_t>(position_) + count;
    // The sum is made in 64 bits and then cut to the size: at position 8 of 10, skipping 5 stops
    // at 10 and returns 2.
    position_ = static_cast<int>(std::min<int64_t>(wanted, size_));
    return position_ - before;
}

int ImageFile::seek(int offset, int origin) {
    switch (origin) {
    case 0: position_ = offset; break;
    case 1: position_ = static_cast<int>(static_cast<int64_t>(position_) + offset); break;
    case 2: position_ = static_cast<int>(static_cast<int64_t>(size_) + offset); break;
    default: break;
    }
    return position_;
}

swf::File* ImageFileScaleformOpener::openFile(const char* name) {
    const std::string path = name ? name : "";
    if (path.find(prefix_) == std::string::npos) return nullptr;
    // A failed allocation gives null, which the player's opener takes as "not served" and moves on
    // to the next one.
    return new (std::nothrow) ImageFile(path, imageData_, imageSize_);
}
