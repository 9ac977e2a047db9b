/*
 * Keeps two overlay movies, the version number and the race-start countdown, running for the life
 * of the HUD. The constructor starts both through startOverlay and the destructor takes them off
 * the module again. The setters in between forward one call each to their movie and do nothing
 * when that movie did not load.
 */
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/hud/UtilsHUD.h"

UtilsHUD::UtilsHUD() : ScaleformHUD(KIND_UTILS, 0, ScaleformModule::STAGE_OVERLAY) {
    if (!version_movie_) version_movie_ = startOverlay(kVersionMovieFile);
    // The version, small, in the bottom right corner over every screen.
    if (version_movie_)
        version_movie_->addTextField(swf::TextField{.source = "HUDVersionNumberSetVersionText",
                                                    .x = 0.6f,
                                                    .y = 0.95f,
                                                    .width = 0.38f,
                                                    .height = 0.04f,
                                                    .size = 0.03f,
                                                    .align = swf::TextStyle::RIGHT,
                                                    .colour = 0xC0FFFFFFu});
    if (!countdown_movie_) countdown_movie_ = startOverlay(kCountdownMovieFile);
}

UtilsHUD::~UtilsHUD() {
    // The module may be gone by now; then the movies are only let go.
    if (ScaleformModule* module = ScaleformModule::instance_) {
        if (version_movie_) module->removeMovie(version_movie_);
        if (countdown_movie_) module->removeMovie(countdown_movie_);
    }
    version_movie_ = nullptr;
    countdown_movie_ = nullptr;
}

// Gives null when the definition does not load. Without a module the instance is still made and
// returned, but it is not played.
ref_ptr<ScaleformMovieInstance> UtilsHUD::startOverlay(const std::string& file) const {
    ref_ptr<ScaleformMovieBase> definition = loadDefinition(kMediaPrefix + file, "the overlay of that movie");
    if (!definition) return nullptr;
    ref_ptr<ScaleformMovieInstance> movie = definition->createInstance();
    if (ScaleformModule* module = ScaleformModule::instance_) {
        module->playMovie(movie, viewport_, static_cast<ScaleformModule::ScalefromRenderstage>(stage_));
    }
    return movie;
}

// The function name is also the source of the text field added in the constructor, so the two
// strings must stay equal.
void UtilsHUD::setVersionText(const std::string& text) {
    if (version_movie_) version_movie_->invoke("HUDVersionNumberSetVersionText", text);
}

void UtilsHUD::toggleCountdown(bool on) {
    if (countdown_movie_) countdown_movie_->invoke("HUDCountdownToggleCountdown", on);
}

void UtilsHUD::setCountdown() {
    if (countdown_movie_) countdown_movie_->invoke("HUDCountdownSetCountdown");
}
