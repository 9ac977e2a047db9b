// Settings files through the IO engine.
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"

std::string Settings::includePath(const std::string& name) {
    IOEngine* io = IOEngine::getInstance();
    // A name that already carries a valid prefix is kept; any other, or every name while there is
    // no engine, gets the media prefix.
    if (io && io->isValidPrefixFileName(name)) return name;
    return IO_MEDIA_PREFIX + name;
}

bool Settings::load(const std::string& fileName, std::vector<std::string>& includes) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    std::string text;
    if (io->readEntireFileBlocking(fileName, text) != IOSTATUS_OK) return false;
    // Listed before parsing: loadFromString names the last entry in its log lines and skips an
    // include already in the list, which ends include cycles.
    includes.push_back(fileName);
    return loadFromString(text, nullptr, includes);
}

bool Settings::load(const std::string& fileName) {
    std::vector<std::string> includes;
    return load(fileName, includes);
}

bool Settings::save(const std::string& fileName) const {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    std::string text;
    // A file that would not read back as this value is not written at all.
    if (!saveToString(text, 0)) {
        LOG_ERROR(Log::NO_NAME, "Settings: '" + fileName + "' not saved: some entries have no text form");
        return false;
    }
    return io->writeEntireFileBlocking(fileName, text) == IOSTATUS_OK;
}

bool Settings::insertSettingsFromFile(const std::string& fileName, bool merge) {
    // Read into a temporary first, so a file that cannot be read leaves this value untouched.
    Settings loaded;
    if (!loaded.load(fileName)) return false;
    return insertSettings(loaded, merge);
}
