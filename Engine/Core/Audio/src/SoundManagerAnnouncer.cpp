/*
 * Speaks announcer lines from one FMOD stream bank and lowers the effects and engines while a line
 * is heard. init opens the bank in the background and loads a map from line names to sub-sound
 * indices. Start and stop requests are queued and carried out by update, which has to be called
 * regularly because it also drives the fades. A started line stores its index in the static
 * stream_info_, and the event callback reads it there to give FMOD the matching sub-sound.
 * createAnnouncementIdFile makes the map file from the names found in the bank.
 */
#include "Audio/SoundManagerAnnouncer.h"

#include "Audio/SoundOpenWait.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "Audio/SoundXMLResourceManager.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace sound {
// The tag at the head of the id file. Writing and parsing both use it, so changing it makes
// existing files fail to load.
const char* const SoundManagerAnnouncer::kIdFileType = "BIN_ANNOUNCEMENT_IDS";
// Static, so its address stays valid as callback data whatever happens to the announcer object. It
// also means that all announcer objects share one stream.
SoundManagerAnnouncer::AnnouncerStreamInfo SoundManagerAnnouncer::stream_info_;
// Set by the event callback and read by isAnnouncementPlaying without the sound tools lock, hence
// atomic. It points into the bank's stream and must not be used once that is released.
std::atomic<FMOD::Sound*> SoundManagerAnnouncer::current_sub_sound_{nullptr};

namespace {
const char* const kIdFile = "sound/announcement_ids.bin";
const char* const kBankFolder = "sound/pc_fsb/";
const char* const kGroup = "zod/announcer";
const char* const kEvent = "announcer";
const char* const kVoiceOver = "voice_over";
const char* const kSfx = "sfx";
const char* const kEngine = "engine";
// With FMOD_NONBLOCKING, createStream returns before the bank is open, so the users of the stream
// have to check its open state first.
constexpr FMOD_MODE kSoundAnnouncerBankMode = FMOD_2D | FMOD_HARDWARE | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_NONBLOCKING;
constexpr int kSubSoundNameBytes = 100;
constexpr int kReleasedNameBytes = 128;
// The smallest entry: an index count and an empty name's NUL byte.
constexpr uint32_t kMinEntryBytes = 5;

// Ties a piece of a sub-sound name to the lines it can speak. The pattern must be in lower case,
// because names are lowered before the search; the announcements are map keys and keep their exact
// spelling.
struct NamingRow {
    const char* pattern;
    std::vector<const char*> announcements;
};
// Several patterns may lead to one line, which gives that line variants: four different patterns
// feed "not_so_good", and a start picks one of the sub-sounds collected there.
const NamingRow kNamingTable0[] = {
    {"lastlap", {"last_lap"}},
    {"start_one", {"start_one"}},
    {"start_two", {"start_two"}},
    {"start_three", {"start_three"}},
    {"start_go", {"start_go"}},
    {"notsogood", {"not_so_good"}},
    {"looser", {"not_so_good"}},
    {"thatwasntsogood", {"not_so_good"}},
    {"tryagainnexttime", {"not_so_good"}},
    {"readyforthecountdown", {"ready_for_the_countdown"}},
    {"startyourengines", {"ready_for_the_countdown"}},
    {"youwon", {"1st"}},
    {"secondplace", {"2nd"}},
    {"thirdplace", {"3rd"}},
    {"fourthplace", {"4th"}},
    {"fifthplace", {"5th"}},
    {"powerpoints", {"power_points"}},
    {"welcometoegypt", {"welcome_to_zazid"}},
    {"welcometoaustralia", {"welcome_to_australia"}},
    {"welcometoalaska", {"welcome_to_iceland"}},
};
// A pattern may stand in several rows. "expl_intro_general" has three, so one such sub-sound
// becomes a variant of nine lines, beside those recorded for a single region.
const NamingRow kNamingTable1[] = {
    {"race_final_lap", {"last_lap"}},
    {"race_1st", {"1st"}},
    {"race_2nd", {"2nd"}},
    {"race_3rd", {"3rd"}},
    {"race_intro_pharao", {"0Vizizar'u Rada", "13Vizizar'u Rada"}},
    {"race_intro_excavation", {"1The Excavation", "14The Excavation"}},
    {"race_intro_dynasty", {"9Dynasty City", "15Dynasty City"}},
    {"race_intro_hidden", {"0Hidden Falls", "9Hidden Falls"}},
    {"race_intro_black", {"1Blackbeard's Cove", "10Blackbeard's Cove"}},
    {"race_intro_ocean", {"2Oceanside Park", "11Oceanside Park"}},
    {"race_intro_frost", {"2Frostbite Coast", "10Frostbite Coast"}},
    {"race_intro_fire", {"3Fire & Ice", "11Fire & Ice"}},
    {"race_intro_geyser", {"4The Geyser Run", "12The Geyser Run"}},
    {"expl_intro_zazid", {"2The Dunefield", "3Dig Site", "4The Ruins"}},
    {"expl_intro_general", {"2The Dunefield", "3Dig Site", "4The Ruins"}},
    {"expl_intro_australia", {"3The Woodlands", "4The Stone Fort", "5The Coastline"}},
    {"expl_intro_general", {"3The Woodlands", "4The Stone Fort", "5The Coastline"}},
    {"expl_intro_iceland", {"0The Old Town", "5The Harbor", "1The Geyser Field"}},
    {"expl_intro_general", {"0The Old Town", "5The Harbor", "1The Geyser Field"}},
    {"ts_zazid", {"17The Dunefield", "18Dig Site", "19The Ruins"}},
    {"ts_general", {"17The Dunefield", "18Dig Site", "19The Ruins"}},
    {"ts_australia", {"6The Forrest", "7The Fort", "8The Beach"}},
    {"ts_general", {"6The Forrest", "7The Fort", "8The Beach"}},
    {"ts_iceland", {"14The Town", "15The Harbour", "13The Geyser Field"}},
    {"ts_general", {"14The Town", "15The Harbour", "13The Geyser Field"}},
    {"post_race_1st", {"post_race_1st"}},
    {"post_race_2nd", {"post_race_2nd"}},
    {"post_race_4th", {"post_race_4th"}},
};

// Goes through the whole table without stopping at a match, so a sub-sound is added to the lines
// of every row whose pattern occurs anywhere in its name.
template <size_t N>
void applyTable(const NamingRow (&table)[N], const std::string& name, int32_t index,
                SoundManagerAnnouncer::AnnouncementMap& map) {
    for (const NamingRow& row : table) {
        if (name.find(row.pattern) == std::string::npos) continue;
        for (const char* announcement : row.announcements) map[announcement].push_back(index);
    }
}

// Swaps the last open place with a random one at or before it, then moves one place down. A deck
// of zero or one entries is left alone and draws no random number.
void shuffleDeck(std::vector<int32_t>& deck) {
    // Driven by the C library's generator, so that a seeded run repeats its order.
    for (size_t i = deck.size(); i > 1; --i) std::swap(deck[i - 1], deck[static_cast<size_t>(std::rand()) % i]);
}

}  // namespace

// Resets the shared stream state without releasing a stream, so an earlier announcer must be
// destroyed before another is made.
SoundManagerAnnouncer::SoundManagerAnnouncer() {
    stream_info_.stream = nullptr;
    stream_info_.index = -1;
    stream_info_.playing = false;
}

SoundManagerAnnouncer::~SoundManagerAnnouncer() {
    stopPlayback();
    stream_info_.index = -1;
    stream_info_.playing = false;
}

// The event goes before the bank, because the sound it plays is a sub-sound of the bank's stream.
void SoundManagerAnnouncer::stopPlayback() {
    if (event_) {
        event_->stop(true);
        event_->release(true, true);
        event_ = nullptr;
    }
    releaseBank();
    current_sub_sound_ = nullptr;
}

void SoundManagerAnnouncer::releaseBank() {
    // The exchange takes the pointer out in one step, so a second call finds null and cannot
    // release the stream twice.
    if (FMOD::Sound* stream = stream_info_.stream.exchange(nullptr)) {
        // The stream is released only while the event system exists; after that the pointer is
        // just dropped.
        if (FMODSoundTools::getEventSystemS()) stream->release();
    }
}

// A missing attribute leaves the earlier value in place, and with several VO_DATABASE elements the
// last one that has the attribute wins. Text that does not parse changes nothing.
void SoundManagerAnnouncer::loadVODatabase(const std::string& xml) {
    TiXmlDocument doc;
    if (!XmlText::parse(doc, xml, "the voice-over database", TIXML_ENCODING_UTF8)) return;
    for (const TiXmlElement* e = doc.FirstChildElement("VO_DATABASE"); e; e = e->NextSiblingElement("VO_DATABASE")) {
        if (const char* name = e->Attribute("name")) bank_file_name_ = name;
        if (e->Attribute("init_id")) naming_table_set_ = xmlIntAttribute(e, "init_id");
    }
}

void SoundManagerAnnouncer::loadVODatabaseFile(const std::string& path) {
    std::string text;
    IOEngine* io = IOEngine::getInstance();
    if (io && io->readEntireFileBlocking(path, text) == IOSTATUS_OK) loadVODatabase(text);
}

// May be called again until it succeeds: initialised_ is set only once lines have been loaded, and
// a stream opened by an earlier attempt is kept and not opened twice.
void SoundManagerAnnouncer::init() {
    if (initialised_ || !FMODSoundTools::hasInstance() || !FMODSoundTools::instance().getFMODIsInitialized()) return;
    FMODSoundTools& tools = FMODSoundTools::instance();
    SoundToolsLockScope lock;
    loadVODatabase(tools.getDefaultProjectXML());
    if (bank_file_name_.empty()) return;
    // The library names its banks ".fsb" but may keep them under another name, so a missing
    // bank is learnt from the open itself, which reports it by the stream's open state.
    const std::string path = IO_MEDIA_PREFIX + kBankFolder + bank_file_name_;
    if (!stream_info_.stream) {
        // Has to come before createStream, because FMOD applies the buffer size to streams opened
        // afterwards.
        tools.setStreamBufferSize(tools.getAnnouncerStreamBuffer(), FMOD_TIMEUNIT_RAWBYTES, 1);
        FMOD_CREATESOUNDEXINFO info{};
        // FMOD uses this size to recognise the structure, so it must be set before the call.
        info.cbsize = sizeof(info);
        if (tools.getUseAnnouncerDecodeBuffer()) {
            info.decodebuffersize = static_cast<unsigned int>(tools.getAnnouncerDecodeBuffer());
        }
        FMOD::Sound* stream = nullptr;
        FMOD::System* system = tools.getSystem();
        // Success here means that the opening has begun. A bank that fails later is noticed in
        // startAnnouncementDef, which then turns the announcer off.
        const bool opened =
            system && system->createStream(path.c_str(), kSoundAnnouncerBankMode, &info, &stream) == FMOD_OK;
        // The stream buffer goes back to the usual size whether or not the bank opened.
        tools.resetStreamBuffer();
        if (!opened) {
            LOG_WARNING(Log::NO_NAME, "the announcer bank " + path + " cannot be opened; the announcer is off");
            enabled_ = false;
            return;
        }
        stream_info_.stream = stream;
    } else {
        tools.resetStreamBuffer();
    }
    group_ = tools.getSingleEventGroup(kGroup, false, "sound::SoundManagerAnnouncer::init", true);
    if (!group_) enabled_ = false;
    event_ = group_ ? tools.getSingleEvent(group_, kEvent, FMOD_EVENT_DEFAULT, "", true) : nullptr;
    announcements_.clear();
    loadAnnouncementIds();
    if (!announcements_.empty()) {
        // The decks are shuffled copies that sequential lines use up; announcements_ stays whole,
        // to refill them and to serve random picks.
        decks_ = announcements_;
        for (auto& [name, deck] : decks_) shuffleDeck(deck);
        initialised_ = true;
    }
}

// Clearing initialised_ lets init open the bank and load the lines again.
void SoundManagerAnnouncer::shutdown() {
    stopPlayback();
    initialised_ = false;
}

void SoundManagerAnnouncer::startAnnouncement(const std::string& name, bool sequential) {
    if (!enabled_ || !FMODSoundTools::hasInstance() || !FMODSoundTools::instance().getFMODIsInitialized()) return;
    // Nothing is played here. The request waits for the next update, and an unknown name is
    // dropped there when no sub-sound can be picked.
    start_jobs_.push(ref_ptr<DeferredSFXJob>(new DeferredStartAnnouncement(name, sequential)));
}

void SoundManagerAnnouncer::stopAnnouncement(const std::string& name, bool immediate) {
    if (!enabled_) return;
    stop_jobs_.push(ref_ptr<DeferredSFXJob>(new DeferredStopAnnouncement(name, immediate)));
}

void SoundManagerAnnouncer::stopAnnouncementDef(const std::string& name, bool immediate) {
    bool mute = false;
    // The mute value itself is not used: the call serves to find out whether the event handle
    // still answers before it is stopped.
    if (announcements_.count(name) && event_ && event_->getMute(&mute) == FMOD_OK) event_->stop(immediate);
}

bool SoundManagerAnnouncer::isAnnouncementPlaying() {
    FMOD::Sound* sub = current_sub_sound_.load();
    // Starting from the error state makes a missing sub-sound or a failed query count as not
    // playing.
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    return sub && sub->getOpenState(&state, nullptr, nullptr) == FMOD_OK && state == FMOD_OPENSTATE_PLAYING;
}

// Starts are carried out before stops, so a line started and stopped between two updates is
// started and then stopped at once. The ducking comes last and therefore already sees a line
// started in this call.
void SoundManagerAnnouncer::update() {
    while (ref_ptr<DeferredSFXJob> job = start_jobs_.pop()) {
        // The casts below are unchecked, so the kind has to be tested first.
        if (job->kind_ != DeferredSFXJob::START) continue;
        const auto& start = static_cast<const DeferredStartAnnouncement&>(*job);
        startAnnouncementDef(start.name_, start.sequential_);
    }
    while (ref_ptr<DeferredSFXJob> job = stop_jobs_.pop()) {
        if (job->kind_ != DeferredSFXJob::STOP) continue;
        const auto& stop = static_cast<const DeferredStopAnnouncement&>(*job);
        stopAnnouncementDef(stop.name_, stop.immediate_);
    }
    if (stream_info_.playing || voice_over_speaking_) {
        if (!ducked_) LOG_INFO(Log::NO_NAME, "the effects and engines go down under a spoken line");
        ducked_ = true;
        duckCategories();
    } else if (ducked_) {
        // Called on every update until restoreCategories reaches the full volume and clears
        // ducked_.
        restoreCategories();
    }
}

// Draws from the full list each time, so the same variant may come twice in a row. The index is
// set to -1 first, so that an unknown name does not leave the previous line's index behind.
bool SoundManagerAnnouncer::pickRandomSubSound(const std::string& name) {
    stream_info_.index = -1;
    auto it = announcements_.find(name);
    if (it == announcements_.end() || it->second.empty()) return false;
    const int32_t index = it->second[static_cast<size_t>(std::rand()) % it->second.size()];
    stream_info_.index = index;
    return index >= 0 && index < num_sub_sounds_;
}

// Plays the variants like a deck of cards. With indices 4, 7 and 9, three calls give each of them
// once in shuffled order; the third call also refills and shuffles the deck. The index is not
// checked against the bank here, which startAnnouncementDef does afterwards.
bool SoundManagerAnnouncer::pickNextSubSound(const std::string& name) {
    stream_info_.index = -1;
    auto it = decks_.find(name);
    if (it == decks_.end() || it->second.empty()) return false;
    stream_info_.index = it->second.front();
    it->second.erase(it->second.begin());
    if (it->second.empty()) {
        auto list = announcements_.find(name);
        if (list != announcements_.end()) it->second = list->second;
        shuffleDeck(it->second);
    }
    return true;
}

// Runs from update and speaks one line, or gives up without trying again later. Picking comes
// before the volume and group checks, so a sequential line uses up a card even if it is then not
// spoken.
void SoundManagerAnnouncer::startAnnouncementDef(const std::string& name, bool sequential) {
    if (!FMODSoundTools::hasInstance()) return;
    FMODSoundTools& tools = FMODSoundTools::instance();
    SoundToolsLockScope lock;
    FMOD::Sound* stream = stream_info_.stream.load();
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    if (stream && stream->getOpenState(&state, nullptr, nullptr) == FMOD_OK && state == FMOD_OPENSTATE_ERROR) {
        LOG_WARNING(Log::NO_NAME, "the announcer bank " + bank_file_name_ + " cannot be opened; the announcer is off");
        enabled_ = false;
        return;
    }
    // A bank still loading is not waited for, as that would hold up update; the line is dropped.
    if (!stream || state == FMOD_OPENSTATE_LOADING) {
        LOG_WARNING(Log::NO_NAME, "the announcer bank is not open yet; the line '" + name + "' is not spoken");
        return;
    }
    if (!(sequential ? pickNextSubSound(name) : pickRandomSubSound(name))) return;
    FMOD::EventCategory* voiceOver = tools.getFMODEventCategory(kVoiceOver);
    float volume = 0.0f;
    // A silent or unreadable voice-over category ends the start here, before other voice-over
    // events are stopped and the effects are lowered for nothing.
    if (!voiceOver || voiceOver->getVolume(&volume) != FMOD_OK || volume <= kSilentVoiceOverVolume) return;
    const int32_t index = stream_info_.index;
    if (index < 0 || index >= num_sub_sounds_) return;
    FMOD::EventGroup* group =
        tools.getSingleEventGroup(kGroup, false, "sound::SoundManagerAnnouncer::startAnnouncementDef", true);
    if (!group) return;
    // Stops whatever the category is playing, so that two spoken lines do not overlap.
    tools.stopAllEventsInEventCategory(kVoiceOver);
    FMOD::Event* event = nullptr;
    if (group->getEvent(kEvent, FMOD_EVENT_DEFAULT, &event) != FMOD_OK || !event) {
        LOG_WARNING(Log::NO_NAME, "the announcer event cannot be had; the line '" + name + "' is not spoken");
        return;
    }
    event_ = event;
    // The callback and the index must be in place before start, because FMOD asks the callback for
    // the sound to play.
    event_->setCallback(announcerEventCallback, &stream_info_);
    // The line counts as playing only once it has really started.
    if (event_->start() == FMOD_OK) stream_info_.playing = true;
}

FMOD_RESULT F_CALLBACK SoundManagerAnnouncer::announcerEventCallback(FMOD::Event*, FMOD_EVENT_CALLBACKTYPE type, void*,
                                                                     void* param2, void* userdata) {
    auto* info = static_cast<AnnouncerStreamInfo*>(userdata);
    if (!info) return FMOD_OK;
    // FMOD asks for the sound of the event's programmer sound here: param2 is where the pointer to
    // the chosen sub-sound is written.
    if (type == FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_CREATE) {
        FMOD::Sound* stream = info->stream.load();
        auto** out = static_cast<FMOD::Sound**>(param2);
        if (!stream || !out) return FMOD_ERR_INVALID_PARAM;
        if (FMOD_RESULT r = stream->getSubSound(info->index.load(), out); r != FMOD_OK) return r;
        current_sub_sound_ = *out;
        FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
        // Returning the result of the query passes a failed opening of the sub-sound on to FMOD.
        return (*out)->getOpenState(&state, nullptr, nullptr);
    }
    // The sub-sound is not released here, since it belongs to the bank's stream. Clearing playing
    // is what lets update bring the other categories back up.
    if (type == FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_RELEASE) {
        if (auto* released = static_cast<FMOD::Sound*>(param2)) {
            char name[kReleasedNameBytes] = {};
            if (released->getName(name, sizeof(name)) == FMOD_OK) {
                LOG_DEBUG(Log::NO_NAME, std::string("announcer line released: ") + name);
            }
        }
        info->playing = false;
    }
    return FMOD_OK;
}

// Moves the effects volume one step down per call and gives the engines the same value. The target
// is worked out anew each time, so a changed volume setting is followed even during a fade.
void SoundManagerAnnouncer::duckCategories() {
    FMODSoundTools& tools = FMODSoundTools::instance();
    SoundToolsLockScope lock;
    float voiceVolume = 1.0f;
    FMOD::EventCategory* voiceOver = tools.getFMODEventCategory(kVoiceOver);
    if (voiceOver && voiceOver->getVolume(&voiceVolume) == FMOD_OK && voiceVolume <= 0.0f) {
        // restoreCategories takes the sound tools lock again while it is held here, so the lock
        // must allow the same thread to enter twice.
        restoreCategories();
        return;
    }
    FMOD::EventCategory* sfx = tools.getFMODEventCategory(kSfx);
    if (!sfx) return;
    const double now = tools.getFrameNowMs();
    // A voice-over line lasts a second or so: lowered over the announcer's 1.2 s it would barely be heard
    // going down before it comes back up.
    const float fadeMs = stream_info_.playing ? kDuckFadeMs : kVoiceOverDuckFadeMs;
    // The first call after a restore starts the clock; later calls measure from that moment.
    if (!lowering_) {
        lowering_ = true;
        fade_start_ms_ = now;
        fade_remaining_ms_ = fadeMs;
    }
    if (fade_remaining_ms_ > 0.0f) fade_remaining_ms_ = fadeMs - static_cast<float>(now - fade_start_ms_);
    float current = 0.0f;
    sfx->getVolume(&current);
    const float target = tools.getSFXVolume(false) * kDuckFactor;
    const float frame = tools.getFrameTimeMs();
    float next = target;
    if (fade_remaining_ms_ > 0.0f && frame > 0.0f) {
        // Covers this frame's share of the way left. From 1.0 to a target of 0.4 with 100 ms left
        // and a 20 ms frame, the step is 0.6 / 5 = 0.12, giving 0.88. If less than a frame is
        // left, the step would overshoot, and max holds it at the target.
        next = std::max(target, current - (current - target) / (fade_remaining_ms_ / frame));
    }
    sfx->setVolume(next);
    if (FMOD::EventCategory* engine = tools.getFMODEventCategory(kEngine)) engine->setVolume(next);
}

void SoundManagerAnnouncer::restoreCategories() {
    FMODSoundTools& tools = FMODSoundTools::instance();
    SoundToolsLockScope lock;
    FMOD::EventCategory* sfx = tools.getFMODEventCategory(kSfx);
    if (!sfx) return;
    const double now = tools.getFrameNowMs();
    // The fade up starts from the current volume, so a line that ends halfway through the fade
    // down causes no jump.
    if (lowering_) {
        lowering_ = false;
        fade_start_ms_ = now;
        fade_remaining_ms_ = kDuckFadeMs;
    }
    float current = 0.0f;
    sfx->getVolume(&current);
    const float target = tools.getSFXVolume(false);
    if (fade_remaining_ms_ > 0.0f) fade_remaining_ms_ = kDuckFadeMs - static_cast<float>(now - fade_start_ms_);
    const float frame = tools.getFrameTimeMs();
    float next = target;
    if (fade_remaining_ms_ > 0.0f && frame > 0.0f) {
        // The mirror of the fade down: from 0.4 to 1.0 with 300 ms left and a 30 ms frame, the
        // step is 0.6 / 10 = 0.06, giving 0.46.
        next = std::min(target, current + (target - current) / (fade_remaining_ms_ / frame));
    }
    sfx->setVolume(next);
    if (FMOD::EventCategory* engine = tools.getFMODEventCategory(kEngine)) engine->setVolume(next);
    // Until the target is reached ducked_ stays set, which makes update call again.
    if (next >= target) {
        ducked_ = false;
        LOG_INFO(Log::NO_NAME, "the effects and engines are back after a spoken line");
    }
}

void SoundManagerAnnouncer::addSubSoundToAnnouncementsSet0(const std::string& name, int32_t index) {
    applyTable(kNamingTable0, name, index, announcements_);
}

void SoundManagerAnnouncer::addSubSoundToAnnouncementsSet1(const std::string& name, int32_t index) {
    applyTable(kNamingTable1, name, index, announcements_);
}

// Reads what writeAnnouncementIds writes. On failure the map is left empty and subSoundCount
// untouched, because entries are gathered in a local map and handed over only at the end.
bool SoundManagerAnnouncer::parseAnnouncementIds(const uint8_t* data, uint32_t size, AnnouncementMap& map,
                                                 int32_t& subSoundCount) {
    map.clear();
    ByteReader reader(data, size, false);
    int32_t version = 0;
    if (size < ByteReader::calculateHeaderSize(kIdFileType) ||
        reader.validateBufferAnyVersion(kIdFileType, version) != HEADER_VALID) {
        return false;
    }
    int32_t entries = 0;
    // Bounds the count by what the data can hold: with 20 bytes left, at most 20 / 5 = 4 entries
    // are accepted.
    if (!reader.readInt(entries) || entries < 0 ||
        static_cast<uint32_t>(entries) > reader.getRemainingSize() / kMinEntryBytes) {
        return false;
    }
    AnnouncementMap read;
    for (int32_t e = 0; e < entries; ++e) {
        int32_t count = 0;
        if (!reader.readInt(count) || count < 0) return false;
        const uint8_t* start = reader.getCurrentPtr();
        const uint32_t left = reader.getRemainingSize();
        // The search for the name's end stays within the remaining bytes, so an unterminated name
        // is refused and not read past the buffer.
        const void* end = std::memchr(start, 0, left);
        if (!end) return false;
        const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - start);
        std::string name(reinterpret_cast<const char*>(start), length);
        reader.setIter(reader.getIter() + length + 1);
        // Checked before the vector is made, so that a false count cannot cause a huge allocation.
        // With 10 bytes left, at most two indices are accepted.
        if (static_cast<uint32_t>(count) > reader.getRemainingSize() / sizeof(int32_t)) return false;
        std::vector<int32_t> indices(static_cast<size_t>(count));
        if (count > 0 && !reader.read32(indices.data(), sizeof(int32_t), static_cast<uint32_t>(count))) return false;
        // If a name occurs twice, the later entry replaces the earlier one.
        read[name] = std::move(indices);
    }
    int32_t subSounds = 0;
    if (!reader.readInt(subSounds)) return false;
    map = std::move(read);
    subSoundCount = subSounds;
    return true;
}

// The order must match parseAnnouncementIds: header, entry count, then per entry the index count,
// the name with its NUL and the indices, and last the sub-sound count. An entry "1st" with two
// indices takes 4 + 4 + 8 = 16 bytes.
std::vector<uint8_t> SoundManagerAnnouncer::writeAnnouncementIds(const AnnouncementMap& map, int32_t subSoundCount) {
    ByteWriter writer;
    writer.enableEndianSwap(false);
    writer.writeBufferValidate(kIdFileType, kIdFileVersion);
    writer.writeInt(static_cast<int32_t>(map.size()));
    for (const auto& [name, indices] : map) {
        writer.writeInt(static_cast<int32_t>(indices.size()));
        writer.write8(name.c_str(), static_cast<uint32_t>(name.size() + 1));
        for (int32_t index : indices) writer.writeInt(index);
    }
    writer.writeInt(subSoundCount);
    const uint8_t* bytes = writer.getBuffer();
    // The bytes are copied out because the buffer belongs to the local writer.
    return std::vector<uint8_t>(bytes, bytes + writer.getBufferSize());
}

bool SoundManagerAnnouncer::loadAnnouncementIds() {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    const std::string path = IO_MEDIA_PREFIX + kIdFile;
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK) {
        LOG_WARNING(Log::NO_NAME, path + " cannot be read; the announcer has no lines");
        return false;
    }
    AnnouncementMap map;
    int32_t subSounds = num_sub_sounds_;
    if (!parseAnnouncementIds(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), map,
                              subSounds)) {
        LOG_ERROR(Log::NO_NAME, path + " is not a valid announcement id file; the announcer has no lines");
        return false;
    }
    // Members are replaced only after the whole file has parsed, so a failed load leaves them as
    // they were.
    announcements_ = std::move(map);
    num_sub_sounds_ = subSounds;
    return true;
}

// Needs a stream already opened by init and waits for it, unlike the playing of lines. It refills
// announcements_ but not decks_, so sequential lines keep the old decks until those are used up or
// init fills them again.
bool SoundManagerAnnouncer::createAnnouncementIdFile() {
    announcements_.clear();
    FMOD::Sound* stream = stream_info_.stream.load();
    if (!stream || !waitUntilSoundOpen(stream)) return false;
    int count = 0;
    if (stream->getNumSubSounds(&count) != FMOD_OK) {
        enabled_ = false;
        return false;
    }
    num_sub_sounds_ = count;
    for (int i = 0; i < count; ++i) {
        FMOD::Sound* sub = nullptr;
        // A sub-sound that cannot be opened is skipped without shifting the others, since i is the
        // very index the callback later passes to getSubSound.
        if (stream->getSubSound(i, &sub) != FMOD_OK || !sub || !waitUntilSoundOpen(sub)) continue;
        char name[kSubSoundNameBytes] = {};
        if (sub->getName(name, sizeof(name)) != FMOD_OK) continue;
        std::string lowered = name;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char may hold.
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // With a naming set other than 0 or 1 no line is collected, and the file is written with
        // an empty map.
        if (naming_table_set_ == 0) addSubSoundToAnnouncementsSet0(lowered, i);
        if (naming_table_set_ == 1) addSubSoundToAnnouncementsSet1(lowered, i);
    }
    const std::vector<uint8_t> bytes = writeAnnouncementIds(announcements_, num_sub_sounds_);
    IOEngine* io = IOEngine::getInstance();
    const std::string path = IO_MEDIA_PREFIX + kIdFile;
    if (io && io->writeEntireFileBlocking(path, std::string(bytes.begin(), bytes.end())) == IOSTATUS_OK) return true;
    LOG_ERROR(Log::NO_NAME, path + " cannot be written");
    return false;
}
}  // namespace sound
