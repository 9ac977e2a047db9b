/*
 * Turns a movie name into a movie resource: load checks the name, picks the file, reads it whole
 * through a file opener and parses the bytes. A swf name gives way to an existing gfx file, looked
 * for beside it and then in a GFX subfolder. A refused name, a failed read or a failed parse is
 * logged and yields null.
 */
#include "GUI/ScaleformFileLoader.h"

#include <cctype>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "GUI/ScaleformFiles.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "SwfPlayer.h"

bool ScaleformFileLoader::isExtensionSupported(const std::string& extension) const {
    // The extension is matched without its dot, in any letter case.
    const std::string lower = lowerCase(extension);
    return lower == "swf" || lower == "gfx";
}

std::string ScaleformFileLoader::besideForm(const std::string& path) {
    if (!isSwfPath(path)) return "";
    return path.substr(0, path.size() - 3) + "gfx";
}

std::string ScaleformFileLoader::folderForm(const std::string& path) {
    if (!isSwfPath(path)) return "";
    const size_t slash = path.rfind('/'), backslash = path.rfind('\\');
    size_t separator = 0;
    if (slash != std::string::npos) separator = slash;
    if (backslash != std::string::npos && backslash > separator) separator = backslash;
    // Zero also stands for no separator, so a bare "hud.swf" or "/hud.swf" has no folder form,
    // while "ui/hud.swf" gives "ui/GFX/hud.gfx".
    if (separator == 0) return "";
    const std::string name = path.substr(separator + 1);
    if (name.size() < 3) return "";
    return path.substr(0, separator) + "/GFX/" + name.substr(0, name.size() - 3) + "gfx";
}

std::string ScaleformFileLoader::chooseFile(const std::string& path, IOEngine& io) {
    for (const std::string& candidate : {besideForm(path), folderForm(path)}) {
        if (!candidate.empty() && io.doesFileExist(candidate)) return candidate;
    }
    // Returned without an existence check, so a missing file shows up as a failed read in load.
    return path;
}

namespace {
// A movie that does not load takes a HUD or a screen out of the game: its reason is logged on the loading channel,
// which the shipped log configuration keeps on, as well as on the movie service's own.
constexpr int kMovieLoadChannels = Log::SCALEFORM | Log::LOADING;
}  // namespace

Resource* ScaleformFileLoader::load(const std::string& name, const ResourceLoaderParams*) {
    if (!scaleform_files::isMediaMoviePath(name)) {
        LOG_ERROR(kMovieLoadChannels, "the movie name \"" + name + "\" is refused: movies are read from inside " +
                                          scaleform_files::kMediaRoot + " only");
        return nullptr;
    }
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    const std::string path = io ? chooseFile(name, *io) : name;
    if (!readThroughOpener(path, bytes)) {
        LOG_ERROR(kMovieLoadChannels, "the movie " + path + " cannot be read");
        return nullptr;
    }
    swf::MovieFile file;
    file.setZlibSupport(zlib_);
    if (!file.parse(bytes)) {
        LOG_ERROR(kMovieLoadChannels, "the file " + path + " is no movie: " + file.error());
        return nullptr;
    }
    ScaleformMovieBase* movie = new ScaleformMovieBase(file);
    // The movie carries the name asked for, even when its bytes came from a gfx file.
    movie->setFileName(name);
    return movie;
}

bool ScaleformFileLoader::readThroughOpener(const std::string& path, std::string& bytes) {
    IOEngineGfxFileOpener plain;
    ScaleformModule* module = ScaleformModule::instance_;
    swf::File* file = (module ? module->getFileOpener() : plain).openFile(path.c_str());
    if (!file) return false;
    const bool read = swf::File::readAll(*file, bytes);
    // Released whether or not the read succeeded, and before the local fallback opener goes out of
    // scope.
    file->release();
    return read;
}

std::string ScaleformFileLoader::lowerCase(std::string text) {
    // The unsigned cast matters: tolower is undefined for negative char values other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ScaleformFileLoader::isSwfPath(const std::string& path) {
    const size_t dot = path.rfind('.');
    // A path that passes ends in a dot and three letters, which lets the callers cut three
    // characters unchecked; "a.swf/b" fails.
    return dot != std::string::npos && lowerCase(path.substr(dot + 1)) == "swf";
}
