// The audio module's services for people: listings of the loaded projects for tools, the
// volume shortcut keys with their on-screen display, and the list of switched-off managers.
#include <fmod_event.hpp>

#include <algorithm>
#include <string>

#include "Audio/AudioDebugDraw.h"
#include "Audio/AudioEngine.h"
#include "Audio/SoundOpenWait.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

namespace {
const char* const kVolumeUpAction = "VolumeUp";
const char* const kVolumeDownAction = "VolumeDown";
const char* const kMuteAction = "MuteGame";
// Counted in calls of executeShortcutKeysForVolumeInput, not in time: at 60 calls a second the
// display stays for about 0.8 seconds.
constexpr int kVolumeDisplayFrames = 50;
constexpr int kVolumeTextSize = 32;
// The text is not measured; it starts a fixed distance left of the screen centre. On a screen 1920
// wide the volume text begins at 960 - 100 = 860.
constexpr int kMuteTextOffset = 70;
constexpr int kVolumeTextOffset = 100;
constexpr int kShadowOffset = 2;
constexpr int kDebugLineX = 20;
constexpr int kDebugFirstLineY = 40;
constexpr int kDebugLineStep = 20;
constexpr int kDebugTextSize = 16;
// Room for 99 characters and the closing zero.
constexpr int kBankNameBytes = 100;
// FMOD_NONBLOCKING makes createStream return before the bank is open, which is why the listing has
// to wait before it reads anything from it.
constexpr FMOD_MODE kListingBankMode = FMOD_2D | FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_NONBLOCKING;
const sound::DrawColour kWhite{1, 1, 1, 1};
const sound::DrawColour kShadow{0, 0, 0, 0.7f};

// The library hands out a pointer to its own text, so the name is copied into a string. A null
// group or a failed query gives an empty name, and the path built from it then ends in a slash.
std::string groupName(FMOD::EventGroup* group) {
    char* name = nullptr;
    return group && group->getInfo(nullptr, &name) == FMOD_OK && name ? name : "";
}

std::string categoryName(FMOD::EventCategory* category) {
    char* name = nullptr;
    return category && category->getInfo(nullptr, &name) == FMOD_OK && name ? name : "";
}

// The group must not be null. It looks at the group's own events, not those of its sub-groups, and
// a failed count is taken as no events.
bool holdsEvents(FMOD::EventGroup* group) {
    int events = 0;
    return group->getNumEvents(&events) == FMOD_OK && events != 0;
}
}  // namespace

// Appends paths such as "project/group/subgroup" to names without clearing it first. The walk is
// depth first, so a parent stands before its children. A project that cannot be read is skipped
// and the rest are still listed.
void AudioEngine::getSoundGroupNames(std::vector<std::string>& names) {
    sound::SoundToolsLockScope lock;
    FMOD::EventSystem* events = sound::FMODSoundTools::getEventSystemS();
    int projects = 0;
    if (!events || events->getNumProjects(&projects) != FMOD_OK) return;
    for (int p = 0; p < projects; ++p) {
        FMOD::EventProject* project = nullptr;
        int groups = 0;
        FMOD_EVENT_PROJECTINFO info{};
        if (events->getProjectByIndex(p, &project) != FMOD_OK || !project ||
            project->getNumGroups(&groups) != FMOD_OK || project->getInfo(&info) != FMOD_OK) {
            continue;
        }
        for (int g = 0; g < groups; ++g) {
            FMOD::EventGroup* group = nullptr;
            // The false argument asks the library not to cache the group's events, as a listing
            // needs no more than the names.
            if (project->getGroupByIndex(g, false, &group) != FMOD_OK || !group) continue;
            const std::string path = std::string(info.name) + "/" + groupName(group);
            // A group without events of its own is left out, but the walk still goes into it: with
            // events only in "p/a/b", the list gets "p/a/b" and not "p/a".
            if (holdsEvents(group)) names.push_back(path);
            getSoundSubGroupNames(names, group, path);
        }
    }
}

// Takes no lock itself: getSoundGroupNames holds it for the whole walk. The recursion ends at a
// group with no sub-groups, where the loop runs zero times.
void AudioEngine::getSoundSubGroupNames(std::vector<std::string>& names, FMOD::EventGroup* group,
                                        const std::string& prefix) {
    int count = 0;
    if (!group || group->getNumGroups(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        FMOD::EventGroup* child = nullptr;
        if (group->getGroupByIndex(i, false, &child) != FMOD_OK || !child) continue;
        const std::string path = prefix + "/" + groupName(child);
        if (holdsEvents(child)) names.push_back(path);
        getSoundSubGroupNames(names, child, path);
    }
}

// Takes a path in the form getSoundGroupNames gives out, project name first. What it appends are
// bare event names without that path, and events of sub-groups are not included.
void AudioEngine::getSoundEventNames(std::vector<std::string>& names, const std::string& groupPath) {
    sound::SoundToolsLockScope lock;
    FMOD::EventSystem* events = sound::FMODSoundTools::getEventSystemS();
    FMOD::EventGroup* group = nullptr;
    int count = 0;
    if (!events || events->getGroup(groupPath.c_str(), false, &group) != FMOD_OK || !group ||
        group->getNumEvents(&count) != FMOD_OK) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        FMOD::Event* event = nullptr;
        char* name = nullptr;
        // FMOD_EVENT_INFOONLY gives a handle for queries without creating a playable instance, so
        // listing a group does not use up its events.
        if (group->getEventByIndex(i, FMOD_EVENT_INFOONLY, &event) != FMOD_OK || !event ||
            event->getInfo(nullptr, &name, nullptr) != FMOD_OK || !name) {
            continue;
        }
        names.push_back(name);
    }
}

// Lists the master category first, then its children and their subtrees. Unlike sound groups,
// categories are listed whether or not they hold any events.
void AudioEngine::getCategoryNames(std::vector<std::string>& names) {
    FMOD::EventSystem* events = sound::FMODSoundTools::getEventSystemS();
    FMOD::EventCategory* master = nullptr;
    if (!events || events->getCategory(sound::FMODSoundTools::MASTER_CATEGORY_NAME_.c_str(), &master) != FMOD_OK ||
        !master) {
        return;
    }
    names.push_back(sound::FMODSoundTools::MASTER_CATEGORY_NAME_);
    int count = 0;
    if (master->getNumCategories(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        FMOD::EventCategory* child = nullptr;
        int grandChildren = 0;
        // The count of grandchildren is asked for here as a test that the child answers. If it
        // fails, the child is left out with its whole subtree; getSubCategoryNames counts again
        // for its own loop.
        if (master->getCategoryByIndex(i, &child) != FMOD_OK || !child ||
            child->getNumCategories(&grandChildren) != FMOD_OK) {
            continue;
        }
        const std::string path = sound::FMODSoundTools::MASTER_CATEGORY_NAME_ + "/" + categoryName(child);
        names.push_back(path);
        getSubCategoryNames(names, child, path);
    }
}

// The prefix is the full path of category, so each level adds one slash and one name. A child that
// cannot be fetched costs only its own branch.
void AudioEngine::getSubCategoryNames(std::vector<std::string>& names, FMOD::EventCategory* category,
                                      const std::string& prefix) {
    int count = 0;
    if (!category || category->getNumCategories(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        FMOD::EventCategory* child = nullptr;
        if (category->getCategoryByIndex(i, &child) != FMOD_OK || !child) continue;
        const std::string path = prefix + "/" + categoryName(child);
        names.push_back(path);
        getSubCategoryNames(names, child, path);
    }
}

void AudioEngine::getReverbEventNames(std::vector<std::string>& names) {
    sound::SoundToolsLockScope lock;
    FMOD::EventSystem* events = sound::FMODSoundTools::getEventSystemS();
    int count = 0;
    if (!events || events->getNumReverbPresets(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        char* name = nullptr;
        // The preset's properties are not wanted, so null is passed in their place.
        if (events->getReverbPresetByIndex(i, nullptr, &name) == FMOD_OK && name) names.push_back(name);
    }
}

// Opens the bank as a stream, reads the names of its sub-sounds in index order and closes it
// again. It blocks the calling thread while it waits for the bank.
void AudioEngine::getSoundBankContainingSoundNames(const std::string& bankFile, std::vector<std::string>& names) {
    if (!sound::FMODSoundTools::hasInstance()) return;
    FMOD::System* system = sound::FMODSoundTools::instance().getSystem();
    IOEngine* io = IOEngine::getInstance();
    // The library keeps its banks under another name than the one asked for, so a missing bank is
    // learnt from the open, not from the file name.
    if (!system || !io) return;
    FMOD::Sound* bank = nullptr;
    if (system->createStream(bankFile.c_str(), kListingBankMode, nullptr, &bank) != FMOD_OK || !bank) return;
    // A bank that fails to open, or never does, lists nothing.
    int count = 0;
    // The order matters: the number of sub-sounds is not known until the non-blocking open has
    // finished.
    if (!sound::waitUntilSoundOpen(bank) || bank->getNumSubSounds(&count) != FMOD_OK) {
        LOG_WARNING(Log::NO_NAME, bankFile + " cannot be opened: its sounds are not listed");
        // A zero count skips the loop but still reaches the release at the end, so a failed bank
        // is not leaked.
        count = 0;
    }
    for (int i = 0; i < count; ++i) {
        FMOD::Sound* sub = nullptr;
        char name[kBankNameBytes] = {};
        // Fetching a sub-sound from a non-blocking stream can make the bank busy again, so it is
        // awaited once more before the name is read.
        if (bank->getSubSound(i, &sub) != FMOD_OK || !sub || !sound::waitUntilSoundOpen(bank) ||
            sub->getName(name, sizeof(name)) != FMOD_OK) {
            continue;
        }
        names.push_back(name);
    }
    // The sub-sounds belong to the bank, so they are not released one by one.
    bank->release();
}

// Meant to run once per frame: it handles the keys first and then draws, so a key press shows in
// the same call. Without an action query no key counts as pressed, but a display already running
// goes on.
void AudioEngine::executeShortcutKeysForVolumeInput() {
    if (!sound::FMODSoundTools::hasInstance()) return;
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    auto asked = [&](const char* action) { return action_query_ && action_query_(action, true); };
    // The mute state is left without restoring the level saved before it.
    auto stepVolume = [&](int step) {
        sound::SoundToolsLockScope lock;
        // Held within 0 and kVolumeLevels. If up and down are asked in one call they cancel out,
        // except at the top: there up is clamped and down still takes one level off.
        tools.setMasterVolume(std::clamp(tools.getMasterVolume() + step, 0, sound::FMODSoundTools::kVolumeLevels));
        tools.setMuteAuidoFalse();
        volume_display_frames_ = kVolumeDisplayFrames;
        volume_display_muted_ = false;
    };
    if (asked(kVolumeUpAction)) stepVolume(1);
    if (asked(kVolumeDownAction)) stepVolume(-1);
    if (asked(kMuteAction)) {
        sound::SoundToolsLockScope lock;
        tools.muteAudio();
        // Read back after the call, since muteAudio decides which state results.
        volume_display_muted_ = tools.getMuteAudio();
        volume_display_frames_ = kVolumeDisplayFrames;
    }
    // A key press sets the count to 50 before this test, so the text is drawn in 50 calls, the
    // first being the one with the press.
    if (volume_display_frames_ <= 0) return;
    sound::SoundToolsLockScope lock;
    if (debug_draw_) {
        int width = 0, height = 0;
        debug_draw_->getScreenSize(width, height);
        const int x = width / 2 - (volume_display_muted_ ? kMuteTextOffset : kVolumeTextOffset);
        const int y = height / 2;
        const std::string text =
            volume_display_muted_ ? std::string("Mute") : "Volume " + std::to_string(tools.getMasterVolume());
        // The shadow goes first, so that the white text lies over it.
        debug_draw_->drawText2D(x + kShadowOffset, y + kShadowOffset, text, kVolumeTextSize, kShadow, "");
        debug_draw_->drawText2D(x, y, text, kVolumeTextSize, kWhite, "");
    }
    // Counts down even without a debug drawer, so the display does not appear late when one is set
    // afterwards.
    --volume_display_frames_;
}

// Prints one line for each manager that is switched off, and one more in editor mode. With
// everything on and no editor, nothing is drawn.
void AudioEngine::renderDebugOutput() {
    if (!debug_draw_) return;
    int y = kDebugFirstLineY;
    // y moves on only when a line is printed, so there are no gaps: two inactive managers stand at
    // 40 and 60, and the editor line follows at 80.
    auto line = [&](const char* text) {
        debug_draw_->drawText2D(kDebugLineX, y, text, kDebugTextSize, kWhite, "");
        y += kDebugLineStep;
    };
    // Built anew in each call, so the flags are the current ones. A new manager switch needs just
    // one more row.
    const struct {
        bool on;
        const char* text;
    } switches[] = {
        {use_sound_manager_announcer_, "SoundManagerAnnouncer INACTIVE!"},
        {use_split_screen_sound_manager_, "SplitSceenSoundManager INACTIVE!"},
        {use_sound_event_vis_manager_, "SoundEventVISManager INACTIVE!"},
        {use_jukebox_player_, "JukeboxPlayer INACTIVE!"},
        {use_level_audio_, "LevelAudio INACTIVE!"},
        {use_particle_instance_sound_manager_, "ParticleInstanceSoundManager INACTIVE!"},
    };
    for (const auto& s : switches) {
        if (!s.on) line(s.text);
    }
    sound::SoundToolsLockScope lock;
    if (sound::FMODSoundTools::getIsEditor()) line("AUDIO EDITOR MODE!");
}
