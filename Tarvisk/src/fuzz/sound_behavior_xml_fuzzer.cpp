// Reads the input as a car or turret sound behaviour file, as each kind of
// player reads it, and builds the behaviour prototypes its descriptions ask
// for. A file over 1 MiB gives nothing; every description read has a name
// and a first event name; every prototype clones into a live behaviour of the
// same kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Audio/SoundXMLResourceManager.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FuzzSupport/FuzzSupport.h"
#include "Tarvisk/sound/KestruneTurretSoundlogic.h"

using fuzz_support::check;

namespace {
std::filesystem::path& folder() {
    static std::filesystem::path path;
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLog();
    std::string pattern = (std::filesystem::temp_directory_path() / "sound_behavior_xml_XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    folder() = pattern;
    std::filesystem::create_directories(folder() / "media/sound/behavior");
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder() / "media/", plain, 0));
    std::atexit([] {
        IOEngine::deleteInstance();
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(folder() / "media/sound/behavior/fuzzed.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    sound::SoundXMLResourceManager xml;
    std::string list = "sound/behavior/fuzzed.xml";
    const sound::FMOD_ProjectAndPreloadGroups projects = xml.getFMODProjectAndPreloadingGroupsFromXML(list);
    if (size > sound::SoundXMLResourceManager::kMaxDocumentBytes) check(projects.projects_.empty());
    for (const char* set : {"HUMAN", "AI", "TURRET"}) {
        std::string file = "sound/behavior/fuzzed.xml";
        const std::vector<sound::SoundBehavior> read = xml.getSoundBehaviorsFromXML(file, set, true);
        if (size > sound::SoundXMLResourceManager::kMaxDocumentBytes) check(read.empty());
        for (const sound::SoundBehavior& d : read) {
            check(!d.name.empty());
            check(d.event_names.count(0) != 0);
            for (int32_t controller : {0, 1, 2, 3}) {
                ref_ptr<sound::TriggerSoundBehavior> prototype = KestruneTurretSoundlogic::makePrototype(d, controller);
                if (!prototype) continue;
                ref_ptr<sound::TriggerSoundBehavior> live = prototype->clone();
                check(live && live->getName() == prototype->getName());
                live->triggerSound(nullptr, nullptr);  // no turret: nothing happens
            }
        }
    }
    return 0;
}
