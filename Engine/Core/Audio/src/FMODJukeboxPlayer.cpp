/*
 * Plays music from one FMOD bank through a programmer event, whose callback hands FMOD the bank's
 * sub-sound for the chosen track. init starts opening the bank without waiting; update, run
 * regularly, waits for it, reads the track ids and then the playlists, and starts the next
 * playlist entry whenever no track is playing. The player and the callback meet in shared_: the
 * player sets the track index before starting the event, and the callback reports when the sound
 * is created or released. Each update also steps the volume, which drops under announcements and
 * voice-overs and then climbs back.
 */
#include "Audio/FMODJukeboxPlayer.h"

#include "Audio/AudioEngine.h"
#include "Audio/SoundManagerAnnouncer.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Audio/SoundOpenWait.h"

#include <windows.h>

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace sound {
const char* const FMODJukeboxPlayer::kTrackIdFile = "sound/musictrack_ids.bin";
// Written into the header of the track id file and checked on reading, so a file written under
// another type name is rejected.
const char* const FMODJukeboxPlayer::kTrackIdFileType = "BIN_MUSIC_TRACK_IDS";

namespace {
// The smallest record: a sub-sound index and an empty name's NUL byte.
constexpr uint32_t kMinTrackRecordBytes = 5;
const char* const kDefaultBank = "sound/pc_fsb/music_bank00.fsb";
const char* const kProgrammerGroup = "music/programmer";
const char* const kNoPlaylist = "NO_PLAYLIST";
// 2D, hardware, compressed sample, non-blocking: the music bank opens without waiting.
constexpr FMOD_MODE kBankMode = FMOD_2D | FMOD_HARDWARE | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_NONBLOCKING;
// Makes getEvent fail instead of loading event data from disk in the middle of a frame.
constexpr FMOD_EVENT_MODE kTrackEventMode = FMOD_EVENT_ERROR_ON_DISKACCESS;
// Compared for equality with the whole state, so an event that has any further state bit set does
// not count as playing.
constexpr unsigned kPlayingAndChannelsActive = FMOD_EVENT_STATE_PLAYING | FMOD_EVENT_STATE_CHANNELSACTIVE;
// Lists of one or two entries keep their order even when a shuffle is asked for.
constexpr int kMinShuffleEntries = 3;
// The speakers the saved levels are kept for, and the five a playlist mix sets (the LFE is left alone).
constexpr int kSavedSpeakers[FMODJukeboxPlayer::kMixedSpeakers] = {
    FMOD_EVENTPROPERTY_SPEAKER_L,  FMOD_EVENTPROPERTY_SPEAKER_C,  FMOD_EVENTPROPERTY_SPEAKER_R,
    FMOD_EVENTPROPERTY_SPEAKER_LR, FMOD_EVENTPROPERTY_SPEAKER_RR, FMOD_EVENTPROPERTY_SPEAKER_LFE};
// Takes the first five of kSavedSpeakers, which is why the LFE has to stay last in that array.
constexpr int kPlaylistMixSpeakers = 5;

// Like C's atoi: leading blanks, a sign and digits; anything else ends the number.
int32_t leadingInt(const char* text, int32_t absent) {
    // Only a missing attribute gives the absent value; text that is present but holds no number
    // gives 0.
    if (!text) return absent;
    while (*text == ' ' || *text == '\t') ++text;
    // from_chars accepts a minus sign but neither a plus sign nor leading blanks, so those are
    // stepped over first.
    if (*text == '+') ++text;
    int32_t value = 0;
    const char* end = text + std::strlen(text);
    // Reached by text without digits and by a number too large for 32 bits. So "12abc" gives 12,
    // while "abc" and "99999999999" both give 0.
    if (std::from_chars(text, end, value).ec != std::errc()) return 0;
    return value;
}
}  // namespace

FMODJukeboxPlayer::FMODJukeboxPlayer(AudioEngine* owner) : owner_(owner) {}

// Calls FMOD only while the event system still exists, since its handles end with it. The events
// stop before the bank is released, because the sound they play belongs to the bank.
FMODJukeboxPlayer::~FMODJukeboxPlayer() {
    SoundToolsLockScope lock;
    if (current_event_ && FMODSoundTools::getEventSystemS()) {
        stopFadingTrack();
        current_event_->stop(true);
        current_event_->release(true, true);
    }
    current_event_ = nullptr;
    if (shared_.bank && FMODSoundTools::getEventSystemS()) shared_.bank.load()->release();
    shared_.clear();
}

// Seconds of the performance counter from an arbitrary start, so only differences between two
// calls mean anything.
double FMODJukeboxPlayer::nowSeconds() const {
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart ? static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart) : 0.0;
}

// Starts the player, and does nothing if FMOD is not up or the player is already active. active_
// is set last, so after an early return update does nothing and init can be called again; a bank
// that was already created is then reused.
void FMODJukeboxPlayer::init(std::string bankFile) {
    SoundToolsLockScope lock;
    if (!FMODSoundTools::hasInstance() || !FMODSoundTools::getEventSystemS() || active_) return;
    FMODSoundTools& tools = FMODSoundTools::instance();
    ready_ = true;
    music_category_ = tools.getFMODEventCategory("music");
    voice_over_category_ = tools.getFMODEventCategory("voice_over");
    // The library names its banks ".fsb" but may keep them under another name, so whether the
    // bank is there is learnt from the open itself: the update sees a bank that failed to open.
    if (bankFile.empty()) bankFile = IO_MEDIA_PREFIX + kDefaultBank;
    // FMOD takes the stream buffer size when a stream is created, so the music size is set just
    // for this call and put back afterwards for other streams.
    tools.setStreamBufferToDefaultMusicBuffer();
    if (!shared_.bank) {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        if (tools.getUseMusicDecodeBufferSize()) {
            info.decodebuffersize = static_cast<unsigned int>(tools.getMusicDecodeBufferSize());
        }
        FMOD::System* system = tools.getSystem();
        FMOD::Sound* bank = nullptr;
        // With FMOD_NONBLOCKING an FMOD_OK here only means that the open has begun.
        // checkBankOpened learns later whether it worked.
        if (!system || system->createStream(bankFile.c_str(), kBankMode, &info, &bank) != FMOD_OK) {
            // The stream buffer goes back on this exit too.
            tools.resetStreamBuffer();
            ready_ = false;
            return;
        }
        shared_.bank = bank;
    }
    tools.resetStreamBuffer();
    // The track id file and the playlists are read once the bank has opened: a bank that is
    // not there needs neither, and says so itself.
    tracks_.clear();
    tracks_read_ = false;
    shared_.track_playing = false;
    base_volume_ = target_volume_ = 1.0f;
    volume_requests_.clear();
    position_ = 0;
    ready_ = shared_.bank != nullptr;
    programmer_group_ = tools.getSingleEventGroup(kProgrammerGroup, false, "", true);
    if (!programmer_group_) {
        ready_ = false;
        return;
    }
    FMOD::Event* event = nullptr;
    own_event_volume_ = 1.0f;
    // Notes the event's authored volume and speaker levels before anything changes them. The
    // volume becomes the ceiling for volumeStep, and the levels are what setSpeakerMix puts back.
    // Without the event the ceiling stays at 1.
    if (programmer_group_->getEvent("track", kTrackEventMode, &event) == FMOD_OK && event) {
        current_event_ = event;
        event->getVolume(&own_event_volume_);
        for (int i = 0; i < kMixedSpeakers; ++i) {
            event->getPropertyByIndex(kSavedSpeakers[i], &saved_speaker_levels_[i], true);
        }
    }
    if (tools.getDefaultProjectXML().empty()) tools.reloadDefaultProjectXML();
    // Only kept as text for now: the playlists are checked against the tracks, which are read
    // after the bank has opened.
    pending_music_tracks_ = tools.getDefaultProjectXML();
    current_playlist_ = kNoPlaylist;
    active_ = true;
}

// A bank that is still loading counts as not open, and so does one whose state cannot be read.
bool FMODJukeboxPlayer::isBankOpen() const {
    FMOD::Sound* bank = shared_.bank;
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    return bank && bank->getOpenState(&state, nullptr, nullptr) == FMOD_OK &&
           (state == FMOD_OPENSTATE_READY || state == FMOD_OPENSTATE_PLAYING);
}

// Polled by each update. It answers true once the bank is open, and on the first such call reads
// the tracks and playlists. If the open has failed it releases everything, which clears active_,
// so the warning is logged once and not on each update.
bool FMODJukeboxPlayer::checkBankOpened() {
    FMOD::Sound* bank = shared_.bank;
    if (!bank) return false;
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    if (bank->getOpenState(&state, nullptr, nullptr) == FMOD_OK && state != FMOD_OPENSTATE_ERROR) {
        // A track asked of a bank still opening would fail its sound: play waits for the bank.
        if (state == FMOD_OPENSTATE_LOADING) return false;
        if (!tracks_read_) {
            tracks_read_ = true;
            tracks_.clear();
            readMusicTrackIDFile();
            ready_ = !tracks_.empty();
            // Has to come after the track id file: validatePlaylist drops entries whose index is
            // not in tracks_, so with no tracks read yet each playlist would be removed.
            loadMusicTracksFromXML(std::move(pending_music_tracks_));
            pending_music_tracks_.clear();
        }
        return true;
    }
    LOG_WARNING(Log::NO_NAME, "the music bank cannot be opened: no music plays");
    release();
    ready_ = false;
    return false;
}

// Reads a validated header, a count, and for each track a four-byte index and a name ended by a
// NUL byte. The output is cleared at the start and filled only when every record has been read, so
// a broken file never gives a partial list. A count of 0 is valid and gives an empty list.
bool FMODJukeboxPlayer::parseMusicTrackIds(const uint8_t* data, uint32_t size, std::vector<JukeboxTrack>& tracks) {
    tracks.clear();
    ByteReader reader(data, size, false);
    int32_t version = 0;
    if (size < ByteReader::calculateHeaderSize(kTrackIdFileType) ||
        reader.validateBufferAnyVersion(kTrackIdFileType, version) != HEADER_VALID) {
        return false;
    }
    int32_t count = 0;
    // Bounds the count by the bytes left before memory is reserved for it. With 12 bytes left at
    // most 2 records of 5 bytes fit, so a count of 3 is rejected.
    if (!reader.readInt(count) || count < 0 ||
        static_cast<uint32_t>(count) > reader.getRemainingSize() / kMinTrackRecordBytes) {
        return false;
    }
    std::vector<JukeboxTrack> read;
    read.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        JukeboxTrack track;
        if (!reader.readInt(track.sub_sound_index)) return false;
        const uint8_t* start = reader.getCurrentPtr();
        const uint32_t left = reader.getRemainingSize();
        // The name's end is searched for only within the bytes left, so a name without its NUL
        // fails the parse instead of reading on past the buffer.
        const void* end = left ? std::memchr(start, 0, left) : nullptr;
        if (!end) return false;
        const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - start);
        track.name.assign(reinterpret_cast<const char*>(start), length);
        // Steps over the name and its NUL, so the reader stands on the next record's index.
        reader.setIter(reader.getIter() + length + 1);
        read.push_back(std::move(track));
    }
    tracks = std::move(read);
    return true;
}

// The counterpart of parseMusicTrackIds: both leave the byte order unswapped and use the same
// header type, so the two must change together.
std::vector<uint8_t> FMODJukeboxPlayer::writeMusicTrackIds(const std::vector<JukeboxTrack>& tracks) {
    ByteWriter writer;
    writer.enableEndianSwap(false);
    writer.writeBufferValidate(kTrackIdFileType, kTrackIdFileVersion);
    writer.writeInt(static_cast<int32_t>(tracks.size()));
    for (const JukeboxTrack& track : tracks) {
        writer.writeInt(track.sub_sound_index);
        // The length includes the NUL, which the reader needs to find the end of the name. The
        // name "ab" takes 3 bytes, and its whole record 7.
        writer.write8(track.name.c_str(), static_cast<uint32_t>(track.name.size() + 1));
    }
    const uint8_t* bytes = writer.getBuffer();
    return std::vector<uint8_t>(bytes, bytes + writer.getBufferSize());
}

bool FMODJukeboxPlayer::readMusicTrackIDFile() {
    IOEngine* io = IOEngine::getInstance();
    const std::string path = IO_MEDIA_PREFIX + kTrackIdFile;
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK) {
        LOG_WARNING(Log::NO_NAME, path + " cannot be read: the music player has no tracks");
        return false;
    }
    std::vector<JukeboxTrack> read;
    // Parsed into a local list, so an invalid file adds nothing to tracks_. A valid one is
    // appended, which is why checkBankOpened clears the list first.
    if (!parseMusicTrackIds(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                            read)) {
        LOG_ERROR(Log::NO_NAME, path + " is not a valid music track id file: the music player has no tracks");
        return false;
    }
    tracks_.insert(tracks_.end(), read.begin(), read.end());
    return true;
}

// Builds the track list from the bank itself and saves it. It blocks while the bank and each of
// its sub-sounds open, so it is no call for a running frame. Sub-sounds that do not open or give
// no name are left out.
bool FMODJukeboxPlayer::writeMusicTrackIDFile() {
    tracks_.clear();
    FMOD::Sound* bank = shared_.bank;
    if (!bank || !waitUntilSoundOpen(bank)) {
        ready_ = false;
        return false;
    }
    int count = 0;
    if (bank->getNumSubSounds(&count) != FMOD_OK) {
        ready_ = false;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        FMOD::Sound* sub = nullptr;
        if (bank->getSubSound(i, &sub) != FMOD_OK || !sub || !waitUntilSoundOpen(sub)) continue;
        char name[kTrackNameBytes] = {};
        if (sub->getName(name, sizeof(name)) != FMOD_OK) continue;
        ready_ = true;
        tracks_.push_back(JukeboxTrack{i, name});
    }
    // Keeps checkBankOpened from replacing the list just built with one read from the file.
    tracks_read_ = true;
    const std::vector<uint8_t> bytes = writeMusicTrackIds(tracks_);
    IOEngine* io = IOEngine::getInstance();
    const std::string path = IO_MEDIA_PREFIX + kTrackIdFile;
    if (io && io->writeEntireFileBlocking(path, std::string(bytes.begin(), bytes.end())) == IOSTATUS_OK) return true;
    LOG_ERROR(Log::NO_NAME, path + " cannot be written");
    return false;
}

// Stops both events before the bank goes, as their sound is part of it. Clearing active_ makes
// update return at once and lets init start the player again.
void FMODJukeboxPlayer::release() {
    SoundToolsLockScope lock;
    if (current_event_) {
        stopFadingTrack();
        current_event_->stop(true);
        current_event_->release(true, true);
    }
    current_event_ = nullptr;
    if (FMOD::Sound* bank = shared_.bank) bank->release();
    shared_.bank = nullptr;
    shared_.sub_sound = nullptr;
    active_ = false;
}

const std::vector<JukeboxPlaylistEntry>* FMODJukeboxPlayer::currentPlaylist() const {
    auto it = playlists_.find(current_playlist_);
    return it == playlists_.end() ? nullptr : &it->second;
}

// Makes a playlist current without starting it. For the playlist that is already current it
// answers true only if it exists and is not active, and its order stays as it is. An unknown name
// answers false and leaves the current playlist in place.
bool FMODJukeboxPlayer::selectPlaylist(std::string name, bool shuffle, int shuffleStart) {
    target_volume_ = base_volume_;
    shuffle_ = shuffle;
    if (name != current_playlist_) position_ = 0;
    auto it = playlists_.find(name);
    if (name == current_playlist_) return !playlist_active_ && it != playlists_.end();
    if (it == playlists_.end()) return false;
    current_playlist_ = name;
    std::vector<JukeboxPlaylistEntry>& entries = it->second;
    // A negative start shuffles from the first entry; one at or past the end shuffles nothing.
    shuffleStart = std::max(shuffleStart, 0);
    if (shuffle && static_cast<int>(entries.size()) >= kMinShuffleEntries &&
        shuffleStart < static_cast<int>(entries.size())) {
        // On the game's own random sequence, so a seed gives the same order on every platform.
        for (size_t i = entries.size() - 1; i > static_cast<size_t>(shuffleStart); --i) {
            // Swaps each entry, from the last down, with one between the start and itself. With 5
            // entries and a start of 2, entry 4 swaps within 2 to 4 and entry 3 within 2 to 3,
            // while entries 0 and 1 keep their places. The stored list itself is reordered.
            const size_t span = i - static_cast<size_t>(shuffleStart) + 1;
            const size_t j = static_cast<size_t>(shuffleStart) + static_cast<size_t>(crt_rand()) % span;
            std::swap(entries[i], entries[j]);
        }
    }
    return true;
}

// Marks the current playlist active and leaves the starting of tracks to update. A missing or
// empty playlist switches playback of the list off.
void FMODJukeboxPlayer::startPlaylist(bool pauseBetweenTracks, bool loopTracks) {
    pause_between_tracks_ = pauseBetweenTracks;
    loop_tracks_ = loopTracks;
    pause_counter_ = 0;
    // After a failed sound creation the flag could stay set with nothing playing, and update would
    // then wait for a track that never ends.
    if (shared_.create_failed) shared_.track_playing = false;
    const std::vector<JukeboxPlaylistEntry>* list = currentPlaylist();
    if (!list) {
        playlist_active_ = false;
        return;
    }
    if (list->empty()) {
        playlist_active_ = false;
        previous_playlist_ = current_playlist_;
        return;
    }
    if (position_ >= static_cast<int>(list->size())) position_ = 0;
    // If the same playlist is started again at the track last chosen, that track is left alone.
    // Otherwise it is stopped with its fade, and a changed playlist begins at its first entry.
    if (shared_.track_index.load() == (*list)[static_cast<size_t>(position_)].track_index &&
        previous_playlist_ == current_playlist_) {
        playlist_active_ = true;
    } else {
        stopTrack(false);
        if (previous_playlist_ != current_playlist_) position_ = 0;
        playlist_active_ = true;
    }
    previous_playlist_ = current_playlist_;
}

void FMODJukeboxPlayer::setCurrentPlaylist(std::string name) {
    if (playlists_.count(name)) current_playlist_ = name;
}

// Only notes the request; the next update that gets past its bank and volume checks does the
// stopping. The playlist is switched off here because update looks at a stop only when no playlist
// is active.
void FMODJukeboxPlayer::requestStop(bool immediate) {
    playlist_active_ = false;
    stop_requested_ = true;
    stop_immediately_ = immediate;
}

// Gets the looping or the single-play event and makes it current. Failure clears ready_, which
// ends playback in update.
bool FMODJukeboxPlayer::fetchTrackEvent() {
    FMOD::Event* event = nullptr;
    if (!programmer_group_ ||
        programmer_group_->getEvent(loop_tracks_ ? "track_loop" : "track", kTrackEventMode, &event) != FMOD_OK ||
        !event) {
        ready_ = false;
        return false;
    }
    // The track let go may still be fading out on the event's other playback: it plays out under the new one.
    if (current_event_ != event) fading_event_ = current_event_;
    // shared_.event changes before the new event starts, so when the old event's sound is released
    // the callback can tell that it is not the current one.
    current_event_ = event;
    shared_.event = event;
    current_event_->setCallback(eventCallback, &shared_);
    return true;
}

void FMODJukeboxPlayer::stopFadingTrack() {
    // Its sound is the bank's: it ends before the bank closes.
    if (fading_event_ && fading_event_ != current_event_ && FMODSoundTools::isValidEvent(fading_event_))
        fading_event_->stop(true);
    fading_event_ = nullptr;
}

void FMODJukeboxPlayer::playTrack(int trackIndex) {
    if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks_.size())) {
        ready_ = false;
        return;
    }
    // Set before the event starts, because the callback reads it to pick the sub-sound.
    shared_.track_index = trackIndex;
    if (!fetchTrackEvent()) return;
    setSpeakerMix();
    current_event_->start();
    shared_.track_playing = true;
}

// Starts the current playlist's entry at once instead of leaving it to the next update. It does
// nothing if a playlist is already active, the list is missing or empty, there is no bank, or the
// entry's track is out of range.
void FMODJukeboxPlayer::playPlaylist(bool useVolumeRequests) {
    const std::vector<JukeboxPlaylistEntry>* list = currentPlaylist();
    if (playlist_active_ || !list || list->empty() || !shared_.bank) return;
    const int32_t track = (*list)[static_cast<size_t>(clampedPosition(list->size()))].track_index;
    if (track < 0 || track >= static_cast<int>(tracks_.size())) return;
    volume_requests_active_ = useVolumeRequests;
    shared_.track_index = track;
    shared_.track_playing = true;
    if (!fetchTrackEvent()) return;
    float centre = 0.0f;
    current_event_->setPropertyByIndex(FMOD_EVENTPROPERTY_SPEAKER_C, &centre, true);
    current_event_->start();
    // Moves on right after the start, since the position always names the entry to play next.
    nextIndex();
    playlist_active_ = true;
}

// Resets a position outside the list to 0. For a count of 0 it also gives 0, so callers have to
// rule out an empty list before they index with it.
int32_t FMODJukeboxPlayer::clampedPosition(size_t count) {
    if (position_ < 0 || position_ >= static_cast<int32_t>(count)) position_ = 0;
    return position_;
}

// Writes levels for each playlist, not just the special ones: other playlists get the saved levels
// back, so the mix of an earlier playlist does not linger on the event.
void FMODJukeboxPlayer::setSpeakerMix() {
    const bool won = current_playlist_ == "WON_PLAYLIST";
    const bool rankOrLost = current_playlist_ == "RANK_PLAYLIST" || current_playlist_ == "LOST_PLAYLIST";
    for (int i = 0; i < kPlaylistMixSpeakers; ++i) {
        float level = won ? kWonSpeakerLevel : rankOrLost ? kRankOrLostSpeakerLevel : saved_speaker_levels_[i];
        current_event_->setPropertyByIndex(kSavedSpeakers[i], &level, true);
    }
}

void FMODJukeboxPlayer::stopTrack(bool immediate) {
    bool mute = false;
    // getMute only tests whether the event handle still works; the mute value itself is not used.
    if (current_event_ && current_event_->getMute(&mute) == FMOD_OK) current_event_->stop(immediate);
}

// Steps forward and wraps: in a list of 3 the position goes 0, 1, 2, 0. Without a list it stays at
// 0.
void FMODJukeboxPlayer::nextIndex() {
    const std::vector<JukeboxPlaylistEntry>* list = currentPlaylist();
    const int count = list ? static_cast<int>(list->size()) : 0;
    position_ = position_ + 1 < count ? position_ + 1 : 0;
    if (position_ < 0) position_ = 0;
}

// Steps back and wraps, so 0 becomes 2 in a list of 3. In an empty list the result would be -1,
// and the last check brings it back to 0.
void FMODJukeboxPlayer::previousIndex() {
    const std::vector<JukeboxPlaylistEntry>* list = currentPlaylist();
    const int count = list ? static_cast<int>(list->size()) : 0;
    --position_;
    if (position_ < 0) position_ = count - 1;
    if (position_ >= count || position_ < 0) position_ = 0;
}

// Stops the track at once. The release callback then clears track_playing, and update plays the
// entry at the position, which is already the next one. skip_pending stays set until the new sound
// has been created, so repeated requests in between are ignored.
void FMODJukeboxPlayer::skipToNextTrack() {
    if (shared_.skip_pending) return;
    shared_.skip_pending = true;
    stopTrack(true);
}

void FMODJukeboxPlayer::skipToPreviousTrack() {
    if (shared_.skip_pending) return;
    shared_.skip_pending = true;
    stopTrack(true);
    const std::vector<JukeboxPlaylistEntry>* list = currentPlaylist();
    const int count = list ? static_cast<int>(list->size()) : 0;
    // The position names the entry after the playing one.
    position_ -= 2;
    // With 4 entries and entry 2 playing, the position is 3 and becomes 1. With entry 0 playing it
    // goes from 1 to -1, and adding 4 gives the last entry, 3. A single entry ends below 0 even
    // then and goes back to 0.
    if (position_ < 0) position_ += count;
    if (position_ < 0 || position_ >= count) position_ = 0;
}

void FMODJukeboxPlayer::update(float elapsed) {
    if (!active_) return;
    frame_ms_ = elapsed;
    // Runs before the early returns below, so the volume keeps moving while the bank is opening or
    // the music is silenced.
    volumeStep();
    if (!checkBankOpened() || !ready_ || tracks_.empty()) return;
    float musicVolume = 1.0f;
    // Music turned down this far is stopped rather than played unheard. The playlist stays active,
    // so its tracks start again once the category's volume is back up.
    if (music_category_ && music_category_->getVolume(&musicVolume) == FMOD_OK && musicVolume < kSilentMusicVolume) {
        if (shared_.track_playing) stopTrack(false);
        return;
    }
    if (playlist_active_) {
        const std::vector<JukeboxPlaylistEntry>* list = currentPlaylist();
        if (!list || shared_.track_playing) return;
        // The pause is counted in updates, not in time, so its length follows the update rate.
        if (pause_between_tracks_ && ++pause_counter_ <= kPauseUpdates) return;
        if (list->empty()) return;
        pause_counter_ = 0;
        if (shared_.skip_pending) {
            skip_time_ = nowSeconds();
            playTrack((*list)[static_cast<size_t>(clampedPosition(list->size()))].track_index);
            nextIndex();
            return;
        }
        if (position_ < 0 || position_ >= static_cast<int>(list->size())) position_ = 0;
        playTrack((*list)[static_cast<size_t>(position_)].track_index);
        // For a while after a skip, a track started here does not move the position on, unless
        // tracks are separated by pauses. A skip that is still pending also holds the position.
        if (!shared_.skip_pending && (pause_between_tracks_ || nowSeconds() > skip_time_ + kSkipHoldSeconds)) {
            nextIndex();
        }
        return;
    }
    if (stop_requested_) {
        stop_requested_ = false;
        if (shared_.track_playing) stopTrack(stop_immediately_);
    }
}

// Works out the volume for one update. The highest request wins, capped at the event's authored
// volume. From a base of 0.2, requests of 0.3 and 0.1 give 0.5. Without request mode the authored
// volume is used.
void FMODJukeboxPlayer::volumeStep() {
    if (volume_requests_active_) {
        for (float request : volume_requests_) target_volume_ = std::max(target_volume_, base_volume_ + request);
    } else {
        target_volume_ = own_event_volume_;
    }
    target_volume_ = std::min(target_volume_, own_event_volume_);
    setVolume(target_volume_);
    // Reset only after setVolume, because ramp reads target_volume_. Requests count for one update
    // and have to be made again to last.
    target_volume_ = base_volume_;
    volume_requests_.clear();
}

// Picks between lowering the music, letting it climb back and leaving it alone. Without a valid
// device or either manager the volume is set directly.
void FMODJukeboxPlayer::setVolume(float volume) {
    if (!current_event_) return;
    // The managers are asked for each time: the module may have dropped one since.
    SoundManagerAnnouncer* announcer = owner_ ? owner_->getSoundManagerAnnouncer() : nullptr;
    SplitScreenSoundManager* splitScreen = owner_ ? owner_->getSplitScreenSoundManager() : nullptr;
    if (owner_ && owner_->isValidDevice() && announcer && splitScreen) {
        const bool announcing = announcer->isAnnouncementPlaying();
        const bool voiceOver = splitScreen->getFadeOutMusic() || splitScreen->isVoiceOverPlaying();
        if (!announcing && !voiceOver && !force_duck_) {
            ramp();
        } else if (!announcing && !voiceOver) {
            duck(volume);
        } else {
            float voiceOverVolume = 1.0f;
            if (voice_over_category_) voice_over_category_->getVolume(&voiceOverVolume);
            // An unheard voice needs no quieter music. With the voice-over category at 0, an
            // announcement alone lets the music climb back, while a voice-over or a requested fade
            // leaves the volume where it is.
            if (voiceOverVolume > 0.0f) {
                duck(volume);
            } else if (announcing && !voiceOver) {
                ramp();
            }
        }
        return;
    }
    if (FMODSoundTools::isValidEvent(current_event_)) current_event_->setVolume(volume);
}

void FMODJukeboxPlayer::duck(float volume) {
    if (FMODSoundTools::isValidEvent(current_event_)) current_event_->setVolume(volume * kDuckFactor);
    // Tells the next ramp to start its time afresh. The drop itself is immediate; only the way
    // back is gradual.
    ducked_ = true;
}

// Brings the volume back to the target over kRampMs after a duck. When that time is over the
// target is set exactly.
void FMODJukeboxPlayer::ramp() {
    if (!FMODSoundTools::isValidEvent(current_event_)) return;
    const double now = nowSeconds() * 1000.0;
    if (ducked_) {
        ducked_ = false;
        ramp_start_ms_ = now;
        ramp_remaining_ms_ = kRampMs;
    }
    float current = 0.0f;
    if (current_event_->getVolume(&current) != FMOD_OK) current = 0.0f;
    if (ramp_remaining_ms_ > 0.0f) ramp_remaining_ms_ = kRampMs - static_cast<float>(now - ramp_start_ms_);
    float volume = target_volume_;
    // Each frame closes the share of the gap that the frame is of the time left.
    if (ramp_remaining_ms_ > 0.0f && frame_ms_ > 0.0f) {
        // With 1000 ms left and a 20 ms frame, a volume of 0.5 moves a fiftieth of the way to 1.0,
        // to 0.51. When the frame is longer than the time left the step would overshoot, and the
        // minimum stops it at the target. The minimum also means that a target below the current
        // volume applies at once.
        volume = std::min(target_volume_, current + (target_volume_ - current) / (ramp_remaining_ms_ / frame_ms_));
    }
    current_event_->setVolume(volume);
}

float FMODJukeboxPlayer::getVolume() {
    float volume = 0.0f;
    if (!FMODSoundTools::isValidEvent(current_event_) || current_event_->getVolume(&volume) != FMOD_OK) return 0.0f;
    return volume;
}

int FMODJukeboxPlayer::getCurrentTrackBpm() {
    const std::vector<JukeboxPlaylistEntry>* list = currentPlaylist();
    FMOD_EVENT_STATE state = 0;
    if (!current_event_ || current_event_->getState(&state) != FMOD_OK || state != kPlayingAndChannelsActive || !list) {
        return 0;
    }
    // The position is already on the next entry, so the playing one is just before it. At position
    // 0 the list has wrapped, and the playing entry is the last.
    int index = position_ - 1;
    if (index < 0) index = static_cast<int>(list->size()) - 1;
    return index >= 0 && index < static_cast<int>(list->size()) ? (*list)[static_cast<size_t>(index)].bpm : 0;
}

// Finds the playing entry in the same way as getCurrentTrackBpm, and gives an empty string when
// nothing is playing.
std::string FMODJukeboxPlayer::getCurrentTrackName() {
    const std::vector<JukeboxPlaylistEntry>* list = currentPlaylist();
    FMOD_EVENT_STATE state = 0;
    if (!current_event_ || current_event_->getState(&state) != FMOD_OK || state != kPlayingAndChannelsActive || !list) {
        return {};
    }
    int index = position_ - 1;
    if (index < 0) index = static_cast<int>(list->size()) - 1;
    if (index < 0 || index >= static_cast<int>(list->size())) return {};
    const JukeboxPlaylistEntry& entry = (*list)[static_cast<size_t>(index)];
    std::string name = entry.track_name + entry.extra_text;
    // A playlist entry without any text falls back to the name stored in the track id file.
    if (name.empty() && shared_.track_index >= 0 && shared_.track_index < static_cast<int>(tracks_.size())) {
        name = tracks_[static_cast<size_t>(shared_.track_index.load())].name;
    }
    return name;
}

// Asks FMOD for the state of the sub-sound itself, while shared_.track_playing follows starts and
// release callbacks.
bool FMODJukeboxPlayer::isTrackPlaying() {
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    FMOD::Sound* sub = shared_.sub_sound;
    return sub && sub->getOpenState(&state, nullptr, nullptr) == FMOD_OK && state == FMOD_OPENSTATE_PLAYING;
}

std::vector<JukeboxPlaylistEntry> FMODJukeboxPlayer::getPlaylist(std::string name) {
    auto it = playlists_.find(name);
    return it == playlists_.end() ? std::vector<JukeboxPlaylistEntry>{} : it->second;
}

// Adds entries to the playlists already held, so loading the same list twice doubles them.
// Afterwards playlists left without a valid track are removed.
bool FMODJukeboxPlayer::loadMusicTracksFromXML(std::string text) {
    TiXmlDocument doc;
    if (!XmlText::parse(doc, text, "the music track list", TIXML_ENCODING_UTF8)) return false;
    for (const TiXmlElement* e = doc.FirstChildElement("MUSIC_TRACK"); e; e = e->NextSiblingElement("MUSIC_TRACK")) {
        const char* playlist = e->Attribute("playlist");
        if (!playlist || !*playlist) {
            LOG_WARNING(Log::NO_NAME, "a MUSIC_TRACK without \"playlist\" is skipped");
            continue;
        }
        const char* name = e->Attribute("track_name");
        // An entry without a track_id gets -1, which validatePlaylist then removes.
        playlists_[playlist].push_back(JukeboxPlaylistEntry{
            name ? name : "", "", leadingInt(e->Attribute("track_id"), -1), leadingInt(e->Attribute("bpm"), 0)});
    }
    // A removal invalidates the walk: start again from the first playlist.
    bool removed = true;
    while (removed) {
        removed = false;
        for (const auto& [name, entries] : playlists_) {
            if (validatePlaylist(name)) {
                removed = true;
                break;
            }
        }
    }
    return true;
}

bool FMODJukeboxPlayer::loadMusicTracksFromFile(std::string path) {
    std::string text;
    if (IOEngine::getInstance()->readEntireFileBlocking(path, text) != IOSTATUS_OK) return false;
    return loadMusicTracksFromXML(text);
}

// An existing playlist is kept unless replace is set, and the given entries are then dropped.
// Either way the list is checked, so one without a valid track is gone afterwards.
void FMODJukeboxPlayer::setPlaylist(std::string name, std::vector<JukeboxPlaylistEntry> entries, bool replace) {
    auto it = playlists_.find(name);
    if (it == playlists_.end()) {
        playlists_[name] = std::move(entries);
    } else if (replace) {
        it->second = std::move(entries);
    }
    validatePlaylist(name);
}

// Returns true when the playlist was removed, not when it is valid. Entries with a track index
// outside tracks_ are erased, and a list left empty goes with them.
bool FMODJukeboxPlayer::validatePlaylist(const std::string& name) {
    SoundToolsLockScope lock;
    auto it = playlists_.find(name);
    if (it == playlists_.end()) return false;
    const int count = static_cast<int>(tracks_.size());
    std::erase_if(it->second,
                  [&](const JukeboxPlaylistEntry& e) { return e.track_index < 0 || e.track_index >= count; });
    if (!it->second.empty()) return false;
    playlists_.erase(it);
    return true;
}

// Receives only shared_ as its user data, so whatever the player and the callback exchange has to
// live there.
FMOD_RESULT F_CALLBACK FMODJukeboxPlayer::eventCallback(FMOD::Event* event, FMOD_EVENT_CALLBACKTYPE type, void*,
                                                        void* param2, void* userdata) {
    Shared& shared = *static_cast<Shared*>(userdata);
    if (type == FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_CREATE) {
        // For a sound creation FMOD passes the place where it expects the sound to play, and the
        // sub-sound is written straight into it.
        FMOD::Sound** out = static_cast<FMOD::Sound**>(param2);
        FMOD::Sound* bank = shared.bank;
        const FMOD_RESULT r = bank ? bank->getSubSound(shared.track_index, out) : FMOD_ERR_INVALID_HANDLE;
        // Set before the checks and cleared at the end, so each early return leaves the failure
        // marked for startPlaylist.
        shared.create_failed = true;
        if (r != FMOD_OK) return r;
        FMOD::Sound* sub = *out;
        shared.sub_sound = sub;
        FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
        if (const FMOD_RESULT q = sub->getOpenState(&state, nullptr, nullptr); q != FMOD_OK) return q;
        shared.skip_pending = false;
        shared.create_failed = false;
    } else if (type == FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_RELEASE) {
        // A track let go that has faded out under the next one leaves the next one playing.
        if (event == shared.event.load()) shared.track_playing = false;
    }
    return FMOD_OK;
}
}  // namespace sound
