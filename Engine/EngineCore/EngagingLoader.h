// The loading-picture carousel: full-screen pictures shown in place of the
// scene while the game loads. Pictures of a list do not repeat until the
// list is used up; a batch is loaded as textures when it is activated.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Kernel/CriticalSection.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture2.h"

class EngagingLoader {
public:
    struct UsedImage {
        UsedImage(const std::string& p = std::string()) : path(p) {}
        virtual ~UsedImage() = default;
        std::string path;
        bool used = false;
    };
    // Seconds after which the activation timer reports that it has run out.
    static constexpr double kPictureTimerSeconds = 12.0;

    // Both default to the engine's: its high-resolution clock and the C
    // runtime's generator.
    typedef std::function<double()> Clock;
    typedef std::function<int()> Random;
    // Loads one picture; defaults to the resource engine (its fallback
    // texture for an empty path).
    typedef std::function<ref_ptr<Texture2>(const std::string& path)> PictureLoader;

    EngagingLoader();
    virtual ~EngagingLoader();
    EngagingLoader(const EngagingLoader&) = delete;
    EngagingLoader& operator=(const EngagingLoader&) = delete;

    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setRandom(Random random) { random_ = std::move(random); }
    void setPictureLoader(PictureLoader loader) { loader_ = std::move(loader); }

    void addPicture(const std::string& path);
    void addPicture(const std::string& group, const std::string& path);
    void clearPictures();

    void activate(unsigned count);
    void activate(unsigned count, const std::string& group);
    void deactivate();
    void nextPicture();
    void draw();

    bool isActive() const { return active_; }
    bool isReady() const { return ready_; }
    // -1 while no picture is being shown.
    float getDrawTimeOfCurrentPic() const;
    bool hasTimerRunOut() const;
    void restartTimer();

    // What tests and tools look at.
    std::vector<std::string> getLoadedPaths() const;
    int getCurrentIndex() const;
    ref_ptr<Texture2> getCurrentPicture() const;
    const std::vector<UsedImage>& getDefaultPictures() const { return defaults_; }
    bool hasGroupSelected() const { return selected_ != groups_.end(); }

private:
    void activateWith(unsigned count, const std::string* group);
    void clearSelectedGroupFlags();
    std::string pickPath();
    double now() const;

    double activation_time_ = -1.0;
    double display_start_ = -1.0;
    bool picture_pending_ = true;
    std::vector<UsedImage> defaults_;
    std::map<std::string, std::vector<UsedImage>> groups_;
    std::map<std::string, std::vector<UsedImage>>::iterator selected_;
    std::vector<ref_ptr<Texture2>> loaded_;
    std::vector<std::string> loaded_paths_;
    int current_ = -1;
    bool active_ = false;
    bool ready_ = false;
    mutable CriticalSection lock_;
    Clock clock_;
    Random random_;
    PictureLoader loader_;
};
