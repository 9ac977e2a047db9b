// The save-game file "playerdata.zkq": a typed header, a random save stamp
// and an end text, 40 bytes in all. A save draws a new stamp and writes it,
// blocking or as a write job; a load tells whether a readable save of a known
// version is there; `isCurrentSave` tells whether some bytes are this
// object's last save. It is switched on by its owner.
#pragma once

#include <cstdint>
#include <string>

class SaveGame {
public:
    static constexpr const char* kFileName = "playerdata.zkq";
    static constexpr const char* kTypeName = "TARVISK_SAVEGAME_HEADER";
    static constexpr int32_t kVersion = 70;
    // The oldest version a load accepts, and the oldest that carries a stamp worth comparing.
    static constexpr int32_t kOldestLoadable = 68;
    static constexpr int32_t kOldestStamped = 69;
    static constexpr uint32_t kBytes = 40;

    SaveGame();
    virtual ~SaveGame();
    SaveGame(const SaveGame&) = delete;
    SaveGame& operator=(const SaveGame&) = delete;

    // 0 while disabled; 1 when written or when the write job started; else the failed status.
    int save(bool blocking);
    bool load();
    bool isCurrentSave(unsigned int count, const uint8_t* bytes) const;
    // Once per frame: collects a write job's result and counts the saved indicator down.
    void update();
    void newStamp();

    // Whether the bytes are a save a load accepts: the header, a version from 68 to 70, the whole record.
    static bool isLoadableSave(const uint8_t* bytes, uint32_t count);
    static std::string filePath();

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    bool isLoaded() const { return loaded_; }
    int32_t getCurrentStamp() const { return current_stamp_; }
    float getSavedIndicator() const { return saved_indicator_; }
    bool isWritePending() const { return write_job_ != 0; }

private:
    // Ends a running write before another starts, so two jobs never race on the file.
    bool waitForPendingWrite();
    // A write job's result: on failure the stamp of the save before is current again.
    void finishWrite(int32_t status);

    bool loaded_ = false;
    bool enabled_ = false;
    int32_t previous_stamp_ = 0;
    int32_t current_stamp_ = 0;
    std::string pending_buffer_;
    int32_t write_job_ = 0;
    float saved_indicator_ = 0.0f;
};
