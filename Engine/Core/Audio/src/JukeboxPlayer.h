// The audio module's music player: tracks are sub-sounds of one music bank,
// grouped into named playlists. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound {
struct JukeboxPlaylistEntry {
    std::string track_name;
    std::string extra_text;  // appended to the track name when it is reported
    // -1 can't be the position of a sub-sound, so an entry whose index was never filled in stays
    // distinct from one that names track 0.
    int32_t track_index = -1;
    int32_t bpm = 0;
};

// Callers can hold and delete a player through this interface, thanks to the virtual destructor.
// Every other method is pure, the reserved hooks included, so an implementation has to define them
// all before an object of it can be created.
class JukeboxPlayer {
public:
    virtual ~JukeboxPlayer() = default;
    // An empty name opens the default music bank.
    virtual void init(std::string bankFile) = 0;
    virtual void reservedHookA() = 0;
    virtual void release() = 0;
    virtual bool selectPlaylist(std::string name, bool shuffle, int shuffleStart) = 0;
    virtual void startPlaylist(bool pauseBetweenTracks, bool loopTracks) = 0;
    virtual void setCurrentPlaylist(std::string name) = 0;
    virtual void requestStop(bool immediate) = 0;
    virtual void reservedHookB() = 0;
    virtual void reservedHookC(bool) = 0;
    virtual void playTrack(int trackIndex) = 0;
    virtual void playPlaylist(bool useVolumeRequests) = 0;
    virtual void reservedHookD(int32_t) = 0;
    virtual void stopTrack(bool immediate) = 0;
    virtual void nextIndex() = 0;
    virtual void skipToNextTrack() = 0;
    virtual void previousIndex() = 0;
    virtual void skipToPreviousTrack() = 0;
    virtual void reservedHookE() = 0;
    virtual void reservedHookF() = 0;
    virtual void update(float elapsed) = 0;
    virtual void setBaseVolume(float volume) = 0;
    virtual float getBaseVolume() = 0;
    virtual void setVolumeRequestsActive(bool active) = 0;
    virtual bool getVolumeRequestsActive() = 0;
    virtual void setVolume(float volume) = 0;
    virtual float getVolume() = 0;
    virtual void addVolumeRequest(float volume) = 0;
    virtual void setForceDuck(bool duck) = 0;
    virtual void reservedHookG(int32_t) = 0;
    virtual int getCurrentTrackBpm() = 0;
    virtual std::string getCurrentTrackName() = 0;
    virtual bool isPlaylistActive() = 0;
    virtual bool isTrackPlaying() = 0;
    // The list comes back by value, so edits to it don't reach the player; a changed list has to
    // go back through setPlaylist.
    virtual std::vector<JukeboxPlaylistEntry> getPlaylist(std::string name) = 0;
    virtual bool loadMusicTracksFromXML(std::string text) = 0;
    virtual bool loadMusicTracksFromFile(std::string path) = 0;
    // The entries are taken by value: a caller may move its vector in, and later changes to its
    // own copy have no effect here.
    virtual void setPlaylist(std::string name, std::vector<JukeboxPlaylistEntry> entries, bool replace) = 0;
};
}  // namespace sound
