// A music player that records what it is asked and plays nothing, for the tests of the music's callers (the
// jukebox event nodes, the menu's intro music): installed through jukebox_events::setPlayerSource.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Audio/JukeboxPlayer.h"

class RecordingJukeboxPlayer : public sound::JukeboxPlayer {
public:
    void init(std::string) override {}
    void reservedHookA() override {}
    void release() override {}
    // Like the player's own: a playlist it has not been given, or the one already playing, is not selected.
    bool selectPlaylist(std::string name, bool, int) override {
        if (!playlists.count(name) || (name == current && active)) return false;
        current = name;
        return true;
    }
    void startPlaylist(bool, bool) override {
        active = true;
        ++starts;
    }
    void setCurrentPlaylist(std::string name) override { current = name; }
    void requestStop(bool) override {
        active = false;
        ++stop_requests;
    }
    void reservedHookB() override {}
    void reservedHookC(bool) override { ++hooks; }
    void playTrack(int) override {}
    void playPlaylist(bool) override { ++plays; }
    void reservedHookD(int32_t) override {}
    void stopTrack(bool immediate) override { immediate_stops += immediate ? 1 : 0; }
    void nextIndex() override {}
    void skipToNextTrack() override {}
    void previousIndex() override {}
    void skipToPreviousTrack() override {}
    void reservedHookE() override {}
    void reservedHookF() override {}
    void update(float) override {}
    void setBaseVolume(float volume) override { base = volume; }
    float getBaseVolume() override { return base; }
    void setVolumeRequestsActive(bool on) override { requests_active = on; }
    bool getVolumeRequestsActive() override { return requests_active; }
    void setVolume(float v) override { volume = v; }
    float getVolume() override { return volume; }
    void addVolumeRequest(float factor) override { requests.push_back(factor); }
    void setForceDuck(bool) override {}
    void reservedHookG(int32_t) override {}
    int getCurrentTrackBpm() override { return 0; }
    std::string getCurrentTrackName() override { return ""; }
    bool isPlaylistActive() override { return active; }
    bool isTrackPlaying() override { return active; }
    std::vector<sound::JukeboxPlaylistEntry> getPlaylist(std::string name) override { return playlists[name]; }
    bool loadMusicTracksFromXML(std::string) override { return true; }
    bool loadMusicTracksFromFile(std::string) override { return true; }
    // A list already given is kept unless `replace` says otherwise.
    void setPlaylist(std::string name, std::vector<sound::JukeboxPlaylistEntry> entries, bool replace) override {
        if (replace || !playlists.count(name)) playlists[name] = entries;
        ++adds;
    }

    std::map<std::string, std::vector<sound::JukeboxPlaylistEntry>> playlists;
    std::string current;
    // Started and not stopped since (by startPlaylist and requestStop; playPlaylist only counts).
    bool active = false;
    int adds = 0, plays = 0, hooks = 0, starts = 0, stop_requests = 0, immediate_stops = 0;
    float base = 1.0f, volume = 1.0f;
    bool requests_active = false;
    std::vector<float> requests;
};
