// The library's file access through the IO engine, memory figures and the
// diagnostic lists.
#include <cmath>

#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"

namespace sound {
namespace {
// Shared by the open and read callbacks, the two that hold an IOOwnershipScope around their call
// into the IO engine.
constexpr DWORD kIOWaitSliceMs = 33;

// Each line is stored under its index as the key, so two lines become the keys "0" and "1" and
// their order can be recovered. An empty list is still saved, as a file with no entries.
bool writeLines(const std::vector<std::string>& lines, const std::string& path) {
    Settings file;
    for (size_t i = 0; i < lines.size(); ++i) file.set(std::to_string(i), lines[i]);
    if (!file.save(path)) {
        LOG_ERROR(Log::NO_NAME, "the sound diagnostics cannot be written to " + path);
        return false;
    }
    return true;
}

// Compares the whole text with a linear search, so two entries that differ only in a trailing
// number both stay.
void addOnce(std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& known : lines) {
        if (known == line) return;
    }
    lines.push_back(line);
}
}  // namespace

// The outputs are written only once the file is open. The handle given out here is what the
// library passes back to the read, seek and close callbacks.
FMOD_RESULT F_CALLBACK fmodFileOpenIOEngineCallback(const char* name, int, unsigned int* filesize, void** handle,
                                                    void** userdata) {
    IOEngine* io = IOEngine::getInstance();
    if (!name || !filesize || !handle || !io) return FMOD_ERR_INVALID_PARAM;
    // Only storage paths: a name from a data file cannot reach an arbitrary file.
    if (!io->isValidPrefixFileName(name)) {
        LOG_WARNING(Log::NO_NAME, std::string("the sound file ") + name + " is outside the storage folders");
        return FMOD_ERR_FILE_NOTFOUND;
    }
    IOFileHandleType* file = nullptr;
    {
        // The inner block ends the ownership as soon as the open returns.
        IOOwnershipScope ownership("fmodFileOpenIOEngineCallback", kIOWaitSliceMs);
        file = io->openFile(name, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    }
    if (!file) return FMOD_ERR_FILE_NOTFOUND;
    *filesize = io->getFileSize(file);
    *handle = file;
    if (userdata) *userdata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK fmodFileCloseIOEngineCallback(void* handle, void*) {
    IOEngine* io = IOEngine::getInstance();
    if (!handle || !io) return FMOD_ERR_INVALID_PARAM;
    io->closeFile(static_cast<IOFileHandleType*>(handle));
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK fmodFileReadIOEngineCallback(void* handle, void* buffer, unsigned int sizebytes,
                                                    unsigned int* bytesread, void*) {
    IOEngine* io = IOEngine::getInstance();
    // A null buffer is accepted only for a request of zero bytes.
    if (!handle || !io || !bytesread || (!buffer && sizebytes)) return FMOD_ERR_INVALID_PARAM;
    uint64_t read = 0;
    IOStatus status = IOSTATUS_FAILED;
    {
        IOOwnershipScope ownership("fmodFileReadIOEngineCallback", kIOWaitSliceMs);
        status = io->readFileBlocking(static_cast<IOFileHandleType*>(handle), buffer, sizebytes, read);
    }
    *bytesread = static_cast<unsigned int>(read);
    // The byte count has already been handed over at this point, so a failed read still reports
    // how much arrived.
    if (status == IOSTATUS_FAILED) return FMOD_ERR_FILE_BAD;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK fmodFileSeekIOEngineCallback(void* handle, unsigned int pos, void*) {
    IOEngine* io = IOEngine::getInstance();
    if (!handle || !io) return FMOD_ERR_INVALID_PARAM;
    // A seek that does not happen would have the library read the wrong bytes.
    if (!io->setFilePointer(static_cast<IOFileHandleType*>(handle), IOMOVE_BEGIN, pos)) return FMOD_ERR_FILE_BAD;
    return FMOD_OK;
}

// Many callers drop the returned value: they call this before and after loading or freeing so that
// the peak in max_alloced_sound_memory_ catches the change. A return of 0 can also mean that there
// is no event system or that the query failed, and the peak is then left alone.
int FMODSoundTools::getCurrentlyAllocedSoundMemory() {
    if (!event_system_) return 0;
    int current = 0;
    if (FMOD_Memory_GetStats(&current, nullptr, false) != FMOD_OK) return 0;
    max_alloced_sound_memory_ = std::max(max_alloced_sound_memory_, current);
    return current;
}

void FMODSoundTools::checkActiveChannels() {
    FMOD::System* system = getSystem();
    if (!system) return;
    int hardware = 0, playing = 0;
    system->getHardwareChannels(nullptr, nullptr, &hardware);
    system->getChannelsPlaying(&playing);
}

// Returns the used share of audio_mem_size_ in percent, cut (not rounded) to two decimals: 1 of 3
// gives 3333.33, floored to 3333, then 33.33. The multiplication is done in double because an int
// would overflow from about 215000 bytes on. The size check also guards the division.
float FMODSoundTools::checkSoundMemory(bool) {
    if (!event_system_ || audio_mem_size_ <= 0) return 0.0f;
    int current = 0;
    if (FMOD_Memory_GetStats(&current, nullptr, false) != FMOD_OK) return 0.0f;
    max_alloced_sound_memory_ = std::max(max_alloced_sound_memory_, current);
    return static_cast<float>(std::floor(static_cast<double>(current) * 10000.0 / audio_mem_size_) * 0.01);
}

// The result code is part of the compared text, so one group that fails repeatedly with the same
// code leaves one line, and a different code adds another. Nothing is collected in the editor.
void FMODSoundTools::addEntryToTempVector(const std::string& group, const std::string& event, const std::string& file,
                                          const std::string& cause, int result) {
    if (is_editor_) return;
    addOnce(temp_vector_, "group: " + group + " event: " + event + " file: " + file + " cause: " + cause + " - [" +
                              std::to_string(result) + "]");
}

void FMODSoundTools::addEntryToEventMemoryUsage(const std::string& group, const std::string& event,
                                                const std::string& file, int kib) {
    addOnce(event_memory_usage_,
            "group: " + group + " event: " + event + " file: " + file + " memory: " + std::to_string(kib));
}

// The list is not cleared by writing, so a later call writes the earlier entries again together
// with the new ones.
bool FMODSoundTools::writeInvalidEventsFile() const {
    return writeLines(temp_vector_, IO_USERDATA_PREFIX + "sound/invalid_events.file");
}

bool FMODSoundTools::writeDetailedEventMemoryUsage() const {
    return writeLines(event_memory_usage_, IO_USERDATA_PREFIX + "sound/detailed_memory_usage.file");
}
}  // namespace sound
