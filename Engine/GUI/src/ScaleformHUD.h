// The base of every HUD screen: one movie, the viewport and render stage it
// is drawn in, and the kind id by which HUD sets are searched. A HUD whose
// movie did not load still exists; everything it is asked then does nothing.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "GUI/ExternalInterfaceListener.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"

class ScaleformMovieBase;

class ScaleformHUD : public Referenced {
public:
    // The kind ids; several classes share one, and lookups always name a row.
    enum HudKind {
        KIND_START_SCREEN = 0,
        KIND_MENU = 1,
        KIND_DRIVER_SETUP = 2,
        KIND_TURRET_SETUP = 3,
        KIND_LOBBY = 4,
        KIND_UTILS = 5,
        KIND_SCREEN = 6,
        KIND_DRIVER = 7,
        KIND_SHOOTER = 8,
        KIND_WAITING = 9,
        KIND_KILL_CAM = 10,
        KIND_COUNTDOWN = 11,
    };
    static constexpr const char* kMediaPrefix = "media:/";

    ScaleformHUD(int kind, int viewport, int stage);

    // Loads a movie definition ("media:/..." path) through the resource engine. One that does not load is logged,
    // on a channel the shipped log configuration keeps on, with what the game plays without (`without`).
    static ref_ptr<ScaleformMovieBase> loadDefinition(const std::string& path, const std::string& without);

    // Lists the movie on its viewport unless it plays anywhere already, and in
    // either case resets its placement to the whole area of the viewport
    // (fullScreen false) or of the render target (true).
    virtual void show(bool fullScreen = false);
    // Takes the movie off every list; tolerates a module that is gone.
    virtual void hide();
    // Listed on the HUD's own viewport.
    virtual bool isPlaying() const;
    // Per-frame work of a subclass.
    virtual void update() {}

    // True shows unless already playing; false hides.
    void setShown(bool shown);
    // Moves a playing HUD to the viewport; a HUD that is not playing only
    // takes the new index.
    void moveToViewport(int viewport, bool fullScreen);

    ref_ptr<ScaleformMovieInstance> getMovie() const { return movie_; }
    bool hasMovie() const { return movie_.valid(); }
    bool isMovieHidden() const { return movie_ ? movie_->isHidden() : false; }
    void setMovieHidden(bool hidden) {
        if (movie_) movie_->setHidden(hidden);
    }
    // Writes the values into the array at the path from index 0; an empty
    // list leaves the movie alone.
    void setValueArray(const std::string& path, const std::vector<ScaleformValue>& values);
    bool isElementVisible(const std::string& path) const { return movie_ ? movie_->isElementVisible(path) : false; }
    // A null matrix stores zeros.
    void setMovieTransform3D(const float* matrix, float scale) {
        if (movie_) movie_->setTransform3D(matrix, scale);
    }
    template <class T>
    void addExternalInterfaceListener(const std::string& name, T* target,
                                      typename ExternalInterfaceListener<T>::Handler handler) {
        if (movie_) movie_->addCallbackListener(name, target, handler);
    }

    int getKind() const { return kind_; }
    int getViewport() const { return viewport_; }
    int getStage() const { return stage_; }
    // The calls that reached the movie, in order; empty without a movie.
    std::vector<ScaleformMovieCall> getMovieCalls() const {
        return movie_ ? movie_->getCalls() : std::vector<ScaleformMovieCall>();
    }
    // The same as lines of text.
    std::vector<std::string> getMovieCallTexts() const;

protected:
    ~ScaleformHUD() override;

    // Loads "media:/" + the file through the resource engine and makes the
    // movie; false (and no movie) when it did not load.
    bool loadMovie(const std::string& file);
    // The senders' gate: a movie that is there and not hidden.
    bool canSend() const { return movie_ && !movie_->isHidden(); }
    // Senders: nothing reaches a missing or hidden movie; false then.
    template <typename... Arguments>
    bool invoke(const std::string& path, const Arguments&... arguments) {
        if (!canSend()) return false;
        movie_->invoke(path, ScaleformArgument(arguments)...);
        return true;
    }
    // A text field of the movie, as its file would define it: the box shows
    // the current value at the field's source path.
    void addTextField(const swf::TextField& field) {
        if (movie_) movie_->addTextField(field);
    }
    bool setNumber(const std::string& path, double value) { return canSend() && movie_->setNumber(path, value); }
    bool setText(const std::string& path, const std::string& value) {
        return canSend() && movie_->setText(path, value);
    }

    int kind_;
    int viewport_;
    int stage_;
    ref_ptr<ScaleformMovieInstance> movie_;
};
