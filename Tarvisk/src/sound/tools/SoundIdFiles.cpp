// Writes the music track id file and the announcement id file of the game's sound media
// from the banks themselves, through the audio module's own writers: the music bank the
// player opens and the announcer bank the project list's voice-over database names.
//   SoundIdFiles <media folder> [<output folder>]
// With an output folder the files are written there (by their names in the media folder) and the media are looked
// for there first: the build keeps what it generates out of the committed media.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Audio/AudioEngine.h"
#include "Audio/FMODJukeboxPlayer.h"
#include "Audio/SoundManagerAnnouncer.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: SoundIdFiles <media folder> [<output folder>]\n");
        return 2;
    }
    const std::string media = std::string(argv[1]) + "/";
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    // A write goes to the first mapping that takes it; a read searches them in order.
    if (argc == 3) {
        const std::string output = std::string(argv[2]) + "/";
        std::error_code error;
        std::filesystem::create_directories(output + "sound", error);
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, output, plain, 0));
    }
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media, plain, 0));
    int status = 0;
    {
        AudioEngine engine;
        if (!engine.init()) {
            std::fprintf(stderr, "SoundIdFiles: the sound library did not start\n");
            return 1;
        }
        auto* player = dynamic_cast<sound::FMODJukeboxPlayer*>(engine.getJukeboxPlayer());
        if (!player || !player->writeMusicTrackIDFile()) {
            std::fprintf(stderr, "SoundIdFiles: cannot write %s\n", sound::FMODJukeboxPlayer::kTrackIdFile);
            status = 1;
        } else {
            std::printf("%zu music tracks\n", player->getTracks().size());
        }
        sound::SoundManagerAnnouncer* announcer = engine.getSoundManagerAnnouncer();
        if (announcer) announcer->init();
        if (!announcer || !announcer->createAnnouncementIdFile()) {
            std::fprintf(stderr, "SoundIdFiles: cannot write the announcement id file\n");
            status = 1;
        } else {
            std::printf("%zu announcements over %d lines\n", announcer->getAnnouncements().size(),
                        announcer->getNumSubSounds());
        }
    }
    IOEngine::deleteInstance();
    return status;
}
