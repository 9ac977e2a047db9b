// An entity meant to play a video file through a movie player. No player
// exists in this build: the entity records the requested file and reports
// that nothing plays.
#pragma once

#include <string>

#include "Scene/AbstractEntity.h"

class AbstractMoviePlayer {
public:
    virtual ~AbstractMoviePlayer() = default;
    virtual bool open(const std::string& file) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void pause(bool paused) = 0;
    virtual bool isPlaying() const = 0;
    virtual void update(float seconds) = 0;
    bool setFlag(bool flag) {
        flag_ = flag;
        return flag_;
    }
    bool getFlag() const { return flag_; }

private:
    bool flag_ = false;
};

class VideoPlayerEntity : public AbstractEntity {
public:
    static constexpr int kRenderStage = 15;

    VideoPlayerEntity() = default;
    ENTITY_TYPE_OPERATIONS(VideoPlayerEntity)
    void Init(const char*) override { SetRenderStage(kRenderStage); }
    void Render() override {}
    void FrameMoveNoPhysic(const FrameContext&) override {}

    // False: no player exists to open it; the name is kept.
    bool openFile(const std::string& file);
    bool isFileRequested() const { return file_requested_; }
    const std::string& getFileName() const { return file_name_; }
    bool hasPlayer() const { return player_ != nullptr; }

protected:
    ~VideoPlayerEntity() override { delete player_; }

private:
    AbstractMoviePlayer* player_ = nullptr;
    bool file_requested_ = false;
    std::string file_name_;
};
